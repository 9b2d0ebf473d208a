// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "library/PoolTreeItem.h"

class IRPoolComponent;

/** One node of the IR pool's tree: the hidden root, a group or an IR. A drag source and
    a target for moves and for dropped ".wav" files; the root item saves the database
    whenever a name changes. */
class IRPoolItem : public PoolTreeItem
{
public:
    IRPoolItem(juce::ValueTree tree, IRPoolComponent* owner, juce::UndoManager* undoManager);
    ~IRPoolItem() override;

    void itemOpennessChanged(bool isNowOpen) override;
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

    /** Removes, through the undo manager, every group of the root that holds nothing. */
    void removeEmptyGroups();
    void showRenameDialog();
    void showPopupMenu();
    void handleMenuResult(int result);

    /** Moves the trees under newParent at insertIndex through the undo manager. Groups
        go only to the root: groups do not nest, whatever else the selection holds. */
    static void moveItems(juce::TreeView& view, const juce::Array<juce::ValueTree>& trees,
                          juce::ValueTree newParent, int insertIndex, juce::UndoManager* undoManager);

private:
    juce::TreeViewItem* createSubItem(const juce::ValueTree& child) override;

    IRPoolComponent* owner;
    juce::UndoManager* undoManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(IRPoolItem)
};
