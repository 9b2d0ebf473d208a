// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/NewsNavItem.h"

#include "app/AppFont.h"

// Shows one node of the news tree as a row in a juce::TreeView and makes the rows below it while
// it is open, dropping them again when it closes. The item listens to its node: a changed property
// redraws it, a change among its children rebuilds the rows and opens it. The opener is passed
// down to each child row, so clicks at different depths end in the same function.
NewsNavItem::NewsNavItem(juce::ValueTree tree, PageOpener opener)
    : node(std::move(tree)), openPage(std::move(opener))
{
    node.addListener(this);
}

NewsNavItem::~NewsNavItem()
{
    node.removeListener(this);
}

bool NewsNavItem::mightContainSubItems()
{
    return node.getNumChildren() > 0;
}

juce::String NewsNavItem::getUniqueName() const
{
    return node["name"].toString();
}

void NewsNavItem::itemOpennessChanged(bool isNowOpen)
{
    if (isNowOpen && getNumSubItems() == 0)
        rebuildSubItems();
    else if (!isNowOpen)
        clearSubItems();
}

int NewsNavItem::getItemHeight() const
{
    return getNumSubItems() > 0 ? 40 : 20;
}

void NewsNavItem::paintItem(juce::Graphics& g, int width, int height)
{
    const bool heading = node.getNumChildren() > 0;
    g.setColour(juce::Colour(heading ? 0xffa9a9a9 : 0xff4d6ccf));
    g.setFont(getAppFont(heading ? 18.0f : 14.0f, juce::Font::bold));
    g.drawText(node["name"].toString(), 4, 0, width - 4, height, juce::Justification::centredLeft, true);
}

void NewsNavItem::itemClicked(const juce::MouseEvent&)
{
    if (openPage && node.hasProperty("url"))
        openPage(node["url"].toString());
}

void NewsNavItem::rebuildSubItems()
{
    clearSubItems();
    for (const auto& child : node)
        addSubItem(new NewsNavItem(child, openPage));
}

void NewsNavItem::valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier&)
{
    treeHasChanged();
}

void NewsNavItem::childrenChanged(const juce::ValueTree& parent)
{
    // A ValueTree also tells its listeners about changes deeper down; only those among this node's
    // direct children concern the rows made here.
    if (parent != node)
        return;
    rebuildSubItems();
    treeHasChanged();
    setOpen(true);
}
