#pragma once

#include <juce_graphics/juce_graphics.h>

/** The menu bar's palette; the bar always uses these defaults. */
struct MainMenuColours
{
    juce::Colour backgroundTop { 0xff252629 };
    juce::Colour backgroundBottom { 0xff252629 };
    juce::Colour on { 0xffd63232 };
    juce::Colour normal { 0xffb3b6bd };
    juce::Colour disabled { 0xff51565f };
    juce::Colour highlight { 0xff0092ff };
};
