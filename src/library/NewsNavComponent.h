// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "library/NewsNavItem.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The "Updates" navigation beside the news browser: the server's news tree, its
    entries opening their pages in the browser. */
class NewsNavComponent : public juce::Component
{
public:
    /** openPage goes to a page in the news browser; may be empty (clicks open nothing). */
    explicit NewsNavComponent(NewsNavItem::PageOpener openPage);
    ~NewsNavComponent() override;

    /** Replaces the whole navigation with this tree. */
    void setNewsTree(juce::ValueTree tree);
    /** The tree shown now (invalid before the first). */
    juce::ValueTree getNewsTree() const;
    juce::TreeView& getTreeView() { return treeView; }

    void paint(juce::Graphics&) override;
    void resized() override;

private:
    juce::TreeView treeView;
    std::unique_ptr<NewsNavItem> rootItem;
    NewsNavItem::PageOpener openPage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(NewsNavComponent)
};
