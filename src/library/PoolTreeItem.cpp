// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/PoolTreeItem.h"

// Keeps a tree view item in step with one node of a pool's tree. The item listens to its node for
// as long as it lives; changes to the children end in treeChildrenChanged, which rebuilds the
// sub-items through the pool's createSubItem. Moves and removals change only the node, and the
// listener calls then update the view.
PoolTreeItem::PoolTreeItem(juce::ValueTree node) : tree(std::move(node))
{
    tree.addListener(this);
}

PoolTreeItem::~PoolTreeItem()
{
    tree.removeListener(this);
}

void PoolTreeItem::refreshSubItems()
{
    clearSubItems();
    for (const auto& child : tree)
        addSubItem(createSubItem(child));
}

void PoolTreeItem::treeChildrenChanged(const juce::ValueTree& parent)
{
    // A ValueTree listener also hears of changes deeper down; those belong to the items of the
    // nodes concerned.
    if (parent != tree)
        return;
    const bool wasOpen = isOpen();
    refreshSubItems();
    treeHasChanged();
    if (isOpen() != wasOpen)
        setOpen(wasOpen);
}

void PoolTreeItem::removeEmptyChildren(const juce::Identifier& groupType, juce::UndoManager* undoManager)
{
    // Goes backwards, so a removal does not shift the children still to be looked at.
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        auto child = tree.getChild(i);
        if (child.hasType(groupType) && child.getNumChildren() == 0)
            tree.removeChild(i, undoManager);
    }
}

bool PoolTreeItem::mightContainSubItems()
{
    return tree.getNumChildren() > 0;
}

juce::String PoolTreeItem::getUniqueName() const
{
    return tree["name"].toString();
}

void PoolTreeItem::valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier&)
{
    repaintItem();
}

void PoolTreeItem::valueTreeChildAdded(juce::ValueTree& parent, juce::ValueTree&)
{
    treeChildrenChanged(parent);
}

void PoolTreeItem::valueTreeChildRemoved(juce::ValueTree& parent, juce::ValueTree&, int)
{
    treeChildrenChanged(parent);
}

void PoolTreeItem::valueTreeChildOrderChanged(juce::ValueTree& parent, int, int)
{
    treeChildrenChanged(parent);
}

// Works from the last tree to the first, putting each in front of the one placed before it, so the
// order is kept. Moving A and B of A, B, C, D to index 3 puts B at 2 (A, C, B, D), then A at 1,
// giving C, A, B, D.
void PoolTreeItem::moveTrees(juce::TreeView& view, const juce::Array<juce::ValueTree>& trees,
                             juce::ValueTree newParent, int insertIndex, juce::UndoManager* undoManager,
                             const juce::Identifier& rootOnlyType)
{
    if (trees.isEmpty())
        return;
    const bool toRoot = !newParent.getParent().isValid();
    // Taken before the first move, since each removal and insertion makes the items rebuild and
    // lose their state.
    auto openness = view.getOpennessState(false);
    for (int i = trees.size(); --i >= 0;)
    {
        auto v = trees[i];
        auto parent = v.getParent();
        if (!parent.isValid() || v == newParent || newParent.isAChildOf(v))
            continue;
        if (rootOnlyType.isValid() && v.hasType(rootOnlyType) && !toRoot)
            continue;
        // Taking out a sibling that stands before the target moves the target down by one.
        if (parent == newParent && parent.indexOf(v) < insertIndex)
            --insertIndex;
        parent.removeChild(v, undoManager);
        newParent.addChild(v, insertIndex, undoManager);
    }
    if (openness != nullptr)
        view.restoreOpennessState(*openness, false);
}
