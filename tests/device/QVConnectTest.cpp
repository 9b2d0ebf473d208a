// SPDX-License-Identifier: GPL-3.0-or-later
// The connect sequence and the disconnect against the simulated pedal.
#include "QVTestFixture.h"

#include <algorithm>
#include <thread>

namespace
{
struct GenerationCase
{
    const char* name;
    SimulatedPedal::Model model;
    bool newer;
};

void PrintTo(const GenerationCase& generation, std::ostream* out)
{
    *out << generation.name;
}

class QVConnectGenerations : public QVPedalTest, public ::testing::WithParamInterface<GenerationCase>
{
};
} // namespace

// From ports appearing to "connected" through the real port check, on both protocol
// generations; what the pedal reported about itself is stored.
TEST_P(QVConnectGenerations, PortsAppearingConnectAndStoreTheIdentity)
{
    auto config = SimulatedPedal::presetConfig(GetParam().model);
    config.firmwareVersion = "1.20";
    for (size_t i = 0; i < config.kdlModelVersions.size(); ++i)
        config.kdlModelVersions[i] = static_cast<uint8_t>(i * 3 + 1);
    config.kdlModelMask = 0x8000000000000005ull;
    attachPedal(config);
    listFirmware(config.modelId, "1.20", true);

    device().start();
    ASSERT_TRUE(pumpUntil([] { return device().getState() == DeviceState::Connected; }))
        << "state " << device().getState() << ", last error " << device().getLastError();

    const QV& qv = device();
    EXPECT_EQ(qv.deviceVersion.modelId, config.modelId);
    EXPECT_EQ(qv.deviceVersion.modelVersion, "1.20");
    EXPECT_EQ(qv.patchSupportFlags, config.patchSupportFlags);
    EXPECT_EQ(qv.patchCompatibility.version, config.maxPositions);
    EXPECT_EQ(qv.kdlCompatibility.generationMask, config.kdlGenerationMask);
    EXPECT_EQ(qv.kdlCompatibility.modelMask, config.kdlModelMask);
    EXPECT_EQ(qv.kdlCompatibility.modelVersions, config.kdlModelVersions);
    EXPECT_EQ(qv.kdlCompatibility.version, config.kdlVersion);
    EXPECT_EQ(qv.fsTotalBytes, pedal->getTotalBytes());
    EXPECT_EQ(qv.fsFreeBytes, pedal->getFreeBytes());
    EXPECT_TRUE(qv.paramInfoRead);
    // Told on the message thread, which may come to it after the state has changed.
    EXPECT_TRUE(pumpUntil([this] { return delegate.count("version") >= 1; }));

    // Every patch was read, and holds the pedal's slot byte for byte (the slot is the
    // patch data followed by zeros up to the pedal's patch size).
    ASSERT_EQ(qv.patches.size(), config.patchCount);
    for (const auto& patch : qv.patches)
    {
        ASSERT_TRUE(patch.rawData != nullptr) << patch.number;
        const auto slot = pedal->getPatchSlot(patch.number);
        const auto& data = *patch.rawData;
        ASSERT_GT(data.getSize(), 36u) << patch.number;
        ASSERT_LE(data.getSize(), slot.size()) << patch.number;
        EXPECT_TRUE(std::equal(slot.begin(), slot.begin() + static_cast<std::ptrdiff_t>(data.getSize()),
                               static_cast<const uint8_t*>(data.getData())))
            << patch.number;
    }

    EXPECT_TRUE(pedal->isSyncMode());
    EXPECT_TRUE(pedal->isAudioEnabled());
    // Song names and impulse responses are asked for on the newer generation only.
    EXPECT_EQ(pedal->countReceived(templatePrefix(72)) > 0, GetParam().newer);
    EXPECT_EQ(pedal->countReceived(templatePrefix(74)) > 0, GetParam().newer);
    EXPECT_EQ(pedal->countReceived(templatePrefix(94)), 0); // both newer presets use the older IR request
}

INSTANTIATE_TEST_SUITE_P(Generations, QVConnectGenerations,
                         ::testing::Values(GenerationCase{"GuitarPedal", SimulatedPedal::Model::guitar, true},
                                           GenerationCase{"BassPedal", SimulatedPedal::Model::bass, true},
                                           GenerationCase{"OlderPedal", SimulatedPedal::Model::older, false}),
                         ::testing::PrintToStringParamName());

// A pedal the firmware list does not name is let go for good: disconnected, no error,
// and the port check does not try again.
TEST_F(QVPedalTest, UnlistedModelIsDisconnectedAndNotRetried)
{
    attachPedal(SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar));
    listFirmware(0x6E00AA00, "1.00", false);

    device().start();
    ASSERT_TRUE(pumpUntil([] { return device().getState() == DeviceState::Disconnected; }));
    pumpUntil([] { return false; }, 1500); // several port-check periods

    EXPECT_EQ(device().getState(), DeviceState::Disconnected);
    EXPECT_EQ(pedal->countReceived(SimulatedPedal::identityRequest()), 1);
    EXPECT_EQ(pedal->countReceived(templatePrefix(3)), 0); // no "Enter Async mode"
    EXPECT_EQ(pedal->countReceived(templatePrefix(6)), 0); // it was never connected: no exit messages
    EXPECT_TRUE(deviceErrors().empty());
}

// An error status during the sequence fails the connect with the pedal's status text,
// and the state goes back to where the connect started.
TEST_F(QVPedalTest, ErrorStatusEndsTheSequenceWithTheStatusText)
{
    attachPedal(SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar));
    listFirmware(0x6E001A00, "1.00", false);
    pedal->addFault({SimulatedPedal::deviceRequest(0x50), SimulatedPedal::FaultKind::errorStatus, 13, -1});

    EXPECT_EQ(connectDirectly(), 0);
    EXPECT_EQ(device().getState(), DeviceState::NoDevice);
    const auto errors = deviceErrors();
    EXPECT_NE(std::find(errors.begin(), errors.end(),
                        "ERROR in command response : Enter Sync mode - Error: Not PC MODE"),
              errors.end());
    EXPECT_EQ(pedal->countReceived(templatePrefix(44)), 0); // nothing after the failed step
}

// A pedal unplugged in the middle of its first connect went; it is not one that could not
// be connected: the failure names no step, so the user is not told it could not be
// connected.
TEST_F(QVPedalTest, PedalUnpluggedDuringItsFirstConnectIsNoConnectFailure)
{
    attachPedal(SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar));
    listFirmware(0x6E001A00, "1.00", false);
    const auto patchInfo = templatePrefix(44);
    pedal->addFault({patchInfo, SimulatedPedal::FaultKind::delay, 400, 1});
    std::thread unplugger(
        [this, &patchInfo]
        {
            if (pedal->waitForReceived(patchInfo, 1, 30000))
                pedal->vanishPorts();
        });

    EXPECT_EQ(connectDirectly(), 0);
    unplugger.join();
    EXPECT_NE(device().getState(), DeviceState::Connected);
    EXPECT_EQ(device().getConnectFailure().step, ConnectFailure::Step::none);
}

// Unplugged during a connect the port check started, and not plugged back: there is no
// pedal (the status says none was found), not one that failed.
TEST_F(QVPedalTest, PedalUnpluggedDuringAPortCheckConnectEndsWithNoDevice)
{
    attachPedal(SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar));
    listFirmware(0x6E001A00, "1.00", false);
    const auto patchInfo = templatePrefix(44);
    pedal->addFault({patchInfo, SimulatedPedal::FaultKind::delay, 1500, 1});
    std::thread unplugger(
        [this, &patchInfo]
        {
            if (pedal->waitForReceived(patchInfo, 1, 30000))
                pedal->vanishPorts();
        });
    const auto mark = device().getStateHistory().mark();
    device().start();
    // The connect opens the ports on the message thread: it is run while the pedal goes.
    const bool ended = pumpUntil([] { return !device().isPortChangeRunning(); }, 60000);
    unplugger.join();
    ASSERT_TRUE(ended);
    EXPECT_EQ(device().getState(), DeviceState::NoDevice);
    const auto states = device().getStateHistory().since(mark);
    EXPECT_EQ(std::count(states.begin(), states.end(), DeviceState::Error), 0)
        << ::testing::PrintToString(states);
}

// Through the port check the failed connect ends in the error state (and is retried).
TEST_F(QVPedalTest, MissingReplyEndsInErrorState)
{
    attachPedal(SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar));
    listFirmware(0x6E001A00, "1.00", false);
    pedal->addFault({SimulatedPedal::fxRequest(0x11), SimulatedPedal::FaultKind::noReply, 0, -1});

    // The error lasts only until the port check tries again.
    const auto mark = device().getStateHistory().mark();
    device().start();
    ASSERT_TRUE(pumpUntil(
        [mark] {
            return storedSince(mark, {DeviceState::Connecting, DeviceState::Error});
        },
        30000));
    EXPECT_TRUE(
        pumpUntil([this] { return pedal->countReceived(SimulatedPedal::identityRequest()) >= 2; }, 10000));

    // Once the pedal answers again, a later attempt connects.
    pedal->clearFaults();
    EXPECT_TRUE(pumpUntil([] { return device().getState() == DeviceState::Connected; }, 30000));
}

// An older firmware that the list wants updated, while no update can go ahead, fails
// the connect instead of leaving the device "connecting" for ever; the port check does
// not try again and again, only after the pedal is plugged in anew or a reset.
TEST_F(QVPedalTest, FirmwareUpdateThatCannotStartFailsTheConnectOnce)
{
    // A model the effect-module list does not name, so that the update has nothing to
    // download from.
    auto config = SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar);
    config.modelId = 0x6E001E00;
    config.firmwareVersion = "1.00";
    attachPedal(config);
    listFirmware(config.modelId, "1.10", true);
    const auto identity = SimulatedPedal::identityRequest();

    device().start();
    ASSERT_TRUE(pumpUntil([] { return device().getState() == DeviceState::Error; }));
    pumpUntil([] { return false; }, 2000); // many port-check periods and connect pauses
    EXPECT_EQ(device().getState(), DeviceState::Error);
    EXPECT_EQ(pedal->countReceived(identity), 1) << "retried without a new plug-in";
    EXPECT_EQ(pedal->countReceived(templatePrefix(5)), 0); // the sequence went no further
    const auto errors = deviceErrors();
    EXPECT_EQ(std::count(errors.begin(), errors.end(), "ERROR firmware update did not start"), 1);

    // Plugged in anew: one more attempt, and again only one.
    pedal->vanishPorts();
    ASSERT_TRUE(pumpUntil([] { return device().getState() == DeviceState::NoDevice; }));
    pedal->restorePorts();
    ASSERT_TRUE(pumpUntil([&] { return pedal->countReceived(identity) == 2; }));
    ASSERT_TRUE(pumpUntil([] { return device().getState() == DeviceState::Error; }));
    pumpUntil([] { return false; }, 1000);
    EXPECT_EQ(pedal->countReceived(identity), 2);

    // Asked for again (reset): one more attempt.
    device().reset();
    EXPECT_TRUE(pumpUntil([&] { return pedal->countReceived(identity) == 3; }));
    ASSERT_TRUE(pumpUntil([] { return device().getState() == DeviceState::Error; }));
}

// The same older firmware with the update flag clear goes on normally.
TEST_F(QVPedalTest, OlderFirmwareWithoutUpdateFlagConnects)
{
    auto config = SimulatedPedal::presetConfig(SimulatedPedal::Model::older);
    config.firmwareVersion = "1.00";
    attachPedal(config);
    listFirmware(config.modelId, "1.10", false);

    EXPECT_EQ(connectDirectly(), 1);
    EXPECT_TRUE(pedal->isAudioEnabled());
}

// An emulator pedal whose emulated model is not in the emulatable-model list fails with
// the model text.
TEST_F(QVPedalTest, EmulatorWithUnknownEmulatedModelFails)
{
    auto config = SimulatedPedal::presetConfig(SimulatedPedal::Model::emulator);
    config.emulatedModelId = 0x6E006600; // in no list, nor in a cached one
    attachPedal(config);
    listFirmware(config.modelId, "1.00", false);

    EXPECT_EQ(connectDirectly(), 0);
    const auto errors = deviceErrors();
    EXPECT_NE(std::find(errors.begin(), errors.end(), "ERROR loading pCurrModel"), errors.end());
    EXPECT_EQ(static_cast<uint32_t>(device().emulatedModelId), config.emulatedModelId);
    EXPECT_FALSE(pedal->isSyncMode());
}

struct DisconnectCase
{
    const char* name;
    bool editMode;
    int exitAsyncMessages;
};

static void PrintTo(const DisconnectCase& disconnect, std::ostream* out)
{
    *out << disconnect.name;
}

class QVDisconnect : public QVPedalTest, public ::testing::WithParamInterface<DisconnectCase>
{
};

// Disconnecting a connected pedal leaves its remote modes (not the asynchronous one
// while the editor holds it), empties the lists and closes the ports.
TEST_P(QVDisconnect, LeavesTheRemoteModesAndEmptiesTheLists)
{
    attachPedal(SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar));
    listFirmware(0x6E001A00, "1.00", false);
    device().start();
    ASSERT_TRUE(pumpUntil([] { return device().getState() == DeviceState::Connected; }));

    device().editMode = GetParam().editMode;
    device().patches.resize(3);
    device().disconnect();

    EXPECT_EQ(device().getState(), DeviceState::Disconnected);
    EXPECT_EQ(pedal->countReceived(templatePrefix(4)), GetParam().exitAsyncMessages);
    EXPECT_EQ(pedal->countReceived(templatePrefix(6)), 1);
    EXPECT_FALSE(pedal->isSyncMode());
    EXPECT_TRUE(device().patches.empty());
    EXPECT_TRUE(device().effects.empty());
    EXPECT_EQ(device().deviceVersion.modelId, 0u);
    EXPECT_FALSE(device().getMidiManager().arePortsOpen());

    // A second disconnect finds state 4 and sends nothing.
    device().disconnect();
    EXPECT_EQ(pedal->countReceived(templatePrefix(6)), 1);
}

// While the disconnect lets the queue run out it does not hold the connection lock; a
// second caller meanwhile returns once the ports are closed and sends nothing itself.
TEST_F(QVPedalTest, DisconnectWaitsForTheQueueWithoutTheConnectionLock)
{
    connectQuietGuitarPedal();
    device().setState(DeviceState::Connected);
    const auto exitSync = templatePrefix(6);
    const auto screenChange = templatePrefix(79);
    pedal->addFault({screenChange, SimulatedPedal::FaultKind::delay, 1500, 1});

    std::thread first([] { device().disconnect(); });
    ASSERT_TRUE(pedal->waitForReceived(exitSync, 1, 5000));
    CommandRequest slow;
    slow.commandId = 0xF00022; // "App Screen Change", answered late
    device().enqueueRequest(slow);
    ASSERT_TRUE(pedal->waitForReceived(screenChange, 1, 5000));

    bool lockFree = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
    while (!lockFree && std::chrono::steady_clock::now() < deadline)
    {
        if (device().connectionLock.try_lock())
        {
            lockFree = true;
            device().connectionLock.unlock();
        }
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(lockFree) << "the connection lock was held while the queue ran out";
    EXPECT_NE(device().getState(), DeviceState::Disconnected);

    std::thread second([] { device().disconnect(); });
    second.join();
    EXPECT_EQ(device().getState(), DeviceState::Disconnected) << "the second caller returned early";
    first.join();
    EXPECT_EQ(pedal->countReceived(exitSync), 1);
    EXPECT_FALSE(device().getMidiManager().arePortsOpen());
}

INSTANTIATE_TEST_SUITE_P(EditMode, QVDisconnect,
                         ::testing::Values(DisconnectCase{"NotEditing", false, 1},
                                           DisconnectCase{"Editing", true, 0}),
                         ::testing::PrintToStringParamName());

// A request queued while no device is known is dropped; once one is, it goes out.
TEST_F(QVPedalTest, EnqueueRequestIsDroppedWithoutADevice)
{
    attachPedal(SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar));
    ASSERT_EQ(device().getState(), DeviceState::NoDevice);
    device().getMidiManager().openPorts();

    CommandRequest request;
    request.commandId = 0xF00022; // "App Screen Change"
    device().enqueueRequest(request);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pedal->waitUntilIdle();
    EXPECT_EQ(pedal->countReceived(templatePrefix(79)), 0);

    device().setState(DeviceState::Connecting);
    device().enqueueRequest(request);
    EXPECT_TRUE(pedal->waitForReceived(templatePrefix(79), 1, 3000));
}

// Unplugging one pedal and plugging in another kind: the second connect starts from a
// clean state, with nothing of what the first pedal reported or the editor held.
TEST_F(QVPedalTest, ConnectAfterAnotherPedalStartsClean)
{
    connectQuietGuitarPedal();
    QV& qv = device();
    qv.setState(DeviceState::Connected);
    qv.selectEditingPatch(42, false, false);
    ASSERT_EQ(qv.editingPatchIndex, 42);
    waitForQuietPedal();
    qv.editMode = true;
    ASSERT_FALSE(qv.displayParams.empty());
    qv.disconnect();
    pedal->vanishPorts();

    auto config = SimulatedPedal::presetConfig(SimulatedPedal::Model::older);
    config.patchCount = 20;
    attachPedal(config);
    listFirmware(config.modelId, config.firmwareVersion, false);
    ASSERT_EQ(connectDirectly(), 1) << qv.getLastError();
    waitForQuietPedal();

    EXPECT_EQ(qv.deviceVersion.modelId, config.modelId);
    EXPECT_FALSE(qv.isNewerGeneration());
    EXPECT_EQ(qv.patches.size(), 20u);
    EXPECT_NE(qv.editingPatchIndex, 42);
    EXPECT_FALSE(qv.editMode);
    EXPECT_TRUE(qv.displayParams.empty());
    EXPECT_TRUE(qv.editingPatchSnapshot.name.empty() || qv.editingPatchSnapshot.number < 20);
}

// A pedal unplugged and plugged back between two port checks looks connected to the
// check, but the transfer that found it gone was cut: the check disconnects it and the
// next connects it again, so that what the program shows is read anew from the pedal.
TEST_F(QVPedalTest, PedalPluggedBackBeforeThePortCheckLookedIsConnectedAgain)
{
    attachPedal(SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar));
    listFirmware(0x6E001A00, "1.00", false);
    device().start();
    ASSERT_TRUE(pumpUntil([] { return device().getState() == DeviceState::Connected; }, 30000));
    waitForQuietPedal();
    holdPortCheck();

    // A check with nothing seen gone leaves the connection alone.
    auto mark = device().getStateHistory().mark();
    device().timerCallback();
    holdPortCheck();
    EXPECT_EQ(device().getStateHistory().since(mark), std::vector<int>{});

    // The operation's failure finds the ports gone; they are back before the check looks.
    pedal->vanishPorts();
    EXPECT_TRUE(device().arePedalPortsGone());
    pedal->restorePorts();
    pedal->clearReceivedMessages();
    mark = device().getStateHistory().mark();
    device().timerCallback();
    ASSERT_TRUE(pumpUntil(
        [&mark]
        {
            const auto states = device().getStateHistory().since(mark);
            return std::find(states.begin(), states.end(), DeviceState::PortsGone) != states.end() &&
                   device().getState() == DeviceState::Connected;
        },
        30000))
        << "state " << device().getState();
    EXPECT_GT(pedal->countReceived(SimulatedPedal::identityRequest()), 0);
}
