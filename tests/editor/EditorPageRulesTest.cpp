// SPDX-License-Identifier: GPL-3.0-or-later
// Exact rules of the editor page's actions, through its real children: the tempo typed
// into its label, and delete mode left on the space before the chain.
#include "EditorFixture.h"
#include "device/PatchClipFile.h"

namespace
{
/** The pedal's "Patch Param Edit 2" requests (any unit, any parameter). */
int editRequests(const SimulatedPedal& pedal)
{
    int count = 0;
    for (const auto& message : pedal.getReceivedMessages())
    {
        const auto& b = message.bytes;
        count += b.size() > 5 && b[1] == 0x7D && b[3] == 0x6E && b[4] == 0x64 && b[5] == 0x20;
    }
    return count;
}

std::vector<uint32_t> fixtureChainIds()
{
    return {EditorTest::compId,  1u, EditorTest::driveId, EditorTest::hallId, EditorTest::delayId,
            EditorTest::chorusId};
}
} // namespace

// A tempo typed with a fraction shows the nearest whole tempo (halves to even) while the
// pedal gets the tempo with its fraction cut off; tempos outside 40-250 show the
// device's tempo again and send nothing.
TEST_F(EditorTest, TypedTempoShowsTheRoundedValueAndSendsTheTruncatedOne)
{
    connectAndOpen([](SimulatedPedal& p) { p.setGlobalSetting(2, 100); });
    auto& tempo = page->getTempoLabel();
    struct Case
    {
        const char* typed;
        const char* shown; ///< right after the entry, before the pedal's answer
        int sent;          ///< the device's tempo afterwards
    };
    const Case cases[] = {
        {"130.6", "131 BPM", 130}, {"130.5", "130 BPM", 130}, {"131.5", "132 BPM", 131},
        {"40", "40 BPM", 40},      {"249.9", "250 BPM", 249}, {"39.9", "249 BPM", 249},
        {"250.1", "249 BPM", 249}, {"x12", "249 BPM", 249},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.typed);
        tempo.showEditor();
        auto* editor = tempo.getCurrentTextEditor();
        ASSERT_NE(editor, nullptr);
        editor->setText({}, false);
        editor->insertTextAtCaret(c.typed);
        tempo.hideEditor(false);
        // No message has been handled since the entry: the device's tempo notification
        // cannot have replaced the label's text yet.
        EXPECT_EQ(tempo.getText(), c.shown);
        EXPECT_EQ(device().getGlobalSetting(2), c.sent);
        EXPECT_TRUE(pumpUntil([&] { return pedal->getGlobalSettings()[2] == c.sent; }, 10000))
            << pedal->getGlobalSettings()[2];
        EXPECT_TRUE(pumpUntil([&] { return tempo.getText() == juce::String(c.sent) + " BPM"; }, 10000))
            << tempo.getText();
    }
}

// Delete mode, then a click where the strip's position key is 0 (its empty space past
// the last slot; a point left of the first slot counts as the first slot): the mode
// ends, and the pedal is sent nothing at all.
TEST_F(EditorTest, DeleteModeClickOnKeyZeroDeletesNothing)
{
    connectAndOpen();
    auto t = juce::Time::currentTimeMillis();
    auto& overview = page->getOverview();
    const int lastSlotRight = overview.getSlotBounds(overview.getNumSlotItems() - 1).getRight();
    ASSERT_LT(lastSlotRight, overview.getWidth() - 4) << "no space after the last slot to click on";
    const auto before = pedalChain();

    click(page->getDeleteButton(), t);
    ASSERT_EQ(overview.getMode(), EffectOverviewComponent::deleteMode);
    pedal->clearReceivedMessages();
    const juce::Point<int> keyZero((lastSlotRight + overview.getWidth()) / 2, overview.getHeight() / 2);
    mouse(page->getLocalPoint(&overview, keyZero), {}, t += 10); // the hover follows the mouse
    pump(20);
    clickAt(overview, keyZero, t);

    EXPECT_EQ(overview.getMode(), EffectOverviewComponent::normalMode);
    EXPECT_FALSE(page->getDeleteButton().getToggleState());
    pump(500);
    device().waitForBackgroundJobs(5000);
    pedal->waitUntilIdle();
    EXPECT_EQ(editRequests(*pedal), 0);
    EXPECT_TRUE(pedal->getReceivedMessages().empty()) << pedal->getReceivedMessages().size() << " messages";
    EXPECT_EQ(pedalChain(), before);
    EXPECT_EQ(deviceChain(), before);

    // The listener call with key 0 itself, as the strip makes it.
    click(page->getDeleteButton(), t);
    page->effectSlotClicked(0);
    EXPECT_FALSE(page->getDeleteButton().getToggleState());
    pump(500);
    device().waitForBackgroundJobs(5000);
    pedal->waitUntilIdle();
    EXPECT_TRUE(pedal->getReceivedMessages().empty()) << pedal->getReceivedMessages().size() << " messages";
    EXPECT_EQ(deviceChain(), before);
}

// A slot dragged away and back onto its own place: the page hands the move on, and the
// device sends nothing for a move of a slot onto itself; a real move goes out once.
TEST_F(EditorTest, SlotMovedOntoItselfSendsNothingAndARealMoveGoesOut)
{
    connectAndOpen();
    pedal->clearReceivedMessages();
    const auto moves = [this]
    {
        int count = 0;
        for (const auto& message : pedal->getReceivedMessages())
        {
            const auto& b = message.bytes;
            count += b.size() == 15 && b[5] == 0x20 && b[7] == 100 && b[8] == 9;
        }
        return count;
    };
    page->effectMoved(&page->getOverview(), 2, 2);
    pump(300);
    device().waitForBackgroundJobs(5000);
    pedal->waitUntilIdle();
    EXPECT_EQ(moves(), 0);
    EXPECT_EQ(pedalChain(), fixtureChainIds());

    page->effectMoved(&page->getOverview(), 2, 1);
    EXPECT_TRUE(pumpUntil([&] { return moves() == 1; }, 10000));
    const std::vector<uint32_t> moved{EditorTest::compId,  1u,
                                      EditorTest::hallId,  EditorTest::driveId,
                                      EditorTest::delayId, EditorTest::chorusId};
    EXPECT_TRUE(pumpUntil([&] { return deviceChain() == moved; }, 10000));
}

// Clips are named after the clipboard's rows: the third is "Clip 3", in a file named
// "Clip 3_", the milliseconds and ".kpcd".
TEST_F(EditorTest, ClipIsNamedAfterTheClipboardsRowCount)
{
    connectAndOpen();
    auto t = juce::Time::currentTimeMillis();
    for (int n = 1; n <= 3; ++n)
    {
        click(page->getClipButton(), t);
        ASSERT_EQ(page->getOverview().getMode(), EffectOverviewComponent::clipMode);
        const auto before = juce::Time::currentTimeMillis();
        page->effectSlotsSelected(1, 2);
        ASSERT_TRUE(pumpUntil([&] { return page->getClipboard().getNumRows() == n; }, 10000));
        const auto clips = getClipboardFolder().findChildFiles(juce::File::findFiles, false,
                                                               "Clip " + juce::String(n) + "_*.kpcd");
        ASSERT_EQ(clips.size(), 1) << n;
        const auto stamp = clips[0].getFileNameWithoutExtension().fromFirstOccurrenceOf("_", false, false);
        EXPECT_TRUE(stamp.containsOnly("0123456789")) << stamp;
        EXPECT_GE(stamp.getLargeIntValue(), before);
        EXPECT_LE(stamp.getLargeIntValue(), juce::Time::currentTimeMillis());
        ClipboardClip clip;
        ASSERT_TRUE(readClipFile(device(), clips[0], clip));
        EXPECT_EQ(clip.name, "Clip " + std::to_string(n));
    }
}
