// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/QVDialogComponent.h"
#include "device/PatchRecord.h"
#include "device/QuorvelDeviceDelegate.h"
#include "library/PatchPoolChecks.h"
#include "library/PatchPoolDeviceWrites.h"
#include "library/PoolFileWorker.h"
#include "library/PoolTreeView.h"
#include "library/Serializable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

class PatchPoolItem;
class PatchPoolLoading;

/** The patch pool: groups of ".kptc" files in the pool folder, described by the tree in
    "PatchPool.db". Every change is one transaction of the application undo manager.

    The disk work runs on the pool's own worker: the database is read in the background
    from construction on (any operation that needs it before it is shown waits for it),
    patch files are written and imports read there, and the compatibility of each patch
    with the connected pedal is decided there once per file and pedal. The message
    thread only changes the tree. Every change of the tree, also one made by the undo
    manager, is saved to the database. */
class PatchPoolComponent : public juce::Component,
                           public Serializable,
                           public juce::DragAndDropContainer,
                           public QuorvelDeviceDelegate,
                           public juce::ChangeBroadcaster,
                           private juce::ValueTree::Listener,
                           private juce::AsyncUpdater
{
public:
    PatchPoolComponent();
    ~PatchPoolComponent() override;

    /** How an addition or import ended. */
    struct AddResult
    {
        /** Patches that went into the pool. */
        int added = 0;
        /** Patches whose file could not be written (or read back), and import files that
            could not be read (empty, cut, too large, not a patch). */
        int failed = 0;
        /** The import files that went into the pool. */
        juce::StringArray importedFiles;
    };
    using AddFinished = std::function<void(const AddResult&)>;

    /** Writes the patches as pool files: one patch becomes one node, any other number a
        new group (a backup group when isBackup). insertIndex -1: by the selection. The
        files are written on the worker; the nodes are added (one transaction) when they
        are, then onFinished runs on the message thread; onProgress (files done, of how
        many) runs there as they are written. Failures are told once. */
    void addPatches(const std::vector<PatchRecord*>& patches, int insertIndex, bool isBackup,
                    juce::String groupName, AddFinished onFinished = {},
                    std::function<void(int, int)> onProgress = {});
    /** Adds the readable ".kptc" files at the end of the pool. The files are read on the
        worker, so they must stay in place until onFinished. Files that could not be read
        are told once. */
    void importPatchFiles(juce::StringArray files, const juce::String& groupName, bool isBackup,
                          AddFinished onFinished = {});
    /** Files dropped on the pool: read on the worker and added as addPatches adds them at
        insertIndex (an empty new group when none could be read). */
    void addDroppedFiles(juce::StringArray files, int insertIndex);
    /** Imports the folders of the older pool once, removing only what was imported. */
    void importLegacyPools();
    void writeSelectedPatchesToDevice(int firstSlot);
    void restoreBackup();
    bool isBackupGroupSelected();
    void deleteSelected();
    void getSelectedTrees(juce::OwnedArray<juce::ValueTree>& trees);
    void getSelectedPatchTrees(juce::OwnedArray<juce::ValueTree>& trees);

    /** Saves the tree; a failure is told once (until a save succeeds again) and the
        shown pool stays as it is. */
    void serialize() override;
    void deserialize() override;
    /** True when the last save reached the disk. */
    bool wasLastSaveOk() const { return lastSaveOk; }

    /** The root of the pool's tree (waits for the database when it is still being read). */
    juce::ValueTree getRootTree();
    juce::TreeView& getTreeView() { return treeView; }
    juce::File getPoolFolder() const { return poolFolder; }
    /** True once the database has been read and the tree shown. */
    bool isLoaded() const { return rootItem != nullptr; }
    /** Reads the database now when it is not read yet. */
    void ensureLoaded();
    /** True while file work of the pool is queued or running, or its result not yet in
        the tree. */
    bool isBusy();

    /** What the worker found out about one patch file, for the connected pedal. */
    using FileCheck = PatchPoolChecks::FileCheck;
    /** The last check of a pool file; asks for one (on the worker) when there is none for
        the current pedal. Items call this instead of reading their file. */
    FileCheck getFileCheck(const juce::String& fileName);
    /** Reads one file now, on this thread (a single user action such as "Copy to Device"). */
    FileCheck checkFileNow(const juce::String& fileName);

    /** The items showing a file (they register while they exist). */
    void registerItem(const juce::String& fileName, PatchPoolItem* item);
    void unregisterItem(const juce::String& fileName, PatchPoolItem* item);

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
    bool isRestorePending() const { return deviceWrites.isRestorePending(); }

private:
    struct PendingAdd;

    static constexpr int endOfPool = -2;
    void readAndAdd(juce::StringArray files, const juce::String& groupName, bool isBackup, int insertIndex,
                    bool emptyGroupWhenNoneRead, AddFinished onFinished);
    void installTree(juce::ValueTree tree);
    /** Writes "PatchPool.db"; a failure is told (once) when tellFailure. True when it reached the disk. */
    bool writeList(bool tellFailure);
    void finishAdd(PendingAdd& pending, std::vector<std::pair<juce::String, juce::String>> written,
                   int failed);
    void refreshCompatibility();
    /** Looks for the listed files on the worker; marks and tells those newly missing. */
    void checkListedFiles();
    void pedalChanged();
    void handOffToMessageThreadLater(int state);

    void valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded(juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved(juce::ValueTree&, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged(juce::ValueTree&, int, int) override;
    void handleAsyncUpdate() override;
    void treeChanged();

    PoolTreeView treeView;
    std::unique_ptr<PatchPoolItem> rootItem;
    juce::ValueTree rootTree;
    juce::File poolFolder;
    bool listening = false;
    bool unsavedChanges = false;
    bool lastSaveOk = true;
    bool saveFailureTold = false;
    /** The damaged database could not be kept aside: it is not written over in this run. */
    bool databaseUnkept = false;
    int pendingAdds = 0;
    std::shared_ptr<PatchPoolLoading> loading;

    /** Listed files found missing when last told (at start, or when the folder went). */
    size_t missingFilesTold = 0;

    /** Results of the worker, run on the message thread in the order they were posted. */
    void postToMessageThread(std::function<void()> fn);
    void runPostedResults();
    std::mutex postedLock;
    std::deque<std::function<void()>> posted;

    PatchPoolDeviceWrites deviceWrites;
    /** Declared before the worker, whose last jobs still reach them. */
    PatchPoolChecks checks{*this, poolFolder, worker,
                           [this](std::function<void()> fn) { postToMessageThread(std::move(fn)); }};

    /** Declared last, so it goes first: its destructor still runs the queued writes. */
    PoolFileWorker worker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PatchPoolComponent)
};
