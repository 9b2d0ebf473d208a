// SPDX-License-Identifier: GPL-3.0-or-later
// The editing-patch routines of the device object.
#include "QVTestFixture.h"

namespace
{
PatchRecord makePatch(int number, std::string name, std::vector<bool> wide)
{
    PatchRecord patch;
    patch.number = number;
    patch.name = std::move(name);
    for (bool w : wide)
    {
        SlotRecord slot;
        slot.wide = w;
        slot.effectId = 0x01000010;
        patch.slots.push_back(slot);
        patch.effectIds.push_back(slot.effectId);
        if (w)
            patch.effectIds.push_back(PatchRecord::continuationId);
    }
    patch.positionCount = static_cast<uint32_t>(patch.effectIds.size());
    return patch;
}

class QVEditingPatchTest : public QVPedalTest
{
protected:
    void TearDown() override
    {
        device().patches.clear();
        device().editingPatchIndex = -1;
        device().editingPatchSnapshot = PatchRecord();
        QVPedalTest::TearDown();
    }
};

// Slots and unit positions map both ways across a wide slot; beyond the patch, and
// without an editing patch, a number maps to itself.
TEST_F(QVEditingPatchTest, SlotAndPositionMapping)
{
    QV& qv = device();
    EXPECT_EQ(qv.getSlotPosition(2), 2);
    EXPECT_EQ(qv.getSlotAtPosition(3), 3);

    qv.patches = {makePatch(0, "A", {false, true, false})};
    qv.editingPatchIndex = 0;
    const uint8_t positions[] = {0, 1, 3, 4, 4};
    for (uint8_t slot = 0; slot < 5; ++slot)
        EXPECT_EQ(qv.getSlotPosition(slot), positions[slot]) << "slot " << int(slot);
    const uint8_t slots[] = {0, 1, 1, 2, 4, 7};
    const uint8_t at[] = {0, 1, 2, 3, 4, 7};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(qv.getSlotAtPosition(at[i]), slots[i]) << "position " << int(at[i]);

    qv.editingPatchIndex = 5; // past the list: no editing patch
    EXPECT_EQ(qv.getEditingPatch(), nullptr);
    EXPECT_EQ(qv.getSlotAtPosition(2), 2);
}

// Revert puts the snapshot back over the edited entry and tells the listeners.
TEST_F(QVEditingPatchTest, SnapshotAndRevert)
{
    QV& qv = device();
    qv.patches = {makePatch(0, "ZERO", {false}), makePatch(1, "ONE", {true, false})};
    qv.editingPatchIndex = 1;
    qv.snapshotEditingPatch();

    qv.patches[1].name = "EDITED";
    qv.patches[1].slots[1].on = true;
    qv.revertEditingPatch();

    EXPECT_EQ(qv.patches[1].name, "ONE");
    EXPECT_FALSE(qv.patches[1].slots[1].on);
    EXPECT_EQ(qv.patches[0].name, "ZERO");
    EXPECT_TRUE(pumpUntil([this] { return delegate.count("reverted:ONE") == 1; }));
}

// The list may have shrunk since the snapshot: nothing is written past its end, and
// an entry that moved is found by its number.
TEST_F(QVEditingPatchTest, RevertFindsTheEntryByNumber)
{
    QV& qv = device();
    qv.patches = {makePatch(0, "A", {false}), makePatch(1, "B", {false}), makePatch(2, "C", {false})};
    qv.editingPatchIndex = 2;
    qv.snapshotEditingPatch();

    qv.patches = {makePatch(2, "C-EDITED", {false})};
    qv.revertEditingPatch();
    ASSERT_EQ(qv.patches.size(), 1u);
    EXPECT_EQ(qv.patches[0].name, "C");

    qv.patches = {makePatch(0, "A", {false})};
    qv.revertEditingPatch();
    ASSERT_EQ(qv.patches.size(), 1u);
    EXPECT_EQ(qv.patches[0].name, "A");
}

// An empty snapshot changes nothing but is still announced.
TEST_F(QVEditingPatchTest, RevertWithEmptySnapshotStillNotifies)
{
    QV& qv = device();
    qv.patches = {makePatch(0, "A", {false})};
    qv.revertEditingPatch();
    EXPECT_EQ(qv.patches[0].name, "A");
    EXPECT_TRUE(pumpUntil([this] { return delegate.count("reverted:") == 1; }));
}

struct DisplayCase
{
    const char* name;
    SimulatedPedal::Model model;
    uint8_t unit;
    std::vector<std::pair<int, int>> ranges;
};

void PrintTo(const DisplayCase& display, std::ostream* out)
{
    *out << display.name;
}

class QVDisplayParams : public QVEditingPatchTest, public ::testing::WithParamInterface<DisplayCase>
{
};

// The display texts are asked for in one range on the newer generation and in pairs of
// units on the older one.
TEST_P(QVDisplayParams, RequestsTheUnitRanges)
{
    const auto config = SimulatedPedal::presetConfig(GetParam().model);
    attachPedal(config);
    listFirmware(config.modelId, config.firmwareVersion, false);

    // Not connected: nothing is asked.
    device().requestDisplayParams(255, false, 0);
    device().requestDisplayParams(255, true, 0);

    device().start();
    ASSERT_TRUE(pumpUntil([] { return device().getState() == DeviceState::Connected; }));
    waitForQuietPedal();
    pedal->clearReceivedMessages();

    device().requestDisplayParams(GetParam().unit, false, 0);

    // F0 7D dd 6E 64 02 first last 00 F7
    std::vector<std::pair<int, int>> ranges;
    for (const auto& message : pedal->getReceivedMessages())
    {
        const auto& b = message.bytes;
        if (b.size() == 10 && b[1] == 0x7D && b[3] == 0x6E && b[4] == 0x64 && b[5] == 0x02)
            ranges.emplace_back(b[6], b[7]);
    }
    EXPECT_EQ(ranges, GetParam().ranges);
}

INSTANTIATE_TEST_SUITE_P(
    Generations, QVDisplayParams,
    ::testing::Values(DisplayCase{"NewerPedalEveryUnit", SimulatedPedal::Model::guitar, 255, {{0, 10}}},
                      DisplayCase{"NewerPedalOneUnit", SimulatedPedal::Model::guitar, 4, {{4, 4}}},
                      DisplayCase{"OlderPedalEveryUnit",
                                  SimulatedPedal::Model::older,
                                  255,
                                  {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {8, 8}}},
                      DisplayCase{"OlderPedalOneUnit", SimulatedPedal::Model::older, 5, {{5, 6}, {7, 8}}}),
    ::testing::PrintToStringParamName());
} // namespace
