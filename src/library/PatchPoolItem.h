// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "library/PatchPoolComponent.h"
#include "library/PoolTreeItem.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** One node of the patch pool's tree: the hidden root, a group or a patch. A drag
    source and a target for moves, rows of the pedal's patch list and dropped files. */
class PatchPoolItem : public PoolTreeItem
{
public:
    PatchPoolItem(juce::ValueTree tree, PatchPoolComponent* owner, juce::UndoManager* undoManager);
    ~PatchPoolItem() override;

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

    /** Rebuilds the sub-items and takes their files' checks. */
    void refreshSubItems() override;
    bool updateCompatibility();
    bool isBackup() const;
    void removeEmptyGroups();
    void copyToDevice(int slot);
    /** "Copy to Device" can be done: a pedal is connected, and this is a backup group, or a
        patch whose file is there and fits the pedal, with a slot of the pedal chosen. */
    bool canCopyToDevice() const;
    void showProperties();
    void showPopupMenu();
    void handleMenuResult(int result);

    bool isCompatible() const { return compatible; }
    bool hasMissingEffects() const { return missingEffects; }
    /** The node names a file that is not in the pool folder (drawn with a mark). */
    bool isFileMissing() const { return fileMissing; }
    /** Takes the pool's new check of this item's file; repaints when a flag changed. */
    void fileChecked(const PatchPoolComponent::FileCheck& check)
    {
        if (applyCheck(check))
            repaintItem();
    }

    /** Moves the trees under newParent at insertIndex through the undo manager. */
    static void moveItems(juce::TreeView& view, const juce::OwnedArray<juce::ValueTree>& trees,
                          juce::ValueTree newParent, int insertIndex, juce::UndoManager* undoManager);

private:
    juce::TreeViewItem* createSubItem(const juce::ValueTree& child) override;

    /** A menu result for the item of node, found again in the pool's current tree. */
    static void runMenuResult(juce::Component::SafePointer<PatchPoolComponent> pool, juce::ValueTree node,
                              int result);

    bool applyCheck(const PatchPoolComponent::FileCheck& check);

    juce::String fileName;
    PatchPoolComponent* owner;
    juce::UndoManager* undoManager;
    bool compatible = true;
    bool missingEffects = false;
    bool fileMissing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PatchPoolItem)
};
