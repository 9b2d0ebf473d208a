// SPDX-License-Identifier: GPL-3.0-or-later
// The IR pool's item menu, opened with the right mouse button on an item and driven with
// its keys: Rename opens the dialog, Delete deletes the whole selection and saves, Undo
// (offered only when there is something to undo) brings it back and saves.
#include "LibraryFixture.h"
#include "PeerMouseAndMenus.h"
#include "library/IRPoolComponent.h"
#include "library/IRPoolDatabase.h"
#include "library/IRPoolItem.h"
#include "library/IRPropertiesComponent.h"

namespace
{
juce::ValueTree savedPool()
{
    juce::MemoryBlock bytes;
    getIrPoolFolder().getChildFile("IRPool.db").loadFileAsData(bytes);
    return readIrPoolDatabase(bytes.getData(), bytes.getSize());
}

int poolWaveCount()
{
    return getIrPoolFolder().getNumberOfChildFiles(juce::File::findFiles, "*.wav");
}

juce::String makeWave(const juce::String& name)
{
    return makeSourceWave("ir-menu-sources", name, 0x22);
}

IRPropertiesComponent* openRenameDialog()
{
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* window = dynamic_cast<juce::DialogWindow*>(juce::Desktop::getInstance().getComponent(i)))
            if (auto* content = dynamic_cast<IRPropertiesComponent*>(window->getContentComponent()))
                return content;
    return nullptr;
}

class IRPoolMenuTest : public LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        getApplicationUndoManager()->clearUndoHistory();
        pool = std::make_unique<IRPoolComponent>();
        holder.setBounds(60, 60, 320, 600);
        holder.addAndMakeVisible(*pool);
        pool->setBounds(holder.getLocalBounds());
        holder.addToDesktop(0);
        holder.setVisible(true);
        pool->addFiles({makeWave("Hall")}, -1);
        pool->addFiles({makeWave("Room")}, -1);
        pool->addFiles({makeWave("Plate")}, -1);
        getApplicationUndoManager()->clearUndoHistory();
        ASSERT_TRUE(pumpUntil([this] { return pool->getRootItem()->getNumSubItems() == 3; }, 10000))
            << pool->getRootItem()->getNumSubItems();
        // The view lays its rows out later, on its own message: clicks go where they are.
        ASSERT_TRUE(drainMessageThread());
        ASSERT_TRUE(pumpUntil(
            [this]
            { return pool->getTreeView().getViewport()->getViewedComponent()->getNumChildComponents() >= 3; },
            10000));
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pump(50);
        holder.removeFromDesktop();
        pool.reset();
        LibraryTest::TearDown();
    }

    /** Right-clicks the root's item i where the user sees it and waits for the menu. */
    bool openMenuOn(int i)
    {
        auto* item = pool->getRootItem()->getSubItem(i);
        auto& view = pool->getTreeView();
        const auto row = item->getItemPosition(false);
        const juce::Point<int> at(row.getX() + 20, row.getCentreY());
        PeerMouse(holder).click(*view.getViewport()->getViewedComponent(), at, true);
        return pumpUntil([] { return findOpenMenu() != nullptr; }, 5000);
    }

    juce::StringArray rootNames() const
    {
        juce::StringArray names;
        for (const auto& child : savedPool())
            names.add(child["name"].toString());
        return names;
    }

    juce::Component holder;
    std::unique_ptr<IRPoolComponent> pool;
};
} // namespace

TEST_F(IRPoolMenuTest, RenameOpensItsDialogAndUndoIsNotOfferedWithNothingToUndo)
{
    ASSERT_FALSE(getApplicationUndoManager()->canUndo());
    ASSERT_TRUE(openMenuOn(1));
    // Rename, Delete, and then (Undo being greyed) Rename again.
    ASSERT_TRUE(pickFromMenu(3));
    ASSERT_TRUE(pumpUntil([] { return openRenameDialog() != nullptr; }));
    EXPECT_EQ(openRenameDialog()->getNameEditor().getText(), "Room");

    // Escape closes it like Cancel; Return with the name unchanged closes it and records
    // nothing to undo.
    openRenameDialog()->getNameEditor().setText("Cellar", false);
    EXPECT_TRUE(openRenameDialog()->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    ASSERT_TRUE(pumpUntil([] { return openRenameDialog() == nullptr; }));
    ASSERT_TRUE(openMenuOn(1));
    ASSERT_TRUE(pickFromMenu(1)); // Rename
    ASSERT_TRUE(pumpUntil([] { return openRenameDialog() != nullptr; }));
    EXPECT_TRUE(openRenameDialog()->keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    ASSERT_TRUE(pumpUntil([] { return openRenameDialog() == nullptr; }));
    EXPECT_FALSE(getApplicationUndoManager()->canUndo());
    EXPECT_EQ(poolWaveCount(), 3);
    EXPECT_EQ(rootNames(), (juce::StringArray{"Hall", "Room", "Plate"}));
}

TEST_F(IRPoolMenuTest, DeleteTakesTheWholeSelectionAndUndoBringsItBack)
{
    // Hall and Plate selected; the menu opens on Plate.
    pool->getRootItem()->getSubItem(0)->setSelected(true, true);
    pool->getRootItem()->getSubItem(2)->setSelected(true, false);
    ASSERT_TRUE(openMenuOn(2));
    ASSERT_TRUE(pickFromMenu(2)); // Delete
    ASSERT_TRUE(pumpUntil([this] { return pool->getRootItem()->getNumSubItems() == 1; }));
    EXPECT_EQ(rootNames(), juce::StringArray{"Room"});
    EXPECT_EQ(poolWaveCount(), 1);

    ASSERT_TRUE(getApplicationUndoManager()->canUndo());
    ASSERT_TRUE(openMenuOn(0));
    ASSERT_TRUE(pickFromMenu(3)); // Undo, offered now
    ASSERT_TRUE(pumpUntil([this] { return pool->getRootItem()->getNumSubItems() == 3; }));
    EXPECT_EQ(rootNames(), (juce::StringArray{"Hall", "Room", "Plate"}));
    EXPECT_EQ(poolWaveCount(), 3);
    EXPECT_EQ(openRenameDialog(), nullptr);
}

TEST_F(IRPoolMenuTest, EscapeClosesTheMenuAndChangesNothing)
{
    ASSERT_TRUE(openMenuOn(0));
    findOpenMenu()->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    ASSERT_TRUE(pumpUntil([] { return findOpenMenu() == nullptr; }));
    pump(200);
    EXPECT_EQ(pool->getRootItem()->getNumSubItems(), 3);
    EXPECT_EQ(openRenameDialog(), nullptr);
    EXPECT_EQ(poolWaveCount(), 3);
}

// The undo of an add saves nothing by itself: the menu's Undo saves the pool after it.
TEST_F(IRPoolMenuTest, UndoFromTheMenuSavesThePool)
{
    pool->addFiles({makeWave("Spring")}, -1);
    ASSERT_EQ(rootNames(), (juce::StringArray{"Hall", "Room", "Plate", "Spring"}));
    ASSERT_TRUE(openMenuOn(0));
    ASSERT_TRUE(pickFromMenu(3)); // Undo
    ASSERT_TRUE(pumpUntil([this] { return pool->getRootItem()->getNumSubItems() == 3; }));
    EXPECT_EQ(rootNames(), (juce::StringArray{"Hall", "Room", "Plate"}));
}
