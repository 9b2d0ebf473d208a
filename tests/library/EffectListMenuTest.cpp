// SPDX-License-Identifier: GPL-3.0-or-later
// The effect list's menu, opened with the right mouse button on a row of the page on the
// virtual screen and driven with its keys: an installed effect offers Favorite, Delete
// and Properties, a deleted one Favorite, Load to Device and Properties.
#include "EffectPageFixture.h"
#include "PeerMouseAndMenus.h"
#include "library/EffectListComponent.h"
#include "library/EffectPageComponent.h"

#include <algorithm>

using namespace effectpage;

namespace
{
class EffectListMenuTest : public EffectPageTest
{
protected:
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pump(50);
        if (page != nullptr)
            page->removeFromDesktop();
        page.reset();
        EffectPageTest::TearDown();
    }

    void showPage()
    {
        page = std::make_unique<EffectPageComponent>();
        page->setBounds(20, 20, 1280, 660);
        page->addToDesktop(0);
        page->setVisible(true);
        connectEffectPedal();
        ASSERT_TRUE(pumpUntil([this] { return rowOf(delayId) >= 0 && rowOf(driveId) >= 0; }));
        pump(100);
    }

    int rowOf(uint32_t id)
    {
        const auto& rows = page->getList().getRows();
        const auto it =
            std::find_if(rows.begin(), rows.end(), [id](const EffectListRow& r) { return r.effectId == id; });
        return it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
    }

    /** Right-clicks the cell of the effect's row and waits for the menu. */
    bool rightClick(uint32_t id, int columnId)
    {
        auto& list = page->getList();
        const int row = rowOf(id);
        list.scrollToEnsureRowIsOnscreen(row);
        auto* rowComponent = list.getComponentForRowNumber(row);
        if (rowComponent == nullptr)
            return false;
        const auto cell = list.getCellPosition(columnId, row, false);
        PeerMouse(*page).click(*rowComponent, {cell.getCentreX(), list.getRowHeight() / 2}, true);
        return pumpUntil([] { return findOpenMenu() != nullptr; }, 5000);
    }

    std::unique_ptr<EffectPageComponent> page;
};
} // namespace

TEST_F(EffectListMenuTest, FavoriteFromTheMenuReachesThePedal)
{
    showPage();
    ASSERT_FALSE(pedalFavourite("DRIVEE.KD2"));
    ASSERT_TRUE(rightClick(driveId, 3));
    ASSERT_TRUE(pickFromMenu(1)); // Favorite
    ASSERT_TRUE(pumpUntil([this] { return pedalFavourite("DRIVEE.KD2"); }));
    EXPECT_TRUE(page->getList().getRows()[static_cast<size_t>(rowOf(driveId))].favorite);
    EXPECT_TRUE(pedal->hasFile("DRIVEE.KD2"));
}

// On the deleted module's Effect cell the right button only opens the menu (the left
// one would load it again); the menu's second item loads it.
TEST_F(EffectListMenuTest, DeletedEffectIsLoadedAgainFromItsMenu)
{
    showPage();
    ASSERT_EQ(page->getList().getRows()[static_cast<size_t>(rowOf(delayId))].state,
              EffectRecord::removedOnDevice);
    const auto active = [this]
    {
        const auto row = pedalListRow("DELAYE.KD2");
        return !row.empty() && row[EffectListFile::activeOffset] != 0;
    };
    ASSERT_FALSE(active());
    ASSERT_TRUE(rightClick(delayId, 2));
    pump(300);
    EXPECT_EQ(device().effectUpdateCount.load(), 0);
    EXPECT_FALSE(active());
    EXPECT_EQ(page->getList().getRows()[static_cast<size_t>(rowOf(delayId))].state,
              EffectRecord::removedOnDevice);

    ASSERT_TRUE(pickFromMenu(2)); // Load to Device
    ASSERT_TRUE(pumpUntil(active));
    ASSERT_TRUE(pumpUntil(
        [this]
        {
            const int row = rowOf(delayId);
            return row >= 0 &&
                   page->getList().getRows()[static_cast<size_t>(row)].state == EffectRecord::onDevice;
        }));
    EXPECT_EQ(pedal->getFile("DELAYE.KD2"), served("DELAYE"));
    EXPECT_FALSE(pedalFavourite("DELAYE.KD2"));
}
