/*
 * Holds the tables of the parameter set: the names of the 19 automatable and 35 non-automatable
 * parameters in enum order, their normalised defaults, the wheel step counts, and the starting
 * value of each non-automatable record as a bool, int, double or int64 var.
 */
#include "ParamData.h"

namespace ParamData
{
// Entry i names AutomatableParamIndex i, so this order must match the enum, because every table
// here is read by that index.
const char* const paramName[numAutomatableParams] = {
    "ENGAGE", "INPUT LEVEL", "OUTPUT LEVEL", "ATTACK", "I-RELEASE", "RELEASE", "CLIPPING ENGAGE",
    "VELTRIX", "MS PROCESSING", "WIDTH", "ODD ENGAGE", "ODD DRIVE", "ODD AMOUNT", "ODD FREQUENCY",
    "EVEN ENGAGE", "EVEN DRIVE", "EVEN AMOUNT", "EVEN FREQUENCY", "SNAPSHOTS"
};

const char* const naParamName[numNonAutomatableParams] = {
    "IS CONNECTED", "MEASURE POINT", "METERS VIEW", "MAIN SCALE TYPE", "MAIN SCALE PEAK HOLD TIME",
    "K METER RMS MODE", "K METER MODE", "K METER HOLD TIME", "HISTORY GRAPH LENGTH",
    "HISTORY GRAPH LEVEL TYPE", "HISTORY GRAPH SHOW LEVEL", "HISTORY GRAPH SHOW LEVEL FILL",
    "HISTORY GRAPH SHOW CLIP", "HISTORY GRAPH SHOW REDUCTION", "METER GR L", "METER GR R",
    "METER CLIP", "METER PEAK L", "METER PEAK R", "METER PEAK PH L", "METER PEAK PH R",
    "METER RMS L", "METER RMS R", "METER RMS PH L", "METER RMS PH R", "METER RMS MONO",
    "METER RMS MONO PH", "METER FRAME NO", "COLORS ENABLE", "SHOULD BE CONNECTED",
    "CONNECTED DEV SN", "CAN UNDO", "CAN REDO", "CAN PASTE", "GR METER ZOOM"
};

const float paramDefault[numAutomatableParams] = {
    1.0f, 0.0f, 0.75f, 0.06f, 0.0f, 6.0f / 13.0f, 0.0f, 0.06f, 0.0f, 0.5f,
    0.0f, 0.45f, 0.55f, 0.613f, 0.0f, 0.3f, 0.1f, 0.065f, 0.0f
};

const int wheelSteps[numAutomatableParams] = {
    1,    // ENGAGE
    40,   // INPUT LEVEL: 0.5 dB of 20
    40,   // OUTPUT LEVEL: 0.5 dB of 20
    50,   // ATTACK: 5 ms of 250
    1,    // I-RELEASE
    26,   // RELEASE: 50 ms of 1300
    1,    // CLIPPING ENGAGE
    50,   // VELTRIX: 2 % of 100
    1,    // MS PROCESSING
    32,   // WIDTH: 0.5 dB of 16
    1,    // ODD ENGAGE
    20,   // ODD DRIVE: the 5 % steps
    20,   // ODD AMOUNT
    31,   // ODD FREQUENCY: one of 32 frequencies
    1,    // EVEN ENGAGE
    20,   // EVEN DRIVE
    20,   // EVEN AMOUNT
    31,   // EVEN FREQUENCY
    31    // SNAPSHOTS
};

juce::var naParamInitialValue (int index)
{
    // Any index outside the enum, negatives included, gets an empty var.
    switch (index)
    {
        case isConnected: return false;
        case measurePoint: return 0;
        case metersView: return 0;
        case mainScaleType: return 0;
        case mainScalePeakHoldTime: return 0;
        case kMeterRmsMode: return 0;
        case kMeterMode: return 0;
        case kMeterHoldTime: return 1;
        case historyGraphLength: return 200;
        case historyGraphLevelType: return 0;
        // The four show flags fall through to the int 1, not to a bool.
        case historyGraphShowLevel:
        case historyGraphShowLevelFill:
        case historyGraphShowClip:
        case historyGraphShowReduction: return 1;
        case meterGrL:
        case meterGrR:
        case meterClip: return 0.0;
        case meterPeakL:
        case meterPeakR:
        case meterPeakPhL:
        case meterPeakPhR:
        case meterRmsL:
        case meterRmsR:
        case meterRmsPhL:
        case meterRmsPhR:
        case meterRmsMono:
        // Level meters start at -144, silence, which is HistoryRing::silentLevel negated.
        case meterRmsMonoPh: return -144.0;
        case meterFrameNo: return -1;
        case colorsEnable: return false;
        case shouldBeConnected: return true;
        // Cast so that the record holds a 64-bit number from the start.
        case connectedDevSn: return (juce::int64) 0;
        case canUndo:
        case canRedo:
        case canPaste:
        case grMeterZoom: return false;
        default: return {};
    }
}
}
