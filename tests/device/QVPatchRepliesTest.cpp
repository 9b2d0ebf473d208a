// SPDX-License-Identifier: GPL-3.0-or-later
// The patch replies against the simulated pedal: the pedal's edit-buffer dumps arriving
// in bursts, and patch writes and imports that the pedal refuses.
#include "QVTestFixture.h"

#include "device/DeviceRequest.h"
#include "device/QVCommandIds.h"
#include "simpedal/PedalPatchBuilder.h"
#include "simpedal/PedalWireCoding.h"

#include <thread>

using namespace quorvel::simpedal;

namespace
{
class QVPatchRepliesTest : public QVPedalTest
{
protected:
    /** The pedal's whole edit buffer as it sends it when it changed ("Patch Change Listen"). */
    std::vector<uint8_t> editBufferMessage(const std::vector<uint8_t>& patch, uint8_t flag) const
    {
        const auto config = pedal->getConfig();
        std::vector<uint8_t> message{0xF0, 0x7D, config.deviceNumber, 0x6E, 0x64, 0x12, flag};
        appendUInt16L7(message, config.patchDataSize);
        std::vector<uint8_t> transfer = patch;
        transfer.resize(config.patchDataSize, 0);
        const auto packed = pack7(transfer);
        message.insert(message.end(), packed.begin(), packed.end());
        appendUInt32L7(message, pedalCrc32(transfer));
        message.push_back(0xF7);
        return message;
    }

    std::vector<uint8_t> patchWith(const std::string& name, size_t positions,
                                   const std::string& comment) const
    {
        PedalPatchContents contents;
        contents.name = name;
        contents.englishComment = comment;
        contents.modelMask = pedal->getConfig().patchModelMask;
        contents.positions.resize(positions);
        for (size_t p = 0; p < positions; ++p)
            contents.positions[p].effectId = p % 2 == 0 ? 0x01000010u : 0u;
        return buildPedalPatchData(contents);
    }

    /** Index of the first received message whose body starts with prefix, from `from` on; -1 none. */
    int indexOfReceived(const std::vector<uint8_t>& prefix, size_t from = 0) const
    {
        const auto messages = pedal->getReceivedMessages();
        for (size_t i = from; i < messages.size(); ++i)
        {
            const auto& bytes = messages[i].bytes;
            if (bytes.size() > prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin() + 1))
                return static_cast<int>(i);
        }
        return -1;
    }
};

const std::vector<uint8_t> disableAudio = SimulatedPedal::deviceRequest(0x56);
const std::vector<uint8_t> enableAudio = SimulatedPedal::deviceRequest(0x57);
const std::vector<uint8_t> patchData = SimulatedPedal::deviceRequest(0x45);
const std::vector<uint8_t> disableUi = SimulatedPedal::fxRequest(0x0E);
const std::vector<uint8_t> enableUi = SimulatedPedal::fxRequest(0x0F);
} // namespace

// Edit-buffer dumps marked "unchanged" in quick succession: each is parsed into the
// editing patch on the MIDI thread while the revert that the one before scheduled puts
// the snapshot back on another. Run under the sanitizers this catches any write of the
// patch list that goes around its lock.
TEST_F(QVPatchRepliesTest, EditBufferBurstsKeepThePatchListWhole)
{
    connectQuietGuitarPedal();
    QV& qv = device();
    const int number = 5;
    qv.selectEditingPatch(number, false, false);
    ASSERT_EQ(qv.editingPatchIndex, number);
    waitForQuietPedal();

    // Different sizes, so that every parse reallocates the slots, ids and comment.
    const auto small = editBufferMessage(patchWith("BurstA", 3, "a"), 1);
    const auto large = editBufferMessage(patchWith("BurstB", 11, std::string(120, 'b')), 1);
    for (int burst = 0; burst < 100; ++burst)
    {
        pedal->sendUnsolicited(small);
        pedal->sendUnsolicited(large);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
    }
    pedal->waitUntilIdle();
    waitForQuietPedal(500);

    std::lock_guard<std::mutex> guard(qv.patchLock);
    ASSERT_EQ(qv.patches.size(), pedal->getConfig().patchCount);
    for (size_t i = 0; i < qv.patches.size(); ++i)
        ASSERT_EQ(qv.patches[i].number, static_cast<int>(i));
    const PatchRecord* editing = qv.getEditingPatch();
    ASSERT_NE(editing, nullptr);
    EXPECT_EQ(editing->effectIds.size(), editing->positionCount);
    EXPECT_LE(editing->slots.size(), editing->effectIds.size());
}

// A patch write or import that the pedal refuses part way stops there: none of the
// command's later requests go out, and the pedal is put back (audio on, controls
// unlocked) by a command of its own, whose status reply no other command can take.
TEST_F(QVPatchRepliesTest, RefusedWriteOrImportStopsAndPutsThePedalBack)
{
    struct Case
    {
        const char* what;
        bool import;
        const std::vector<uint8_t>& restore;
        uint64_t nextId; ///< a command of the plain status reply that the refused one does not use
        const std::vector<uint8_t>& next;
        const std::vector<uint8_t>& first; ///< the refused command's first request
    };
    connectQuietGuitarPedal();
    QV& qv = device();
    for (const Case c : {Case{"write", false, enableAudio, QVCommandId::disableUi, disableUi, disableAudio},
                         Case{"import", true, enableUi, 0x56, disableAudio, disableUi}})
    {
        SCOPED_TRACE(c.what);
        pedal->clearReceivedMessages();
        pedal->addFault({patchData, SimulatedPedal::FaultKind::errorStatus, 0x0D, 1});
        // Queued right behind the refused command; the pedal refuses it too, so it must
        // see its own error status and not the restoring request's "done".
        pedal->addFault({c.next, SimulatedPedal::FaultKind::errorStatus, 0x0D, 1});
        // The refused command is held at its first step until the next one is surely
        // queued behind it, however slowly this thread gets there.
        pedal->addFault({c.first, SimulatedPedal::FaultKind::delay, 300, 1});

        qv.editMode = c.import; // in edit mode a write goes through the edit buffer
        PatchRecord patch;
        {
            std::lock_guard<std::mutex> guard(qv.patchLock);
            patch = qv.patches[3];
        }
        ASSERT_TRUE(qv.WritePatch(&patch, false, true, 0));
        EXPECT_THROW(qv.executeAndCheck(makeRequest(c.nextId)), std::runtime_error);
        qv.editMode = false;

        ASSERT_TRUE(pedal->waitForReceived(c.restore, 1, 5000));
        waitForQuietPedal();
        EXPECT_EQ(pedal->countReceived(c.restore), 1);
        const int refused = indexOfReceived(patchData);
        ASSERT_GE(refused, 0);
        // Nothing of the refused command follows its data: the next message is the
        // next command's.
        EXPECT_EQ(indexOfReceived(c.next, static_cast<size_t>(refused)), refused + 1);
        EXPECT_GT(indexOfReceived(c.restore, static_cast<size_t>(refused)), refused + 1);
        EXPECT_TRUE(pedal->isAudioEnabled());
        EXPECT_FALSE(pedal->isUiLocked());
        pedal->clearFaults();
    }
}

// The numbering the pedal reports in its patch information gives the patch-number texts;
// the footswitch window starts where the editing patch says, at 0 without one.
TEST_F(QVPatchRepliesTest, NumberTextsAndWindowStartFollowThePedal)
{
    auto config = SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar);
    config.patchNumberMode = 0;
    config.patchesPerGroup = 100;
    config.patchesPerBank = 10;
    config.groupDigits = {0, 1, 1}; // decimal
    config.bankDigits = {0, 1, 3};  // upper-case letters
    config.patchDigits = {1, 1, 1}; // decimal, counted from 1
    attachPedal(config);
    listFirmware(config.modelId, config.firmwareVersion, false);
    ASSERT_EQ(connectDirectly(), 1) << device().getLastError();
    waitForQuietPedal();

    QV& qv = device();
    EXPECT_EQ(qv.getPatchNumberText(57), "0-F-8");
    EXPECT_EQ(qv.getPatchNumberText(0), "0-A-1");
    EXPECT_EQ(qv.getPatchNumbering().patchesPerBank, 10);

    qv.editingPatchIndex = -1;
    EXPECT_EQ(qv.getWindowStart(), 0);
    {
        std::lock_guard<std::mutex> guard(qv.patchLock);
        qv.patches[7].patchParams[8] = 3;
    }
    qv.editingPatchIndex = 7;
    EXPECT_EQ(qv.getWindowStart(), 3);
}

// A letter group reaches its last single letter: value 25 is "Z" (or "z"), 26 the first
// of two letters, whichever group carries it.
TEST_F(QVPatchRepliesTest, LetterGroupsReachTheirLastLetter)
{
    struct Row
    {
        const char* name;
        uint16_t patchesPerBank;
        SimulatedPedal::DigitGroup bank, patch;
        std::vector<std::pair<int, std::string>> texts;
    };
    const Row rows[] = {
        {"upper-case banks", 2, {0, 1, 3}, {0, 1, 1}, {{50, "Z-0"}, {51, "Z-1"}, {49, "Y-1"}}},
        {"lower-case patches", 26, {0, 1, 3}, {0, 1, 2}, {{25, "A-z"}, {26, "B-a"}, {51, "B-z"}}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto config = SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar);
        config.patchNumberMode = 0;
        config.patchCount = 52;
        config.patchesPerGroup = 52;
        config.patchesPerBank = row.patchesPerBank;
        config.groupDigits = {};
        config.bankDigits = row.bank;
        config.patchDigits = row.patch;
        attachPedal(config);
        listFirmware(config.modelId, config.firmwareVersion, false);
        ASSERT_EQ(connectDirectly(), 1) << device().getLastError();
        for (const auto& [number, text] : row.texts)
            EXPECT_EQ(device().getPatchNumberText(number), text) << number;
        returnDeviceToRest();
    }
}

// Every patch the connect read holds what the pedal stores, also those stored with
// padding and a chunk of another kind between the known ones.
TEST_F(QVPatchRepliesTest, EveryPatchReadsWholeWhateverItsChunkLayout)
{
    connectQuietGuitarPedal();
    QV& qv = device();
    std::lock_guard<std::mutex> guard(qv.patchLock);
    ASSERT_EQ(qv.patches.size(), pedal->getConfig().patchCount);
    for (const PatchRecord& patch : qv.patches)
    {
        PedalPatchContents stored;
        ASSERT_TRUE(pedal->getSlotContents(patch.number, stored)) << patch.number;
        size_t effects = 0;
        for (const auto& position : stored.positions)
            effects += position.effectId != 1 ? 1 : 0;
        EXPECT_EQ(patch.name, stored.name) << patch.number;
        EXPECT_EQ(patch.comment, stored.englishComment) << patch.number;
        EXPECT_EQ(patch.slots.size(), effects) << patch.number;
        EXPECT_EQ(patch.patchParams[7], static_cast<int32_t>(stored.patchParams[7])) << patch.number;
    }
}
