// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/IRPoolComponent.h"

#include "app/AppFolders.h"
#include "app/CountedText.h"
#include "device/QV.h"
#include "devicelink/UserFileWriter.h"
#include "library/ApplicationUndoManager.h"
#include "library/DeletePoolItemUndoAction.h"
#include "library/DummyFileCreateUndoAction.h"
#include "library/IRPoolDatabase.h"
#include "library/IRPoolItem.h"
#include "library/IRWaveCheck.h"
#include "library/LibraryNotice.h"
#include "library/PatchPoolFiles.h"

#include <set>

namespace
{
// Keeps a collection of IRs as a tree of groups and entries in a database file, with the wave
// files copied beside it under unique names. Loading reads the tree, adopts wave files it does not
// list and hands it to the tree view. From then on edits and undo steps change the tree, whose
// listener callbacks mark it unsaved and trigger one asynchronous save. Adding and deleting also
// write directly, through the same writeList. Problems are gathered as text and shown as notices,
// those of a save only after the running action has returned.
const char* databaseName = "IRPool.db";

// Judges by the name alone, in any letter case; addFiles looks at the content separately.
bool isWaveFile(const juce::String& path)
{
    return juce::File::createFileWithoutCheckingPath(path).hasFileExtension(".wav");
}

/** The name a copy was made from: "Hall-1734000000000.wav" (or "..._2.wav") was "Hall". */
juce::String originalNameOf(const juce::File& copy)
{
    // The counter is cut before the time stamp because it was appended last:
    // "Hall-1734000000000_2" becomes "Hall-1734000000000", then "Hall". In "Hall_2-1734000000000"
    // the part after the underscore holds a dash, so it is not taken for a counter and the result
    // is "Hall_2".
    auto stem = copy.getFileNameWithoutExtension();
    const int underscore = stem.lastIndexOfChar('_');
    if (underscore > 0 && stem.substring(underscore + 1).containsOnly("0123456789") &&
        stem.length() > underscore + 1)
        stem = stem.substring(0, underscore);
    const int dash = stem.lastIndexOfChar('-');
    if (dash > 0 && stem.length() > dash + 1 && stem.substring(dash + 1).containsOnly("0123456789"))
        return stem.substring(0, dash);
    // Without a dash and digits at the end nothing was stamped, so the full stem is returned and
    // not the one shortened above: "Room_2.wav" stays "Room_2".
    return copy.getFileNameWithoutExtension();
}

// Walks the whole subtree below the node, so IRs inside groups are found as well as those at the
// top level. The node's own file name is not looked at, and a file listed twice appears once in
// the set.
void collectFileNames(const juce::ValueTree& node, std::set<juce::String>& names)
{
    for (const auto& child : node)
    {
        if (child.hasProperty("filename"))
            names.insert(child["filename"].toString());
        collectFileNames(child, names);
    }
}
} // namespace

juce::File getIrPoolFolder()
{
    return getDocumentsFolder().getChildFile("ImpulseResponses");
}

IRPoolComponent::IRPoolComponent() : poolFolder(getIrPoolFolder())
{
    addAndMakeVisible(treeView);
    // The folder has to be there before deserialize reads the database from it and scans it for
    // unlisted copies.
    makePoolFolder(poolFolder);
    // Left by a kill during a save; nothing writes here yet.
    UserFileWriter::removeStaleTemporaries(poolFolder, {databaseName, "IRPool.unreadable*.db", "*.wav"});
    deserialize();
    listening = QV::getInstance().addListener(this);
}

IRPoolComponent::~IRPoolComponent()
{
    if (listening)
        QV::getInstance().removeListener(this);
    // A pending asynchronous save would never run once this object is gone, so it is cancelled and
    // the write is done here directly. This must come before rootItem is reset, since writeList
    // takes the tree from it and refuses without it.
    cancelPendingUpdate();
    if (unsavedChanges)
        serialize();
    if (rootTree.isValid())
        rootTree.removeListener(this);
    // The tree view does not own its root item, so it has to let go of it before the item is
    // destroyed below.
    treeView.setRootItem(nullptr);
    emptyPoolTrash();
    rootItem.reset();
}

juce::ValueTree IRPoolComponent::getRootTree() const
{
    return rootItem != nullptr ? rootItem->getTree() : juce::ValueTree();
}

// Builds the tree completely (read or empty, then recovered files) before the listener is
// attached, so loading does not count as a user's change. What must be written is decided by
// saveNow instead.
void IRPoolComponent::deserialize()
{
    auto file = poolFolder.getChildFile(databaseName);
    juce::ValueTree tree;
    juce::String notice;
    if (file.existsAsFile())
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData(bytes);
        tree = readIrPoolDatabase(bytes.getData(), bytes.getSize());
        // An unreadable database stays as it was, beside the new one, instead of being
        // written over by the next save; where it cannot be kept, it is not written over.
        if (!tree.isValid())
        {
            const auto aside = file.getSiblingFile("IRPool.unreadable.db").getNonexistentSibling(false);
            // A copy is tried when the move fails. The original then still lies in its place, but
            // the next save may replace it, because its bytes are kept in the copy.
            if (movePoolFile(file, aside) || UserFileWriter::copyFile(file, aside))
                notice = TRANS("The IR pool database could not be read. It was kept as \"%1\".")
                             .replace("%1", aside.getFullPathName());
            else
            {
                // From here on writeList refuses each save, so the unreadable file keeps its
                // content while the pool stays usable in memory.
                databaseUnkept = true;
                notice = TRANS("The IR pool database \"%1\" could not be read, nor kept under another name. "
                               "It will not be written over, so changes to the IR pool are not saved.")
                             .replace("%1", file.getFullPathName());
            }
        }
    }
    if (!tree.isValid())
        tree = makeEmptyIrPool();

    const int recovered = recoverUnlistedCopies(tree);
    if (recovered > 0)
        notice << (notice.isEmpty() ? "" : "\n")
               << countedText(
                      recovered,
                      TRANS("%1 IR file of the pool folder that the IR pool did not list was put into "
                            "the group \"Recovered IRs\"."),
                      TRANS("%1 IR files of the pool folder that the IR pool did not list were put into "
                            "the group \"Recovered IRs\"."));

    // Order matters when a tree is already loaded: the listener leaves the old tree and the view
    // drops the old root item before the assignment to rootItem destroys it.
    if (rootTree.isValid())
        rootTree.removeListener(this);
    treeView.setRootItem(nullptr);
    rootTree = tree;
    rootItem = std::make_unique<IRPoolItem>(tree, this, getApplicationUndoManager());
    treeView.setRootItem(rootItem.get());
    rootTree.addListener(this);

    // What was recovered, or the new pool, is the database now.
    const bool saveNow = notice.isNotEmpty() && !databaseUnkept;
    // Forgetting what was told earlier makes the check below report the losses of the freshly
    // loaded tree in full.
    missingFiles.clear();
    missingFilesTold = 0;
    const auto missing = checkListedFiles();
    if (missing.isNotEmpty())
        notice << (notice.isEmpty() ? "" : "\n") << missing;
    if (notice.isNotEmpty())
        showLibraryNotice(notice);
    if (saveNow)
        serialize();
}

// Puts each regular wave file of the folder that no entry names into one new group. The tree is
// passed by value, but a ValueTree is a handle to shared data, so the group appears in the
// caller's tree too. Returns how many files were adopted; with none, no group is added.
int IRPoolComponent::recoverUnlistedCopies(juce::ValueTree tree)
{
    std::set<juce::String> listed;
    collectFileNames(tree, listed);
    auto files = poolFolder.findChildFiles(juce::File::findFiles, false, "*");
    // The order in which a folder is listed is not fixed by the system; sorting gives the
    // recovered rows a stable one.
    files.sort();
    juce::ValueTree group("IRGroup");
    group.setProperty("name", TRANS("Recovered IRs"), nullptr);
    for (const auto& file : files)
    {
        // Hidden files and symbolic links are passed over, and so are files the tree already
        // lists, which would otherwise get a second row.
        const auto name = file.getFileName();
        if (!file.hasFileExtension(".wav") || name.startsWithChar('.') || listed.count(name) > 0 ||
            file.isSymbolicLink())
            continue;
        juce::ValueTree node("IR");
        node.setProperty("name", originalNameOf(file), nullptr);
        node.setProperty("filename", name, nullptr);
        group.addChild(node, -1, nullptr);
    }
    if (group.getNumChildren() > 0)
        tree.addChild(group, -1, nullptr);
    return group.getNumChildren();
}

// Compares the tree with the folder, updates missingFiles, and returns a text for the user, or an
// empty string when there is nothing new to tell.
juce::String IRPoolComponent::checkListedFiles()
{
    std::set<juce::String> listed;
    if (rootTree.isValid())
        collectFileNames(rootTree, listed);
    std::set<juce::String> missing;
    for (const auto& name : listed)
    {
        const auto file = getFileInFolder(poolFolder, name);
        if (file == juce::File() || !file.existsAsFile())
            missing.insert(name);
    }
    // The sets are compared, not their sizes, so that the rows are redrawn even when one file came
    // back while another went.
    const bool changed = missing != missingFiles;
    missingFiles = std::move(missing);
    if (changed)
        treeView.repaint();
    // Told once per loss: again only when more are gone than were told (the folder went
    // while the program ran), not at every save.
    const int count = static_cast<int>(missingFiles.size());
    // With 2 files missing the user is told once; a later check that finds 2 again is silent, and
    // one that finds 3 tells again. The remembered number also falls: after a drop to 1, a rise
    // back to 2 is told anew.
    const bool tell = count > missingFilesTold;
    missingFilesTold = count;
    if (!tell)
        return {};
    return countedText(
               static_cast<int>(count),
               TRANS("%1 IR file that the IR pool lists is missing from its folder \"%2\". Its IR is "
                     "marked \"(file missing)\"."),
               TRANS("%1 IR files that the IR pool lists are missing from its folder \"%2\". Their IRs "
                     "are marked \"(file missing)\"."))
        .replace("%2", poolFolder.getFullPathName());
}

void IRPoolComponent::serialize()
{
    writeList(true);
}

// Writes the tree to the database and returns whether that worked. With tellFailure false the
// caller reports a failed save itself, as deleteSelected does; missing files are told in either
// case.
bool IRPoolComponent::writeList(bool tellFailure)
{
    if (rootItem == nullptr)
        return false;
    // A folder that went while the program runs is made again by the save; what it held
    // is gone, and the user hears of it instead of finding rows without IRs later.
    const auto missing = checkListedFiles();
    if (missing.isNotEmpty())
        tellAfterThisAction(missing, false);
    // Cleared before the attempt and set again on failure, so a failed save leaves the tree marked
    // as unsaved for handleAsyncUpdate and the destructor.
    unsavedChanges = false;
    juce::String error;
    if (databaseUnkept)
    {
        saveOk = false;
        error = TRANS("Its damaged database could not be kept under another name.");
    }
    else
    {
        // The tree is serialized into memory first, so the file writer gets the finished bytes and
        // their size in one call.
        juce::MemoryOutputStream out;
        rootItem->getTree().writeToStream(out);
        saveOk = UserFileWriter::write(poolFolder.getChildFile(databaseName), out.getData(),
                                       out.getDataSize(), &error);
    }
    if (saveOk)
        return true;
    // The next change tries again; the user hears of each action that was not saved.
    unsavedChanges = true;
    if (tellFailure)
        tellAfterThisAction(
            TRANS("The IR pool could not be saved, so this change would be lost at the next start. "
                  "Please check the disk.") +
                "\n" + error,
            false);
    return false;
}

// Holds at most one text at a time. While one waits, a further text is dropped unless replace is
// set, in which case it takes the waiting one's place.
void IRPoolComponent::tellAfterThisAction(const juce::String& text, bool replace)
{
    const bool waiting = waitingNotice.isNotEmpty();
    if (waiting && !replace)
        return;
    waitingNotice = text;
    // A message is already queued and reads waitingNotice only when it runs, so it will show the
    // replaced text; a second message would find nothing left to show.
    if (waiting)
        return;
    // The pool may be destroyed before the message arrives; the safe pointer is then null and the
    // notice is dropped.
    juce::Component::SafePointer<IRPoolComponent> self(this);
    juce::MessageManager::callAsync(
        [self]
        {
            if (auto* pool = self.getComponent())
            {
                const auto message = pool->waitingNotice;
                // Emptied before the notice is shown, so that a text arriving from then on queues
                // a message of its own.
                pool->waitingNotice.clear();
                showLibraryNotice(message);
            }
        });
}

// One operation can change the tree many times. Repeated triggers merge into a single
// handleAsyncUpdate, so adding ten IRs does not by itself cause ten saves.
void IRPoolComponent::treeChanged()
{
    unsavedChanges = true;
    triggerAsyncUpdate();
}

void IRPoolComponent::valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier& property)
{
    // A rename is saved at once by the root item.
    if (property != juce::Identifier("name"))
        treeChanged();
}

void IRPoolComponent::valueTreeChildAdded(juce::ValueTree&, juce::ValueTree&)
{
    treeChanged();
}

void IRPoolComponent::valueTreeChildRemoved(juce::ValueTree&, juce::ValueTree&, int)
{
    treeChanged();
}

void IRPoolComponent::valueTreeChildOrderChanged(juce::ValueTree&, int, int)
{
    treeChanged();
}

void IRPoolComponent::handleAsyncUpdate()
{
    // Whatever changed the tree (an operation, or the application's Undo and Redo), what
    // is shown is what the next start reads.
    if (unsavedChanges)
        serialize();
}

juce::Array<juce::ValueTree> IRPoolComponent::getSelectedItemTrees()
{
    juce::Array<juce::ValueTree> trees;
    for (int i = 0; i < treeView.getNumSelectedItems(); ++i)
        if (auto* item = dynamic_cast<IRPoolItem*>(treeView.getSelectedItem(i)))
            trees.add(item->getTree());
    return trees;
}

// Resolves the selection to entries without duplicates: a selected group stands for its children,
// and a selected child is skipped when its group is selected too. With a group of A and B selected
// together with A, the result is A and B, once each.
juce::Array<juce::ValueTree> IRPoolComponent::getSelectedIrTrees()
{
    juce::Array<juce::ValueTree> trees;
    for (int i = 0; i < treeView.getNumSelectedItems(); ++i)
    {
        auto* item = dynamic_cast<IRPoolItem*>(treeView.getSelectedItem(i));
        if (item == nullptr)
            continue;
        auto node = item->getTree();
        if (node.getNumChildren() > 0)
        {
            for (const auto& child : node)
                trees.add(child);
        }
        else if (auto* parent = item->getParentItem(); parent == nullptr || !parent->isSelected())
            trees.add(node);
    }
    return trees;
}

// Fills two parallel arrays: paths[i] belongs to names[i]. maxCount limits the selected entries
// looked at, so entries skipped in the loop count towards it and fewer paths may come back.
void IRPoolComponent::getSelectedIrFiles(juce::StringArray& paths, juce::StringArray& names, int maxCount)
{
    const auto trees = getSelectedIrTrees();
    for (int i = 0; i < std::min(maxCount, trees.size()); ++i)
    {
        const auto& node = trees.getReference(i);
        if (node.getNumChildren() > 0)
            continue;
        auto file = getFileInFolder(poolFolder, node["filename"].toString());
        if (file == juce::File())
            continue;
        paths.add(file.getFullPathName());
        names.add(node["name"].toString());
    }
}

// Copies a wave file into the folder under its stem plus the time in milliseconds, so that files
// of the same name from different places do not collide: "Hall.wav" becomes
// "Hall-1734000000000.wav". originalNameOf undoes this pattern and has to follow any change to it.
// Returns the full path of the copy, or an empty string when nothing was copied.
juce::String IRPoolComponent::copyIntoPool(const juce::String& source, const juce::File& folder,
                                           juce::String* error)
{
    if (!isWaveFile(source))
        return {};
    const juce::File from(source);
    const auto stem =
        from.getFileNameWithoutExtension() + "-" + juce::String(juce::Time::currentTimeMillis());
    // When that name is taken as well, as with equal names copied within one millisecond, JUCE
    // appends a number, without brackets because of the false: "Hall-1734000000000_2.wav".
    auto target = folder.getNonexistentChildFile(stem, ".wav", false);
    return UserFileWriter::copyFile(from, target, error) ? target.getFullPathName() : juce::String();
}

bool IRPoolComponent::addFile(const juce::String& path, juce::ValueTree parent, int index,
                              juce::String* error)
{
    // The copy comes first and is checked on disk, so an entry enters the tree only when its file
    // is there.
    const auto copy = copyIntoPool(path, poolFolder, error);
    if (copy.isEmpty() || !juce::File(copy).existsAsFile())
        return false;
    auto* undo = getApplicationUndoManager();
    // The undo manager takes ownership of the action. It joins the transaction that addFiles
    // opened, as does the child added below, so one Undo covers the file and its row together.
    undo->perform(new DummyFileCreateUndoAction(juce::File(copy)));
    // The properties are set without the undo manager because the node is not in the tree yet;
    // undoing the addChild removes it whole. The name shown comes from the source file, while the
    // file name is that of the copy.
    juce::ValueTree node("IR");
    node.setProperty("name", juce::File(path).getFileNameWithoutExtension(), nullptr);
    node.setProperty("filename", juce::File(copy).getFileName(), nullptr);
    parent.addChild(node, index, undo);
    return true;
}

// Adds one path as a single entry and several as a new group, all in one undo transaction. An
// insertIndex of -1 means no position was given: the place then follows the selection, or is the
// end when nothing is selected.
void IRPoolComponent::addFiles(const juce::StringArray& paths, int insertIndex)
{
    if (rootItem == nullptr || paths.isEmpty())
        return;
    auto* undo = getApplicationUndoManager();
    undo->beginNewTransaction();
    const auto selection = getSelectedItemTrees();
    auto root = rootItem->getTree();
    int failed = 0, folders = 0, notWave = 0;
    juce::String error;
    // Each path ends in at most one of the three counters, since every refusal returns at once.
    // Their sum can therefore be compared with the number of paths to see whether anything was
    // added.
    auto add = [&](const juce::String& path, juce::ValueTree parent, int index)
    {
        // A folder whose name ends in ".wav" is no IR file: its own cause, not a full disk.
        if (juce::File(path).isDirectory())
        {
            ++folders;
            return;
        }
        // A file that is no wave data would be listed as an IR the pedal cannot take; one
        // that is no regular file (a named pipe) is not even opened, as that could wait for ever.
        if (juce::File(path).exists() && !IRWaveCheck::isWaveFileThePedalTakes(juce::File(path)))
        {
            ++notWave;
            return;
        }
        juce::String reason;
        if (!addFile(path, std::move(parent), index, &reason))
        {
            ++failed;
            if (error.isEmpty())
                error = reason;
        }
    };

    if (paths.size() == 1)
    {
        if (selection.isEmpty())
            add(paths[0], root, insertIndex);
        else
        {
            // The new entry becomes a sibling of the first selected one. A selected root has no
            // parent, so the root itself serves as the parent.
            auto parent = selection[0].getParent();
            if (!parent.isValid())
                parent = root;
            // The index of the selected entry puts the new one directly before it: with the third
            // row selected the index is 2, the new entry takes it and the selected one moves to 3.
            if (insertIndex == -1)
                insertIndex = parent.indexOf(selection[0]);
            add(paths[0], parent, insertIndex);
        }
    }
    else
    {
        // The group is filled before it joins the tree, so the listener sees one finished group
        // arrive, and a group that stayed empty never shows up.
        juce::ValueTree group("IRGroup");
        for (const auto& path : paths)
            add(path, group, -1);
        // A group of copies that all failed would be an empty row that looks added.
        if (group.getNumChildren() > 0)
        {
            // A missing property reads as 0. With a count of 3 the group is named "New IR Group 3"
            // and 4 is stored. The count is raised without the undo manager, so a number is not
            // handed out again after an Undo.
            const int n = root["GroupCount"];
            root.setProperty("GroupCount", n + 1, nullptr);
            group.setProperty("name", "New IR Group " + juce::String(n), nullptr);
            if (insertIndex == -1 && !selection.isEmpty())
            {
                // Groups are inserted at the top level only. If the selected entry is not a child
                // of the root, the position of its own group is used, so the new group lands just
                // before that one.
                insertIndex = root.indexOf(selection[0]);
                if (insertIndex == -1)
                    insertIndex = root.indexOf(selection[0].getParent());
            }
            root.addChild(group, insertIndex, undo);
        }
    }
    // Saved only when at least one path was added: of 5 paths with 1 folder and 2 files without
    // wave data, 3 is less than 5 and the pool is written.
    if (failed + folders + notWave < paths.size())
        serialize();
    juce::StringArray told;
    if (folders > 0)
        told.add(partText(folders, paths.size(),
                          TRANS("The dropped item is a folder, not an IR file, and was not added."),
                          TRANS("%1 of %2 dropped items is a folder, not an IR file, and was not added."),
                          TRANS("%1 of %2 dropped items are folders, not IR files, and were not added.")));
    if (notWave > 0)
        told.add(partText(notWave, paths.size(),
                          TRANS("The dropped file holds no wave data and was not added."),
                          TRANS("%1 of %2 dropped files holds no wave data and was not added."),
                          TRANS("%1 of %2 dropped files hold no wave data and were not added.")));
    if (failed > 0)
        told.add(
            partText(failed, paths.size(),
                     TRANS("The IR file could not be copied into the IR pool and was not added (is the "
                           "disk full?)."),
                     TRANS("%1 of %2 IR files could not be copied into the IR pool and was not added (is "
                           "the disk full?)."),
                     TRANS("%1 of %2 IR files could not be copied into the IR pool and were not added (is "
                           "the disk full?).")) +
            (error.isNotEmpty() ? "\n" + error : juce::String()));
    if (!told.isEmpty())
        showLibraryNotice(told.joinIntoString("\n"));
}

void IRPoolComponent::deleteSelected()
{
    if (rootItem == nullptr)
        return;
    const auto trees = getSelectedIrTrees();
    std::vector<juce::ValueTree> removed;
    // From the bottom up, so that each row's place is still its own when it comes back.
    for (int i = trees.size(); --i >= 0;)
        removed.push_back(trees[i]);
    if (removed.empty())
        return;
    // Removing rows sets unsavedChanges through the tree listener, so the earlier state is noted
    // first and handed to settleRefusal along with the flag.
    const bool unsavedBefore = unsavedChanges;
    juce::Component::SafePointer<IRPoolComponent> self(this);
    const auto outcome = DeletePoolItemUndoAction::deleteFromPool(
        std::move(removed), rootItem->getTree(), "IRGroup", poolFolder, ".wav",
        [self]
        {
            auto* pool = self.getComponent();
            // The save is part of the deletion: its result goes back to deleteFromPool, and a pool
            // that no longer exists counts as a failed save.
            return pool != nullptr && pool->writeList(false);
        });
    DeletePoolItemUndoAction::settleRefusal(
        outcome, unsavedChanges, unsavedBefore,
        {TRANS(
             "The IR pool could not be saved, so the selected IRs were not deleted. Please check the disk."),
         TRANS("The selected IRs were not deleted: their files could not be moved to \"%1\".")},
        [this](const juce::String& text) { tellAfterThisAction(text, true); });
}

// Offers the selected IRs to another program as files. One entry without children goes out as a
// single file. Otherwise the files go under a group name: that of the one selected group, or a
// name with the current date and time when several items are selected.
bool IRPoolComponent::shouldDropFilesWhenDraggedExternally(const juce::DragAndDropTarget::SourceDetails&,
                                                           juce::StringArray& files, bool& canMoveFiles)
{
    const auto items = getSelectedItemTrees();
    const auto irs = getSelectedIrTrees();
    if (items.isEmpty())
        return false;
    const bool single = items.size() == 1 && items[0].getNumChildren() == 0;
    std::vector<std::pair<juce::String, juce::File>> copies;
    for (const auto& node : single ? items : irs)
        copies.emplace_back(node["name"].toString(),
                            getFileInFolder(poolFolder, node["filename"].toString()));
    const auto groupName = single ? juce::String()
                           : items.size() == 1
                               ? items[0]["name"].toString()
                               : "New IR Group " + juce::Time::getCurrentTime().formatted("%Y%m%d %H-%M-%S");
    const bool any = copyPoolFilesForDrag(
        poolFolder, copies, single, groupName, ".wav",
        TRANS("%1 of %2 IR files could not be copied for the drag (is the disk full?)."), files);
    if (!any)
        return false;
    // The target may move these files, because they are copies made for the drag and the pool's
    // own files stay where they are.
    canMoveFiles = true;
    return true;
}

void IRPoolComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff292f39));
    treeView.paintHeading(g, getWidth(), TRANS("IR Pool"));
}

void IRPoolComponent::resized()
{
    // The tree view starts 48 pixels down, which leaves the strip above it to this component's own
    // painting.
    treeView.setBounds(8, 48, getWidth() - 8, getHeight() - 48);
}

bool IRPoolComponent::keyPressed(const juce::KeyPress& key)
{
    // Delete alone deletes nothing here: the item menu does.
    return key.getKeyCode() == juce::KeyPress::deleteKey && !key.getModifiers().isAnyModifierKeyDown();
}

void IRPoolComponent::focusOfChildComponentChanged(FocusChangeType)
{
    // The message is delivered asynchronously, so listeners hear of the change after the focus has
    // moved and several quick changes may arrive as one.
    sendChangeMessage();
}
