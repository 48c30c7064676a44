#include "PictureDrawing.h"

namespace PictureDrawing
{
namespace
{
    const juce::Colour green (0xff20d020), yellow (0xffe8d020), red (0xffe82020), blue (0xff1a4bff);

    juce::Image blackImage (int w, int h)
    {
        juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        return image;
    }

    /** One LED: a dim rim around a bright core, so that lit segments read as lamps. */
    void drawLed (juce::Graphics& g, int x, int y, int w, int h, juce::Colour core)
    {
        g.setColour (core.withMultipliedBrightness (0.45f));
        g.fillRect (x, y, w, h);
        g.setColour (core);
        g.fillRect (x + 1, y + 1, juce::jmax (1, w - 2), juce::jmax (1, h - 2));
    }

    /** A row of LEDs 5 pixels wide every 6 pixels from x 1; the zone colour of each segment is
        chosen by where the segment starts. */
    void drawLedStrip (juce::Graphics& g, int width, int y, int h, const std::function<juce::Colour (int)>& colourAt)
    {
        for (int x = 1; x + 4 < width; x += 6)
            drawLed (g, x, y, 5, h, colourAt (x));
    }
}

namespace Zones
{
    float levelDbAt (float x) noexcept { return x / 495.0f * 39.0f - 36.0f; }
    float clipDbAt (float x) noexcept { return x / 156.0f * 6.0f; }

    float kValueAt (float x) noexcept
    {
        const std::pair<float, float> modes[] = { { 1.0f, 12.0f }, { 18.0f, 14.0f }, { 68.0f, 20.0f } };
        float lowest = std::numeric_limits<float>::max();

        for (auto [start, offset] : modes)
            lowest = juce::jmin (lowest, (x - start) / 570.0f * 68.0f - 68.0f + offset);

        return lowest;
    }
}

juce::Image buttonFace (const juce::Typeface::Ptr&)
{
    auto image = blackImage (100, 74);
    juce::Graphics g (image);

    // Lighter towards the top, like light falling on a raised key; black rim all round.
    juce::ColourGradient shade (juce::Colour (0xff1e4f80), 0.0f, 2.0f, juce::Colour (0xff003870), 0.0f, 44.0f, false);
    g.setGradientFill (shade);
    g.fillRect (2, 2, 96, 70);
    return image;
}

juce::Image kMeterBar (const juce::Typeface::Ptr&)
{
    // The K views show 570 pixels of this strip from x 1, 18 or 68, so that K 0 falls near
    // x 470 and K +4 near x 504 in every mode: green below K 0, yellow up to +4, red above.
    auto image = blackImage (638, 18);
    juce::Graphics g (image);
    drawLedStrip (g, 638, 2, 14, [] (int x) {
        const float k = Zones::kValueAt ((float) x);
        return k >= Zones::kRed ? red : k >= Zones::kYellow ? yellow
                                                            : green;
    });
    return image;
}

juce::Image clipBar (const juce::Typeface::Ptr&)
{
    // 6 dB over 156 pixels: green below 2 dB, yellow below 4.5 dB, red above.
    auto image = blackImage (156, 40);
    {
        juce::Graphics g (image);
        drawLedStrip (g, 156, 3, 34, [] (int x) {
            const float dB = Zones::clipDbAt ((float) x);
            return dB >= Zones::clipRedDb ? red : dB >= Zones::clipYellowDb ? yellow
                                                                            : green;
        });
    }

    // Translucent top and bottom rows let the edges blend into the meter area.
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y : { 0, image.getHeight() - 1 })
            image.setPixelAt (x, y, juce::Colour (0xc4000000));

    return image;
}

juce::Image grBar (const juce::Typeface::Ptr&)
{
    auto image = blackImage (376, 18);
    juce::Graphics g (image);
    drawLedStrip (g, 376, 2, 14, [] (int) { return blue; });
    return image;
}

juce::Image levelBar (const juce::Typeface::Ptr&)
{
    // -36..+3 dBFS over 495 pixels: green below -5 dBFS, yellow below 0 dBFS, red above.
    auto image = blackImage (495, 18);
    juce::Graphics g (image);
    drawLedStrip (g, 495, 2, 14, [] (int x) {
        const float dB = Zones::levelDbAt ((float) x);
        return dB >= Zones::levelRedDb ? red : dB >= Zones::levelYellowDb ? yellow
                                                                          : green;
    });
    return image;
}

juce::Image logo (const juce::Typeface::Ptr& boldFace)
{
    auto image = blackImage (88, 19);
    juce::Graphics g (image);

    g.setColour (juce::Colours::white);
    const auto font = juce::Font (boldFace).withHeight (15.0f).withExtraKerningFactor (0.05f);
    g.setFont (font);
    g.drawSingleLineText ("KORRIN", 0, 14);

    // Three falling steps after the name: the gain-reduction emblem.
    const int x = juce::roundToInt (font.getStringWidthFloat ("KORRIN")) + 3;
    g.setColour (juce::Colour (0xffc0c0c0));
    g.fillRect (x, 3, 3, 11);
    g.fillRect (x + 5, 6, 3, 8);
    g.fillRect (x + 10, 9, 3, 5);
    g.fillRect (0, 17, x + 13, 1);
    return image;
}

const std::vector<Picture>& all()
{
    static const std::vector<Picture> pictures {
        { "ButtonFace.png", buttonFace },
        { "KMeterBar.png", kMeterBar },
        { "ClipBar.png", clipBar },
        { "GainReductionBar.png", grBar },
        { "LevelBar.png", levelBar },
        { "Logo.png", logo },
    };
    return pictures;
}
}
