// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <string>

/** Small helpers for pixel checks on painted components. */
namespace snapshot
{
/** Paints the component (size set beforehand) into a fresh image, without a window. */
inline juce::Image of(juce::Component& component)
{
    return component.createComponentSnapshot(component.getLocalBounds(), false, 1.0f);
}

/** An image that paint code can draw into directly, cleared to the given colour. */
inline juce::Image blank(int width, int height, juce::Colour fill = juce::Colours::transparentBlack)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics(image).fillAll(fill);
    return image;
}

inline std::string hex(juce::Colour colour)
{
    return colour.toDisplayString(true).toStdString();
}

/** True when every channel differs by at most tolerance. */
inline bool near(juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance &&
           std::abs(a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs(a.getBlue() - b.getBlue()) <= tolerance &&
           std::abs(a.getAlpha() - b.getAlpha()) <= tolerance;
}

/** Number of pixels in the area that are close to the colour. */
inline int count(const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 8)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (near(image.getPixelAt(x, y), colour, tolerance))
                ++n;
    return n;
}
} // namespace snapshot
