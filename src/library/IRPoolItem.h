// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class IRPoolComponent;

/** One node of the IR pool's tree: the hidden root, a group or an IR. Keeps its
    sub-items in step with the node, is a drag source and a target for moves and for
    dropped ".wav" files; the root item saves the database whenever a name changes. */
class IRPoolItem : public juce::TreeViewItem, public juce::ValueTree::Listener
{
public:
    IRPoolItem(juce::ValueTree tree, IRPoolComponent* owner, juce::UndoManager* undoManager);
    ~IRPoolItem() override;

    bool mightContainSubItems() override;
    juce::String getUniqueName() const override;
    void itemOpennessChanged(bool isNowOpen) override;
    int getItemHeight() const override { return 26; }
    void paintItem(juce::Graphics&, int width, int height) override;
    void itemClicked(const juce::MouseEvent&) override;
    void itemDoubleClicked(const juce::MouseEvent&) override;
    void itemSelectionChanged(bool isNowSelected) override;
    juce::var getDragSourceDescription() override;
    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int insertIndex) override;
    bool isInterestedInDragSource(const juce::DragAndDropTarget::SourceDetails&) override;
    void itemDropped(const juce::DragAndDropTarget::SourceDetails&, int insertIndex) override;

    void valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded(juce::ValueTree& parent, juce::ValueTree&) override
    {
        treeChildrenChanged(parent);
    }
    void valueTreeChildRemoved(juce::ValueTree& parent, juce::ValueTree&, int) override
    {
        treeChildrenChanged(parent);
    }
    void valueTreeChildOrderChanged(juce::ValueTree& parent, int, int) override
    {
        treeChildrenChanged(parent);
    }

    void refreshSubItems();
    void treeChildrenChanged(const juce::ValueTree& parentTree);
    /** Removes, through the undo manager, every group of the root that holds nothing. */
    void removeEmptyGroups();
    void showRenameDialog();
    void showPopupMenu();
    void handleMenuResult(int result);

    juce::ValueTree getTree() const { return tree; }

    /** Moves the trees under newParent at insertIndex through the undo manager. Groups
        go only to the root: groups do not nest, whatever else the selection holds. */
    static void moveItems(juce::TreeView& view, const juce::Array<juce::ValueTree>& trees,
                          juce::ValueTree newParent, int insertIndex, juce::UndoManager* undoManager);

private:
    juce::ValueTree tree;
    IRPoolComponent* owner;
    juce::UndoManager* undoManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(IRPoolItem)
};
