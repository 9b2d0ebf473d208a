// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/PatchPoolComponent.h"

#include "app/AppFolders.h"
#include "app/CountedText.h"
#include "app/MessageThreadHandOff.h"
#include "device/QV.h"
#include "devicelink/UserFileWriter.h"
#include "library/ApplicationUndoManager.h"
#include "library/DeletePoolItemUndoAction.h"
#include "library/DevicePatchText.h"
#include "library/DummyFileCreateUndoAction.h"
#include "library/LibraryNotice.h"
#include "library/PatchPoolDatabase.h"
#include "library/PatchPoolFiles.h"
#include "library/PatchPoolImportExport.h"
#include "library/PatchPoolItem.h"
#include "library/PatchPoolLegacyImport.h"
#include "library/PatchPoolLoading.h"
#include "online/KdlModel.h"
#include "online/ServerConnection.h"

#include <algorithm>

namespace
{
const char* databaseName = "PatchPool.db";

bool isEnglish()
{
    return ServerConnection::getInstance().isEnglish();
}

// Goes by the extension alone and ignores case, so "Lead.KPTC" passes. The content is judged
// later, when the worker imports the file.
bool isPatchFileName(const juce::String& path)
{
    return juce::File::createFileWithoutCheckingPath(path).getFileExtension().equalsIgnoreCase(".kptc");
}

// The lock covers just the count, so the list may have changed by the time a caller uses the
// number.
int devicePatchCount()
{
    auto& device = QV::getInstance();
    std::lock_guard<std::mutex> guard(device.patchLock);
    return static_cast<int>(device.patches.size());
}

// The properties are set without an undo manager because the node is not in the tree yet; adding
// the finished node is the step to undo.
juce::ValueTree makePatchNode(const juce::String& fileName, const juce::String& name)
{
    juce::ValueTree node("Patch");
    node.setProperty("name", name, nullptr);
    node.setProperty("filename", fileName, nullptr);
    return node;
}
} // namespace

/** An addition or import on its way through the worker. */
struct PatchPoolComponent::PendingAdd
{
    // Copies of the caller's records, so the caller's pointers need not outlive the call while the
    // worker writes.
    std::vector<PatchRecord> records;
    juce::StringArray importFiles;
    bool isImport = false;
    // -1 asks for the place of the selection, or for the end when nothing usable is selected.
    int insertIndex = -1;
    bool isBackup = false;
    juce::String groupName;
    /** One patch node, not a group (known at the call for additions, at the end for imports). */
    bool single = false;
    // Used only when single is set. The tree can change while the worker writes, so finishAdd()
    // tests it again before using it.
    juce::ValueTree singleParent;
    /** The first selected node when the addition was asked for. */
    juce::ValueTree selectionFirst;
    /** No patch was handed over: an empty group is still made (a drop of unreadable files). */
    bool emptyGroupAllowed = false;
    // How many patches or files were asked for, failures included; notices and progress count
    // against it.
    int total = 0;
    AddFinished onFinished;
    std::function<void(int, int)> onProgress;
};

PatchPoolComponent::PatchPoolComponent() : poolFolder(getPatchPoolFolder())
{
    prepareForHandOff(*this);
    addAndMakeVisible(treeView);
    makePoolFolder(poolFolder);
    // Left by a kill during a save; nothing writes here before the worker starts.
    UserFileWriter::removeStaleTemporaries(poolFolder, {databaseName, "PatchPool.unreadable*.db", "*.kptc"});
    // Remembered so that the destructor removes the listener only if it was really added.
    listening = QV::getInstance().addListener(this);

    // The database is read in the background: the program starts on another page, and a big
    // pool must not hold its first frame.
    loading = std::make_shared<PatchPoolLoading>();
    // The job holds its own reference to the loading state, because ensureLoaded() may move the
    // member away before the job is over.
    auto state = loading;
    auto folder = poolFolder;
    const bool english = isEnglish();
    juce::Component::SafePointer<PatchPoolComponent> self(this);
    worker.post(
        [state, folder, english, self]
        {
            state->read(folder, english);
            juce::MessageManager::callAsync(
                [self]
                {
                    // Does nothing if an earlier call, such as getRootTree(), has already waited
                    // for the read and installed the tree.
                    if (auto* pool = self.getComponent())
                        pool->ensureLoaded();
                });
        });
}

PatchPoolComponent::~PatchPoolComponent()
{
    if (listening)
        QV::getInstance().removeListener(this);
    // Writes already asked for are made and listed, so no patch file is left without a node.
    worker.waitUntilIdle();
    // Drained by hand: the callbacks already posted hold safe pointers to this component and would
    // find it gone, so the finished additions would never reach the tree.
    runPostedResults();
    // Catches changes whose asynchronous save has not run yet.
    if (unsavedChanges)
        serialize();
    cancelPendingUpdate();
    deviceWrites.closeNotice();
    if (rootTree.isValid())
        rootTree.removeListener(this);
    // The view does not own its root item, so it must let go of it before the item is deleted.
    treeView.setRootItem(nullptr);
    emptyPoolTrash();
    rootItem.reset();
}

// Called by the worker's jobs. The function goes into a queue of this component rather than
// straight into callAsync, so that the destructor can still run it. Functions run in the order
// they were posted; the first wake-up empties the queue and later ones may find nothing.
void PatchPoolComponent::postToMessageThread(std::function<void()> fn)
{
    {
        std::lock_guard<std::mutex> guard(postedLock);
        posted.push_back(std::move(fn));
    }
    juce::Component::SafePointer<PatchPoolComponent> self(this);
    juce::MessageManager::callAsync(
        [self]
        {
            if (auto* pool = self.getComponent())
                pool->runPostedResults();
        });
}

// Takes one function at a time under the lock and runs it unlocked. A function that posted another
// result or called isBusy() would otherwise wait for a lock its own thread holds. Functions added
// meanwhile are run in the same loop.
void PatchPoolComponent::runPostedResults()
{
    for (;;)
    {
        std::function<void()> next;
        {
            std::lock_guard<std::mutex> guard(postedLock);
            if (posted.empty())
                return;
            next = std::move(posted.front());
            posted.pop_front();
        }
        next();
    }
}

// Covers each stage of the work: jobs on the worker, results not yet run, additions not yet in the
// tree, file checks, and the first load, which lasts until rootItem exists.
bool PatchPoolComponent::isBusy()
{
    std::lock_guard<std::mutex> guard(postedLock);
    return !worker.isIdle() || !posted.empty() || pendingAdds > 0 || checks.isBusy() || rootItem == nullptr;
}

// Finishes the load started in the constructor. Whoever comes first does the work, be it the
// worker's callback or a method that needs the tree; later calls return at once. Methods that add
// to or delete from the pool call it first, so they never work on a tree that the load would then
// replace.
void PatchPoolComponent::ensureLoaded()
{
    if (rootItem != nullptr || loading == nullptr)
        return;
    // Blocks the message thread until the worker has read the database, if it has not yet.
    loading->waitUntilRead();
    // Leaves the member null, so a nested or later call returns at the top. The local pointer
    // keeps the result alive, as the reference below points into it.
    auto state = std::move(loading);
    const auto& loaded = state->result;
    // Stays in force for later saves: writeList() then refuses to write over the unreadable
    // database.
    databaseUnkept = loaded.unkept;
    installTree(loaded.tree);
    // Set before a save can start the listed-file check, so a loss told here is not told again by
    // that check.
    missingFilesTold = state->missing;
    const auto missingText =
        state->missing > 0 ? PatchPoolLoading::missingFilesText(state->missing, poolFolder) : juce::String();
    // Shown alone only when the database itself was readable; otherwise the text is appended
    // below, so the user gets one notice instead of two.
    if (missingText.isNotEmpty() && loaded.setAside == juce::File())
        showLibraryNotice(missingText);
    if (loaded.setAside != juce::File())
    {
        auto text =
            loaded.unkept
                ? TRANS("The patch pool database \"%1\" could not be read, nor kept under another name. "
                        "It will not be written over, so changes to the patch pool are not saved.")
                      .replace("%1", loaded.setAside.getFullPathName())
                : TRANS("The patch pool database could not be read. It was kept as \"%1\".")
                      .replace("%1", loaded.setAside.getFullPathName());
        if (loaded.recovered > 0)
            text << "\n"
                 << countedText(loaded.recovered,
                                TRANS("%1 patch file of the pool folder was put into the group \"Recovered "
                                      "Patches\"."),
                                TRANS("%1 patch files of the pool folder were put into the group \"Recovered "
                                      "Patches\"."));
        if (missingText.isNotEmpty())
            text << "\n" << missingText;
        showLibraryNotice(text);
        // The recovered group is the pool now: save it at once.
        if (!databaseUnkept)
            serialize();
    }
    importLegacyPools();
}

// Can block, since it completes the load when the tree is not installed yet.
juce::ValueTree PatchPoolComponent::getRootTree()
{
    ensureLoaded();
    return rootTree;
}

// Swaps in a new tree. The view lets go of the old root item first, because assigning rootItem
// deletes it. The listener is added last, so that building the items does not count as a change to
// save.
void PatchPoolComponent::installTree(juce::ValueTree tree)
{
    if (rootTree.isValid())
        rootTree.removeListener(this);
    treeView.setRootItem(nullptr);
    rootTree = tree;
    rootItem = std::make_unique<PatchPoolItem>(tree, this, getApplicationUndoManager());
    treeView.setRootItem(rootItem.get());
    rootTree.addListener(this);
}

// Reads the database on the calling thread and drops the tree held in memory. Unlike
// ensureLoaded() it tells the user nothing about damage or missing files.
void PatchPoolComponent::deserialize()
{
    auto loaded = loadPatchPool(poolFolder, isEnglish());
    databaseUnkept = loaded.unkept;
    installTree(loaded.tree);
}

void PatchPoolComponent::serialize()
{
    writeList(true);
}

// Writes the whole tree on the calling thread and returns true only if the database was written.
// Without tellFailure a failure is silent and does not count as told, so a later ordinary save can
// still report it.
bool PatchPoolComponent::writeList(bool tellFailure)
{
    if (!rootTree.isValid())
        return false;
    // Listed files that went while the program runs (the folder or single files, whatever
    // removed them; an addition may have made the folder again) are told, not saved unseen.
    checkListedFiles();
    unsavedChanges = false;
    juce::MemoryOutputStream bytes(16384);
    rootTree.writeToStream(bytes);
    juce::String error;
    // An unkept database counts as a failed save: the file is left as it is and the changes stay
    // marked as unsaved.
    if (databaseUnkept)
    {
        lastSaveOk = false;
        error = TRANS("Its damaged database could not be kept under another name.");
    }
    else
        lastSaveOk = UserFileWriter::write(poolFolder.getChildFile(databaseName), bytes.getData(),
                                           bytes.getDataSize(), &error);
    if (lastSaveOk)
    {
        // Lets the next failure be told again. With a full disk, ten changes in a row give one
        // notice; after a good save, a new failure gives another.
        saveFailureTold = false;
        return true;
    }
    // The next change tries again; the user hears of it once until a save succeeds.
    unsavedChanges = true;
    if (tellFailure && !saveFailureTold)
    {
        saveFailureTold = true;
        showLibraryNotice(TRANS("The patch pool could not be saved, so its changes would be lost at the next "
                                "start. Please check the disk.") +
                          "\n" + error);
    }
    return false;
}

// Looks for listed files that are gone. The names are gathered here because the tree belongs to
// the message thread; the worker gets only strings and the folder. The result is compared with the
// tree as it is by then, and each lookStarted() is matched by a lookEnded() in the result.
void PatchPoolComponent::checkListedFiles()
{
    auto names = PatchPoolLoading::listedFiles(rootTree);
    checks.lookStarted();
    const int generation = checks.generation();
    auto folder = poolFolder;
    worker.post(
        [this, names, generation, folder]
        {
            auto missing = PatchPoolLoading::missingFiles(folder, names);
            postToMessageThread(
                [this, missing = std::move(missing), generation]() mutable
                {
                    checks.lookEnded();
                    // What changed while the check ran: a row deleted since (its file in
                    // the trash), or a file come back, is not missing.
                    const auto listed = PatchPoolLoading::listedFiles(rootTree);
                    missing.erase(
                        std::remove_if(missing.begin(), missing.end(),
                                       [&](const juce::String& name)
                                       {
                                           const bool stillListed =
                                               std::find(listed.begin(), listed.end(), name) != listed.end();
                                           // Reads the disk on the message thread, but only for
                                           // names the worker found missing that are still listed.
                                           return !stillListed ||
                                                  PatchPoolLoading::missingFiles(poolFolder, {name}).empty();
                                       }),
                        missing.end());
                    // Dropped if the pedal changed meanwhile. The notice below does not depend on
                    // the pedal and is still shown.
                    checks.markMissing(missing, generation);
                    // Told once per loss: again only when more are gone than were told.
                    if (missing.size() > missingFilesTold)
                        showLibraryNotice(PatchPoolLoading::missingFilesText(missing.size(), poolFolder));
                    // Follows the count down as well: after 5 were told and 3 came back it holds
                    // 2, so a further loss making 3 is told again.
                    missingFilesTold = missing.size();
                });
        });
}

// The save is put off to the message loop, so a run of changes, such as an undo of many nodes, is
// written once.
void PatchPoolComponent::treeChanged()
{
    unsavedChanges = true;
    triggerAsyncUpdate();
}

// The listener sits on the root but hears changes in the whole tree below it. This and the next
// three callbacks all just mark a save as due.
void PatchPoolComponent::valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier&)
{
    treeChanged();
}

void PatchPoolComponent::valueTreeChildAdded(juce::ValueTree&, juce::ValueTree&)
{
    treeChanged();
}

void PatchPoolComponent::valueTreeChildRemoved(juce::ValueTree&, juce::ValueTree&, int)
{
    treeChanged();
}

void PatchPoolComponent::valueTreeChildOrderChanged(juce::ValueTree&, int, int)
{
    treeChanged();
}

// Finds nothing to do when a direct serialize(), as in finishAdd(), has already saved. After a
// failed save it is not triggered again by itself; the next change does that.
void PatchPoolComponent::handleAsyncUpdate()
{
    // Whatever changed the tree (an operation, or the application's Undo and Redo), what
    // is shown is what the next start reads.
    if (unsavedChanges)
        serialize();
}

// The array owns the ValueTree handles, but these refer to the pool's own nodes, so changing one
// changes the pool.
void PatchPoolComponent::getSelectedTrees(juce::OwnedArray<juce::ValueTree>& trees)
{
    for (int i = 0; i < treeView.getNumSelectedItems(); ++i)
        if (auto* item = dynamic_cast<PatchPoolItem*>(treeView.getSelectedItem(i)))
            trees.add(new juce::ValueTree(item->getTree()));
}

// Flattens the selection to patches: a group stands for its children. A childless node, which can
// also be an empty group, is taken as it is.
void PatchPoolComponent::getSelectedPatchTrees(juce::OwnedArray<juce::ValueTree>& trees)
{
    for (int i = 0; i < treeView.getNumSelectedItems(); ++i)
    {
        auto* item = dynamic_cast<PatchPoolItem*>(treeView.getSelectedItem(i));
        if (item == nullptr)
            continue;
        auto node = item->getTree();
        if (node.getNumChildren() > 0)
        {
            // A selected child is left out in the branch below when its group is selected too. A
            // group of 3 with one of its patches also selected gives 3 nodes, not 4.
            for (const auto& child : node)
                trees.add(new juce::ValueTree(child));
        }
        else if (auto* parent = item->getParentItem(); parent == nullptr || !parent->isSelected())
            trees.add(new juce::ValueTree(node));
    }
}

// True for exactly one selected row that is a backup group with at least one patch.
// restoreBackup() relies on this when it uses the item without a null test.
bool PatchPoolComponent::isBackupGroupSelected()
{
    if (treeView.getNumSelectedItems() != 1)
        return false;
    auto* item = dynamic_cast<PatchPoolItem*>(treeView.getSelectedItem(0));
    return item != nullptr && item->getTree().getNumChildren() > 0 && item->isBackup();
}

// Adds patches in three steps: the records and the wanted place are noted here, the worker writes
// the files, and finishAdd() puts the nodes into the tree on the message thread. It returns before
// anything is written, so callers learn the outcome through onFinished.
void PatchPoolComponent::addPatches(const std::vector<PatchRecord*>& patches, int insertIndex, bool isBackup,
                                    juce::String groupName, AddFinished onFinished,
                                    std::function<void(int, int)> onProgress)
{
    ensureLoaded();
    if (!rootTree.isValid())
        return;
    auto pending = std::make_shared<PendingAdd>();
    for (auto* patch : patches)
        if (patch != nullptr)
            pending->records.push_back(*patch);
    pending->insertIndex = insertIndex;
    pending->isBackup = isBackup;
    pending->groupName = groupName;
    // Looks at the list handed in, not at the records kept: a list holding only null pointers
    // makes no empty group.
    pending->emptyGroupAllowed = patches.empty();
    pending->total = static_cast<int>(pending->records.size());
    pending->onFinished = std::move(onFinished);
    pending->onProgress = std::move(onProgress);

    juce::OwnedArray<juce::ValueTree> selection;
    getSelectedTrees(selection);
    if (!selection.isEmpty())
        pending->selectionFirst = *selection[0];

    // One patch joins the selection's place, unless it is a backup: a backup of any size is
    // a backup group.
    pending->single = patches.size() == 1 && !isBackup;
    if (pending->single)
    {
        auto parent = selection.isEmpty() ? rootTree : selection[0]->getParent();
        // The root has no parent, so with the root itself selected the patch goes straight into
        // it.
        pending->singleParent = parent.isValid() ? parent : rootTree;
        // The new patch takes the selected row's index and pushes it down: with row 2 selected it
        // becomes row 2 and the old one row 3.
        if (pending->insertIndex == -1 && !selection.isEmpty())
            pending->insertIndex = pending->singleParent.indexOf(*selection[0]);
    }
    else if (isBackup)
    {
        if (pending->groupName.isEmpty())
        {
            juce::String model = "---";
            if (auto* entry = QV::getInstance().findModelListEntry())
                model = juce::String::fromUTF8(entry->modelName.c_str());
            pending->groupName =
                "Backup_" + model + "_" + juce::Time::getCurrentTime().formatted("%Y%m%d_%H_%M");
        }
    }

    // Keeps isBusy() true until finishAdd() has placed the nodes; its first line counts this down
    // again.
    ++pendingAdds;
    auto folder = poolFolder;
    const bool english = isEnglish();
    worker.post(
        [this, pending, folder, english]
        {
            auto written = PatchPoolImportExport::writeRecords(
                pending->records, folder, english,
                [this, pending](int done)
                {
                    // Goes through the same queue as the final result, so progress is reported
                    // before onFinished, never after it.
                    if (pending->onProgress)
                        postToMessageThread([pending, done] { pending->onProgress(done, pending->total); });
                });
            postToMessageThread(
                [this, pending, files = std::move(written.files), failed = written.failed]() mutable
                { finishAdd(*pending, std::move(files), failed); });
        });
}

// The common end of additions and imports, on the message thread. It turns the written files into
// nodes, saves, tells failures and calls onFinished, in that order, so the callback sees a tree
// that is already complete.
void PatchPoolComponent::finishAdd(PendingAdd& pending,
                                   std::vector<std::pair<juce::String, juce::String>> written, int failed)
{
    // Comes before the early return, so the count stays balanced even without a valid tree.
    --pendingAdds;
    AddResult result;
    result.added = static_cast<int>(written.size());
    result.failed = failed;
    if (!rootTree.isValid())
        return;
    auto* undo = getApplicationUndoManager();
    // If every write of a group of 5 fails, no group appears. Only a request that allows an empty
    // group makes one without files.
    const bool anything = !written.empty() || (!pending.single && pending.emptyGroupAllowed);
    if (anything)
    {
        // One transaction holds the file actions and the node changes, so a single Undo takes back
        // the whole addition.
        undo->beginNewTransaction();
        std::vector<juce::ValueTree> nodes;
        for (const auto& [fileName, name] : written)
        {
            // Performed before the node is added. Undo runs backwards, so the node leaves the tree
            // before the action for its file is undone.
            undo->perform(new DummyFileCreateUndoAction(poolFolder.getChildFile(fileName)));
            nodes.push_back(makePatchNode(fileName, name));
        }
        // The remembered nodes may have been deleted or their tree replaced while the worker
        // wrote; a node outside the current tree must not receive patches.
        auto inPool = [this](const juce::ValueTree& node)
        { return node.isValid() && (node == rootTree || node.isAChildOf(rootTree)); };
        if (pending.single)
        {
            auto parent = inPool(pending.singleParent) ? pending.singleParent : rootTree;
            // There is at most one node here, so the index is used once. An index of -1 or past
            // the end appends.
            for (auto& node : nodes)
                parent.addChild(node, pending.insertIndex, undo);
        }
        else
        {
            if (!pending.isBackup && pending.groupName.isEmpty())
            {
                // Not through the undo manager: an undone group does not give its number back.
                const int n = rootTree["GroupCount"];
                rootTree.setProperty("GroupCount", n + 1, nullptr);
                pending.groupName = "New Patch Group " + juce::String(n);
            }
            juce::ValueTree group("PatchGroup");
            group.setProperty("name", pending.groupName, nullptr);
            if (pending.isBackup)
                group.setProperty("isBackup", 1, nullptr);
            // The group is filled while still outside the tree, without undo; adding it to the
            // root is the one step that brings or removes all its patches.
            for (auto& node : nodes)
                group.addChild(node, -1, nullptr);
            int index = pending.insertIndex;
            if (index == -1 && !pending.isBackup && inPool(pending.selectionFirst))
            {
                // Groups are placed only directly under the root. With a patch selected inside the
                // group at index 4, the new group takes index 4 and that group moves to 5. A
                // backup keeps -1 and goes to the end.
                auto parent = pending.selectionFirst.getParent();
                index =
                    parent == rootTree ? rootTree.indexOf(pending.selectionFirst) : rootTree.indexOf(parent);
            }
            rootTree.addChild(group, index, undo);
        }
        // Saved at once rather than by the pending update, so the files just written are listed
        // before onFinished runs.
        serialize();
    }
    // Told even when other patches were added, so a partial failure is not lost.
    if (failed > 0)
    {
        showLibraryNotice(
            pending.isImport
                ? partText(
                      failed, pending.total,
                      TRANS("The patch file could not be imported (empty, cut, too large or not a patch)."),
                      TRANS("%1 of %2 patch files could not be imported (empty, cut, too large or "
                            "not a patch)."),
                      TRANS("%1 of %2 patch files could not be imported (empty, cut, too large or "
                            "not a patch)."))
                : partText(
                      failed, pending.total,
                      TRANS("The patch could not be written to the patch pool (is the disk full?)."),
                      TRANS("%1 of %2 patches could not be written to the patch pool (is the disk full?)."),
                      TRANS("%1 of %2 patches could not be written to the patch pool (is the disk "
                            "full?).")));
    }
    // Called also when nothing could be added; the counts in the result tell the difference.
    if (pending.onFinished)
        pending.onFinished(result);
}

void PatchPoolComponent::importPatchFiles(juce::StringArray files, const juce::String& groupName,
                                          bool isBackup, AddFinished onFinished)
{
    readAndAdd(std::move(files), groupName, isBackup, endOfPool, false, std::move(onFinished));
}

void PatchPoolComponent::addDroppedFiles(juce::StringArray files, int insertIndex)
{
    readAndAdd(std::move(files), {}, false, insertIndex, true, {});
}

// Imports files in the same steps as addPatches(), but leaves the placement to the result: only
// after reading is it known whether there is one patch or several.
void PatchPoolComponent::readAndAdd(juce::StringArray files, const juce::String& groupName, bool isBackup,
                                    int insertIndex, bool emptyGroupWhenNoneRead, AddFinished onFinished)
{
    ensureLoaded();
    if (!rootTree.isValid())
        return;
    // Natural order puts "Patch 2" before "Patch 10", and the nodes keep that order.
    files.sortNatural();
    juce::StringArray patchFiles;
    for (const auto& path : files)
        if (isPatchFileName(path))
            patchFiles.add(path);

    auto pending = std::make_shared<PendingAdd>();
    pending->isImport = true;
    pending->isBackup = isBackup;
    pending->groupName = groupName;
    // Files with another extension were passed over above and count neither in the total nor as
    // failures.
    pending->total = patchFiles.size();
    // A drop of several files of which none reads still makes its group; one refused file
    // is told and leaves nothing behind.
    pending->emptyGroupAllowed = emptyGroupWhenNoneRead && patchFiles.size() > 1;
    ++pendingAdds;
    const bool english = isEnglish();
    auto folder = poolFolder;
    worker.post(
        [this, pending, patchFiles, english, folder, onFinished, insertIndex]() mutable
        {
            auto result = PatchPoolImportExport::importFiles(patchFiles, folder, english);
            auto written = std::move(result.files);
            const auto imported = result.importedFiles;
            const int failed = result.failed;
            const int readCount = result.readCount;
            postToMessageThread(
                [this, pending, written, failed, imported, readCount, onFinished, insertIndex]() mutable
                {
                    // Placed as an addition of the records read would be, now that their number is known.
                    pending->onFinished = [imported, onFinished](const AddResult& r)
                    {
                        // Adds the imported files to the result before handing it to the caller's
                        // own callback.
                        auto withFiles = r;
                        withFiles.importedFiles = imported;
                        if (onFinished)
                            onFinished(withFiles);
                    };
                    // An empty group only for a drop of which nothing could be read, never for
                    // files that could not be written.
                    pending->emptyGroupAllowed = pending->emptyGroupAllowed && readCount == 0;
                    if (readCount == 0 && !pending->emptyGroupAllowed)
                    {
                        // Nothing read: nothing is added.
                        written.clear();
                        // With no files and single set, finishAdd() makes no node and no group; it
                        // just tells the failure and calls onFinished.
                        pending->single = true;
                    }
                    else
                    {
                        // The end is worked out now, so additions that finished while this one was
                        // read come before it.
                        pending->insertIndex =
                            insertIndex == endOfPool ? rootTree.getNumChildren() : insertIndex;
                        // The selection at the end of the import counts here, whereas addPatches()
                        // uses the one at the time of the call.
                        juce::OwnedArray<juce::ValueTree> selection;
                        getSelectedTrees(selection);
                        // Counts files read, not files written: if two were read and one could not
                        // be written, the other still comes in a group. One readable file out of
                        // three joins as a single patch.
                        pending->single = readCount == 1 && !pending->isBackup;
                        if (pending->single)
                        {
                            auto parent = selection.isEmpty() ? rootTree : selection[0]->getParent();
                            pending->singleParent = parent.isValid() ? parent : rootTree;
                        }
                        else if (pending->groupName.isEmpty() && pending->isBackup)
                            pending->groupName =
                                "Backup_---_" + juce::Time::getCurrentTime().formatted("%Y%m%d_%H_%M");
                    }
                    finishAdd(*pending, std::move(written), failed);
                });
        });
}

void PatchPoolComponent::importLegacyPools()
{
    PatchPoolLegacyImport::run(*this);
}

// Removes the selected patches through an undo action that gets its save step from here. Groups in
// the selection are represented by their patches, as getSelectedPatchTrees() returns them.
void PatchPoolComponent::deleteSelected()
{
    ensureLoaded();
    if (rootItem == nullptr)
        return;
    juce::OwnedArray<juce::ValueTree> trees;
    getSelectedPatchTrees(trees);
    std::vector<juce::ValueTree> removed;
    // From the bottom up, so that each row's place is still its own when it comes back.
    for (int i = trees.size(); --i >= 0;)
        removed.push_back(*trees[i]);
    if (removed.empty())
        return;
    // Noted before the deletion, so that settling a refusal can tell changes that were already
    // unsaved from those of the refused attempt.
    const bool unsavedBefore = unsavedChanges;
    juce::Component::SafePointer<PatchPoolComponent> self(this);
    const auto outcome = DeletePoolItemUndoAction::deleteFromPool(
        std::move(removed), rootTree, "PatchGroup", poolFolder, ".kptc",
        [self]
        {
            auto* pool = self.getComponent();
            // A pool that no longer exists counts as a failed save. The save itself stays silent,
            // as a refusal has its own text below.
            return pool != nullptr && pool->writeList(false);
        });
    DeletePoolItemUndoAction::settleRefusal(
        outcome, unsavedChanges, unsavedBefore,
        {TRANS("The patch pool could not be saved, so the selected patches were not deleted."),
         TRANS("The selected patches were not deleted: their files could not be moved to \"%1\".")},
        showLibraryNotice);
}

// Writes the selection to consecutive slots from firstSlot on. With 100 slots, firstSlot 98 and 5
// patches, the first two go to 98 and 99 and the other three are named in a notice.
void PatchPoolComponent::writeSelectedPatchesToDevice(int firstSlot)
{
    juce::OwnedArray<juce::ValueTree> trees;
    getSelectedPatchTrees(trees);
    const int count = devicePatchCount();
    // Also ends the call when the pedal's list is empty, as no slot is then below the count.
    if (firstSlot < 0 || firstSlot >= count)
        return;
    getApplicationUndoManager()->beginNewTransaction();
    std::vector<juce::ValueTree> nodes;
    for (int i = 0; i < std::min(count - firstSlot, trees.size()); ++i)
        nodes.push_back(*trees[i]);
    // Patches past the pedal's last slot have nowhere to go; the user is told which.
    juce::StringArray cut;
    for (int i = count - firstSlot; i < trees.size(); ++i)
        if (trees[i]->getNumChildren() == 0)
            cut.add("\"" + (*trees[i])["name"].toString() + "\"");
    if (!cut.isEmpty())
        showLibraryNotice(
            countedText(
                cut.size(),
                TRANS("%1 patch was not written: the pedal's patch list ends at %2. Not written: %3."),
                TRANS("%1 patches were not written: the pedal's patch list ends at %2. Not written: %3."))
                .replace("%2", DevicePatchText::numberText(count - 1))
                .replace("%3", cut.joinIntoString(", ")));
    int missing = 0;
    auto files = PatchPoolDeviceWrites::filesOf(nodes, poolFolder, missing);
    deviceWrites.write(std::move(files), firstSlot, false, missing);
}

// Writes the selected backup group to the pedal from slot 0 on. Only as many patches as the pedal
// has slots are taken: of 128 in the group, a pedal with 100 gets the first 100.
void PatchPoolComponent::restoreBackup()
{
    if (!isBackupGroupSelected())
        return;
    auto* item = dynamic_cast<PatchPoolItem*>(treeView.getSelectedItem(0));
    auto group = item->getTree();
    getApplicationUndoManager()->beginNewTransaction();
    std::vector<juce::ValueTree> nodes;
    for (int i = 0; i < std::min(devicePatchCount(), group.getNumChildren()); ++i)
        nodes.push_back(group.getChild(i));
    int missing = 0;
    auto files = PatchPoolDeviceWrites::filesOf(nodes, poolFolder, missing);
    deviceWrites.write(std::move(files), 0, true, missing);
}

bool PatchPoolComponent::shouldDropFilesWhenDraggedExternally(const juce::DragAndDropTarget::SourceDetails&,
                                                              juce::StringArray& files, bool& canMoveFiles)
{
    // Both views of the selection are needed: one keeps a selected group as a group, the other
    // holds the single patches in it.
    juce::OwnedArray<juce::ValueTree> selected, patches;
    getSelectedTrees(selected);
    getSelectedPatchTrees(patches);
    if (!PatchPoolImportExport::exportForDrag(poolFolder, selected, patches, files))
        return false;
    canMoveFiles = true;
    return true;
}

PatchPoolComponent::FileCheck PatchPoolComponent::getFileCheck(const juce::String& fileName)
{
    return checks.get(fileName);
}

PatchPoolComponent::FileCheck PatchPoolComponent::checkFileNow(const juce::String& fileName)
{
    return checks.checkNow(fileName);
}

void PatchPoolComponent::registerItem(const juce::String& fileName, PatchPoolItem* item)
{
    checks.registerItem(fileName, item);
}

void PatchPoolComponent::unregisterItem(const juce::String& fileName, PatchPoolItem* item)
{
    checks.unregisterItem(fileName, item);
}

void PatchPoolComponent::refreshCompatibility()
{
    if (rootItem != nullptr && rootItem->updateCompatibility())
        repaint();
}

// The old checks must go first; items refreshed before that would get the previous pedal's answers
// again.
void PatchPoolComponent::pedalChanged()
{
    // Another pedal, or other effects on it: every check is made again, in the background.
    checks.forgetAll();
    refreshCompatibility();
}

void PatchPoolComponent::deviceStateChanged()
{
    // Read at the moment of the notification and passed along, so a state that lasts only briefly
    // is still handled with its own value.
    const int state = QV::getInstance().getState();
    handOffToMessageThreadLater(state);
}

void PatchPoolComponent::handOffToMessageThreadLater(int state)
{
    handOffToMessageThread(this,
                           [state](PatchPoolComponent& pool)
                           {
                               // The pedal the restore was writing to is gone: nothing will close the notice.
                               if (state != DeviceState::Connected)
                                   pool.deviceWrites.closeNotice();
                               // Connected only renews the checks, Disconnected closes the notice
                               // and renews them, and other states just close the notice.
                               if (state == DeviceState::Connected || state == DeviceState::Disconnected)
                                   pool.pedalChanged();
                           });
}

// Handed over to the message thread because pedalChanged() works on the checks and items, which
// belong to it.
void PatchPoolComponent::effectsChanged()
{
    handOffToMessageThread(this, [](PatchPoolComponent& pool) { pool.pedalChanged(); });
}

void PatchPoolComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff292f39));
    treeView.paintHeading(g, getWidth(), TRANS("Patch Pool"));
}

void PatchPoolComponent::resized()
{
    // The top 48 pixels are left to the heading drawn in paint(), and 8 pixels stay free on the
    // left.
    treeView.setBounds(8, 48, getWidth() - 8, getHeight() - 48);
}

// Returning true uses the key up here, so it goes no further. Delete with a modifier is not taken
// and can be handled elsewhere.
bool PatchPoolComponent::keyPressed(const juce::KeyPress& key)
{
    // Delete alone deletes nothing here: the menu entry does.
    return key.getKeyCode() == juce::KeyPress::deleteKey && !key.getModifiers().isAnyModifierKeyDown();
}

void PatchPoolComponent::focusOfChildComponentChanged(FocusChangeType)
{
    // Sent asynchronously, so several focus moves in quick succession may reach the listeners as
    // one message.
    sendChangeMessage();
}
