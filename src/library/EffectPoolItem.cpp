// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/EffectPoolItem.h"

#include "app/AppFont.h"
#include "library/EffectPoolInfoComponent.h"

// Builds, paints and reports the items of the effect pool's tree. Opening a node creates items for
// its child nodes and closing it deletes them again, so the value tree is the lasting data and the
// items are a view of its open part. The info panel and the undo manager are handed down from
// parent to child as plain pointers, which the items do not own. Selecting an item sends its
// effect id to the panel, or -1 for a group.
EffectPoolItem::EffectPoolItem(juce::ValueTree node, EffectPoolInfoComponent* infoPanel,
                               juce::UndoManager* undo)
    : PoolTreeItem(std::move(node)), info(infoPanel), undoManager(undo)
{
}

EffectPoolItem::~EffectPoolItem()
{
    clearSubItems();
}

juce::TreeViewItem* EffectPoolItem::createSubItem(const juce::ValueTree& child)
{
    return new EffectPoolItem(child, info, undoManager);
}

juce::Colour EffectPoolItem::getNameColour(const juce::ValueTree& node)
{
    // The order decides when several marks are set: a node that is both "incompatible" and "new"
    // gets the dark colour. Only the presence of a property counts, so one set to false would
    // still mark the node.
    if (node.hasProperty("incompatible"))
        return juce::Colour(0xff141414);
    if (node.hasProperty("new"))
        return juce::Colour(0xffffffff);
    if (node.hasProperty("deleted"))
        return juce::Colour(0xfff4d75a);
    return juce::Colour(0xffa9a9a9);
}

void EffectPoolItem::itemOpennessChanged(bool isNowOpen)
{
    if (isNowOpen && getNumSubItems() == 0)
    {
        refreshSubItems();
        return;
    }
    if (!isNowOpen)
    {
        // The items must go before the panel is refreshed: their selection goes with them, and the
        // panel asks the pool whether its effect is still selected.
        clearSubItems();
        if (info != nullptr)
            info->refresh();
    }
}

void EffectPoolItem::paintItem(juce::Graphics& g, int width, int height)
{
    const auto font = getAppFont(18.0f, juce::Font::bold);
    const auto name = tree["name"].toString();
    g.setFont(font);
    g.setColour(getNameColour(tree));
    g.drawText(name, 4, 0, width - 4, height, juce::Justification::centredLeft, true);

    if (tree.getNumChildren() == 0)
        return;
    // One new child is enough for the group's mark, and the search looks at direct children only.
    // The mark starts 12 pixels from the item's left edge plus the width of the name.
    for (const auto& child : tree)
        if (child.hasProperty("new"))
        {
            g.setColour(juce::Colour(0xfff4d75a));
            const int x = static_cast<int>(font.getStringWidthFloat(name) + 12.0f);
            g.drawText("NEW", x, 0, 40, height, juce::Justification::centredLeft, true);
            return;
        }
}

void EffectPoolItem::itemSelectionChanged(bool)
{
    if (info != nullptr)
        info->showEffect(tree.getNumChildren() > 0 ? -1 : static_cast<int>(tree["id"]));
}

juce::var EffectPoolItem::getDragSourceDescription()
{
    return "EffectPoolItem";
}
