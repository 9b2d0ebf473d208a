// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** An item of a pool's tree view showing one node of the pool's tree: the hidden root,
    a group or an entry. It listens to its node, so a property change repaints it and a
    change of the node's children rebuilds its sub-items, keeping its openness. Each pool
    makes the items of its own child nodes. */
class PoolTreeItem : public juce::TreeViewItem, public juce::ValueTree::Listener
{
public:
    explicit PoolTreeItem(juce::ValueTree node);
    ~PoolTreeItem() override;

    juce::ValueTree getTree() const { return tree; }

    /** Replaces the sub-items with one item per child node, in order. */
    virtual void refreshSubItems();
    /** When parent is this item's node: rebuilds the sub-items, keeping the openness. */
    void treeChildrenChanged(const juce::ValueTree& parent);
    /** Removes, through the undo manager, every child of groupType that holds nothing. */
    void removeEmptyChildren(const juce::Identifier& groupType, juce::UndoManager* undoManager);

    bool mightContainSubItems() override;
    juce::String getUniqueName() const override;
    int getItemHeight() const override { return 26; }

    void valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded(juce::ValueTree& parent, juce::ValueTree&) override;
    void valueTreeChildRemoved(juce::ValueTree& parent, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged(juce::ValueTree& parent, int, int) override;

    /** Moves the trees under newParent at insertIndex through the undo manager, keeping the
        view's openness. A tree is left where it is when it is newParent or holds it, and a
        tree of rootOnlyType when newParent is not the root (such groups do not nest). */
    static void moveTrees(juce::TreeView& view, const juce::Array<juce::ValueTree>& trees,
                          juce::ValueTree newParent, int insertIndex, juce::UndoManager* undoManager,
                          const juce::Identifier& rootOnlyType = {});

    /** The item of node at or below item, or null: items exist only while their parent is
        open, and a pool rebuilds them, so a callback that outlives an item finds it again. */
    template <typename Item>
    static Item* findItemOf(juce::TreeViewItem* item, const juce::ValueTree& node)
    {
        if (auto* found = dynamic_cast<Item*>(item); found != nullptr && found->getTree() == node)
            return found;
        for (int i = 0; item != nullptr && i < item->getNumSubItems(); ++i)
            if (auto* found = findItemOf<Item>(item->getSubItem(i), node))
                return found;
        return nullptr;
    }

protected:
    /** The item of one child node of this item's node. */
    virtual juce::TreeViewItem* createSubItem(const juce::ValueTree& child) = 0;

    juce::ValueTree tree;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PoolTreeItem)
};
