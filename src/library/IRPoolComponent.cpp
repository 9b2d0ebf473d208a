// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/IRPoolComponent.h"

#include "app/AppFolders.h"
#include "app/QVDialogComponent.h"
#include "devicelink/UserFileWriter.h"
#include "device/QV.h"
#include "library/ApplicationUndoManager.h"
#include "library/DeletePoolItemUndoAction.h"
#include "library/DummyFileCreateUndoAction.h"
#include "library/IRPoolDatabase.h"
#include "library/IRPoolItem.h"
#include "library/PatchPoolFiles.h"
#include "library/SerializeAction.h"

namespace
{
const char* databaseName = "IRPool.db";

bool isWaveFile(const juce::String& path)
{
    return juce::File::createFileWithoutCheckingPath(path).hasFileExtension(".wav");
}
} // namespace

juce::File getIrPoolFolder()
{
    return getDocumentsFolder().getChildFile("ImpulseResponses");
}

IRPoolComponent::IRPoolComponent() : poolFolder(getIrPoolFolder())
{
    addAndMakeVisible(treeView);
    if (!poolFolder.isDirectory())
    {
        poolFolder.deleteFile();
        poolFolder.createDirectory();
    }
    deserialize();
    listening = QV::getInstance().addListener(this);
}

IRPoolComponent::~IRPoolComponent()
{
    if (listening)
        QV::getInstance().removeListener(this);
    treeView.setRootItem(nullptr);
    auto trash = getPoolTrashFolder();
    if (trash.isDirectory())
        trash.deleteRecursively();
    rootItem.reset();
}

juce::ValueTree IRPoolComponent::getRootTree() const
{
    return rootItem != nullptr ? rootItem->getTree() : juce::ValueTree();
}

void IRPoolComponent::deserialize()
{
    auto file = poolFolder.getChildFile(databaseName);
    juce::ValueTree tree;
    if (file.existsAsFile())
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData(bytes);
        tree = readIrPoolDatabase(bytes.getData(), bytes.getSize());
        // An unreadable database stays as it was, beside the new one, instead of being
        // written over by the next save.
        if (!tree.isValid())
            file.moveFileTo(file.getSiblingFile("IRPool.unreadable.db").getNonexistentSibling(false));
    }
    if (!tree.isValid())
        tree = makeEmptyIrPool();
    treeView.setRootItem(nullptr);
    rootItem = std::make_unique<IRPoolItem>(tree, this, getApplicationUndoManager());
    treeView.setRootItem(rootItem.get());
}

void IRPoolComponent::serialize()
{
    if (rootItem == nullptr)
        return;
    juce::MemoryOutputStream out;
    rootItem->getTree().writeToStream(out);
    const bool wasOk = saveOk;
    saveOk = UserFileWriter::write(poolFolder.getChildFile(databaseName), out.getData(), out.getDataSize());
    // Once per run of failures: every later change would fail the same way.
    if (!saveOk && wasOk)
        QVDialogComponent::launch(new QVDialogComponent(TRANS("The IR pool could not be saved."), true),
                                  TRANS("Error"), 124);
}

juce::Array<juce::ValueTree> IRPoolComponent::getSelectedItemTrees()
{
    juce::Array<juce::ValueTree> trees;
    for (int i = 0; i < treeView.getNumSelectedItems(); ++i)
        if (auto* item = dynamic_cast<IRPoolItem*>(treeView.getSelectedItem(i)))
            trees.add(item->getTree());
    return trees;
}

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

juce::String IRPoolComponent::copyIntoPool(const juce::String& source, const juce::File& folder)
{
    if (!isWaveFile(source))
        return {};
    const juce::File from(source);
    const auto stem =
        from.getFileNameWithoutExtension() + "-" + juce::String(juce::Time::currentTimeMillis());
    auto target = folder.getNonexistentChildFile(stem, ".wav", false);
    return from.copyFileTo(target) ? target.getFullPathName() : juce::String();
}

void IRPoolComponent::addFile(const juce::String& path, juce::ValueTree parent, int index)
{
    const auto copy = copyIntoPool(path, poolFolder);
    if (copy.isEmpty() || !juce::File(copy).existsAsFile())
        return;
    auto* undo = getApplicationUndoManager();
    undo->perform(new DummyFileCreateUndoAction(juce::File(copy)));
    juce::ValueTree node("IR");
    node.setProperty("name", juce::File(path).getFileNameWithoutExtension(), nullptr);
    node.setProperty("filename", juce::File(copy).getFileName(), nullptr);
    parent.addChild(node, index, undo);
}

void IRPoolComponent::addFiles(const juce::StringArray& paths, int insertIndex)
{
    if (rootItem == nullptr || paths.isEmpty())
        return;
    auto* undo = getApplicationUndoManager();
    undo->beginNewTransaction();
    const auto selection = getSelectedItemTrees();
    auto root = rootItem->getTree();

    if (paths.size() == 1)
    {
        if (selection.isEmpty())
            addFile(paths[0], root, insertIndex);
        else
        {
            auto parent = selection[0].getParent();
            if (!parent.isValid())
                parent = root;
            if (insertIndex == -1)
                insertIndex = parent.indexOf(selection[0]);
            addFile(paths[0], parent, insertIndex);
        }
    }
    else
    {
        const int n = root["GroupCount"];
        root.setProperty("GroupCount", n + 1, nullptr);
        juce::ValueTree group("IRGroup");
        group.setProperty("name", "New IR Group " + juce::String(n), nullptr);
        for (const auto& path : paths)
            addFile(path, group, -1);
        if (insertIndex == -1 && !selection.isEmpty())
        {
            insertIndex = root.indexOf(selection[0]);
            if (insertIndex == -1)
                insertIndex = root.indexOf(selection[0].getParent());
        }
        root.addChild(group, insertIndex, undo);
    }
    serialize();
}

void IRPoolComponent::deleteSelected()
{
    if (rootItem == nullptr)
        return;
    auto* undo = getApplicationUndoManager();
    undo->beginNewTransaction();
    const auto trees = getSelectedIrTrees();
    undo->perform(new SerializeAction(this));
    for (int i = trees.size(); --i >= 0;)
    {
        auto node = trees[i];
        auto parent = node.getParent();
        if (!parent.isValid())
            continue;
        parent.removeChild(node, undo);
        undo->perform(new DeletePoolItemUndoAction(node, poolFolder));
    }
    rootItem->removeEmptyGroups();
    serialize();
}

bool IRPoolComponent::shouldDropFilesWhenDraggedExternally(const juce::DragAndDropTarget::SourceDetails&,
                                                           juce::StringArray& files, bool& canMoveFiles)
{
    const auto items = getSelectedItemTrees();
    const auto irs = getSelectedIrTrees();
    if (items.isEmpty())
        return false;
    auto staging = poolFolder.getChildFile("Temp");
    if (staging.isDirectory())
        staging.deleteRecursively();
    staging.createDirectory();

    if (items.size() == 1 && items[0].getNumChildren() == 0)
    {
        auto source = getFileInFolder(poolFolder, items[0]["filename"].toString());
        auto target =
            staging.getNonexistentChildFile(makeLegalFileName(items[0]["name"].toString()), ".wav", false);
        if (source != juce::File() && source != target && source.existsAsFile())
        {
            target.deleteFile();
            source.copyFileTo(target);
        }
        files.add(target.getFullPathName());
    }
    else
    {
        const auto groupName =
            items.size() == 1 && items[0].getNumChildren() > 0
                ? items[0]["name"].toString()
                : "New IR Group " + juce::Time::getCurrentTime().formatted("%Y%m%d %H-%M-%S");
        auto folder = staging.getChildFile(makeLegalFileName(groupName));
        folder.createDirectory();
        int k = 1;
        for (const auto& node : irs)
        {
            auto source = getFileInFolder(poolFolder, node["filename"].toString());
            auto target = folder.getNonexistentChildFile(
                makeLegalFileName(juce::String(k++) + " - " + node["name"].toString()), ".wav", false);
            if (source != juce::File() && source.existsAsFile())
                source.copyFileTo(target);
        }
        files.add(folder.getFullPathName());
    }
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
    treeView.setBounds(8, 48, getWidth() - 8, getHeight() - 48);
}

bool IRPoolComponent::keyPressed(const juce::KeyPress& key)
{
    // Delete alone deletes nothing here: the item menu does.
    return key.getKeyCode() == juce::KeyPress::deleteKey && !key.getModifiers().isAnyModifierKeyDown();
}

void IRPoolComponent::focusOfChildComponentChanged(FocusChangeType)
{
    sendChangeMessage();
}
