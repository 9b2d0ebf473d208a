// SPDX-License-Identifier: GPL-3.0-or-later
// A clip pasted into a full chain whose empty positions lie in its middle: the pedal is
// asked to free the highest empty positions first, and the lower ones stay.
#include "DeviceBehaviourFixture.h"

#include "device/PatchClipFile.h"

using quorvel::simpedal::PedalPatchContents;

namespace
{
const std::vector<uint8_t> edit2 = SimulatedPedal::fxRequest(0x20);
constexpr uint32_t comp = 0x01000010, drive = 0x02000020, chorus = 0x05000040, phaser = 0x07000050,
                   delay = 0x08000060, flanger = 0x09000070;

class ClipPasteRoomTest : public DeviceBehaviourTest
{
protected:
    /** The positions the pedal was asked to delete (patch-common parameter 8), in order. */
    std::vector<int> deletedPositions() const
    {
        std::vector<int> positions;
        for (const auto& m : received(edit2))
            if (m.size() >= 15 && m[7] == 100 && m[8] == 8)
                positions.push_back(m[9] | (m[10] << 7));
        return positions;
    }

    std::vector<uint32_t> pedalIds() const
    {
        PedalPatchContents buffer;
        std::vector<uint32_t> ids;
        if (pedal->getEditBufferContents(buffer))
            for (const auto& position : buffer.positions)
                ids.push_back(position.effectId);
        while (!ids.empty() && ids.back() == 0)
            ids.pop_back();
        return ids;
    }
};
} // namespace

TEST_F(ClipPasteRoomTest, FullChainFreesItsHighestEmptyPositionsFirst)
{
    // Eleven positions, all taken but 1, 3 and 5.
    const std::vector<uint32_t> chain{comp, 0, drive, 0, chorus, 0, phaser, delay, flanger, comp, drive};
    connect(SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar),
            [&] { pedal->setPatchSlot(7, patchWith("Holes", chain)); });
    ASSERT_EQ(config.maxPositions, chain.size());
    edit(7);

    const juce::File file =
        juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("Clipboard/Clip 1_1.kpcd");
    ASSERT_EQ(device().createClipFile(file, "Two", 6, 8), file); // the phaser and the delay
    ClipboardClip clip;
    ASSERT_TRUE(readClipFile(device(), file, clip));
    ASSERT_EQ(clip.effectIds,
              (std::vector<int32_t>{static_cast<int32_t>(phaser), static_cast<int32_t>(delay)}));

    pedal->clearReceivedMessages();
    const auto enableUi = SimulatedPedal::fxRequest(0x0F); // ends the import into the edit buffer
    ASSERT_TRUE(device().insertClip(clip, 6));             // behind the phaser
    ASSERT_TRUE(pedal->waitForReceived(enableUi, 1, 10000));
    pedal->waitUntilIdle();

    // Two positions wanted: 5, then 3; position 1 keeps its empty slot. Both lay before
    // the insertion point, which moved down with them.
    EXPECT_EQ(deletedPositions(), (std::vector<int>{5, 3}));
    EXPECT_EQ(pedalIds(), (std::vector<uint32_t>{comp, 0, drive, chorus, phaser, phaser, delay, delay,
                                                 flanger, comp, drive}));

    // Without enough empty positions nothing is freed and nothing changes.
    pedal->clearReceivedMessages();
    const auto before = pedalIds();
    EXPECT_FALSE(device().insertClip(clip, 0));
    pedal->waitUntilIdle();
    EXPECT_TRUE(deletedPositions().empty());
    EXPECT_EQ(pedalIds(), before);
}
