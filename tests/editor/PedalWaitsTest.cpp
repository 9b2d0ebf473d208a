// SPDX-License-Identifier: GPL-3.0-or-later
// The editor page never waits for a slow pedal on the message thread: a footswitch click
// behind a queued level change, and the page's busy state while edit mode is entered.
#include "EditorFixture.h"
#include "support/MessageThreadGapProbe.h"

#include <algorithm>

namespace
{
/** How long the simulated pedal takes for every answer here. */
constexpr int slowReplyMs = 1500;
} // namespace

// With the pedal answering after 1.5 s, a press and a release queued behind a level
// change leave the window turning; the pedal gets the level first, then the press and
// the release, each once and in order.
TEST_F(EditorTest, FootswitchBehindASlowPedalNeverHoldsTheWindow)
{
    connectAndOpen();
    auto& drive = *page->getPedalViews().at(2);
    const auto sequence = [this]
    {
        std::vector<Edit> edits;
        for (const auto& e : receivedEdits())
            if (e.unit == 90 || (e.unit == 100 && e.param == 0)) // footswitch unit, or the level
                edits.push_back(e);
        return edits;
    };
    pedal->clearReceivedMessages();
    pedal->setReplyDelayMs(slowReplyMs);

    MessageThreadGapProbe probe;
    device().setEditingPatchLevel(95);
    auto t = juce::Time::currentTimeMillis();
    click(drive.getFootswitch(), t);
    ASSERT_TRUE(pumpUntil([&] { return sequence().size() == 3; }, 20000))
        << ::testing::PrintToString(sequence());
    EXPECT_LT(probe.longestGapMs(), MessageThreadGapProbe::allowedGapMs(slowReplyMs));
    EXPECT_EQ(sequence(), (std::vector<Edit>{{100, 0, 95}, {90, 2, 1}, {90, 2, 0}}));
    pedal->setReplyDelayMs(0);
}

// While the pedal enters edit mode the page shows its spinner over the pedals, which take
// no edits; then the spinner goes and the pedals take edits again.
TEST_F(EditorTest, PreparingPageShowsTheSpinnerAndTakesNoEdits)
{
    connectAndOpen();
    auto& drive = *page->getPedalViews().at(2);
    pedal->clearReceivedMessages();

    page->showPreparing(true);
    EXPECT_TRUE(page->isPreparing());
    EXPECT_TRUE(page->getPreparingIndicator().isSpinning());
    EXPECT_TRUE(page->getViewport().getBounds().contains(page->getPreparingIndicator().getBounds()));
    auto t = juce::Time::currentTimeMillis();
    click(drive.getFootswitch(), t);

    page->showPreparing(false);
    EXPECT_FALSE(page->isPreparing());
    click(drive.getFootswitch(), t);
    // Edits reach the pedal in the order they were made: once the level set after both
    // clicks is in, whatever the clicks sent is in too.
    device().setEditingPatchLevel(95);
    ASSERT_TRUE(pumpUntil(
        [this]
        {
            const auto edits = receivedEdits();
            return std::find(edits.begin(), edits.end(), Edit{100, 0, 95}) != edits.end();
        },
        10000));
    int footswitchEdits = 0;
    for (const auto& e : receivedEdits())
        footswitchEdits += e.unit == 90 ? 1 : 0;
    EXPECT_EQ(footswitchEdits, 2) << "only the click after the spinner went: its press and release";
}
