#pragma once

#include "../utils/LeftButtonControl.h"
#include <array>
#include <functional>
#include <utility>

/** The snapshot selector: 32 numbered buttons in two rows of 16, one radio group, each
    showing its number as a slanted two-digit sixteen-segment LED display. It knows nothing
    of parameters: the owner turns a choice into a snapshot through onSnapshotSelected and
    switches the current snapshot's button on. */
class KrSnapshots : public juce::Component
{
public:
    /** One snapshot button: its number drawn as LED digits in digitArea. Clicking toggles it. */
    class SnapshotNumber : public LeftButtonControl<juce::Button>
    {
    public:
        explicit SnapshotNumber (int number);

        void paintButton (juce::Graphics&, bool highlighted, bool down) override;

        /** Fits both digit positions into digitArea. Public: the selector calls it after
            setting digitArea, whose change alone does not resize the button. */
        void resized() override;

        /** Where the display is drawn, in the button's coordinates; may reach slightly past
            the button's bounds. */
        void setDigitArea (juce::Rectangle<float> area) noexcept { digitArea = area; }
        juce::Rectangle<float> getDigitArea() const noexcept { return digitArea; }
        juce::AffineTransform getGlyphTransform() const noexcept { return glyphTransform; }
        int getNumber() const noexcept { return number; }

        /** Piece i (0..16) of the digit glyph, in glyph units, unmoved (first position). */
        static juce::Path getPiece (int index);

        /** The pieces lit for a digit 0..9. */
        static std::vector<int> getLitPieces (int digit);

        /** The width of both digit positions' glyph: the second position is moved right by it. */
        static float getPositionWidth();

        /** Lit segments draw onColour when the button is on, else onColour at brightness 0.4;
            unlit segments onColour 95 % of the way to offColour. */
        static juce::Colour litColour (bool on);
        static juce::Colour unlitColour();

        static constexpr juce::uint32 shadowArgb = 0xff000000;
        static constexpr juce::uint32 offArgb = 0xff111111;
        static constexpr juce::uint32 onArgb = 0xfff32426;

    private:
        void drawInnerShadow (juce::Graphics&, const juce::Path& frame, juce::Point<int> offset, int radius) const;

        int number;
        juce::Path unlitPath, litPath;
        juce::AffineTransform glyphTransform;
        juce::Rectangle<float> digitArea;
        juce::Colour shadowColour { shadowArgb };
        juce::Colour offColour { offArgb };
        juce::Colour onColour { onArgb };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SnapshotNumber)
    };

    KrSnapshots();

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int numButtons = 32;
    static constexpr int radioGroupId = 897132;

    /** Called with the button's index (0..31) when the user switches a button on, and again
        when the user clicks the button that is already on. */
    std::function<void (int)> onSnapshotSelected;

    /** Index i holds number i + 1. */
    std::array<SnapshotNumber, numButtons> buttons;

    juce::Colour backgroundColour { 0xff1d1c1c };

private:
    template <size_t... index>
    static std::array<SnapshotNumber, numButtons> makeButtons (std::index_sequence<index...>)
    {
        return { SnapshotNumber ((int) index + 1)... };
    }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KrSnapshots)
};
