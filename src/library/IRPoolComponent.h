// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/QuorvelDeviceDelegate.h"
#include "library/PoolTreeView.h"
#include "library/Serializable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class IRPoolItem;

/** Documents/KEST Quorvel/ImpulseResponses: the IR pool's copies and "IRPool.db". */
juce::File getIrPoolFolder();

/** The IR pool: copies of ".wav" files in the pool folder, arranged in groups by the
    tree in "IRPool.db". Adds, moves, renames and deletes are transactions of the
    application undo manager; IRs are dragged onto the IR list and out of the program. */
class IRPoolComponent : public juce::Component,
                        public Serializable,
                        public juce::DragAndDropContainer,
                        public QuorvelDeviceDelegate,
                        public juce::ChangeBroadcaster
{
public:
    IRPoolComponent();
    ~IRPoolComponent() override;

    /** Copies the ".wav" files into the pool: one joins the selection's place (or the
        root at insertIndex), several become a new group. insertIndex -1: by the
        selection. */
    void addFiles(const juce::StringArray& paths, int insertIndex);
    void addFile(const juce::String& path, juce::ValueTree parent, int index);
    /** Copies a ".wav" source into folder as name-milliseconds.wav; the copy's path, or
        empty when the source is no ".wav" file or the copy failed. */
    static juce::String copyIntoPool(const juce::String& source, const juce::File& folder);
    void deleteSelected();

    /** The selected items' trees, groups as themselves, from top to bottom. */
    juce::Array<juce::ValueTree> getSelectedItemTrees();
    /** The IRs of the selection: a selected group counts with its IRs. */
    juce::Array<juce::ValueTree> getSelectedIrTrees();
    /** Paths and names of at most maxCount selected IRs, for loading into the pedal. */
    void getSelectedIrFiles(juce::StringArray& paths, juce::StringArray& names, int maxCount);

    /** Writes "IRPool.db" atomically; a failure is shown to the user (once until a save
        succeeds again). */
    void serialize() override;
    /** Reads "IRPool.db"; an unreadable file is kept aside as "IRPool.unreadable.db" and
        the pool starts empty. */
    void deserialize() override;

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
    PoolTreeView treeView;
    std::unique_ptr<IRPoolItem> rootItem;
    juce::File poolFolder;
    bool listening = false;
    bool saveOk = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(IRPoolComponent)
};
