// SPDX-License-Identifier: GPL-3.0-or-later
// How the device takes the pedal's patch replies and messages: the write of every moved
// patch, the numbering, the pedal's own parameter messages, its edit-buffer messages,
// its patch selections and its refusals.
#include "DeviceBehaviourFixture.h"

using quorvel::simpedal::PedalPatchContents;

namespace
{
const std::vector<uint8_t> disableAudio = SimulatedPedal::deviceRequest(0x56);
const std::vector<uint8_t> enableAudio = SimulatedPedal::deviceRequest(0x57);
const std::vector<uint8_t> patchData = SimulatedPedal::deviceRequest(0x45);
const std::vector<uint8_t> olderParameter = SimulatedPedal::fxRequest(0x03);

std::string slotName(SimulatedPedal& pedal, int number)
{
    PedalPatchContents contents;
    return pedal.getSlotContents(number, contents) ? contents.name : std::string("<not a patch>");
}

class QVPatchRepliesBehaviourTest : public DeviceBehaviourTest
{
protected:
    /** Swaps two entries of the device's list the way the library page moves patches:
        the records keep their numbers until a write of all patches renumbers them. */
    void swapPatches(size_t a, size_t b)
    {
        std::lock_guard<std::mutex> guard(device().patchLock);
        std::swap(device().patches[a], device().patches[b]);
    }
};
} // namespace

// Two moved patches both reach their new slots, in number order, between one
// "Disable Audio" and one "Enable Audio"; neither stays pending.
TEST_F(QVPatchRepliesBehaviourTest, WriteOfAllPatchesSendsEveryMovedPatch)
{
    connect();
    const std::string two = slotName(*pedal, 2), five = slotName(*pedal, 5);
    swapPatches(2, 5);
    pedal->clearReceivedMessages();

    ASSERT_TRUE(device().WritePatch(nullptr, false, true, 0));
    ASSERT_TRUE(pedal->waitForReceived(enableAudio, 1, 5000));
    pedal->waitUntilIdle();

    EXPECT_EQ(slotName(*pedal, 2), five);
    EXPECT_EQ(slotName(*pedal, 5), two);
    EXPECT_EQ(pedal->countReceived(disableAudio), 1);
    EXPECT_EQ(pedal->countReceived(patchData), 2);
    EXPECT_EQ(pedal->countReceived(enableAudio), 1);
    EXPECT_LT(indexOfReceived(disableAudio), indexOfReceived(patchData));
    EXPECT_LT(indexOfReceived(patchData, static_cast<size_t>(indexOfReceived(patchData)) + 1),
              indexOfReceived(enableAudio));
    EXPECT_FALSE(device().patches[2].pendingWrite);
    EXPECT_FALSE(device().patches[5].pendingWrite);
    EXPECT_TRUE(waitFor("list"));
}

// The pedal refusing the first patch of a write of all patches ends the write: the second
// moved patch is not sent and its slot keeps what it had.
TEST_F(QVPatchRepliesBehaviourTest, RefusedPatchEndsTheWriteOfAllPatches)
{
    connect();
    const std::string two = slotName(*pedal, 2), five = slotName(*pedal, 5);
    swapPatches(2, 5);
    pedal->clearReceivedMessages();
    pedal->addFault({patchData, SimulatedPedal::FaultKind::errorStatus, 8, 1});

    ASSERT_TRUE(device().WritePatch(nullptr, false, true, 0));
    ASSERT_TRUE(pedal->waitForReceived(patchData, 1, 5000));
    settle(500);
    pedal->waitUntilIdle();
    EXPECT_EQ(pedal->countReceived(patchData), 1);
    EXPECT_EQ(slotName(*pedal, 2), two);
    EXPECT_EQ(slotName(*pedal, 5), five);
}

// The numbering comes from the pedal's own codes: 2 is upper case, 3 lower case, no code
// no part; numbering mode 3 shows the patch part from 1.
TEST_F(QVPatchRepliesBehaviourTest, PatchInfoDigitCodesAndModeThree)
{
    auto description = SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar);
    description.patchNumberMode = 3;
    description.patchDigits = {0, 2, 3}; // upper-case letters, sent as code 2
    description.bankDigits = {4, 1, 2};  // lower-case letters, sent as code 3
    description.groupDigits = {0, 0, 0};
    connect(description);
    const PatchNumbering numbering = device().getPatchNumbering();

    struct Expected
    {
        const char* part;
        const PatchDigitGroup& group;
        int offset, width, style;
    };
    for (const Expected& row : {Expected{"patch", numbering.patchDigits, 1, 2, PatchDigitGroup::upperCase},
                                Expected{"bank", numbering.bankDigits, 4, 1, PatchDigitGroup::lowerCase},
                                Expected{"group", numbering.groupDigits, 0, 0, PatchDigitGroup::absent}})
    {
        EXPECT_EQ(row.group.offset, row.offset) << row.part;
        EXPECT_EQ(row.group.width, row.width) << row.part;
        EXPECT_EQ(row.group.style, row.style) << row.part;
    }
    EXPECT_EQ(numbering.mode, 3);
}

// What the pedal reports of its own edits: the window of patch-common parameter 1 and the
// on/off of a position whose bit is set in patch parameter 6, which toggles whatever the
// value and tells nobody.
TEST_F(QVPatchRepliesBehaviourTest, PedalParameterMessagesForTheWindowAndToggledSlots)
{
    connect();
    edit(3);
    PatchRecord* patch = device().getEditingPatch();
    ASSERT_NE(patch, nullptr);
    ASSERT_EQ(device().getSlotPosition(2), 3); // slot 0 is double-width

    pedal->sendUnsolicited(parameterMessage(true, 0, 100, 1, 3));
    ASSERT_TRUE(waitFor("data:10"));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(patch->patchParams[static_cast<size_t>(8 + i)], 3 + i) << i;

    patch->patchParams[6] = 1 << 3;
    const bool before = patch->slots[2].on;
    for (int round = 1; round <= 2; ++round)
    {
        pedal->sendUnsolicited(parameterMessage(true, 0, 3, 0, 0));
        // A message behind it tells when the pedal's message has been taken.
        pedal->sendUnsolicited(parameterMessage(true, 0, 100, 1, static_cast<uint32_t>(round)));
        ASSERT_TRUE(waitFor("data:10", 1 + round));
        EXPECT_EQ(patch->slots[2].on, round == 1 ? !before : before) << round;
    }
    settle();
    EXPECT_EQ(events.count("data:16"), 0);
}

// The pedal's edit buffer with the flag set means it dropped the unsaved edits: the list
// entry goes back to its snapshot; without the flag the device takes the buffer.
TEST_F(QVPatchRepliesBehaviourTest, PedalEditBufferWithFlagRevertsToTheSnapshot)
{
    connect();
    edit(3);
    const std::string stored = device().patches[3].name;
    struct Row
    {
        uint8_t flag;
        const char* fromPedal;
        std::string expected;
        int reverts;
    };
    const Row rows[] = {{1, "Dropped", stored, 1}, {0, "Taken", "Taken", 0}};
    for (const Row& row : rows)
    {
        device().snapshotEditingPatch();
        device().getEditingPatch()->name = "Unsaved";
        const int refreshed = events.count("data:11");
        const int reverted = reverts();
        pedal->sendUnsolicited(editBufferMessage(row.flag, patchWith(row.fromPedal, {0x01000010})));
        ASSERT_TRUE(waitFor("data:11", refreshed + 1)) << row.fromPedal;
        EXPECT_EQ(device().patches[3].name, row.expected) << row.fromPedal;
        if (row.reverts > 0)
            EXPECT_TRUE(waitForReverts(reverted + row.reverts)) << row.fromPedal;
        settle(100);
        EXPECT_EQ(reverts() - reverted, row.reverts) << row.fromPedal;
    }
}

// Every selection made on the pedal is followed, not only the first one.
TEST_F(QVPatchRepliesBehaviourTest, EachPedalSelectionIsFollowed)
{
    connect();
    int reloads = events.count("data:7");
    for (int number : {8, 13, 27})
    {
        pedal->selectPatchOnPedal(number);
        ASSERT_TRUE(waitFor("data:7", ++reloads)) << number;
        EXPECT_EQ(device().editingPatchIndex, number);
        EXPECT_EQ(device().lastSelectedPatch, number);
    }
}

// On the older pedal an edit inside the footswitch window goes out alone; one outside it
// first moves the window (patch-common parameter 1) and then changes the parameter.
TEST_F(QVPatchRepliesBehaviourTest, OlderPedalSendsTheWindowOnlyWhenItMoves)
{
    connect(SimulatedPedal::presetConfig(SimulatedPedal::Model::older),
            [this]
            {
                pedal->setPatchSlot(7, patchWith("Seven", {0x01000010, 0x02000020, 0x05000040, 0x07000050,
                                                           0x08000060, 0x09000070, 0x01000010}));
            });
    ASSERT_EQ(device().footswitchWindowSize, 4);
    edit(7);
    PatchRecord* patch = device().getEditingPatch();
    for (int i = 0; i < 5; ++i)
        patch->patchParams[static_cast<size_t>(8 + i)] = i;

    struct Row
    {
        uint8_t slot;
        int32_t value;
        std::vector<std::pair<uint8_t, uint8_t>> sent; // unit, parameter
        int windowStart;
    };
    const Row rows[] = {{1, 11, {{1, 2}}, 0}, {5, 42, {{10, 1}, {5, 2}}, 2}, {3, 17, {{3, 2}}, 2}};
    for (const Row& row : rows)
    {
        pedal->clearReceivedMessages();
        device().setSlotParameter(row.slot, 0, row.value);
        drainQueue();
        std::vector<std::pair<uint8_t, uint8_t>> sent;
        for (const auto& m : received(olderParameter))
            sent.emplace_back(m[7], m[8]);
        EXPECT_EQ(sent, row.sent) << "slot " << int(row.slot);
        EXPECT_EQ(patch->patchParams[8], row.windowStart) << "slot " << int(row.slot);
        PedalPatchContents buffer;
        ASSERT_TRUE(pedal->getEditBufferContents(buffer));
        EXPECT_EQ(buffer.positions[row.slot].params[0], static_cast<uint32_t>(row.value));
    }
    EXPECT_EQ(patch->patchParams[12], 6);

    // Outside edit mode the older pedal's editing patch never counts as changed.
    patch->name += "x";
    EXPECT_FALSE(device().isEditingPatchModified());
}
