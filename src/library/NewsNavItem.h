// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** One entry of the news navigation: a model, a heading or a page; a click on a page
    opens it in the browser. Follows its node of the news tree. */
class NewsNavItem : public juce::TreeViewItem, public juce::ValueTree::Listener
{
public:
    /** Goes to a page in the news browser (which may not exist yet: the page keeps the
        address until it does). */
    using PageOpener = std::function<void(const juce::String& url)>;

    /** openPage may be empty (then clicks open nothing). */
    NewsNavItem(juce::ValueTree node, PageOpener openPage);
    ~NewsNavItem() override;

    bool mightContainSubItems() override;
    juce::String getUniqueName() const override;
    void itemOpennessChanged(bool isNowOpen) override;
    int getItemHeight() const override;
    void paintItem(juce::Graphics&, int width, int height) override;
    void itemClicked(const juce::MouseEvent&) override;
    void itemSelectionChanged(bool) override {}

    void valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded(juce::ValueTree& parent, juce::ValueTree&) override { childrenChanged(parent); }
    void valueTreeChildRemoved(juce::ValueTree& parent, juce::ValueTree&, int) override
    {
        childrenChanged(parent);
    }
    void valueTreeChildOrderChanged(juce::ValueTree& parent, int, int) override { childrenChanged(parent); }
    void valueTreeParentChanged(juce::ValueTree&) override {}

    void rebuildSubItems();
    juce::ValueTree getNode() const { return node; }

private:
    void childrenChanged(const juce::ValueTree& parent);

    juce::ValueTree node;
    PageOpener openPage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(NewsNavItem)
};
