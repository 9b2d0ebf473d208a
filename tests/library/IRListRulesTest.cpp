// SPDX-License-Identifier: GPL-3.0-or-later
// Exact rules of the IR list: files beyond its last row are not loaded, a user slot's
// name typed into the real cell editor keeps 9 characters (a factory slot's does not
// open), and IRs dragged from the pool onto the list load into the slots under the drop.
#include "IRPageFixture.h"
#include "PeerMouseAndMenus.h"
#include "library/IRPoolItem.h"

namespace
{
class IRListRulesTest : public IRListTest
{
protected:
    /** The page on the virtual screen, so that clicks reach its cells as a user's do. */
    void showPage()
    {
        makePage();
        page->setTopLeftPosition(20, 20);
        page->addToDesktop(0);
        page->setVisible(true);
        pump(100);
    }

    void TearDown() override
    {
        if (page != nullptr && page->isOnDesktop())
            page->removeFromDesktop();
        IRListTest::TearDown();
    }

    /** The name cell of a row, scrolled into view. */
    juce::Label* nameCell(int row)
    {
        list().scrollToEnsureRowIsOnscreen(row);
        list().updateContent();
        pump(20);
        return dynamic_cast<juce::Label*>(list().getCellComponent(3, row));
    }
};
} // namespace

// Target on the second-to-last row: of two files both load, of five only the first two,
// and the three left out are told.
TEST_F(IRListRulesTest, FilesBeyondTheLastRowAreNotLoaded)
{
    connectIrPedal();
    makePage();
    juce::StringArray five;
    for (int k = 0; k < 5; ++k)
        five.add(writeFile("Five" + juce::String(k) + ".wav", waveBytes(static_cast<uint8_t>(10 + k))));
    list().fileDragEnter(five, 20, yForIndex(99));
    ASSERT_EQ(list().getInsertIndex(), 99);
    list().filesDropped(five, 20, yForIndex(99));
    ASSERT_TRUE(waitForImportEnd());
    EXPECT_EQ(analyzedSlots(), (std::vector<int>{98, 99}));
    EXPECT_EQ(startedLoads(), 2);
    EXPECT_EQ(pedal->getImpulseResponseData(98), waveBytes(10));
    EXPECT_EQ(pedal->getImpulseResponseData(99), waveBytes(11));
    EXPECT_EQ(list().getCellText(3, 99), "Five1");
    EXPECT_EQ(findDialog("Error"), nullptr);
    EXPECT_EQ(noticesShown().joinIntoString(" | "),
              "3 of 5 IRs were not loaded: there are no more slots below the row they were dropped on.");
    closeNotices();

    pedal->clearReceivedMessages();
    const juce::StringArray two{five[3], five[4]};
    list().fileDragEnter(two, 20, yForIndex(99));
    list().filesDropped(two, 20, yForIndex(99));
    ASSERT_TRUE(waitForImportEnd(2));
    EXPECT_EQ(analyzedSlots(), (std::vector<int>{98, 99}));
    EXPECT_EQ(list().getCellText(3, 98), "Five3");
    EXPECT_TRUE(noticesShown().isEmpty()) << noticesShown().joinIntoString(" | ");
}

TEST_F(IRListRulesTest, NameTypedIntoAUserCellKeepsNineCharacters)
{
    connectIrPedal();
    showPage();
    PeerMouse mouse(*page);

    // A factory slot's name does not open for editing.
    auto* factory = nameCell(10);
    ASSERT_NE(factory, nullptr);
    mouse.doubleClick(*factory, factory->getLocalBounds().getCentre());
    EXPECT_EQ(factory->getCurrentTextEditor(), nullptr);

    // A user slot's does, on a double click, and takes at most 9 characters.
    auto* cell = nameCell(70);
    ASSERT_NE(cell, nullptr);
    mouse.click(*cell, cell->getLocalBounds().getCentre());
    EXPECT_EQ(cell->getCurrentTextEditor(), nullptr); // a single click does not open it
    mouse.doubleClick(*cell, cell->getLocalBounds().getCentre());
    auto* editor = cell->getCurrentTextEditor();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    editor->insertTextAtCaret("LongerName12");
    EXPECT_EQ(editor->getText(), "LongerNam");
    editor->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));

    EXPECT_TRUE(pumpUntil([this] { return pedal->getImpulseResponseNames()[70] == "LongerNam"; }, 60000))
        << pedal->getImpulseResponseNames()[70];
    EXPECT_TRUE(pumpUntil([this] { return list().getCellText(3, 70) == "LongerNam"; }, 10000));
    EXPECT_EQ(analyzedSlots(), std::vector<int>{70});
}

// Two IRs of the pool, selected there and dragged onto the list at insertion index 61:
// they load into slots 60 and 61 under their pool names, in the pool's order; a pool drag
// onto a factory row loads nothing.
TEST_F(IRListRulesTest, IRsDraggedFromThePoolLoadIntoTheSlotsUnderTheDrop)
{
    connectIrPedal();
    showPage();
    auto& pool = page->getPool();
    pool.addFiles({writeFile("Hall.wav", waveBytes(21)), writeFile("Room.wav", waveBytes(22))}, -1);
    ASSERT_EQ(pool.getRootItem()->getNumSubItems(), 1);
    auto* group = pool.getRootItem()->getSubItem(0);
    group->setOpen(true);
    ASSERT_EQ(group->getNumSubItems(), 2);
    group->getSubItem(0)->setSelected(true, true);
    group->getSubItem(1)->setSelected(true, false);
    const auto description = group->getSubItem(0)->getDragSourceDescription();
    ASSERT_EQ(description.toString(), "IRPoolItem");

    const auto drag = [&](int index)
    {
        const juce::DragAndDropTarget::SourceDetails details(description, &pool.getTreeView(),
                                                             {20, yForIndex(index)});
        EXPECT_TRUE(list().isInterestedInDragSource(details));
        list().itemDragEnter(details);
        list().itemDragMove(details);
        list().itemDropped(details);
    };

    drag(30); // a factory row
    pump(300);
    EXPECT_FALSE(list().isImporting());
    EXPECT_EQ(startedLoads(), 0);

    drag(61);
    ASSERT_TRUE(waitForImportEnd());
    EXPECT_EQ(analyzedSlots(), (std::vector<int>{60, 61}));
    EXPECT_EQ(pedal->getImpulseResponseData(60), waveBytes(21));
    EXPECT_EQ(pedal->getImpulseResponseData(61), waveBytes(22));
    EXPECT_EQ(pedal->getImpulseResponseNames()[60], "Hall");
    EXPECT_EQ(list().getCellText(3, 61), "Room");
    EXPECT_EQ(findDialog("Error"), nullptr);

    // Onto the last row: one slot for two IRs, and the one left out is told.
    drag(100);
    ASSERT_TRUE(waitForImportEnd(2));
    EXPECT_EQ(analyzedSlots(), (std::vector<int>{60, 61, 99}));
    EXPECT_EQ(noticesShown().joinIntoString(" | "),
              "1 of 2 IRs was not loaded: there are no more slots below the row they were dropped on.");
}
