// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ClipboardHeaderComponent.h"

// Paints the caption above a band at most five pixels high; the band shrinks with a lower header,
// so the caption's height cannot go negative.
void ClipboardHeaderComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff36424f));
    const int band = juce::jmin(5, getHeight());
    g.setColour(juce::Colour(0xff282f39));
    g.fillRect(0, getHeight() - band, getWidth(), band);
    getLookAndFeel().drawTableHeaderColumn(g, *this, TRANS("Clipboard"), 1, getWidth(), getHeight() - band,
                                           false, false, 0);
}
