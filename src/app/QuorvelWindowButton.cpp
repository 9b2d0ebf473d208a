// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/QuorvelWindowButton.h"

// Fills one path, chosen by the toggle state and scaled to the current size at each paint, so
// nothing has to be updated after a resize.
QuorvelWindowButton::QuorvelWindowButton(const juce::String& name, juce::Colour colourToUse,
                                         const juce::Path& normal, const juce::Path& toggled)
    : juce::Button(name), colour(colourToUse), normalShape(normal), toggledShape(toggled)
{
}

void QuorvelWindowButton::paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                                      bool shouldDrawButtonAsDown)
{
    const float cx = (float)getWidth() * 0.5f;
    const float cy = (float)getHeight() * 0.5f;
    // The shape is fitted into a square of side 1.8 * d. At 40 by 30, d is 15 * 0.65 = 9.75 and
    // the side 17.55; pressed, they shrink to 9 and 16.2.
    const float d = juce::jmin(cx, cy) * (shouldDrawButtonAsDown ? 0.60f : 0.65f);

    if (!isEnabled())
        g.setColour(colour.withAlpha((juce::uint8)0x99));
    else
        g.setColour(shouldDrawButtonAsHighlighted ? colour.brighter(0.4f) : colour);

    const auto& shape = getToggleState() ? toggledShape : normalShape;
    g.fillPath(shape, shape.getTransformToScaleToFit(cx - 0.9f * d, cy - 0.9f * d, 1.8f * d, 1.8f * d, true));
}
