// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/IRPoolItem.h"

#include "app/AppFont.h"
#include "app/MenuChoice.h"
#include "app/ModalWindowLauncher.h"
#include "library/ApplicationUndoManager.h"
#include "library/IRPoolComponent.h"
#include "library/IRPropertiesComponent.h"

namespace
{
// Looks only at the ending of each path, in upper or lower case, and never at the disk. One other
// file makes the whole list fail; an empty list passes.
bool allWaveFiles(const juce::StringArray& files)
{
    for (const auto& file : files)
        if (!juce::File::createFileWithoutCheckingPath(file).hasFileExtension(".wav"))
            return false;
    return true;
}

} // namespace

// Both pointers are borrowed and handed on unchanged to each sub-item. The drop and menu code uses
// undoManager without a null test, so it must be given.
IRPoolItem::IRPoolItem(juce::ValueTree node, IRPoolComponent* pool, juce::UndoManager* undo)
    : PoolTreeItem(std::move(node)), owner(pool), undoManager(undo)
{
}

IRPoolItem::~IRPoolItem() = default;

// Sub-items are built on opening and dropped on closing, so code that holds on to a node must not
// count on its item still being there.
void IRPoolItem::itemOpennessChanged(bool isNowOpen)
{
    if (isNowOpen && getNumSubItems() == 0)
        refreshSubItems();
    else if (!isNowOpen)
        clearSubItems();
}

juce::TreeViewItem* IRPoolItem::createSubItem(const juce::ValueTree& child)
{
    return new IRPoolItem(child, owner, undoManager);
}

// The node that changed is ignored: the test is on this item's own tree, so only the item without
// a parent saves, and only while its node is still named "root".
void IRPoolItem::valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier& property)
{
    // The root hears of every change in the tree; a rename anywhere is saved at once.
    if (property == juce::Identifier("name") && !tree.getParent().isValid() &&
        tree["name"].toString() == "root" && owner != nullptr)
        owner->serialize();
    repaintItem();
}

// Looks at this node's own children, so it is called on the root item. The removals join the
// transaction that is open at the time.
void IRPoolItem::removeEmptyGroups()
{
    removeEmptyChildren("IRGroup", undoManager);
}

void IRPoolItem::paintItem(juce::Graphics& g, int width, int height)
{
    const auto font = getAppFont(18.0f, juce::Font::bold);
    g.setFont(font);
    g.setColour(juce::Colour(0xffa9a9a9));
    const auto name = tree["name"].toString();
    g.drawText(name, 4, 0, width - 4, height, juce::Justification::centredLeft, true);
    // Nodes without a "filename" property are never marked.
    if (owner != nullptr && tree.hasProperty("filename") && owner->isFileMissing(tree["filename"].toString()))
    {
        // Marked as the patch pool marks its own: the entry stays, so the user sees which IR is gone.
        const int x = 4 + font.getStringWidth(name) + 8;
        g.setFont(getAppFont(14.0f, juce::Font::italic));
        g.setColour(juce::Colour(0xffd2876e));
        // A name 100 pixels wide puts the mark at 4 + 100 + 8 = 112; in a row 110 wide that leaves
        // -2, which is raised to 0.
        g.drawText(TRANS("(file missing)"), x, 0, std::max(0, width - x), height,
                   juce::Justification::centredLeft, true);
    }
}

void IRPoolItem::itemClicked(const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
        showPopupMenu();
}

void IRPoolItem::itemDoubleClicked(const juce::MouseEvent& event)
{
    if (!event.mods.isRightButtonDown())
        showRenameDialog();
}

void IRPoolItem::itemSelectionChanged(bool)
{
    // The message is delivered later, and several selection changes in a row can reach the
    // listeners as one.
    if (owner != nullptr)
        owner->sendChangeMessage();
}

juce::var IRPoolItem::getDragSourceDescription()
{
    // isInterestedInDragSource and itemDropped compare these exact strings, so a change here must
    // be made there too.
    return tree.hasType("IR") ? "IRPoolItem" : "IRPoolGroup";
}

bool IRPoolItem::isInterestedInFileDrag(const juce::StringArray& files)
{
    return allWaveFiles(files);
}

void IRPoolItem::filesDropped(const juce::StringArray& files, int)
{
    if (owner == nullptr)
        return;
    juce::StringArray waves;
    for (const auto& file : files)
        if (allWaveFiles(juce::StringArray(file)))
            waves.add(file);
    // Stays -1 for a drop on the root or on an IR, which leaves the place to the selection.
    int index = -1;
    if (tree.hasType("IRGroup"))
    {
        // Climbs until the parent is the root, the one node without a parent. A group directly
        // under the root needs no step; as the root's third child it gives index 2.
        auto top = tree;
        while (top.getParent().isValid() && top.getParent().getParent().isValid())
            top = top.getParent();
        index = top.getParent().indexOf(top);
    }
    owner->addFiles(waves, index);
}

// An IR takes no drops, nor does an item without sub-items, such as a closed group. Groups are
// refused by groups, which keeps the tree from nesting them.
bool IRPoolItem::isInterestedInDragSource(const juce::DragAndDropTarget::SourceDetails& source)
{
    if (tree.hasType("IR") || getNumSubItems() == 0)
        return false;
    const auto description = source.description.toString();
    if (description == "IRPoolGroup")
        return !tree.hasType("IRGroup");
    return description == "IRPoolItem";
}

void IRPoolItem::itemDropped(const juce::DragAndDropTarget::SourceDetails& source, int insertIndex)
{
    const auto description = source.description.toString();
    if (owner == nullptr || (description != "IRPoolItem" && description != "IRPoolGroup"))
        return;
    // Opened before the move so that the move and the removal of groups it emptied are undone in
    // one step. The removal has to follow the move, and the save comes last so that it writes the
    // final tree.
    undoManager->beginNewTransaction();
    moveItems(*getOwnerView(), owner->getSelectedItemTrees(), tree, insertIndex, undoManager);
    if (auto* root = owner->getRootItem())
        root->removeEmptyGroups();
    owner->serialize();
}

void IRPoolItem::moveItems(juce::TreeView& view, const juce::Array<juce::ValueTree>& trees,
                           juce::ValueTree newParent, int insertIndex, juce::UndoManager* undo)
{
    moveTrees(view, trees, std::move(newParent), insertIndex, undo, "IRGroup");
}

void IRPoolItem::showPopupMenu()
{
    juce::PopupMenu menu;
    menu.addItem(1, TRANS("Rename"));
    menu.addItem(2, TRANS("Delete"));
    menu.addItem(3, TRANS("Undo"), undoManager->canUndo());
    // Becomes null if the pool component is deleted while the menu is open. The copied node still
    // refers to the same shared data, so it can be matched with a rebuilt item.
    juce::Component::SafePointer<IRPoolComponent> pool(owner);
    auto node = tree;
    auto options = juce::PopupMenu::Options();
    if (auto* view = getOwnerView())
        menu.setLookAndFeel(&view->getLookAndFeel());
    MenuChoice::showAsync(menu, options,
                          [pool, node](int result)
                          {
                              // The item may have been rebuilt meanwhile: find it again by its node.
                              if (auto* component = pool.getComponent())
                                  if (auto* item = findItemOf<IRPoolItem>(component->getRootItem(), node))
                                      item->handleMenuResult(result);
                          });
}

void IRPoolItem::handleMenuResult(int result)
{
    // The numbers are the item ids given in showPopupMenu; a menu closed without a choice gives 0
    // and does nothing.
    switch (result)
    {
    case 1:
        showRenameDialog();
        break;
    case 2:
        if (owner != nullptr)
            owner->deleteSelected();
        break;
    case 3:
        getApplicationUndoManager()->undo();
        if (owner != nullptr)
            owner->serialize();
        break;
    default:
        break;
    }
}

void IRPoolItem::showRenameDialog()
{
    auto* content = new IRPropertiesComponent(&tree);
    ModalWindowLauncher::Options options;
    options.title = TRANS("Rename IR");
    options.width = 352;
    options.height = 128;
    // Asynchronous, so no nested loop runs inside a mouse callback; the item is found
    // again by its node when the dialog ends.
    juce::Component::SafePointer<IRPoolComponent> pool(owner);
    auto node = tree;
    options.onClosed = [pool, node](int result)
    {
        // With a result of 0 the row is not repainted from here.
        if (result == 0)
            return;
        if (auto* component = pool.getComponent())
            if (auto* item = findItemOf<IRPoolItem>(component->getRootItem(), node))
                item->repaintItem();
    };
    ModalWindowLauncher::launchAsync(content, std::move(options));
}
