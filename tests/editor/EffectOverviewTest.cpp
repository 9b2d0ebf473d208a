// SPDX-License-Identifier: GPL-3.0-or-later
// The chain overview on its own, driven by the mouse through its window: layout, hit
// tests, hover keys per mode, clip selection and slot drags, without a pedal.
#include "EditorChainFixture.h"

#include "editor/EffectOverviewComponent.h"
#include "support/PumpUntil.h"

#include <climits>

namespace
{
constexpr int stripWidth = 495, stripHeight = 56;

juce::Image icon(int width, int height)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics(image).fillAll(juce::Colours::orange);
    return image;
}

/** What the strip told its listener, in order. */
struct Recorder : EffectOverviewComponent::Listener
{
    std::vector<std::string> events;
    int layouts = 0;

    void slotsChanged(EffectOverviewComponent*) override { ++layouts; }
    void effectSlotClicked(int key) override { events.push_back("click " + std::to_string(key)); }
    void effectSlotsSelected(int first, int end) override
    {
        events.push_back("select " + std::to_string(first) + "-" + std::to_string(end));
    }
    void clipDropped(int index) override { events.push_back("drop " + std::to_string(index)); }
    void effectDragStarted(EffectOverviewComponent*, int index, int count) override
    {
        events.push_back("start " + std::to_string(index) + "/" + std::to_string(count));
    }
    void effectMoved(EffectOverviewComponent*, int from, int to) override
    {
        events.push_back("move " + std::to_string(from) + ">" + std::to_string(to));
    }
    int count(const std::string& prefix) const
    {
        return static_cast<int>(std::count_if(events.begin(), events.end(),
                                              [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }));
    }
};

class EffectOverviewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        strip.addListener(&recorder);
        window = std::make_unique<PeerWindow>(strip, juce::Rectangle<int>(100, 100, stripWidth, stripHeight));
    }

    void TearDown() override
    {
        window.reset();
        strip.removeListener(&recorder);
    }

    /** Slots of these widths (a width of 0: no icon, 48 wide), keys from 1. */
    void fill(const std::vector<int>& iconWidths, const std::vector<int>& doubles = {},
              const std::vector<int>& unavailable = {})
    {
        strip.clearSlots();
        for (size_t i = 0; i < iconWidths.size(); ++i)
        {
            const int key = static_cast<int>(i) + 1;
            const auto has = [key](const std::vector<int>& keys)
            { return std::find(keys.begin(), keys.end(), key) != keys.end(); };
            strip.addSlot(key, iconWidths[i] > 0 ? icon(iconWidths[i] * 2, 64) : juce::Image(), has(doubles),
                          has(unavailable), false, false);
        }
    }

    juce::Point<int> centreOf(int index) const { return strip.getSlotBounds(index).getCentre(); }
    juce::Point<int> rightEdgeOf(int index) const
    {
        const auto r = strip.getSlotBounds(index);
        return {r.getRight() - 2, r.getCentreY()};
    }

    std::vector<int> keys() const
    {
        std::vector<int> k;
        for (int i = 0; i < strip.getNumSlotItems(); ++i)
            k.push_back(strip.getSlotItem(i)->key);
        return k;
    }

    juce::Image paintStrip() { return strip.createComponentSnapshot(strip.getLocalBounds(), false, 1.0f); }

    static void pump(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

    EffectOverviewComponent strip;
    Recorder recorder;
    std::unique_ptr<PeerWindow> window;
};
} // namespace

// Widths: 36 unavailable, icon + 12 (the icon kept at half size), 48 without an icon;
// the chain is centred when laid out, and a point left of it hits the first slot.
TEST_F(EffectOverviewTest, LayoutAndHitTests)
{
    fill({32, 0, 32, 20}, {4}, {3});
    ASSERT_EQ(strip.getNumSlotItems(), 4);
    EXPECT_EQ(strip.getSlotItem(0)->icon.getWidth(), 32);
    EXPECT_EQ(strip.getTotalSlotWidth(), 44 + 48 + 36 + 32);
    const int x0 = (stripWidth - 160) / 2; // 167
    EXPECT_EQ(strip.getFirstSlotX(), x0);
    EXPECT_EQ(strip.getSlotBounds(2), juce::Rectangle<int>(x0 + 92, 0, 36, stripHeight));

    struct Row
    {
        int x, slotKey, gapKey;
    };
    const Row rows[] = {
        {-1, 0, -1},                    // outside
        {0, 1, -1},                     // left of the chain: the first slot, no gap
        {x0 - 8, 1, 0},                 // the gap before the first slot
        {x0 + 8, 1, 0},                 //
        {x0 + 9, 1, -1},                //
        {x0 + 43, 1, 1},                // just left of the first boundary
        {x0 + 44, 2, 1},                // the boundary belongs to the next slot
        {x0 + 44 + 48 + 36 + 31, 4, 4}, // the last slot's right end
        {x0 + 160, 0, 4},               // right of the last slot
        {x0 + 169, 0, -1},              //
        {stripWidth, 0, -1},            // past the strip
    };
    for (const Row& row : rows)
    {
        EXPECT_EQ(strip.getSlotKeyAt(row.x), row.slotKey) << "x " << row.x;
        EXPECT_EQ(strip.getGapKeyAt(row.x), row.gapKey) << "x " << row.x;
    }

    // Units: the double-width slot counts 2; a range past the end is unlimited.
    EXPECT_EQ(strip.countSlotUnits(0, 3, true), 5);
    EXPECT_EQ(strip.countSlotUnits(1, 3, true), 4);
    EXPECT_EQ(strip.countSlotUnits(3, 1, true), 1); // from min(first, last) to last
    EXPECT_EQ(strip.countSlotUnits(0, 4, true), INT_MAX);
    EXPECT_TRUE(strip.isRangeUnavailable(1, 3));
    EXPECT_FALSE(strip.isRangeUnavailable(0, 1));
    EXPECT_TRUE(strip.isSlotUnavailable(4));

    // One layout notice for any number of changes in a row.
    recorder.layouts = 0;
    EXPECT_TRUE(pumpUntil([&] { return recorder.layouts >= 1; }));
    pump(50); // a second notice would come now
    EXPECT_EQ(recorder.layouts, 1);

    // An empty chain centres on the middle; a wide one starts at 0 and a new size alone
    // does not re-centre it.
    strip.clearSlots();
    EXPECT_EQ(strip.getFirstSlotX(), stripWidth / 2);
    fill(std::vector<int>(12, 0));
    EXPECT_EQ(strip.getFirstSlotX(), 0);
    strip.setSize(1000, stripHeight);
    EXPECT_EQ(strip.getFirstSlotX(), 0);
}

// Clicks report the hover key of the mode: a slot key, 0 right of the chain, the first
// slot left of it. The slot under the mouse in delete mode is marked red.
TEST_F(EffectOverviewTest, ClicksReportTheSlotUnderTheMouseAndDeleteModeMarksIt)
{
    fill({32, 32, 32});
    struct Row
    {
        int mode;
        int x;
        const char* event;
    };
    const int x0 = strip.getFirstSlotX();
    for (const Row& row :
         {Row{0, x0 + 50, "click 2"}, Row{0, 5, "click 1"}, Row{0, stripWidth - 5, "click 0"},
          Row{2, x0 + 100, "click 3"}, Row{3, stripWidth - 5, "click 0"}})
    {
        strip.setMode(row.mode);
        recorder.events.clear();
        window->click(strip, {row.x, 28});
        EXPECT_EQ(recorder.events, std::vector<std::string>{row.event})
            << "mode " << row.mode << " x " << row.x;
    }

    strip.setMode(EffectOverviewComponent::deleteMode);
    window->move(strip, centreOf(1));
    EXPECT_EQ(strip.getHoverKey(), 2);
    const auto picture = paintStrip();
    const auto marked = strip.getSlotBounds(1);
    const auto inside = picture.getPixelAt(marked.getX() + 4, 4);
    EXPECT_GT(inside.getRed(), 60);
    EXPECT_LT(inside.getGreen(), 20);
    EXPECT_EQ(picture.getPixelAt(marked.getX() + 2, 10), juce::Colour(0xffff0000));    // its outline
    EXPECT_EQ(picture.getPixelAt(strip.getSlotBounds(0).getX() + 4, 4).getAlpha(), 0); // the others are not
}

// A clip selection grows from its right edge, one slot at a time, while it holds at most
// four slot units and no unavailable slot; a click inside it reports it.
TEST_F(EffectOverviewTest, ClipSelectionStopsAtFourUnits)
{
    struct Row
    {
        const char* chain;
        std::vector<int> doubles, unavailable;
        int expectedLength;
    };
    const Row rows[] = {
        {"two doubles and a single", {1, 2}, {}, 2},
        {"six singles", {}, {}, 4},
        {"a double and three singles", {1}, {}, 3},
        {"an unavailable second slot", {}, {2}, 1},
    };
    for (const Row& row : rows)
    {
        fill(std::vector<int>(row.chain[0] == 's' ? 6 : 4, 32), row.doubles, row.unavailable);
        strip.setMode(EffectOverviewComponent::clipMode);
        recorder.events.clear();

        window->click(strip, centreOf(0));
        EXPECT_EQ(strip.getSelectionStart(), 0) << row.chain;
        EXPECT_EQ(strip.getSelectionLength(), 1) << row.chain;

        window->press(strip, rightEdgeOf(0));
        for (int i = 1; i < strip.getNumSlotItems(); ++i)
            window->drag(strip, centreOf(i));
        window->release(strip, centreOf(strip.getNumSlotItems() - 1));
        EXPECT_EQ(strip.getSelectionLength(), row.expectedLength) << row.chain;
        EXPECT_LE(strip.countSlotUnits(0, strip.getSelectionLength() - 1, true), 4) << row.chain;

        const auto area = strip.getSelectionBounds();
        EXPECT_EQ(area.getX(), strip.getSlotBounds(0).getX()) << row.chain;
        EXPECT_EQ(area.getRight(), strip.getSlotBounds(row.expectedLength - 1).getRight()) << row.chain;
        const auto shaded = paintStrip().getPixelAt(area.getRight() - 3, 4);
        EXPECT_GT(shaded.getAlpha(), 0xa0) << row.chain;
        EXPECT_GT(shaded.getBlue(), shaded.getRed()) << row.chain;

        // Over either end of the selection the pointer offers to resize it (the cursor
        // follows the screen's own pointer, which is put there).
        const auto pointAt = [this](juce::Point<int> p)
        {
            window->move(strip, p);
            juce::Desktop::setMousePosition(strip.localPointToGlobal(p));
        };
        pointAt({area.getRight() + 3, 28});
        EXPECT_TRUE(strip.getMouseCursor() == juce::MouseCursor::LeftRightResizeCursor) << row.chain;
        pointAt({area.getX() + 2, 28});
        EXPECT_TRUE(strip.getMouseCursor() == juce::MouseCursor::LeftRightResizeCursor) << row.chain;
        pointAt({area.getX() + 20, 28});
        EXPECT_FALSE(strip.getMouseCursor() == juce::MouseCursor::LeftRightResizeCursor) << row.chain;

        recorder.events.clear();
        window->click(strip, centreOf(0));
        EXPECT_EQ(recorder.events,
                  (std::vector<std::string>{"select 0-" + std::to_string(row.expectedLength), "click 1"}))
            << row.chain;
    }
}

// A slot taken more than 50 px off the strip goes back and is reported once, however
// long the pointer stays outside; back on the strip a new drag begins.
TEST_F(EffectOverviewTest, OffStripDragSendsOneMove)
{
    fill({32, 32, 32});
    const auto start = centreOf(1);
    window->press(strip, start);
    window->drag(strip, start + juce::Point<int>(10, 0));
    ASSERT_NE(strip.getDragOverlay(), nullptr);
    EXPECT_EQ(recorder.count("start 1/3"), 1);

    for (int step = 0; step < 6; ++step)
        window->drag(strip, start + juce::Point<int>(step * 7, stripHeight + 60));
    window->release(strip, start + juce::Point<int>(50, stripHeight + 60));
    EXPECT_EQ(recorder.count("move"), 1);
    EXPECT_EQ(recorder.count("move 1>1"), 1);
    EXPECT_EQ(recorder.count("start"), 1);
    EXPECT_EQ(keys(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(strip.getDragOverlay(), nullptr);

    // Out above the strip and back: the slot is picked up again.
    recorder.events.clear();
    window->press(strip, start);
    window->drag(strip, start + juce::Point<int>(10, 0));
    window->drag(strip, start + juce::Point<int>(10, -80));
    window->drag(strip, start + juce::Point<int>(12, -90));
    window->drag(strip, start + juce::Point<int>(12, 0));
    window->release(strip, start + juce::Point<int>(12, 0));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"start 1/3", "move 1>1", "start 1/3", "move 1>1"}));
}

// Dragged along the strip, a slot swaps places with its neighbours under a floating
// picture of itself that follows the pointer; the move is reported from where it began.
TEST_F(EffectOverviewTest, DragReordersUnderTheFloatingPicture)
{
    fill({32, 32, 32, 32});
    const auto start = centreOf(0);
    window->press(strip, start);
    window->drag(strip, start + juce::Point<int>(10, 0));
    auto* overlay = strip.getDragOverlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->getBounds(), strip.getSlotBounds(0).translated(10, 0));

    // The picture is the slot as it looked, a little transparent; the slot's own place
    // stays empty under it.
    const auto& picture = overlay->getImage();
    EXPECT_EQ(picture.getWidth(), 44);
    const auto iconPixel = picture.getPixelAt(20, 20);
    EXPECT_GT(iconPixel.getAlpha(), 0xc0);
    EXPECT_LT(iconPixel.getAlpha(), 0xff);
    EXPECT_EQ(paintStrip().getPixelAt(strip.getSlotBounds(0).getX() + 8, 20).getAlpha(), 0);

    window->drag(strip, start + juce::Point<int>(44 * 2 + 5, 0));
    EXPECT_EQ(keys(), (std::vector<int>{2, 3, 1, 4}));
    EXPECT_EQ(strip.getDragOverlay()->getX(), strip.getSlotBounds(0).getX() + 44 * 2 + 5);
    window->release(strip, start + juce::Point<int>(44 * 2 + 5, 0));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"start 0/4", "move 0>2"}));
    EXPECT_EQ(strip.getDragOverlay(), nullptr);

    // Drawn again in its new order, the dragged slot included.
    const auto after = paintStrip();
    EXPECT_EQ(after.getPixelAt(strip.getSlotBounds(2).getX() + 20, 20).getAlpha(), 0xff);
}

// The chain rebuilt under a slot being dragged: the old drag ends unreported, and what
// the release reports names slots of the new chain.
TEST_F(EffectOverviewTest, ChainRebuiltDuringADragReportsOnlySlotsItHas)
{
    fill({32, 32, 32});
    const auto start = centreOf(2);
    window->press(strip, start);
    window->drag(strip, start + juce::Point<int>(10, 0));
    ASSERT_EQ(recorder.events, std::vector<std::string>{"start 2/3"});

    fill({32, 32});
    EXPECT_EQ(strip.getDragKey(), 0);
    EXPECT_EQ(strip.getDragOverlay(), nullptr);
    window->drag(strip, start + juce::Point<int>(12, 0));
    window->release(strip, start + juce::Point<int>(12, 0));
    for (const auto& event : recorder.events)
        if (event.rfind("move", 0) == 0)
            EXPECT_EQ(event.find('-'), std::string::npos) << event;
    EXPECT_EQ(keys(), (std::vector<int>{1, 2}));
}
