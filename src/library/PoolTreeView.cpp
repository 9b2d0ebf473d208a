// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/PoolTreeView.h"

// Sets up the look and behaviour of a pool's tree and paints a heading in the style of a table
// header for the panel above it.
PoolTreeView::PoolTreeView()
{
    setDefaultOpenness(false);
    setMultiSelectEnabled(true);
    setRootItemVisible(false);
    setColour(backgroundColourId, juce::Colour(0xff292f39));
    setColour(selectedItemBackgroundColourId, juce::Colour(0xff364250));
    setColour(dragAndDropIndicatorColourId, juce::Colour(0xfff6ab6d));
}

void PoolTreeView::paintHeading(juce::Graphics& g, int width, const juce::String& title)
{
    g.setColour(juce::Colour(0xff36424f));
    g.fillRect(0, 0, width, 30);
    // The header component is not shown; it is there because the look-and-feel call asks for one.
    getLookAndFeel().drawTableHeaderColumn(g, headerForPainting, title, 1, width, 35, false, false, 0);
}
