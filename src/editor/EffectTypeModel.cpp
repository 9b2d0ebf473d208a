// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/EffectTypeModel.h"

#include "app/AppFont.h"

// Serves the rows of one category node to a list box, reading name, load and enabled state from
// the tree on each call, so no copy needs syncing. Without a category there are no rows, and a row
// without a node is neither painted nor chosen.
int EffectTypeModel::getNumRows()
{
    return categoryNode.isValid() ? categoryNode.getNumChildren() : 0;
}

juce::ValueTree EffectTypeModel::getEffect(int row) const
{
    return categoryNode.isValid() ? categoryNode.getChild(row) : juce::ValueTree();
}

void EffectTypeModel::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected)
{
    const auto effect = getEffect(row);
    if (!effect.isValid())
        return;
    if (selected)
    {
        g.setColour(juce::Colour(0xff364250));
        g.fillRect(0, 0, width, height);
    }
    const bool enabled = effect["enabled"];
    g.setFont(getAppFont(14.0f, juce::Font::plain));
    g.setColour(juce::Colour(enabled ? 0xffd4ecf3 : 0xff6a7679));
    g.drawText(effect["load"].toString(), 120, 3, 50, 14, juce::Justification::centredRight, true);
    g.setColour(juce::Colour(enabled ? 0xffffffff : 0xff555555));
    g.drawText(effect["name"].toString(), 6, 3, 120, 14, juce::Justification::centredLeft, true);
}

void EffectTypeModel::selectedRowsChanged(int lastRowSelected)
{
    const auto effect = getEffect(lastRowSelected);
    if (!effect.isValid() || !static_cast<bool>(effect["enabled"]))
        return;
    // Stored before sending because the listener reads it back. A disabled row or a deselection
    // (-1) returns earlier, so a previous choice of 2 stays 2.
    chosenRow = lastRowSelected;
    sendChangeMessage();
}
