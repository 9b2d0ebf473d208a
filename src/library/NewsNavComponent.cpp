// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/NewsNavComponent.h"

#include "app/AppFont.h"

// Shows the news entries as a tree below a painted heading. The tree view only refers to the root
// item, which rootItem owns, so the item is detached before it is replaced or destroyed. The page
// opener is kept here and passed to each new root.
NewsNavComponent::NewsNavComponent(NewsNavItem::PageOpener opener) : openPage(std::move(opener))
{
    treeView.setRootItemVisible(false);
    treeView.setMultiSelectEnabled(false);
    treeView.setOpenCloseButtonsVisible(false);
    treeView.setIndentSize(0);
    // With no open/close buttons shown, items have to start out open for their children to be
    // visible.
    treeView.setDefaultOpenness(true);
    treeView.setColour(juce::TreeView::backgroundColourId, juce::Colours::white);
    addAndMakeVisible(treeView);
}

NewsNavComponent::~NewsNavComponent()
{
    treeView.setRootItem(nullptr);
}

void NewsNavComponent::setNewsTree(juce::ValueTree tree)
{
    treeView.setRootItem(nullptr);
    // The assignment deletes the previous root, hence the detach before it.
    rootItem = std::make_unique<NewsNavItem>(tree, openPage);
    treeView.setRootItem(rootItem.get());
}

juce::ValueTree NewsNavComponent::getNewsTree() const
{
    // Before the first setNewsTree this gives an invalid tree.
    return rootItem != nullptr ? rootItem->getNode() : juce::ValueTree();
}

void NewsNavComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::white);
    g.setColour(juce::Colour(0xff999999));
    g.setFont(getAppFont(16.0f, juce::Font::bold));
    g.drawText(TRANS("Updates"), 0, 8, getWidth() - 16, 24, juce::Justification::centred, true);
}

void NewsNavComponent::resized()
{
    // Starts at 32, where the heading ends (8 + 24).
    treeView.setBounds(32, 32, getWidth() - 40, getHeight() - 32);
}
