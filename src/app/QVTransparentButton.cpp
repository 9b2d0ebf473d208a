// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/QVTransparentButton.h"

#include "app/AppFont.h"

// Picks the text colour from the toggle, highlight and enabled states and sizes the font by the
// height; the pressed flag is ignored.
QVTransparentButton::QVTransparentButton() : juce::Button({}) {}

void QVTransparentButton::paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    const int width = getWidth();
    const int height = getHeight();

    auto colour =
        findColour(getToggleState() || shouldDrawButtonAsHighlighted ? juce::TextButton::textColourOnId
                                                                     : juce::TextButton::textColourOffId);
    // Disabled text keeps half its alpha: 255 becomes 128.
    if (!isEnabled())
        colour =
            colour.withAlpha((juce::uint8)juce::jmin(255, juce::roundToInt((float)colour.getAlpha() * 0.5f)));

    // At most 4 pixels: height 10 gives 3, height 20 gives 4 and leaves 12 for text.
    const int yInset = juce::jmin(juce::roundToInt(0.3f * (float)height), 4);
    // The 4 pixel side margins would leave no room.
    if (width <= 8)
        return;

    g.setFont(getAppFont(juce::jmax(0.9f * (float)height, 12.0f), juce::Font::bold));
    g.setColour(colour);
    g.drawFittedText(getButtonText(), 4, yInset, width - 8, height - 2 * yInset, justification, 2, 0.0f);
}

void QVTransparentButton::colourChanged()
{
    repaint();
}
