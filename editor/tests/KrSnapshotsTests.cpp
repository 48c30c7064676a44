/*
 * Renders a 752 by 70 KrSnapshots selector with its fifth button on, enlarges it threefold and
 * saves a 1200 by 210 corner as a PNG, asserting nothing.
 */
#include <gtest/gtest.h>
#include "editor/KrSnapshots.h"
#include "metering/tests/Rendering.h"

TEST (KrSnapshotsDump, Dump)
{
    KrSnapshots s;
    s.setSize (752, 70);
    s.buttons[4].setToggleState (true, juce::dontSendNotification);
    auto image = krtest::render (s);
    juce::Image big = image.rescaled (752 * 3, 70 * 3, juce::Graphics::lowResamplingQuality);
    juce::File f ("/tmp/i15/selector.png");
    // FileOutputStream appends to an existing file, so deleting it first makes the PNG replace the
    // old image.
    f.deleteFile();
    juce::FileOutputStream out (f);
    juce::PNGImageFormat().writeImageToStream (big.getClippedImage ({ 0, 0, 1200, 210 }), out);
}
