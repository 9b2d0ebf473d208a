// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/PatchPoolItem.h"

#include "app/AppFont.h"
#include "app/EmbeddedImage.h"
#include "app/MenuChoice.h"
#include "device/PatchData.h"
#include "device/QV.h"
#include "library/ApplicationUndoManager.h"
#include "library/LibraryNotice.h"
#include "library/ModalQuestionWindow.h"
#include "library/PatchGroupPropertiesComponent.h"
#include "library/PatchListComponent.h"
#include "library/PatchPoolComponent.h"
#include "library/PatchPoolFiles.h"
#include "library/PatchPropertiesComponent.h"
#include "library/WritePatchToDeviceUndoAction.h"
#include "library/WritePatchToFileUndoAction.h"
#include "online/KdlModel.h"
#include "online/ServerConnection.h"

namespace
{
// Shows one node of the patch pool's tree and turns clicks, menus and drops into calls on the pool
// or steps of the undo manager. The ValueTree node holds the lasting data; items are thrown away
// when their group closes and rebuilt when it opens. What an item knows of its file comes as a
// FileCheck from the pool and passes through applyCheck into three flags, which painting, dragging
// and copying then read. Structural changes are made inside an undo transaction, and the pool is
// serialized after them.
bool isEnglish()
{
    return ServerConnection::getInstance().isEnglish();
}

} // namespace

PatchPoolItem::PatchPoolItem(juce::ValueTree node, PatchPoolComponent* pool, juce::UndoManager* undo)
    : PoolTreeItem(std::move(node)), owner(pool), undoManager(undo)
{
    // The pool hands each file's check to the items that show that file.
    if (owner != nullptr && tree.hasProperty("filename"))
    {
        // Kept apart from the node, so the destructor unregisters under the same name that was
        // registered here, even if the property has changed since. A node without this property is
        // never registered.
        fileName = tree["filename"].toString();
        owner->registerItem(fileName, this);
    }
}

// The pool must outlive its items: owner is a plain pointer and is used here. The null test only
// covers items built without a pool.
PatchPoolItem::~PatchPoolItem()
{
    if (owner != nullptr && fileName.isNotEmpty())
        owner->unregisterItem(fileName, this);
}

void PatchPoolItem::itemOpennessChanged(bool isNowOpen)
{
    // Always from the node: its children may have changed while the item was closed.
    if (isNowOpen)
        refreshSubItems();
    else
        clearSubItems();
}

juce::TreeViewItem* PatchPoolItem::createSubItem(const juce::ValueTree& child)
{
    return new PatchPoolItem(child, owner, undoManager);
}

// New items start as compatible with no marks, so the checks the pool already has are applied as
// soon as they are built.
void PatchPoolItem::refreshSubItems()
{
    PoolTreeItem::refreshSubItems();
    updateCompatibility();
}

// JUCE also reports changes in nodes below the one listened to, and the changed node is ignored
// here: the tests look at this item's own node. So the root item serializes the pool for a rename
// anywhere beneath it, including one made by undo.
void PatchPoolItem::valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier& property)
{
    if (property == juce::Identifier("name") && tree["name"].toString() == "root" &&
        tree.getParent() == juce::ValueTree() && owner != nullptr)
        owner->serialize();
    repaintItem();
}

bool PatchPoolItem::isBackup() const
{
    return tree.hasProperty("isBackup") && static_cast<int>(tree["isBackup"]) == 1;
}

void PatchPoolItem::removeEmptyGroups()
{
    removeEmptyChildren("PatchGroup", undoManager);
}

// Returns whether a flag changed here or below, and leaves repainting to the caller. A closed
// group has no sub-items and no file, so it returns false; its patches are brought up to date when
// it opens.
bool PatchPoolItem::updateCompatibility()
{
    if (getNumSubItems() > 0)
    {
        bool changed = false;
        // The call stands before "|| changed" on purpose. The other way round, the first changed
        // child would short-circuit the rest and leave their flags old.
        for (int i = 0; i < getNumSubItems(); ++i)
            if (auto* item = dynamic_cast<PatchPoolItem*>(getSubItem(i)))
                changed = item->updateCompatibility() || changed;
        return changed;
    }
    if (!tree.hasProperty("filename") || owner == nullptr)
        return false;
    // The pool decides from its worker's reading of the file; until that is in, the flags stay.
    return applyCheck(owner->getFileCheck(fileName));
}

// Takes a check into the flags and returns true when one of them differs from before. A missing
// file is noted with or without a pedal, while the other two flags only mean something for a
// connected one.
bool PatchPoolItem::applyCheck(const PatchPoolComponent::FileCheck& check)
{
    const bool wasCompatible = compatible, wasMissing = missingEffects, wasFileMissing = fileMissing;
    if (check.known)
        fileMissing = check.fileMissing;
    // Without a pedal there is nothing to be incompatible with, so the flags go back to neutral
    // even for an unknown check. A patch drawn dark for one pedal thus turns light again when it
    // is disconnected, and the result is true. With a pedal, an unknown check or a missing file
    // leaves both as they were.
    if (QV::getInstance().getState() != DeviceState::Connected)
    {
        compatible = true;
        missingEffects = false;
    }
    else if (check.known && !check.fileMissing)
    {
        compatible = check.compatible;
        missingEffects = check.missingEffects;
    }
    return compatible != wasCompatible || missingEffects != wasMissing || fileMissing != wasFileMissing;
}

void PatchPoolItem::paintItem(juce::Graphics& g, int width, int height)
{
    const auto font = getAppFont(18.0f, juce::Font::bold);
    g.setFont(font);
    g.setColour(juce::Colour(compatible ? 0xffa9a9a9 : 0xff141414));
    const auto name = tree["name"].toString();
    g.drawText(name, 4, 0, width - 4, height, juce::Justification::centredLeft, true);
    if (fileMissing)
    {
        // The entry stays, so the user sees which patch is gone instead of losing its name too.
        const int x = 4 + font.getStringWidth(name) + 8;
        g.setFont(getAppFont(14.0f, juce::Font::italic));
        g.setColour(juce::Colour(0xffd2876e));
        g.drawText(TRANS("(file missing)"), x, 0, std::max(0, width - x), height,
                   juce::Justification::centredLeft, true);
    }
    if (missingEffects)
    {
        auto icon = getEmbeddedImage("PatchMissingFxIcon.png");
        // Follows the name but stays inside the row: a name 100 wide puts the icon at 112 in a row
        // of 200, and at 100 in a row of 120.
        const int x = std::min(width - 20, font.getStringWidth(name) + 12);
        g.drawImage(icon, x, 5, icon.getWidth() / 2, icon.getHeight() / 2, 0, 0, icon.getWidth(),
                    icon.getHeight());
    }
}

void PatchPoolItem::itemClicked(const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
        showPopupMenu();
}

void PatchPoolItem::itemDoubleClicked(const juce::MouseEvent& event)
{
    if (!event.mods.isRightButtonDown())
        showProperties();
}

void PatchPoolItem::itemSelectionChanged(bool)
{
    if (owner != nullptr)
        owner->sendChangeMessage();
}

// These strings are matched literally in isInterestedInDragSource and itemDropped, so they must be
// changed together. The separate text for an incompatible patch lets a drop target refuse it
// without looking at the item.
juce::var PatchPoolItem::getDragSourceDescription()
{
    if (tree.hasType("Patch"))
        return compatible ? "PatchPoolItem" : "PatchPoolItemIncompatible";
    return "PatchPoolGroup";
}

// Judges by name alone, ignoring case. One file with another extension turns down the whole drop.
bool PatchPoolItem::isInterestedInFileDrag(const juce::StringArray& files)
{
    for (const auto& file : files)
        if (!juce::File::createFileWithoutCheckingPath(file).getFileExtension().equalsIgnoreCase(".kptc"))
            return false;
    return true;
}

// A drop on a group goes in at the group's own place among its siblings, so the third child gives
// index 2. Elsewhere the tree view's insertIndex is used.
void PatchPoolItem::filesDropped(const juce::StringArray& files, int insertIndex)
{
    if (owner == nullptr)
        return;
    // Read and written on the pool's worker: a drop of many files does not hold the window.
    const int index = tree.hasType("PatchGroup") ? tree.getParent().indexOf(tree) : insertIndex;
    owner->addDroppedFiles(files, index);
}

// Rows of the pedal's list are taken even by a group that is empty or closed. Pool items need a
// target with sub-items, which a closed group does not have, and a group cannot be dropped into
// another group.
bool PatchPoolItem::isInterestedInDragSource(const juce::DragAndDropTarget::SourceDetails& source)
{
    if (tree.hasType("Patch"))
        return false;
    const auto description = source.description.toString();
    if (description == "PatchListRows")
        return true;
    if (getNumSubItems() == 0)
        return false;
    if (description == "PatchPoolGroup")
        return !tree.hasType("PatchGroup");
    return description == "PatchPoolItem" || description == "PatchPoolItemIncompatible";
}

void PatchPoolItem::itemDropped(const juce::DragAndDropTarget::SourceDetails& source, int insertIndex)
{
    if (owner == nullptr)
        return;
    const auto description = source.description.toString();
    if (description == "PatchListRows")
    {
        auto* list = dynamic_cast<PatchListComponent*>(source.sourceComponent.get());
        if (list == nullptr)
            return;
        std::vector<PatchRecord> records;
        {
            auto& device = QV::getInstance();
            // The patches are copied while the lock is held, and it is released before the pool is
            // called. A row past the end of the list is skipped: with three patches, row 3 adds
            // nothing.
            std::lock_guard<std::mutex> guard(device.patchLock);
            const auto rows = list->getSelectedRows();
            for (int i = 0; i < rows.size(); ++i)
                if (rows[i] >= 0 && static_cast<size_t>(rows[i]) < device.patches.size())
                    records.push_back(device.patches[static_cast<size_t>(rows[i])]);
        }
        // Filled only when records has stopped growing, since push_back may move the elements and
        // leave earlier pointers dangling.
        std::vector<PatchRecord*> pointers;
        for (auto& record : records)
            pointers.push_back(&record);
        const int index = tree.hasType("PatchGroup") ? tree.getParent().indexOf(tree) : insertIndex;
        owner->addPatches(pointers, index, false, {});
        return;
    }
    if (description == "PatchPoolItem" || description == "PatchPoolGroup" ||
        description == "PatchPoolItemIncompatible")
    {
        juce::OwnedArray<juce::ValueTree> selection;
        owner->getSelectedTrees(selection);
        // The move and the removal of groups it emptied share one transaction, so a single undo
        // brings back both. The removal starts at the root because the emptied group may be
        // anywhere, and serialize comes last to see the final tree.
        undoManager->beginNewTransaction();
        moveItems(*getOwnerView(), selection, tree, insertIndex, undoManager);
        if (auto* root = dynamic_cast<PatchPoolItem*>(getOwnerView()->getRootItem()))
            root->removeEmptyGroups();
        owner->serialize();
    }
}

void PatchPoolItem::moveItems(juce::TreeView& view, const juce::OwnedArray<juce::ValueTree>& trees,
                              juce::ValueTree newParent, int insertIndex, juce::UndoManager* undo)
{
    juce::Array<juce::ValueTree> moving;
    // A ValueTree is a handle to shared data, so this collects the same nodes and does not
    // duplicate them.
    for (const auto* v : trees)
        moving.add(*v);
    moveTrees(view, moving, std::move(newParent), insertIndex, undo);
}

void PatchPoolItem::copyToDevice(int slot)
{
    if (tree.getNumChildren() > 0 || owner == nullptr)
        return;
    // One file, asked for by the user: read now rather than wait for the worker. What it
    // finds shows at once and a copy it stops is told; the menu offered one.
    if (applyCheck(owner->checkFileNow(tree["filename"].toString())))
        repaintItem();
    auto file = getPoolPatchFile(owner->getPoolFolder(), tree["filename"].toString());
    const auto name = tree["name"].toString();
    // Tested before compatibility, because a check that finds no file leaves the compatible flag
    // at its old value.
    if (fileMissing || file == juce::File() || !file.existsAsFile())
    {
        fileMissing = true;
        repaintItem();
        showLibraryNotice(TRANS("The file of the patch \"%1\" is missing, so it was not copied to the pedal.")
                              .replace("%1", name));
        return;
    }
    if (!compatible)
    {
        showLibraryNotice(TRANS("The patch \"%1\" cannot be used on this pedal, so it was not copied to it.")
                              .replace("%1", name));
        return;
    }
    // The undo manager takes ownership of the action. The caller has to begin the transaction, as
    // handleMenuResult does; otherwise the copy joins the previous step.
    undoManager->perform(new WritePatchToDeviceUndoAction(file, slot));
}

bool PatchPoolItem::canCopyToDevice() const
{
    if (QV::getInstance().getState() != DeviceState::Connected)
        return false;
    // A patch marked "(file missing)" has nothing to copy: offered, it would do nothing.
    return isBackup() || (owner != nullptr && owner->selectedDeviceSlot >= 0 && tree.hasType("Patch") &&
                          compatible && !fileMissing);
}

void PatchPoolItem::showPopupMenu()
{
    // The item numbers are the cases in handleMenuResult, and 0 is what JUCE returns when the menu
    // is dismissed.
    juce::PopupMenu menu;
    menu.addItem(1, TRANS("Copy to Device"), canCopyToDevice());
    menu.addItem(2, TRANS("Delete"));
    menu.addItem(3, TRANS("Undo"), undoManager->canUndo());
    menu.addItem(4, TRANS("Properties..."));
    // Captured in place of this, because the menu answers later and the item may be gone by then.
    // The SafePointer turns null with the pool component, and the node handle keeps its data
    // alive.
    juce::Component::SafePointer<PatchPoolComponent> pool(owner);
    auto node = tree;
    MenuChoice::showAsync(menu, juce::PopupMenu::Options(),
                          [pool, node](int result) { runMenuResult(pool, node, result); });
}

void PatchPoolItem::runMenuResult(juce::Component::SafePointer<PatchPoolComponent> pool, juce::ValueTree node,
                                  int result)
{
    // The item may have been rebuilt meanwhile: find it by its node.
    auto* component = pool.getComponent();
    if (component == nullptr)
        return;
    if (auto* item = findItemOf<PatchPoolItem>(component->getTreeView().getRootItem(), node))
        item->handleMenuResult(result);
}

void PatchPoolItem::handleMenuResult(int result)
{
    if (result == 0 || owner == nullptr)
        return;
    switch (result)
    {
    case 1:
        if (isBackup())
            owner->restoreBackup();
        else
        {
            undoManager->beginNewTransaction();
            copyToDevice(owner->selectedDeviceSlot);
        }
        break;
    case 2:
        owner->deleteSelected();
        break;
    case 3:
        getApplicationUndoManager()->undo();
        // Comes after the undo, so that the restored tree is the one serialized.
        owner->serialize();
        break;
    case 4:
        showProperties();
        break;
    default:
        break;
    }
}

void PatchPoolItem::showProperties()
{
    if (owner == nullptr)
        return;
    // A node with children is edited directly through its tree. A patch is edited as a record read
    // from its file, so no window opens when the file cannot be read.
    if (tree.getNumChildren() > 0)
    {
        if (runModalQuestionWindow(new PatchGroupPropertiesComponent(&tree), TRANS("Patch Group Properties"),
                                   352, 176) != 0)
            repaintItem();
        return;
    }
    auto file = getPoolPatchFile(owner->getPoolFolder(), tree["filename"].toString());
    PatchRecord record;
    if (file == juce::File() || !readPoolPatchFile(file, record, isEnglish()))
        return;
    // The window works on the local record, so returning here leaves both file and node unchanged.
    if (runModalQuestionWindow(new PatchPropertiesComponent(&record), TRANS("Patch Properties"), 352, 347) ==
        0)
        return;
    // Must come before the action is built, as the action is given the record in this state.
    record.updateData(isEnglish());
    // Writing the file and renaming the node form one step, so one undo takes back both and they
    // keep the same name.
    undoManager->beginNewTransaction();
    undoManager->perform(new WritePatchToFileUndoAction(file, record));
    tree.setProperty("name", juce::String::fromUTF8(record.name.c_str()), undoManager);
    repaintItem();
}
