// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/PatchPoolComponent.h"

#include "app/AppFolders.h"
#include "app/QVDialogComponent.h"
#include "device/PatchData.h"
#include "device/QV.h"
#include "library/ApplicationUndoManager.h"
#include "library/DeletePoolItemUndoAction.h"
#include "library/DummyFileCreateUndoAction.h"
#include "library/PatchPoolDatabase.h"
#include "library/PatchPoolFiles.h"
#include "library/PatchPoolItem.h"
#include "library/SerializeAction.h"
#include "library/WritePatchesToDeviceUndoAction.h"
#include "online/KdlModel.h"
#include "online/ServerConnection.h"

namespace
{
const char* databaseName = "PatchPool.db";

bool isEnglish()
{
    return ServerConnection::getInstance().isEnglish();
}

juce::StringArray sortedNaturally(juce::StringArray files)
{
    files.sortNatural();
    return files;
}

bool isPatchFileName(const juce::String& path)
{
    return juce::File::createFileWithoutCheckingPath(path).getFileExtension().equalsIgnoreCase(".kptc");
}

int devicePatchCount()
{
    auto& device = QV::getInstance();
    std::lock_guard<std::mutex> guard(device.patchLock);
    return static_cast<int>(device.patches.size());
}

/** Every plain file of a folder, hidden names left out. */
juce::Array<juce::File> listFiles(const juce::File& folder)
{
    juce::Array<juce::File> result;
    for (const auto& entry : folder.findChildFiles(juce::File::findFiles, false, "*"))
        if (!entry.getFileName().startsWith("."))
            result.add(entry);
    return result;
}

juce::StringArray pathsOf(const juce::Array<juce::File>& files)
{
    juce::StringArray paths;
    for (const auto& file : files)
        paths.add(file.getFullPathName());
    return paths;
}

/** Removes the files that were imported, then the folder when nothing else is left. */
void removeImported(const juce::Array<juce::File>& imported, const juce::File& folder)
{
    for (const auto& file : imported)
        file.deleteFile();
    if (folder.isDirectory() && folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*") == 0)
        folder.deleteFile();
}
} // namespace

PatchPoolComponent::PatchPoolComponent() : poolFolder(getPatchPoolFolder())
{
    addAndMakeVisible(treeView);
    treeView.setDefaultOpenness(false);
    treeView.setMultiSelectEnabled(true);
    if (!poolFolder.isDirectory())
    {
        poolFolder.deleteFile();
        poolFolder.createDirectory();
    }
    deserialize();
    treeView.setRootItemVisible(false);
    treeView.setColour(juce::TreeView::backgroundColourId, juce::Colour(0xff292f39));
    treeView.setColour(juce::TreeView::selectedItemBackgroundColourId, juce::Colour(0xff364250));
    treeView.setColour(juce::TreeView::dragAndDropIndicatorColourId, juce::Colour(0xfff6ab6d));
    listening = QV::getInstance().addListener(this);
    importLegacyPools();
    getApplicationUndoManager()->clearUndoHistory();
}

PatchPoolComponent::~PatchPoolComponent()
{
    if (listening)
        QV::getInstance().removeListener(this);
    closeRestoreNotice();
    treeView.setRootItem(nullptr);
    auto trash = getPoolTrashFolder();
    if (trash.isDirectory())
        trash.deleteRecursively();
    rootItem.reset();
}

juce::ValueTree PatchPoolComponent::getRootTree() const
{
    return rootItem != nullptr ? rootItem->getTree() : juce::ValueTree();
}

void PatchPoolComponent::deserialize()
{
    auto file = poolFolder.getChildFile(databaseName);
    juce::ValueTree tree;
    if (file.existsAsFile())
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData(bytes);
        tree = readPatchPoolDatabase(bytes.getData(), bytes.getSize());
        // Keep an unreadable database aside instead of writing over it later.
        if (!tree.isValid())
            file.moveFileTo(file.getSiblingFile("PatchPool.unreadable.db").getNonexistentSibling(false));
    }
    if (!tree.isValid())
        tree = makeEmptyPatchPool();
    treeView.setRootItem(nullptr);
    rootItem = std::make_unique<PatchPoolItem>(tree, this, getApplicationUndoManager());
    treeView.setRootItem(rootItem.get());
}

void PatchPoolComponent::serialize()
{
    if (rootItem == nullptr)
        return;
    auto file = poolFolder.getChildFile(databaseName);
    if (file.existsAsFile())
        file.deleteFile();
    juce::FileOutputStream out(file, 16384);
    if (!out.openedOk())
        return;
    rootItem->getTree().writeToStream(out);
    out.flush();
}

void PatchPoolComponent::getSelectedTrees(juce::OwnedArray<juce::ValueTree>& trees)
{
    for (int i = 0; i < treeView.getNumSelectedItems(); ++i)
        if (auto* item = dynamic_cast<PatchPoolItem*>(treeView.getSelectedItem(i)))
            trees.add(new juce::ValueTree(item->getTree()));
}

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
            for (const auto& child : node)
                trees.add(new juce::ValueTree(child));
        }
        else if (auto* parent = item->getParentItem(); parent == nullptr || !parent->isSelected())
            trees.add(new juce::ValueTree(node));
    }
}

bool PatchPoolComponent::isBackupGroupSelected()
{
    if (treeView.getNumSelectedItems() != 1)
        return false;
    auto* item = dynamic_cast<PatchPoolItem*>(treeView.getSelectedItem(0));
    return item != nullptr && item->getTree().getNumChildren() > 0 && item->isBackup();
}

void PatchPoolComponent::addPatchNode(const PatchRecord& patch, juce::ValueTree parent, int index)
{
    auto* undo = getApplicationUndoManager();
    auto file = writePatchFile(patch, poolFolder, true, {});
    if (file == juce::File())
        return;
    undo->perform(new DummyFileCreateUndoAction(file));
    PatchRecord read;
    if (!readPatchFile(file, read, isEnglish()))
        return;
    juce::ValueTree node("Patch");
    node.setProperty("name", juce::String::fromUTF8(read.name.c_str()), nullptr);
    node.setProperty("filename", file.getFileName(), nullptr);
    parent.addChild(node, index, undo);
}

void PatchPoolComponent::addPatches(const std::vector<PatchRecord*>& patches, int insertIndex, bool isBackup,
                                    juce::String groupName)
{
    if (rootItem == nullptr)
        return;
    auto* undo = getApplicationUndoManager();
    undo->beginNewTransaction();
    auto root = rootItem->getTree();
    juce::OwnedArray<juce::ValueTree> selection;
    getSelectedTrees(selection);

    // One patch joins the selection's place, unless it is a backup: a backup of any
    // size is a backup group.
    if (patches.size() == 1 && !isBackup)
    {
        auto parent = selection.isEmpty() ? root : selection[0]->getParent();
        if (!parent.isValid())
            parent = root;
        if (insertIndex == -1 && !selection.isEmpty())
            insertIndex = parent.indexOf(*selection[0]);
        addPatchNode(*patches[0], parent, insertIndex);
        serialize();
        return;
    }

    juce::ValueTree group("PatchGroup");
    if (isBackup)
    {
        if (groupName.isEmpty())
        {
            juce::String model = "---";
            if (auto* entry = QV::getInstance().findModelListEntry())
                model = juce::String::fromUTF8(entry->modelName.c_str());
            groupName = "Backup_" + model + "_" + juce::Time::getCurrentTime().formatted("%Y%m%d_%H_%M");
        }
        group.setProperty("name", groupName, nullptr);
        group.setProperty("isBackup", 1, nullptr);
    }
    else
    {
        if (groupName.isEmpty())
        {
            const int n = root["GroupCount"];
            root.setProperty("GroupCount", n + 1, nullptr);
            groupName = "New Patch Group " + juce::String(n);
        }
        group.setProperty("name", groupName, nullptr);
    }
    for (auto* patch : patches)
        if (patch != nullptr)
            addPatchNode(*patch, group, -1);

    if (insertIndex == -1 && !selection.isEmpty() && !isBackup)
    {
        auto parent = selection[0]->getParent();
        insertIndex = parent == root ? root.indexOf(*selection[0]) : root.indexOf(parent);
    }
    root.addChild(group, insertIndex, undo);
    serialize();
}

void PatchPoolComponent::importPatchFiles(juce::StringArray files, const juce::String& groupName,
                                          bool isBackup)
{
    std::vector<PatchRecord> records;
    for (const auto& path : sortedNaturally(files))
    {
        if (!isPatchFileName(path))
            continue;
        PatchRecord record;
        if (readPatchFile(juce::File(path), record, isEnglish()))
            records.push_back(std::move(record));
    }
    if (records.empty() || rootItem == nullptr)
        return;
    std::vector<PatchRecord*> pointers;
    for (auto& record : records)
        pointers.push_back(&record);
    addPatches(pointers, rootItem->getTree().getNumChildren(), isBackup, groupName);
}

void PatchPoolComponent::importLegacyPools()
{
    const auto legacy = getLegacyPatchPoolPath();

    const auto groups = legacy.getChildFile("PatchGroup");
    if (groups.isDirectory())
    {
        for (const auto& entry : groups.findChildFiles(juce::File::findFilesAndDirectories, false, "*"))
        {
            if (entry.getFileName().startsWith("."))
                continue;
            if (entry.isDirectory())
            {
                const auto files = listFiles(entry);
                if (files.isEmpty())
                    continue;
                importPatchFiles(pathsOf(files), entry.getFileName(), false);
                removeImported(files, entry);
            }
            else
            {
                importPatchFiles(juce::StringArray(entry.getFullPathName()), {}, false);
                entry.deleteFile();
            }
        }
        removeImported({}, groups);
    }

    const auto backups = legacy.getChildFile("PatchBackup");
    if (backups.isDirectory())
    {
        for (const auto& entry : backups.findChildFiles(juce::File::findDirectories, false, "*"))
        {
            const auto files = listFiles(entry);
            if (files.isEmpty())
                continue;
            importPatchFiles(pathsOf(files), entry.getFileName(), true);
            removeImported(files, entry);
        }
        removeImported({}, backups);
    }

    if (legacy.isDirectory())
    {
        const auto files = legacy.findChildFiles(juce::File::findFiles, false, "*");
        for (const auto& file : files)
            importPatchFiles(juce::StringArray(file.getFullPathName()), {}, false);
        removeImported(files, legacy);
    }
}

void PatchPoolComponent::deleteSelected()
{
    if (rootItem == nullptr)
        return;
    auto* undo = getApplicationUndoManager();
    undo->beginNewTransaction();
    juce::OwnedArray<juce::ValueTree> trees;
    getSelectedPatchTrees(trees);
    undo->perform(new SerializeAction(this));
    for (int i = trees.size(); --i >= 0;)
    {
        auto node = *trees[i];
        auto parent = node.getParent();
        if (!parent.isValid())
            continue;
        parent.removeChild(node, undo);
        undo->perform(new DeletePoolItemUndoAction(node, poolFolder));
    }
    rootItem->removeEmptyGroups();
    serialize();
}

void PatchPoolComponent::writeFilesToDevice(std::vector<juce::String> files, int firstSlot, bool withNotice)
{
    std::function<void()> finished;
    if (withNotice)
    {
        auto* notice = new QVDialogComponent(TRANS("Restoring backup..."), false);
        QVDialogComponent::launch(notice, TRANS("KEST Quorvel"), 124);
        restoreNotice = notice;
        // The batch's end closes the notice, whatever the pedal answered.
        juce::Component::SafePointer<PatchPoolComponent> self(this);
        finished = [self]
        {
            juce::MessageManager::callAsync(
                [self]
                {
                    if (auto* pool = self.getComponent())
                        pool->closeRestoreNotice();
                });
        };
    }
    getApplicationUndoManager()->perform(
        new WritePatchesToDeviceUndoAction(std::move(files), firstSlot, std::move(finished)));
}

void PatchPoolComponent::writeSelectedPatchesToDevice(int firstSlot)
{
    juce::OwnedArray<juce::ValueTree> trees;
    getSelectedPatchTrees(trees);
    const int count = devicePatchCount();
    if (firstSlot < 0 || firstSlot >= count)
        return;
    getApplicationUndoManager()->beginNewTransaction();
    const int n = std::min(count - firstSlot, trees.size());
    std::vector<juce::String> files;
    for (int i = 0; i < n; ++i)
        if (trees[i]->getNumChildren() == 0)
        {
            auto file = getFileInFolder(poolFolder, (*trees[i])["filename"].toString());
            if (file != juce::File())
                files.push_back(file.getFullPathName());
        }
    writeFilesToDevice(std::move(files), firstSlot, false);
}

void PatchPoolComponent::restoreBackup()
{
    if (!isBackupGroupSelected())
        return;
    auto* item = dynamic_cast<PatchPoolItem*>(treeView.getSelectedItem(0));
    auto group = item->getTree();
    getApplicationUndoManager()->beginNewTransaction();
    const int n = std::min(devicePatchCount(), group.getNumChildren());
    std::vector<juce::String> files;
    for (int i = 0; i < n; ++i)
    {
        auto child = group.getChild(i);
        if (child.getNumChildren() > 0)
            continue;
        auto file = getFileInFolder(poolFolder, child["filename"].toString());
        if (file != juce::File())
            files.push_back(file.getFullPathName());
    }
    writeFilesToDevice(std::move(files), 0, true);
}

void PatchPoolComponent::closeRestoreNotice()
{
    if (auto* notice = restoreNotice.getComponent())
    {
        restoreNotice = nullptr;
        if (auto* window = notice->findParentComponentOfClass<juce::DialogWindow>())
            window->exitModalState(0);
    }
}

bool PatchPoolComponent::shouldDropFilesWhenDraggedExternally(const juce::DragAndDropTarget::SourceDetails&,
                                                              juce::StringArray& files, bool& canMoveFiles)
{
    juce::OwnedArray<juce::ValueTree> selected, patches;
    getSelectedTrees(selected);
    getSelectedPatchTrees(patches);
    if (selected.isEmpty())
        return false;
    auto exportFolder = poolFolder.getChildFile("Temp");
    if (exportFolder.isDirectory())
        exportFolder.deleteRecursively();
    exportFolder.createDirectory();

    auto copyInto = [this](const juce::ValueTree& node, const juce::File& destination)
    {
        auto source = getFileInFolder(poolFolder, node["filename"].toString());
        if (source == juce::File() || !source.existsAsFile())
            return;
        destination.deleteFile();
        source.copyFileTo(destination);
    };

    if (selected.size() == 1 && selected[0]->getNumChildren() == 0)
    {
        const auto name = makeLegalFileName((*selected[0])["name"].toString());
        auto destination = exportFolder.getNonexistentChildFile(name, ".kptc", false);
        copyInto(*selected[0], destination);
        files.add(destination.getFullPathName());
    }
    else
    {
        const auto groupName =
            selected.size() == 1
                ? (*selected[0])["name"].toString()
                : "New Patch Group " + juce::Time::getCurrentTime().formatted("%Y%m%d %H-%M-%S");
        auto folder = exportFolder.getChildFile(makeLegalFileName(groupName));
        folder.createDirectory();
        int counter = 1;
        for (auto* node : patches)
        {
            const auto name = makeLegalFileName(juce::String(counter++) + " - " + (*node)["name"].toString());
            copyInto(*node, folder.getNonexistentChildFile(name, ".kptc", false));
        }
        files.add(folder.getFullPathName());
    }
    canMoveFiles = true;
    return true;
}

void PatchPoolComponent::refreshCompatibility()
{
    if (rootItem != nullptr && rootItem->updateCompatibility())
        repaint();
}

void PatchPoolComponent::deviceStateChanged()
{
    const int state = QV::getInstance().getState();
    handOffToMessageThreadLater(state);
}

void PatchPoolComponent::handOffToMessageThreadLater(int state)
{
    juce::Component::SafePointer<PatchPoolComponent> self(this);
    auto work = [self, state]
    {
        auto* pool = self.getComponent();
        if (pool == nullptr)
            return;
        // The pedal the restore was writing to is gone: nothing will close the notice.
        if (state != DeviceState::Connected)
            pool->closeRestoreNotice();
        if (state == DeviceState::Connected || state == DeviceState::Disconnected)
            pool->refreshCompatibility();
    };
    if (juce::MessageManager::existsAndIsCurrentThread())
        work();
    else
        juce::MessageManager::callAsync(work);
}

void PatchPoolComponent::effectsChanged()
{
    juce::Component::SafePointer<PatchPoolComponent> self(this);
    juce::MessageManager::callAsync(
        [self]
        {
            if (auto* pool = self.getComponent())
                pool->refreshCompatibility();
        });
}

void PatchPoolComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff292f39));
    g.setColour(juce::Colour(0xff36424f));
    g.fillRect(0, 0, getWidth(), 30);
    getLookAndFeel().drawTableHeaderColumn(g, tableHeaderForPainting, TRANS("Patch Pool"), 1, getWidth(), 35,
                                           false, false, 0);
}

void PatchPoolComponent::resized()
{
    treeView.setBounds(8, 48, getWidth() - 8, getHeight() - 48);
}

bool PatchPoolComponent::keyPressed(const juce::KeyPress& key)
{
    // Delete alone deletes nothing here: the menu entry does.
    return key.getKeyCode() == juce::KeyPress::deleteKey && !key.getModifiers().isAnyModifierKeyDown();
}

void PatchPoolComponent::focusOfChildComponentChanged(FocusChangeType)
{
    sendChangeMessage();
}
