// SPDX-License-Identifier: GPL-3.0-or-later
// Switching to the EDITOR tab while the pedal answers slowly: edit mode is entered on the
// device's worker, the window keeps turning, and the page is busy until the pedal's edit
// buffer is read. A switch away before that leaves the pedal as the page shown wants it.
#include "ContainerFixture.h"
#include "support/MessageThreadGapProbe.h"

namespace
{
using Tab = NavBarComponent::Tab;

constexpr int slowReplyMs = 1000;
const std::vector<uint8_t> exitAsync = SimulatedPedal::deviceRequest(0x53);
const std::vector<uint8_t> editPatchDump = SimulatedPedal::fxRequest(0x13);

void clickTab(MainContentComponent& content, Tab tab)
{
    content.getNavBar().getTabButton(tab).triggerClick();
    pumpUntil([&] { return content.getShownPage() == &content.getPage(tab); }, 10000);
}
} // namespace

TEST_F(ContainerTest, EditorTabEntersEditModeWithoutHoldingTheWindow)
{
    connectGuitarPedal();
    ASSERT_FALSE(device().editMode);
    pedal->clearReceivedMessages();
    pedal->setReplyDelayMs(slowReplyMs);

    MessageThreadGapProbe probe;
    clickTab(*content, Tab::editor);
    ASSERT_TRUE(pumpUntil([this] { return editorPage->reselected.load() == 1; }, 60000));
    EXPECT_LT(probe.longestGapMs(), MessageThreadGapProbe::allowedGapMs(slowReplyMs));
    // Busy until the edit buffer was read: the dump went out and was answered first.
    EXPECT_EQ(editorPage->events, (std::vector<std::string>{"busy", "idle", "reselect"}));
    EXPECT_FALSE(editorPage->preparing);
    EXPECT_TRUE(device().editMode);
    EXPECT_EQ(pedal->countReceived(exitAsync), 1);
    EXPECT_GE(pedal->countReceived(editPatchDump), 1);
    EXPECT_FALSE(pedal->isAsyncMode());
    pedal->setReplyDelayMs(0);
}

// Away to the patch page before edit mode is in: edit mode is left only after it was
// entered, the patch page's "Enter Async mode" comes last, and the late end of the
// editor's switch neither selects rows nor leaves the editor page busy.
TEST_F(ContainerTest, SwitchAwayBeforeEditModeIsInLeavesThePedalSound)
{
    connectGuitarPedal();
    pedal->setReplyDelayMs(slowReplyMs);
    MessageThreadGapProbe probe;
    clickTab(*content, Tab::editor);
    ASSERT_TRUE(pumpUntil([this] { return pedal->countReceived(exitAsync) == 1; }, 20000));
    clickTab(*content, Tab::patch);
    EXPECT_FALSE(editorPage->preparing);
    EXPECT_EQ(editorPage->cleared.load(), 1);

    ASSERT_TRUE(pumpUntil([] { return device().waitForOrderedJobs(0); }, 60000));
    pumpFor(200); // a late completion would arrive now
    EXPECT_LT(probe.longestGapMs(), MessageThreadGapProbe::allowedGapMs(slowReplyMs));
    EXPECT_FALSE(device().editMode);
    EXPECT_TRUE(pedal->isAsyncMode());
    EXPECT_EQ(editorPage->reselected.load(), 0);
    EXPECT_FALSE(editorPage->preparing);
    pedal->setReplyDelayMs(0);
}

// Two switches into edit mode in a row (the tab, then the pedal's connect while the editor
// is shown), the first ending late: only the second's end takes the busy state down and
// selects the row; the first's end, which comes while the second still waits, does nothing.
TEST_F(ContainerTest, LateEndOfAnEarlierEditorSwitchLeavesTheLaterOneBusy)
{
    connectGuitarPedal();
    pedal->setReplyDelayMs(slowReplyMs);
    clickTab(*content, Tab::editor);
    ASSERT_TRUE(pumpUntil([this] { return pedal->countReceived(exitAsync) == 1; }, 20000));
    content->handleDeviceState(DeviceState::Connected);

    // The second switch is at the pedal: the first's end was posted before it; a call
    // posted now runs after that end.
    ASSERT_TRUE(pumpUntil([this] { return pedal->countReceived(exitAsync) == 2; }, 20000));
    bool firstEndRun = false;
    juce::MessageManager::callAsync([&firstEndRun] { firstEndRun = true; });
    ASSERT_TRUE(pumpUntil([&] { return firstEndRun; }, 10000));
    EXPECT_TRUE(editorPage->preparing) << "the second switch still waits for the pedal";
    ASSERT_TRUE(pumpUntil([this] { return editorPage->selected.load() == 1; }, 60000));
    EXPECT_EQ(editorPage->events, (std::vector<std::string>{"busy", "busy", "idle", "select"}));
    EXPECT_EQ(editorPage->reselected.load(), 0);
    pedal->setReplyDelayMs(0);
}
