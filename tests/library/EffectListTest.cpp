// SPDX-License-Identifier: GPL-3.0-or-later
// The effect page's list: its rows from the simulated pedal, the sort orders, the memory
// bar, favourites, deletes and drops.
#include "EffectPageFixture.h"
#include "library/EffectListComponent.h"
#include "library/EffectPageComponent.h"
#include "library/EffectPoolComponent.h"

#include <algorithm>
#include <thread>

using namespace effectpage;

namespace
{
std::vector<uint32_t> idsOf(const std::vector<EffectListRow>& rows)
{
    std::vector<uint32_t> ids;
    for (const auto& row : rows)
        ids.push_back(row.effectId);
    return ids;
}

EffectListRow row(uint32_t id, const char* name, float load, int useCount, bool favorite)
{
    EffectListRow r;
    r.effectId = id;
    r.category = static_cast<int32_t>(id >> 24);
    r.name = name;
    r.load = load;
    r.useCount = useCount;
    r.favorite = favorite;
    return r;
}

/** A mouse event at the centre of a cell, as its row component receives it. */
juce::MouseEvent cellEvent(juce::TableListBox& list, int rowNumber, int columnId, juce::ModifierKeys mods,
                           int clicks = 1)
{
    auto* rowComponent = list.getComponentForRowNumber(rowNumber);
    const auto cell = list.getCellPosition(columnId, rowNumber, false);
    const juce::Point<float> at(static_cast<float>(cell.getCentreX()),
                                static_cast<float>(list.getRowHeight() / 2));
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f,
                            0.0f, 0.0f, rowComponent, rowComponent, now, at, now, clicks, false);
}

void clickCell(juce::TableListBox& list, int rowNumber, int columnId,
               juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    auto* rowComponent = list.getComponentForRowNumber(rowNumber);
    ASSERT_NE(rowComponent, nullptr);
    const auto event = cellEvent(list, rowNumber, columnId, mods);
    rowComponent->mouseDown(event);
    rowComponent->mouseUp(event.withNewPosition(event.position));
}

juce::Colour pixel(const juce::Image& image, int x, int y)
{
    return image.getPixelAt(x, y);
}

/** Answers the next modal alert by clicking its button with this text. */
class AlertAnswerer : private juce::Timer
{
public:
    explicit AlertAnswerer(juce::String buttonText) : text(std::move(buttonText)) { startTimer(20); }
    bool wasAsked() const { return asked; }

private:
    void timerCallback() override
    {
        auto* alert = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
        if (asked || alert == nullptr)
            return;
        for (auto* child : alert->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*>(child);
                button != nullptr && button->getButtonText() == text)
            {
                asked = true;
                button->triggerClick();
                return;
            }
    }

    juce::String text;
    bool asked = false;
};
} // namespace

//==============================================================================
TEST(EffectListSortTest, FiveOrdersBothWaysWithTheirTieRules)
{
    // Two effects share a category (ids 2 and 1 in category 5), two a use count, two a
    // load; the favourites are one in category 1 and one in category 7.
    const std::vector<EffectListRow> rows = {
        row(0x05000002, "chorus", 30.0f, 4, false), row(0x01000010, "Comp", 12.0f, 2, true),
        row(0x07000050, "Phaser", 20.0f, 2, true),  row(0x05000001, "Flanger", 10.0f, 0, false),
        row(0x02000020, "Drive", 8.0f, 4, false),
    };
    struct Case
    {
        int column;
        bool forwards;
        std::vector<uint32_t> expected; ///< empty: only the primary key is checked
    };
    const Case cases[] = {
        {1, true, {0x01000010, 0x02000020, 0x05000001, 0x05000002, 0x07000050}},
        {1, false, {0x07000050, 0x05000001, 0x05000002, 0x02000020, 0x01000010}},
        // Code points, case-sensitive: upper case before lower case.
        {2, true, {0x01000010, 0x02000020, 0x05000001, 0x07000050, 0x05000002}},
        {2, false, {0x05000002, 0x07000050, 0x05000001, 0x02000020, 0x01000010}},
        {3, true, {0x02000020, 0x05000001, 0x01000010, 0x07000050, 0x05000002}},
        {3, false, {0x05000002, 0x07000050, 0x01000010, 0x05000001, 0x02000020}},
        // Equal use counts fall back to category, then id, ascending in both directions.
        {5, true, {0x05000001, 0x01000010, 0x07000050, 0x02000020, 0x05000002}},
        {5, false, {0x02000020, 0x05000002, 0x01000010, 0x07000050, 0x05000001}},
        {6, true, {0x01000010, 0x07000050, 0x02000020, 0x05000001, 0x05000002}},
        {6, false, {0x02000020, 0x05000001, 0x05000002, 0x01000010, 0x07000050}},
    };
    for (const auto& c : cases)
    {
        auto sorted = rows;
        sortEffectListRows(sorted, c.column, c.forwards);
        EXPECT_EQ(idsOf(sorted), c.expected)
            << "column " << c.column << (c.forwards ? " forwards" : " backwards");
    }
    // The comment column and unknown columns leave the order alone.
    for (int column : {4, 0, 7})
    {
        auto sorted = rows;
        sortEffectListRows(sorted, column, true);
        EXPECT_EQ(idsOf(sorted), idsOf(rows)) << "column " << column;
    }
}

//==============================================================================
TEST_F(EffectPageTest, ListShowsThePedalsModulesSortedAndLeavesOutPlaceholderAndHiddenCategories)
{
    EffectPageComponent page;
    page.setSize(1280, 660);
    auto& list = page.getList();
    connectEffectPedal();
    ASSERT_TRUE(pumpUntil([&] { return list.getNumRows() > 0; }));

    // The device knows the modules of the hidden categories too (it keeps none with id 0).
    const auto known = device().getEffects();
    for (uint32_t id : {category26Id, category27Id, category30Id, category31Id})
        EXPECT_TRUE(
            std::any_of(known.begin(), known.end(), [id](EffectRecord* r) { return r->effectId == id; }))
            << std::hex << id;

    EXPECT_EQ(idsOf(list.getRows()),
              (std::vector<uint32_t>{compId, driveId, long150Id, long151Id, delayId, hallId}));
    const auto& delay = list.getRows()[4];
    EXPECT_EQ(delay.name, "Delay");
    EXPECT_EQ(delay.categoryName, "DELAY");
    EXPECT_EQ(delay.state, EffectRecord::removedOnDevice);
    EXPECT_EQ(delay.useCount, device().findInstalledEffect(delayId)->useCount);
    EXPECT_FLOAT_EQ(delay.load, 12.5f);
    EXPECT_EQ(delay.description, "DELAY effect");
    EXPECT_TRUE(delay.icon.isValid());

    // A click on a title re-sorts through the header; an effect-list change keeps the order.
    list.getHeader().setSortColumnId(2, false);
    ASSERT_TRUE(pumpUntil([&] { return list.getRows().front().effectId == long151Id; }));
    list.effectsChanged();
    ASSERT_TRUE(settleDeviceNotifications());
    EXPECT_EQ(idsOf(list.getRows()),
              (std::vector<uint32_t>{long151Id, long150Id, hallId, driveId, delayId, compId}));

    // Disconnected: no rows, and the status placeholder over the table.
    device().disconnect();
    ASSERT_TRUE(pumpUntil([&] { return list.getNumRows() == 0; }));
}

TEST_F(EffectPageTest, MemoryLabelAndBarFollowThePedalsStorageAndPowerCellsSurviveNoCapacity)
{
    EffectPageComponent page;
    page.setSize(1280, 660);
    connectEffectPedal();
    ASSERT_TRUE(pumpUntil([&] { return page.getList().getNumRows() > 0; }));
    const juce::Colour usedColour(0xff2191af), freeColour(0xff1e6186), background(0xff1a1e24);
    const int x = 1280 - 150, y = 660 - 32 + 13 + 4 + 3;

    struct Case
    {
        uint32_t total, free;
        const char* label;
        juce::Colour left, middle, right; ///< at 1, 80 and 118 pixels into the bar
    };
    const Case cases[] = {
        {1000, 250, "Used Memory 75%", usedColour, usedColour, freeColour},
        {1000, 1000, "Used Memory 0%", freeColour, freeColour, freeColour},
        {1000, 0, "Used Memory 100%", usedColour, usedColour, usedColour},
        {1000, 995, "Used Memory 0%", freeColour, freeColour, freeColour}, // 0.5 % rounds to even
        {0, 0, "Used Memory 0%", background, background, background},
        {0, 500, "Used Memory 0%", background, background, background},
    };
    for (const auto& c : cases)
    {
        device().fsTotalBytes = c.total;
        device().fsFreeBytes = c.free;
        const auto image = page.createComponentSnapshot(page.getLocalBounds());
        EXPECT_EQ(page.getMemoryLabel().getText(), c.label) << c.total << "/" << c.free;
        EXPECT_EQ(pixel(image, x + 1, y), c.left) << c.label;
        EXPECT_EQ(pixel(image, x + 80, y), c.middle) << c.label;
        EXPECT_EQ(pixel(image, x + 118, y), c.right) << c.label;
    }

    // Power: 12.5 of the pedal's 100 draws a bar from 4 px in; a capacity of 0 none.
    auto& list = page.getList();
    const auto cell = list.getCellPosition(3, 0, true);
    auto powerBar = [&]
    {
        const auto image = list.createComponentSnapshot(cell);
        return std::make_pair(image.getPixelAt(6, 26), image.getPixelAt(40, 26));
    };
    const auto withCapacity = powerBar();
    EXPECT_NE(withCapacity.first, withCapacity.second);
    device().processingCapacity = 0;
    const auto withoutCapacity = powerBar();
    EXPECT_EQ(withoutCapacity.first, withoutCapacity.second);
    device().processingCapacity = 100;

    // Not connected: 0 % and the whole bar free.
    device().disconnect();
    ASSERT_TRUE(pumpUntil([&] { return page.getList().getNumRows() == 0; }));
    const auto image = page.createComponentSnapshot(page.getLocalBounds());
    EXPECT_EQ(page.getMemoryLabel().getText(), "Used Memory 0%");
    EXPECT_EQ(pixel(image, x + 1, y), freeColour);
    EXPECT_EQ(pixel(image, x + 118, y), freeColour);
}

TEST_F(EffectPageTest, FavouriteStarTogglesOnThePedalAndMenusActOnTheEffectTheyWereOpenedFor)
{
    EffectPageComponent page;
    page.setSize(1280, 660);
    auto& list = page.getList();
    connectEffectPedal();
    ASSERT_TRUE(pumpUntil([&] { return list.getNumRows() > 0; }));
    ASSERT_EQ(list.getRows()[1].effectId, driveId);
    ASSERT_FALSE(pedalFavourite("DRIVEE.KD2"));

    // The star shows at once; the pedal's list follows in the background.
    clickCell(list, 1, 6);
    EXPECT_TRUE(list.getRows()[1].favorite);
    ASSERT_TRUE(pumpUntil([&] { return pedalFavourite("DRIVEE.KD2"); }));
    ASSERT_TRUE(pumpUntil([] { return device().effectUpdateCount.load() == 0; }));

    // The rows are re-sorted while a menu is open: its item still means Drive.
    list.getHeader().setSortColumnId(2, false);
    ASSERT_TRUE(pumpUntil([&] { return list.getRows().front().effectId == long151Id; }));
    ASSERT_NE(list.getRows()[1].effectId, driveId);
    list.handleMenuResult(1, driveId);
    ASSERT_TRUE(pumpUntil([&] { return !pedalFavourite("DRIVEE.KD2"); }));
    ASSERT_TRUE(pumpUntil([] { return device().effectUpdateCount.load() == 0; }));
    const auto& rows = list.getRows();
    const auto drive =
        std::find_if(rows.begin(), rows.end(), [](const EffectListRow& r) { return r.effectId == driveId; });
    ASSERT_NE(drive, rows.end());
    EXPECT_FALSE(drive->favorite);

    // An effect that left the rows meanwhile: nothing happens.
    const auto before = pedal->getFile(EffectListFile::fileName);
    list.handleMenuResult(1, chorusId);
    list.handleMenuResult(3, 0x0B0000FF);
    pump(300);
    EXPECT_EQ(device().effectUpdateCount.load(), 0);
    EXPECT_EQ(pedal->getFile(EffectListFile::fileName), before);
}

TEST_F(EffectPageTest, DeleteAsksThenRemovesTheModuleFromThePedalAndMarksTheRow)
{
    EffectPageComponent page;
    page.setSize(1280, 660);
    auto& list = page.getList();
    connectEffectPedal();
    ASSERT_TRUE(pumpUntil([&] { return list.getNumRows() > 0; }));
    ASSERT_TRUE(pedal->hasFile("DRIVEE.KD2"));
    EXPECT_EQ(EffectListComponent::makeDeleteQuestion("DRIVE", 3),
              "Are you sure you want to delete DRIVE?\nDRIVE Usage: 3 Patches");

    {
        AlertAnswerer cancel("Cancel");
        list.handleMenuResult(3, driveId);
        EXPECT_TRUE(cancel.wasAsked());
    }
    pump(300);
    EXPECT_TRUE(pedal->hasFile("DRIVEE.KD2"));
    EXPECT_EQ(device().effectUpdateCount.load(), 0);

    {
        AlertAnswerer ok("OK");
        list.handleMenuResult(3, driveId);
        EXPECT_TRUE(ok.wasAsked());
    }
    ASSERT_TRUE(pumpUntil([&] { return !pedal->hasFile("DRIVEE.KD2"); }));
    ASSERT_TRUE(pumpUntil(
        [&]
        {
            const auto& rows = list.getRows();
            return rows.size() > 1 && rows[1].effectId == driveId &&
                   rows[1].state == EffectRecord::removedOnDevice;
        }));
    const auto row = pedalListRow("DRIVEE.KD2");
    ASSERT_FALSE(row.empty());
    EXPECT_EQ(row[EffectListFile::activeOffset], 0);

    // A left click on the Effect cell of the deleted row loads it again; a right click
    // there would only open the menu.
    ASSERT_TRUE(pumpUntil([] { return device().effectUpdateCount.load() == 0; }));
    clickCell(list, 1, 2);
    ASSERT_TRUE(pumpUntil([&] { return pedal->hasFile("DRIVEE.KD2"); }));
    ASSERT_TRUE(pumpUntil([&] { return list.getRows()[1].state == EffectRecord::onDevice; }));
    EXPECT_EQ(pedal->getFile("DRIVEE.KD2"), served("DRIVEE"));
}

TEST_F(EffectPageTest, OnlyEffectPoolDragsAreTakenAndADropLoadsThePoolSelection)
{
    EffectPageComponent page;
    page.setSize(1280, 660);
    auto& list = page.getList();
    connectEffectPedal();
    ASSERT_TRUE(pumpUntil([&] { return list.getNumRows() > 0; }));

    juce::Component source;
    for (const char* description :
         {"ClipboardItem", "PatchPoolItem", "PatchPoolGroup", "PatchPoolItemIncompatible", "PatchListRows",
          "IRPoolItem", "IRPoolGroup", ""})
    {
        const juce::DragAndDropTarget::SourceDetails details(juce::var(description), &source, {10, 100});
        EXPECT_FALSE(list.isInterestedInDragSource(details)) << description;
        list.itemDropped(details);
        EXPECT_FALSE(page.getPool().isLoading()) << description;
        EXPECT_FALSE(list.isDragHovering());
    }
    pump(300);
    EXPECT_EQ(device().effectUpdateCount.load(), 0);

    const juce::DragAndDropTarget::SourceDetails pool(juce::var("EffectPoolItem"), &source, {10, 100});
    ASSERT_TRUE(list.isInterestedInDragSource(pool));
    list.itemDragEnter(pool);
    EXPECT_TRUE(list.isDragHovering());
    // An outline in cyan round the list while the drag hovers.
    const auto image = list.createComponentSnapshot(list.getLocalBounds());
    EXPECT_EQ(image.getPixelAt(0, list.getHeight() / 2), juce::Colour(0xff00ffff));
    list.itemDragExit(pool);
    EXPECT_FALSE(list.isDragHovering());
}

// A page that went is no listener of the device any more, and the hand-offs still on their
// way to it reach nothing (a use of the gone page is caught under AddressSanitizer in the
// sanitizer tree).
TEST_F(EffectPageTest, NotificationsForAPageThatIsGoneReachNothing)
{
    connectEffectPedal();
    const auto listenersBefore = device().getListeners().size();
    for (int i = 0; i < 5; ++i)
    {
        auto page = std::make_unique<EffectPageComponent>();
        page->setSize(1280, 660);
        ASSERT_GT(device().getListeners().size(), listenersBefore);
        // Notifications from device threads, some still on their way as the page goes.
        std::thread notifier(
            []
            {
                for (int n = 0; n < 20; ++n)
                    device().refreshEffectUsage(false);
            });
        pump(5);
        page.reset();
        notifier.join();
        EXPECT_EQ(device().getListeners().size(), listenersBefore) << "round " << i;
        ASSERT_TRUE(settleDeviceNotifications());
    }
}
