// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/QuorvelDeviceDelegate.h"
#include "library/PoolTreeView.h"
#include "library/Serializable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <set>

class IRPoolItem;

/** Documents/KEST Quorvel/ImpulseResponses: the IR pool's copies and "IRPool.db". */
juce::File getIrPoolFolder();

/** The IR pool: copies of ".wav" files in the pool folder, arranged in groups by the
    tree in "IRPool.db". Adds, moves, renames and deletes are transactions of the
    application undo manager; IRs are dragged onto the IR list and out of the program.

    What the database lists is what the folder holds: every change of the tree, also one
    made by the application's Undo and Redo, is saved; a deleted IR's file leaves the
    folder only once the list without it is saved; copies that no entry names (a kill
    during an add) are listed again at the next start. Each user action that could not be
    saved is told, once. */
class IRPoolComponent : public juce::Component,
                        public Serializable,
                        public juce::DragAndDropContainer,
                        public QuorvelDeviceDelegate,
                        public juce::ChangeBroadcaster,
                        private juce::ValueTree::Listener,
                        private juce::AsyncUpdater
{
public:
    IRPoolComponent();
    ~IRPoolComponent() override;

    /** Copies the ".wav" files into the pool: one joins the selection's place (or the
        root at insertIndex), several become a new group. insertIndex -1: by the
        selection. Files that could not be copied get no row (nor an empty group) and are
        told, with their count. */
    void addFiles(const juce::StringArray& paths, int insertIndex);
    /** Copies one file and adds its node; false (the reason in error) when the copy failed. */
    bool addFile(const juce::String& path, juce::ValueTree parent, int index, juce::String* error = nullptr);
    /** Copies a ".wav" source into folder as name-milliseconds.wav, whole or not at all; the
        copy's path, or empty when the source is no ".wav" file or the copy failed. */
    static juce::String copyIntoPool(const juce::String& source, const juce::File& folder,
                                     juce::String* error = nullptr);
    /** Deletes the selected IRs. Their files go to the trash folder only after the list
        without them is saved; when that save, or a move, fails, nothing is deleted and
        the user is told. */
    void deleteSelected();

    /** The selected items' trees, groups as themselves, from top to bottom. */
    juce::Array<juce::ValueTree> getSelectedItemTrees();
    /** The IRs of the selection: a selected group counts with its IRs. */
    juce::Array<juce::ValueTree> getSelectedIrTrees();
    /** Paths and names of at most maxCount selected IRs, for loading into the pedal. */
    void getSelectedIrFiles(juce::StringArray& paths, juce::StringArray& names, int maxCount);

    /** Writes "IRPool.db" atomically; a failure is told once per user action. */
    void serialize() override;
    /** Reads "IRPool.db"; an unreadable file is kept aside as "IRPool.unreadable.db" (and
        never written over when it cannot be) and the pool starts anew. Copies in the folder
        that no entry names become the group "Recovered IRs". Both are told. */
    void deserialize() override;

    /** True when an entry's file was not in the pool folder at the last look (at start and
        at each save); its row is marked. */
    bool isFileMissing(const juce::String& fileName) const { return missingFiles.count(fileName) > 0; }
    /** The number of listed files found missing at the last look. */
    int getMissingFileCount() const { return static_cast<int>(missingFiles.size()); }

    juce::ValueTree getRootTree() const;
    IRPoolItem* getRootItem() const { return rootItem.get(); }
    juce::TreeView& getTreeView() { return treeView; }
    /** True when the last save of the database succeeded. */
    bool lastSaveSucceeded() const { return saveOk; }

    void paint(juce::Graphics&) override;
    bool keyPressed(const juce::KeyPress&) override;
    void focusOfChildComponentChanged(FocusChangeType) override;
    void resized() override;
    bool shouldDropFilesWhenDraggedExternally(const juce::DragAndDropTarget::SourceDetails&,
                                              juce::StringArray& files, bool& canMoveFiles) override;

    /** From a device thread; the pool does not depend on the pedal. */
    void deviceStateChanged() override {}

private:
    /** Puts the copies of the folder that no entry of tree names into a new group; their count. */
    int recoverUnlistedCopies(juce::ValueTree tree);
    /** Shows text after the current user action has ended; one notice per action, and
        replace puts this text in place of one already waiting. */
    void tellAfterThisAction(const juce::String& text, bool replace);
    /** Writes "IRPool.db"; a failure is told when tellFailure. True when it reached the disk. */
    bool writeList(bool tellFailure);
    /** Looks for the files the entries name; the text telling of files newly found
        missing, or empty. Marks their rows. */
    juce::String checkListedFiles();

    void valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded(juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved(juce::ValueTree&, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged(juce::ValueTree&, int, int) override;
    void handleAsyncUpdate() override;
    void treeChanged();

    PoolTreeView treeView;
    std::unique_ptr<IRPoolItem> rootItem;
    juce::ValueTree rootTree;
    juce::File poolFolder;
    bool listening = false;
    bool saveOk = true;
    bool unsavedChanges = false;
    /** The damaged database could not be kept aside: it is not written over in this run. */
    bool databaseUnkept = false;
    juce::String waitingNotice;
    /** Listed files not in the folder at the last look, and how many of them were told. */
    std::set<juce::String> missingFiles;
    int missingFilesTold = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(IRPoolComponent)
};
