// SPDX-License-Identifier: GPL-3.0-or-later
// Steps of the connect sequence and of the disconnect that only some pedals or states
// reach: the emulator pedal's model switch, the advanced impulse-response list, the
// effect check against the server's list, patch reading and the queue drain.
#include "DeviceBehaviourFixture.h"
#include "EmulatorContent.h"

#include "online/EffectModuleList.h"

namespace
{
const std::vector<uint8_t> patchLoad = SimulatedPedal::deviceRequest(0x46);
const std::vector<uint8_t> enableAudio = SimulatedPedal::deviceRequest(0x57);
const std::vector<uint8_t> enterSync = SimulatedPedal::deviceRequest(0x50);
const std::vector<uint8_t> resetMachine = SimulatedPedal::deviceRequest(0x59);
const std::vector<uint8_t> ffsUnlink = SimulatedPedal::fileSystemRequest(0x24);
const std::vector<uint8_t> flush = SimulatedPedal::fileSystemRequest(0x09);
const std::vector<uint8_t> subCheck{0x7D, 0x00, 0x6E, 0x58, 0x05};
const std::vector<uint8_t> irInfo = SimulatedPedal::fxRequest(0x1A);
const std::vector<uint8_t> advancedIrInfo = SimulatedPedal::fxRequest(0x42);

bool contains(const std::vector<uint8_t>& message, const std::string& text)
{
    return std::search(message.begin(), message.end(), text.begin(), text.end()) != message.end();
}
} // namespace

class QVConnectStepsTest : public DeviceBehaviourTest
{
};

// The emulator pedal takes its model's identity file, restarts, drops its effect list
// and flushes before the synchronous part; once connected it is asked for its sub check.
TEST_F(QVConnectStepsTest, EmulatorPedalSwitchesToItsModelBeforeSyncMode)
{
    EmulatorContent content;
    ASSERT_TRUE(content.start());

    const auto description = SimulatedPedal::presetConfig(SimulatedPedal::Model::emulator);
    connect(description);
    pedal->waitUntilIdle();
    settle();

    const int reset = indexOfReceived(resetMachine);
    int unlinked = -1;
    const auto messages = pedal->getReceivedMessages();
    for (size_t i = 0; i < messages.size() && unlinked < 0; ++i)
        if (messages[i].bytes.size() > ffsUnlink.size() &&
            std::equal(ffsUnlink.begin(), ffsUnlink.end(), messages[i].bytes.begin() + 1) &&
            contains(messages[i].bytes, "FLST_SEQ.KT2"))
            unlinked = static_cast<int>(i);
    const int flushed = indexOfReceived(flush, static_cast<size_t>(std::max(unlinked, 0)));
    const int sync = indexOfReceived(enterSync);
    ASSERT_GE(reset, 0);
    ASSERT_GE(unlinked, 0);
    EXPECT_LT(reset, unlinked);
    EXPECT_LT(unlinked, flushed);
    EXPECT_LT(flushed, sync);
    EXPECT_EQ(pedal->getResetCount(), 1);
    EXPECT_EQ(pedal->getConfig().emulatedModelId, description.emulatedModelId);

    ASSERT_TRUE(pedal->waitForReceived(subCheck, 1, 5000));
    EXPECT_LT(indexOfReceived(enableAudio), indexOfReceived(subCheck));
    EXPECT_EQ(pedal->countReceived(subCheck), 1);
    device().disconnect();
}

// A newer pedal other than the two with the older list form is asked for the advanced
// impulse-response list, whose sixteen mask words the device reads; no sub check.
TEST_F(QVConnectStepsTest, OtherNewerPedalReadsTheAdvancedImpulseResponseList)
{
    auto description = SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar);
    description.modelName = "QV-X11";
    description.modelId = 0x6E001B00;
    description.patchModelMask = description.kdlModelMask = uint64_t{1} << 0x1B;
    description.kdlModelVersions = {};
    description.kdlModelVersions[0x1B] = 0x80;
    connect(description,
            [this]
            {
                std::vector<std::string> names(40);
                names[0] = "Room";
                names[33] = "Hall33";
                names[39] = "Last";
                pedal->setImpulseResponseNames(names);
            });
    EXPECT_EQ(pedal->countReceived(advancedIrInfo), 1);
    EXPECT_EQ(pedal->countReceived(irInfo), 0);
    EXPECT_EQ(pedal->countReceived(subCheck), 0);
    const auto slots = device().getImpulseResponseSlots();
    ASSERT_EQ(slots.size(), 40u);
    EXPECT_EQ(slots[0], "Room");
    EXPECT_EQ(slots[33], "Hall33");
    EXPECT_EQ(slots[39], "Last");
}

// The connect ends with the check against the server's list: the listed modules of this
// pedal that it cannot take are marked incompatible.
TEST_F(QVConnectStepsTest, ConnectMarksListedModulesThePedalCannotTake)
{
    // A model and a module of its own, which no other test lists: the list keeps the first
    // entry of a model for the life of the process.
    auto description = SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar);
    description.modelId = 0x6E001D00;
    description.patchModelMask = description.kdlModelMask = uint64_t{1} << 0x1D;
    description.kdlModelVersions = {};
    description.kdlModelVersions[0x1D] = 0x80;
    EffectModuleList::getInstance().parseKdlList(
        R"({"models":[{"modelId":"6E001D00","modelName":"QV-D11","effects":[)"
        R"({"fileName":"FOREIGND.KD2","version":"1.00","type":"01000099"}]}]})");
    KdlModel* entry = EffectModuleList::getInstance().findKdlModelById(0x6E001D00);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->effects.size(), 1u);
    EffectRecord* foreign = entry->effects[0];
    ASSERT_NE(foreign->deviceState, EffectRecord::incompatible);

    connect(description);
    EXPECT_EQ(foreign->deviceState, EffectRecord::incompatible);
    EXPECT_TRUE(waitFor("effects"));
}

// One "Patch Load" per patch, none at all without patches or without a bank size.
TEST_F(QVConnectStepsTest, ReadAllPatchesFollowsTheNumbering)
{
    connect();
    const uint16_t count = device().patchCount;
    const PatchNumbering numbering = device().getPatchNumbering();
    const uint16_t perBank = numbering.patchesPerBank;
    struct Row
    {
        const char* name;
        uint16_t count, perBank;
        int loads;
    };
    for (const Row& row : {Row{"three", 3, perBank, 3}, Row{"none", 0, perBank, 0}, Row{"no bank", 3, 0, 0}})
    {
        pedal->clearReceivedMessages();
        device().patchCount = row.count;
        PatchNumbering changed = numbering;
        changed.patchesPerBank = row.perBank;
        device().setPatchNumbering(changed);
        device().readAllPatches();
        pedal->waitUntilIdle();
        EXPECT_EQ(pedal->countReceived(patchLoad), row.loads) << row.name;
        EXPECT_EQ(device().patches.size(), static_cast<size_t>(row.loads)) << row.name;
    }
    device().patchCount = count;
    device().setPatchNumbering(numbering);
}

// A disconnect lets what is queued go out before the ports close, also when the pedal is
// no longer connected and no exit message stands in the way.
TEST_F(QVConnectStepsTest, DisconnectWaitsForTheQueuedRequests)
{
    connect();
    device().setState(DeviceState::Connecting);
    const auto productInfo = SimulatedPedal::fxRequest(0x11);
    pedal->clearReceivedMessages();
    pedal->addFault({productInfo, SimulatedPedal::FaultKind::delay, 150, 3});
    for (int i = 0; i < 3; ++i)
    {
        CommandRequest request;
        request.commandId = 0x6411; // "FX Product Info"
        request.noCoalesce = true;
        device().enqueueRequest(request);
    }
    device().disconnect();
    EXPECT_EQ(device().getState(), DeviceState::Disconnected);
    EXPECT_TRUE(pedal->waitForReceived(productInfo, 3, 10000)) << pedal->countReceived(productInfo);
}
