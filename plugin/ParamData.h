#pragma once

#include <juce_core/juce_core.h>

/** The product's parameter set: indices, names and starting values. */
namespace ParamData
{
constexpr int numAutomatableParams = 19;
constexpr int numNonAutomatableParams = 35;

extern const char* const paramName[numAutomatableParams];
extern const char* const naParamName[numNonAutomatableParams];

/** Normalised defaults of the automatable parameters, by index. */
extern const float paramDefault[numAutomatableParams];

/** The steps a wheel notch takes: a parameter's range in this many equal steps, each a round
    step of its value text (0.5 dB, 5 ms, 50 ms, 2 %, one of the 5 % steps, one frequency). At
    every step value the single-precision texts show the step exactly. */
extern const int wheelSteps[numAutomatableParams];

/** Automatable indices that are used by name elsewhere. */
enum AutomatableParamIndex
{
    engage = 0,
    inputLevel,
    outputLevel,
    attack,
    iRelease,
    release,
    clippingEngage,
    veltrix,
    msProcessing,
    width,
    oddEngage,
    oddDrive,
    oddAmount,
    oddFrequency,
    evenEngage,
    evenDrive,
    evenAmount,
    evenFrequency,
    snapshots
};

enum NotAutomatableParamEnum
{
    isConnected = 0,
    measurePoint,
    metersView,
    mainScaleType,
    mainScalePeakHoldTime,
    kMeterRmsMode,
    kMeterMode,
    kMeterHoldTime,
    historyGraphLength,
    historyGraphLevelType,
    historyGraphShowLevel,
    historyGraphShowLevelFill,
    historyGraphShowClip,
    historyGraphShowReduction,
    meterGrL,
    meterGrR,
    meterClip,
    meterPeakL,
    meterPeakR,
    meterPeakPhL,
    meterPeakPhR,
    meterRmsL,
    meterRmsR,
    meterRmsPhL,
    meterRmsPhR,
    meterRmsMono,
    meterRmsMonoPh,
    meterFrameNo,
    colorsEnable,
    shouldBeConnected,
    connectedDevSn,
    canUndo,
    canRedo,
    canPaste,
    grMeterZoom,
    numNotAutomatableParams
};

static_assert (numNotAutomatableParams == numNonAutomatableParams);

/** The value a non-automatable record starts with, of its initial type. */
juce::var naParamInitialValue (int index);
}
