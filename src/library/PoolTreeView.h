// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The tree view of a pool panel, in the pools' colours: groups closed at first, several
    items selectable, the root hidden. Also paints the panel's heading bar above it. */
class PoolTreeView : public juce::TreeView
{
public:
    PoolTreeView();

    /** The heading bar across the top 30 pixels of a panel width wide, with its title. */
    void paintHeading(juce::Graphics&, int width, const juce::String& title);

private:
    juce::TableHeaderComponent headerForPainting;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PoolTreeView)
};
