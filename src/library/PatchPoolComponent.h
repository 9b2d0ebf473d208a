// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/PatchRecord.h"
#include "device/QuorvelDeviceDelegate.h"
#include "library/Serializable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class PatchPoolItem;

/** The patch pool: groups of ".kptc" files in the pool folder, described by the tree in
    "PatchPool.db". Every change is one transaction of the application undo manager. */
class PatchPoolComponent : public juce::Component,
                           public Serializable,
                           public juce::DragAndDropContainer,
                           public QuorvelDeviceDelegate,
                           public juce::ChangeBroadcaster
{
public:
    PatchPoolComponent();
    ~PatchPoolComponent() override;

    /** Writes the patches as pool files: one patch becomes one node, any other number a
        new group (a backup group when isBackup). insertIndex -1: by the selection. */
    void addPatches(const std::vector<PatchRecord*>& patches, int insertIndex, bool isBackup,
                    juce::String groupName);
    /** Adds the readable ".kptc" files at the end of the pool. */
    void importPatchFiles(juce::StringArray files, const juce::String& groupName, bool isBackup);
    /** Imports the folders of the older pool once, removing only what was imported. */
    void importLegacyPools();
    void writeSelectedPatchesToDevice(int firstSlot);
    void restoreBackup();
    bool isBackupGroupSelected();
    void deleteSelected();
    void getSelectedTrees(juce::OwnedArray<juce::ValueTree>& trees);
    void getSelectedPatchTrees(juce::OwnedArray<juce::ValueTree>& trees);

    void serialize() override;
    void deserialize() override;

    /** The root of the pool's tree (for its items and tests). */
    juce::ValueTree getRootTree() const;
    juce::TreeView& getTreeView() { return treeView; }
    juce::File getPoolFolder() const { return poolFolder; }

    /** The pedal slot last selected in the patch list; -1 none. */
    int selectedDeviceSlot = -1;

    void paint(juce::Graphics&) override;
    void resized() override;
    bool keyPressed(const juce::KeyPress&) override;
    void focusOfChildComponentChanged(FocusChangeType) override;
    bool shouldDropFilesWhenDraggedExternally(const juce::DragAndDropTarget::SourceDetails&,
                                              juce::StringArray& files, bool& canMoveFiles) override;

    void deviceStateChanged() override;
    void effectsChanged() override;

    /** True while the "Restoring backup..." notice is open. */
    bool isRestorePending() const { return restoreNotice != nullptr; }

private:
    void addPatchNode(const PatchRecord& patch, juce::ValueTree parent, int index);
    void refreshCompatibility();
    void closeRestoreNotice();
    void handOffToMessageThreadLater(int state);
    void writeFilesToDevice(std::vector<juce::String> files, int firstSlot, bool withNotice);

    juce::TreeView treeView;
    std::unique_ptr<PatchPoolItem> rootItem;
    juce::File poolFolder;
    juce::Component::SafePointer<juce::Component> restoreNotice;
    bool listening = false;
    juce::TableHeaderComponent tableHeaderForPainting;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PatchPoolComponent)
};
