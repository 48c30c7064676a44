/*
 * Drives the K-meter view: four bars (peak left, RMS left, RMS right, peak right) and a large RMS
 * read-out, fed by non-automatable registry values. Each KMeterBar shows a window of its picture
 * chosen by the K mode, masks it to the right of maskEdge() and, unless its hold is hidden, draws
 * a hold marker with the K value as text after the bar. Every registry change goes through
 * nonAutomatableParamValueChanged, which either updates one bar with setBar, repainting only the
 * changed columns, or, for a mode or hold-time change, reapplies every reading through
 * applyReadings. Holds are hidden while the hold time is off, or while all four hold readings it
 * checks lie below the bar's floor.
 */
#include "KMetering.h"
#include "BarMetering.h"
#include "resources/Resources.h"

namespace
{
const juce::Colour maskColour (0xcc000000);

// The scale has 17 steps, from x 30 to 600, and its 18 labels span the 68 dB that maskEdge maps
// onto the bar.
constexpr float scaleStep = 570.0f / 17.0f;   // 4 dB of the scale in pixels

/** |x| * 10 + 0.5 truncated: the tenths a one-decimal text shows, with x's sign. */
double roundedTenths (double x) noexcept
{
    // Worked: 0.0999 gives floor(1.499) = 1, and -0.04 gives floor(0.9) = 0, returned as -0.0,
    // which compares equal to 0.0.
    const double tenths = std::floor (std::abs (x) * 10.0 + 0.5);
    return x < 0.0 ? -tenths : tenths;
}
}

//==============================================================================
KMetering::KMeterBar::KMeterBar() : picture (opaqueCopy (Resources::kMeterBar()))
{
    setOpaque (true);
}

int KMetering::KMeterBar::kOffset (int mode) noexcept
{
    // Adding this to a held dBFS level gives its K value: mode 0 adds 12, mode 1 adds 14, and any
    // other mode adds 20, so a hold of -14 in mode 1 reads 0.
    return mode == 0 ? 12 : mode == 1 ? 14
                                      : 20;
}

int KMetering::KMeterBar::windowStart (int mode) noexcept
{
    // The picture's column where the meterWidth-wide window for the mode begins: 1, 18, or 68 for
    // any mode other than 0 and 1.
    return mode == 0 ? 1 : mode == 1 ? 18
                                     : 68;
}

juce::String KMetering::KMeterBar::kValueText (float hold, int mode)
{
    if (std::isnan (hold))
        return {};

    if (readsAsSilence (hold))
        return "-inf";

    // A K value of 3.25 gives tenths = 33, so the text gets a leading "+".
    const float k = hold + (float) kOffset (mode);

    // The sign comes from the value as it is shown, so that a K value of 0.0999... (a held
    // level of -13.9 on K-14) reads "+0.1" like 0.1 does, and -0.04 reads "0.0".
    const double tenths = roundedTenths ((double) k);

    // This covers -0.0 too, so a value that rounds to zero never shows a sign.
    if (tenths == 0.0)
        return "0.0";

    const auto text = kr::formatOneDecimal ((double) k);
    return tenths > 0.0 ? "+" + text : text;
}

bool KMetering::KMeterBar::isWarning (float k) noexcept
{
    // Judged on the rounded tenths, so 3.96, which reads "+4.0", is a warning like 4.0 itself.
    return roundedTenths ((double) k) >= 40.0;
}

float KMetering::KMeterBar::maskEdge() const noexcept
{
    // A reading that is not a number shows an empty bar.
    const float f = value > 0.0f ? 1.0f : value >= floorDb ? (value + 68.0f) / 68.0f
                                                           : 0.0f;
    // Worked: -34 dB gives 0.5 of meterWidth. NaN fails both comparisons and gives 0.
    return f * (float) meterWidth;
}

float KMetering::KMeterBar::markerX() const noexcept
{
    const auto w = (float) meterWidth;
    // A hold of -17 sits at 0.75 of the width. Holds at or above 0 stop just short of the right
    // edge.
    return hold < floorDb ? 0.0f : hold < 0.0f ? (hold + 68.0f) / 68.0f * w
                                               : 0.997f * w;
}

void KMetering::KMeterBar::paint (juce::Graphics& g)
{
    const int start = windowStart (kMode);
    const int offset = kOffset (kMode);
    // The picture's height, when there is one, keeps the source and destination rectangles of the
    // window the same size.
    const int h = picture.isValid() ? picture.getHeight() : getHeight();
    const auto w = (float) meterWidth;

    g.fillAll (juce::Colours::black);

    if (picture.isValid())
        g.drawImage (picture, 0, 0, meterWidth, h, start, 0, meterWidth, h);

    const float edge = maskEdge();
    g.setColour (maskColour);
    // The mask reaches only to meterWidth. The area to its right, left black by fillAll, holds the
    // K value text.
    g.fillRect (juce::Rectangle<float> (edge, 0.0f, w - edge, (float) h));

    // With the hold hidden or NaN, only the bar is drawn. The stored hold is still kept, so
    // showing it later draws the current value.
    if (hideHold || std::isnan (hold))
        return;

    const float x = markerX();
    const auto H = (float) getHeight();
    g.setColour (juce::Colours::white);
    g.drawLine (x, 1.5f, x, H - 1.8f, 3.5f);

    const float k = hold + (float) offset;
    g.setFont (juce::Font (20.0f));
    g.setColour (warnRed && isWarning (k) ? juce::Colours::red : juce::Colours::white);
    // Red appears only on bars with warnRed, which the constructor sets on the two RMS bars.
    drawReadOutText (g, kValueText (hold, kMode), juce::Rectangle<float> (w, 0.0f, 45.0f, H), juce::Justification::centredLeft);
}

//==============================================================================
KMetering::KMeterRmsValue::KMeterRmsValue()
{
    setOpaque (true);
}

double KMetering::KMeterRmsValue::rounded (float kValue) noexcept
{
    // 3.5 becomes 4, and -3.5 becomes -4.
    return std::round ((double) kValue);   // halves away from zero
}

juce::String KMetering::KMeterRmsValue::textFor (float kValue)
{
    if (std::isnan (kValue))
        return {};

    // Only positive numbers get "+"; zero reads "0" and a NaN value reads empty.
    const auto r = (juce::int64) rounded (kValue);
    return r > 0 ? "+" + juce::String (r) : juce::String (r);
}

void KMetering::KMeterRmsValue::setValue (float kValue)
{
    // Going from 3.2 to 3.4 shows "+3" both times and repaints nothing. The colour follows the
    // same rounded number, so it cannot change without the text changing.
    const bool shownChanges = textFor (kValue) != textFor (value);
    value = kValue;

    if (shownChanges)
        repaint();
}

void KMetering::KMeterRmsValue::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);

    // Red from the number that is shown, so "+4" never appears in two colours.
    g.setColour (rounded (value) >= 4.0 ? juce::Colours::red : juce::Colours::white);
    g.setFont (juce::Font (20.0f));
    g.drawText ("RMS:", juce::Rectangle<float> (0.0f, 0.0f, 170.0f, 50.0f), juce::Justification::centredLeft, true);
    g.setFont (juce::Font (50.0f));
    g.drawText (textFor (value), juce::Rectangle<float> (70.0f, 0.0f, 100.0f, 50.0f), juce::Justification::centredLeft, true);
}

//==============================================================================
const std::array<int, 13> KMetering::naIndices {
    ParamData::kMeterRmsMode, ParamData::kMeterMode, ParamData::kMeterHoldTime,
    ParamData::meterPeakL, ParamData::meterPeakR, ParamData::meterPeakPhL, ParamData::meterPeakPhR,
    ParamData::meterRmsL, ParamData::meterRmsR, ParamData::meterRmsPhL, ParamData::meterRmsPhR,
    ParamData::meterRmsMono, ParamData::meterRmsMonoPh
};

KMetering::KMetering (OlvexParamsManager& p) : params (p)
{
    rmsLeftBar.warnRed = rmsRightBar.warnRed = true;

    for (auto* c : std::initializer_list<juce::Component*> { &peakLeftBar, &peakRightBar, &rmsLeftBar, &rmsRightBar, &rmsValue })
        addAndMakeVisible (c);

    // Every hold starts hidden and the read-out starts invisible; showHolds and the mode handlers
    // change this once readings and settings arrive.
    for (auto* bar : { &peakLeftBar, &peakRightBar, &rmsLeftBar, &rmsRightBar })
        bar->hideHold = true;

    rmsValue.setVisible (false);
    setOpaque (true);

    for (auto index : naIndices)
        params.addNonAutomatableParamListener (this, index, KrParamsManager::sendCurrentValue);
}

KMetering::~KMetering()
{
    for (auto index : naIndices)
        params.removeNonAutomatableParamListener (this, index);
}

void KMetering::resized()
{
    peakLeftBar.setBounds (30, 55, 619, 18);
    rmsLeftBar.setBounds (30, 97, 619, 18);
    rmsRightBar.setBounds (30, 165, 619, 18);
    peakRightBar.setBounds (30, 207, 619, 18);
    // The read-out sits between the left RMS row (y 97 to 115) and the right RMS row (from y 165).
    rmsValue.setBounds (470, 115, 170, 50);
}

float KMetering::current (int index) const
{
    // An index that is not registered as non-automatable reads -300 dB.
    return params.isNonAutomatableIndex (index) ? BarMetering::readingFromVar (params.getNonAutomatableParamValue (index))
                                                : -300.0f;
}

void KMetering::setBar (KMeterBar& bar, float newValue, float newHold)
{
    // Bit-equal readings change nothing on screen: the unit repeats its holds every frame.
    const auto same = [] (float a, float b) { return a == b || (std::isnan (a) && std::isnan (b)); };

    // Only the columns that change are painted again: between the mask's old and new edge,
    // and around the marker's old and new place with the K value after the bar.
    if (! same (bar.value, newValue))
    {
        // The edge before and after the change bound the columns that change.
        const float before = bar.maskEdge();
        bar.value = newValue;
        repaintColumns (bar, before, bar.maskEdge());
    }

    if (! same (bar.hold, newHold))
    {
        // The marker is repainted 3 pixels around its old and new x, and the text area after
        // meterWidth is repainted whole, because the K value text changes with the hold.
        const float before = bar.markerX();
        bar.hold = newHold;

        if (! bar.hideHold)
        {
            repaintColumns (bar, before, before, 3.0f);
            repaintColumns (bar, bar.markerX(), bar.markerX(), 3.0f);
            bar.repaint (KMeterBar::meterWidth, 0, bar.getWidth() - KMeterBar::meterWidth, bar.getHeight());
        }
    }
}

void KMetering::setHideHold (KMeterBar& bar, bool hide)
{
    if (bar.hideHold == hide)
        return;

    bar.hideHold = hide;
    // The whole bar is repainted because the marker and its text appear or vanish together.
    bar.repaint();
}

void KMetering::setRmsValueVisible (bool visible)
{
    rmsValue.setVisible (visible);
}

void KMetering::updateHiddenPeaks()
{
    // While the hold time is off, the holds stay hidden whatever the readings are.
    if (holdOff)
        return;

    // NaN counts as on the scale, so a broken reading never hides the others.
    const auto below = [this] (int index) { return current (index) < KMeterBar::floorDb; };
    // These are the left and right phase readings, in either RMS mode.
    const bool hideAll = below (ParamData::meterPeakPhL) && below (ParamData::meterPeakPhR)
        && below (ParamData::meterRmsPhL) && below (ParamData::meterRmsPhR);

    showHolds (! hideAll);
}

void KMetering::showHolds (bool shown)
{
    for (auto* bar : { &peakLeftBar, &peakRightBar, &rmsLeftBar })
        setHideHold (*bar, ! shown);

    // The right RMS bar holds only in dual mode; in mono mode the read-out stands for it.
    if (dualRms || ! shown)
        setHideHold (rmsRightBar, ! shown);

    if (! dualRms || ! shown)
        setRmsValueVisible (shown);
}

void KMetering::applyReadings()
{
    using namespace ParamData;

    setBar (peakLeftBar, current (meterPeakL), current (meterPeakPhL));
    setBar (peakRightBar, current (meterPeakR), current (meterPeakPhR));

    if (dualRms)
    {
        setBar (rmsLeftBar, current (meterRmsL), current (meterRmsPhL));
        setBar (rmsRightBar, current (meterRmsR), current (meterRmsPhR));
    }
    else
    {
        setBar (rmsLeftBar, current (meterRmsMono), current (meterRmsMonoPh));
        // In mono mode the right bar is pinned at -100 for both value and hold.
        setBar (rmsRightBar, -100.0f, -100.0f);
        // Worked: a mono RMS of -14 in mode 1 gives K 0, shown as "0".
        const float k = current (meterRmsMono) + (float) KMeterBar::kOffset (kMode);

        rmsValue.setValue (k);
    }

    updateHiddenPeaks();
}

void KMetering::refreshFromRegistry()
{
    // Replays every registered index through the change handler, as if each had just changed.
    for (auto index : naIndices)
        if (params.isNonAutomatableIndex (index))
            nonAutomatableParamValueChanged (index, params.getNonAutomatableParamValue (index));
}

void KMetering::nonAutomatableParamValueChanged (int index, juce::var value)
{
    using namespace ParamData;

    if (! handOver.mayTouchComponents())
        return;

    switch (index)
    {
        case kMeterRmsMode:
            // 0 selects dual RMS; any other value selects mono, with the read-out.
            dualRms = value == juce::var (0);

            if (dualRms)
            {
                setRmsValueVisible (false);
                // In dual mode the right bar's hold follows the hold-time setting.
                setHideHold (rmsRightBar, holdOff);
            }
            else
            {
                setBar (rmsRightBar, -100.0f, -100.0f);
                setHideHold (rmsRightBar, true);
                setRmsValueVisible (! holdOff);
            }

            // The bars show the readings of the new mode at once, not the old mode's until
            // the unit sends again.
            applyReadings();
            repaint();
            break;

        case kMeterMode:
            // Any value other than 0 or 1 selects mode 2.
            kMode = value == juce::var (0) ? 0 : value == juce::var (1) ? 1
                                                                        : 2;

            for (auto* bar : { &peakLeftBar, &peakRightBar, &rmsLeftBar, &rmsRightBar })
            {
                // Only bars whose mode differs are repainted, since their picture window and K
                // text move.
                if (bar->kMode != kMode)
                {
                    bar->kMode = kMode;
                    bar->repaint();
                }
            }

            applyReadings();   // the mono read-out's K value depends on the mode
            // The whole view is repainted because the scale numbers and the reference dot depend
            // on the mode.
            repaint();
            break;

        case kMeterHoldTime:
            // 0 turns the holds off.
            holdOff = value == juce::var (0);
            showHolds (! holdOff);
            applyReadings();   // and with it the hide rule for the current holds
            break;

        case meterPeakL: setBar (peakLeftBar, BarMetering::readingFromVar (value), current (meterPeakPhL)); break;
        case meterPeakR: setBar (peakRightBar, BarMetering::readingFromVar (value), current (meterPeakPhR)); break;
        // Only hold changes can change the rule for hiding holds, so only these cases re-run it.
        case meterPeakPhL:
            setBar (peakLeftBar, current (meterPeakL), BarMetering::readingFromVar (value));
            updateHiddenPeaks();
            break;
        case meterPeakPhR:
            setBar (peakRightBar, current (meterPeakR), BarMetering::readingFromVar (value));
            updateHiddenPeaks();
            break;

        // In mono mode the left and right RMS readings are ignored; the bars follow the mono
        // readings instead.
        case meterRmsL:
            if (dualRms)
                setBar (rmsLeftBar, BarMetering::readingFromVar (value), current (meterRmsPhL));
            break;

        case meterRmsR:
            if (dualRms)
                setBar (rmsRightBar, BarMetering::readingFromVar (value), current (meterRmsPhR));
            break;

        case meterRmsPhL:
            if (dualRms)
            {
                setBar (rmsLeftBar, current (meterRmsL), BarMetering::readingFromVar (value));
                updateHiddenPeaks();
            }
            break;

        case meterRmsPhR:
            if (dualRms)
            {
                setBar (rmsRightBar, current (meterRmsR), BarMetering::readingFromVar (value));
                updateHiddenPeaks();
            }
            break;

        case meterRmsMono:
            if (! dualRms)
            {
                const float reading = BarMetering::readingFromVar (value);
                setBar (rmsLeftBar, reading, current (meterRmsMonoPh));
                const float k = reading + (float) KMeterBar::kOffset (kMode);

                rmsValue.setValue (k);
            }
            break;

        case meterRmsMonoPh:
            if (! dualRms)
                setBar (rmsLeftBar, current (meterRmsMono), BarMetering::readingFromVar (value));
            break;

        default:
            break;
    }
}

void KMetering::paint (juce::Graphics& g)
{
    using R = juce::Rectangle<float>;

    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colours::grey);
    g.drawRect (getLocalBounds().toFloat(), 1.0f);

    g.setFont (juce::Font (20.0f));
    g.setColour (juce::Colours::white);
    g.drawText ("K-METER", R (0.0f, 0.0f, (float) getWidth(), 30.0f), juce::Justification::centred, true);

    // Labels run from firstNumber in 4 dB steps, so the last one equals the mode's K offset: -56
    // to +12, -54 to +14, or -48 to +20.
    const int firstNumber = kMode == 0 ? -56 : kMode == 1 ? -54
                                                          : -48;
    // The reference, in scale steps, lands on K 0: 14 steps of 4 dB from -56 is 0, and likewise
    // 13.5 from -54 and 12 from -48.
    const float reference = kMode == 0 ? 14.0f : kMode == 1 ? 13.5f
                                                            : 12.0f;

    g.setFont (juce::Font (10.0f));
    g.setColour (juce::Colours::grey);
    g.drawText ("VU", R (0, 75, 30, 20), juce::Justification::centred, true);
    g.drawText ("VU", R (0, 185, 30, 20), juce::Justification::centred, true);

    for (int i = 0; i <= 17; ++i)
    {
        const juce::String number (firstNumber + 4 * i);
        // A 20-pixel box starting at int(i * scaleStep) + 20 is centred about 10 pixels to its
        // right, on the tick at 30 + i * scaleStep.
        const auto xi = (float) ((int) ((float) i * scaleStep) + 20);
        g.drawText (number, R (xi, 75, 20, 20), juce::Justification::centred, true);
        g.drawText (number, R (xi, 185, 20, 20), juce::Justification::centred, true);

        const float x = 30.0f + (float) i * scaleStep;
        g.drawLine (x, 75.0f, x, 78.0f, 1.0f);
        g.drawLine (x, 95.0f, x, 92.0f, 1.0f);
        g.drawLine (x, 185.0f, x, 188.0f, 1.0f);
        g.drawLine (x, 205.0f, x, 202.0f, 1.0f);
    }

    for (float y : { 75.0f, 95.0f, 185.0f, 205.0f })
        g.drawLine (30.0f, y, 600.0f, y, 1.0f);

    // The row labels are left-aligned; their boxes reach far enough right for "PEAK RIGHT",
    // which is wider than 50 pixels at this height.
    g.drawText ("PEAK LEFT", R (30, 40, 100, 20), juce::Justification::topLeft, true);
    g.drawText ("PEAK RIGHT", R (30, 220, 100, 20), juce::Justification::bottomLeft, true);

    if (dualRms)
    {
        g.drawText ("RMS LEFT", R (30, 110, 100, 20), juce::Justification::bottomLeft, true);
        g.drawText ("RMS RIGHT", R (30, 150, 100, 20), juce::Justification::topLeft, true);
    }
    else
    {
        g.drawText ("RMS", R (30, 110, 100, 20), juce::Justification::bottomLeft, true);
    }

    // 432.35 is 30 plus 12 scale steps, 48 dB above the bar's -68 dB left end: the -20 dBFS point.
    g.fillEllipse (432.35f - 2.0f, 229.0f - 2.0f, 4.0f, 4.0f);
    g.drawText ("-20dBFS", R (382, 220, 100, 20), juce::Justification::centredBottom, true);

    const float referenceX = reference * scaleStep;
    g.fillEllipse (30.0f + referenceX - 2.0f, 51.0f - 2.0f, 4.0f, 4.0f);
    // The text box starts at int(referenceX) - 20 and is 100 wide, so its centre is at about 30 +
    // referenceX, under the dot.
    g.drawText ("85dBC SPL (0VU)", R ((float) ((int) referenceX - 20), 40, 100, 20), juce::Justification::centredTop, true);
}
