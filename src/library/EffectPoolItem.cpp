// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/EffectPoolItem.h"

#include "app/AppFont.h"
#include "library/EffectPoolInfoComponent.h"

EffectPoolItem::EffectPoolItem(juce::ValueTree node, EffectPoolInfoComponent* infoPanel,
                               juce::UndoManager* undo)
    : tree(std::move(node)), info(infoPanel), undoManager(undo)
{
    tree.addListener(this);
}

EffectPoolItem::~EffectPoolItem()
{
    tree.removeListener(this);
    clearSubItems();
}

void EffectPoolItem::refreshSubItems()
{
    clearSubItems();
    for (const auto& child : tree)
        addSubItem(new EffectPoolItem(child, info, undoManager));
}

void EffectPoolItem::treeChildrenChanged(const juce::ValueTree& parent)
{
    if (parent != tree)
        return;
    const bool wasOpen = isOpen();
    refreshSubItems();
    treeHasChanged();
    if (isOpen() != wasOpen)
        setOpen(wasOpen);
}

juce::Colour EffectPoolItem::getNameColour(const juce::ValueTree& node)
{
    if (node.hasProperty("incompatible"))
        return juce::Colour(0xff141414);
    if (node.hasProperty("new"))
        return juce::Colour(0xffffffff);
    if (node.hasProperty("deleted"))
        return juce::Colour(0xfff4d75a);
    return juce::Colour(0xffa9a9a9);
}

bool EffectPoolItem::mightContainSubItems()
{
    return tree.getNumChildren() > 0;
}

juce::String EffectPoolItem::getUniqueName() const
{
    return tree["name"].toString();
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

void EffectPoolItem::valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier&)
{
    repaintItem();
}

void EffectPoolItem::valueTreeChildAdded(juce::ValueTree& parent, juce::ValueTree&)
{
    treeChildrenChanged(parent);
}

void EffectPoolItem::valueTreeChildRemoved(juce::ValueTree& parent, juce::ValueTree&, int)
{
    treeChildrenChanged(parent);
}

void EffectPoolItem::valueTreeChildOrderChanged(juce::ValueTree& parent, int, int)
{
    treeChildrenChanged(parent);
}
