// SPDX-License-Identifier: GPL-3.0-or-later
// Port watching of the device base over the loopback MIDI backend: ports that appear,
// vanish or are only half there, the states in which the check must hold still, and the
// route of a command out through the device and back into its command queue.
#include "device/KestDevice.h"
#include "devicelink/Command.h"
#include "devicelink/CommandRequest.h"
#include "devicelink/LoopbackMidiBackend.h"
#include "devicelink/SysExMessage.h"
#include "devicelink/Timing.h"
#include "support/HoldsInOrder.h"
#include "support/PumpUntil.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>

namespace
{
// Both port names begin with the "PortWatch Pedal" text that PortWatchDevice hands to its base,
// and the tests rely on the device finding its ports by it. Change the three together.
const std::string inputName = "PortWatch Pedal MIDI 1";
const std::string outputName = "PortWatch Pedal MIDI 2";
constexpr uint64_t echoId = 0x7E57;

// Made-up request and reply bodies for one round trip, independent of the protocol tables.
const std::vector<uint8_t> echoRequest{0x7D, 0x00, 0x6E, 0x10};
// Differs from the request only in its last byte, 0x11 against 0x10, so neither body can be taken
// for the other.
const std::vector<uint8_t> echoReply{0x7D, 0x00, 0x6E, 0x11};

/** Lets several port-check periods go by. */
void pumpPeriods(int periods)
{
    // The condition never holds, so the wait runs its full length: pumpPeriods(3) lasts three
    // scaled check periods.
    pumpUntil([] { return false; }, periods * quorvel::scaledMs(KestDevice::portCheckPeriodMs));
}

/** A pedal that answers the echo request. */
class EchoPeer : public LoopbackPeer
{
public:
    void onMessageFromHost(const juce::MidiMessage& message) override
    {
        if (!message.isSysEx())
            return;
        // JUCE leaves the F0 and F7 framing bytes out of this data, which is why the echo bodies
        // are written without them.
        const auto* data = message.getSysExData();
        const std::vector<uint8_t> body(data, data + message.getSysExDataSize());
        if (body == echoRequest)
            sendSysExToHost(echoReply);
    }
};

/** The device base with a connect sequence that only reports what the test asks for. */
class PortWatchDevice : public KestDevice
{
public:
    explicit PortWatchDevice(MidiBackend& backend) : KestDevice({"PortWatch Pedal"}, &backend)
    {
        commandManager.addCommand(Command("Echo", echoId, SysExMessage(echoRequest, false, true),
                                          SysExMessage(echoReply, false, true), nullptr));
    }

    // A connect still under way runs this class's override and uses its members, so it has to end
    // before they are destroyed. Stopping first means that a connect let go here finishes on a
    // stopped device.
    ~PortWatchDevice() override
    {
        stop();
        release();
        pumpUntil([this] { return !isPortChangeRunning(); });
    }

    void connect(std::function<void(bool)> done) override
    {
        KestDevice::connect(nullptr);
        // Recorded before the count goes up, so a test that has seen the new count also sees the
        // port state that belongs to it.
        portsOpenAtConnect = midiManager.arePortsOpen();
        ++connects;
        // The count is already raised here, so a test can see that the connect has begun while it
        // is still held. If release() comes between this check and the wait, the promise is
        // already set and the wait returns at once. A promise gives out its future only once, so a
        // device can hold one connect in its life.
        if (holdConnect)
            releaseConnect.get_future().wait();
        done(connectSucceeds.load());
    }

    void disconnect() override
    {
        // Taken before the base class runs its own disconnect, which moves the state on; this
        // keeps what the device was in when the call came.
        stateAtDisconnect = getState();
        ++disconnects;
        KestDevice::disconnect();
    }

    void release()
    {
        // The exchange lets only the first call set the promise, since setting it twice would
        // throw. A test may therefore release early and the destructor call this again, and
        // without a held connect nothing happens.
        if (holdConnect.exchange(false))
            releaseConnect.set_value();
    }

    bool isCheckArmed() { return isTimerRunning(); }

    // Atomic because a connect can block in its hold while the test goes on reading these from its
    // own thread.
    std::atomic<int> connects{0};
    std::atomic<int> disconnects{0};
    std::atomic<int> stateAtDisconnect{-1};
    std::atomic<bool> portsOpenAtConnect{false};
    std::atomic<bool> connectSucceeds{true};
    std::atomic<bool> holdConnect{false};
    std::promise<void> releaseConnect;
};

class KestDevicePortWatch : public ::testing::Test
{
protected:
    void plugIn() { backend.attachPeer(inputName, outputName, peer); }
    void setPlugged(bool present) { backend.setPortsPresent(inputName, outputName, present); }

    bool waitForState(int state)
    {
        // Looks at the current state only, so one that comes and goes between two looks can be
        // missed; the state history is the way to check those.
        return pumpUntil([&] { return device.getState() == state; });
    }

    // Declared before the device, which keeps a pointer to it: members are destroyed in reverse
    // order, so the device goes first.
    LoopbackMidiBackend backend;
    std::shared_ptr<EchoPeer> peer = std::make_shared<EchoPeer>();
    PortWatchDevice device{backend};
};
} // namespace

TEST_F(KestDevicePortWatch, PortsAppearingConnectAndVanishingPortsDisconnect)
{
    device.start();
    pumpPeriods(3);
    EXPECT_EQ(device.connects, 0);
    EXPECT_EQ(device.getState(), DeviceState::NoDevice);

    plugIn();
    ASSERT_TRUE(waitForState(DeviceState::Connected));
    EXPECT_EQ(device.connects, 1);
    EXPECT_TRUE(device.portsOpenAtConnect);
    EXPECT_TRUE(backend.isOutputOpen(outputName));
    EXPECT_TRUE(backend.isInputOpen(inputName));

    // A request leaves through the device's output and its reply comes back into the queue.
    CommandRequest echo(echoId, "");
    echo.timeoutMs = 2000;
    Command* answered = device.getCommandManager().executeAndWait(echo);
    ASSERT_NE(answered, nullptr);
    EXPECT_EQ(answered->state.load(), CommandState::Completed);

    setPlugged(false);
    // Both conditions are needed: the override raises the count before the base disconnect has
    // run, so the count alone could be seen too early.
    ASSERT_TRUE(
        pumpUntil([&] { return device.disconnects == 1 && device.getState() == DeviceState::Disconnected; }));
    EXPECT_EQ(device.stateAtDisconnect, DeviceState::PortsGone);
    EXPECT_FALSE(backend.isOutputOpen(outputName));
    EXPECT_FALSE(backend.isInputOpen(inputName));
    EXPECT_TRUE(pumpUntil([&] { return device.isCheckArmed(); }));

    // Pulling the cable is no explicit disconnect: the pedal comes back by itself.
    setPlugged(true);
    ASSERT_TRUE(
        pumpUntil([&] { return device.connects == 2 && device.getState() == DeviceState::Connected; }));
}

TEST_F(KestDevicePortWatch, ExplicitDisconnectHoldsUntilThePortsVanishOrReset)
{
    plugIn();
    device.start();
    ASSERT_TRUE(waitForState(DeviceState::Connected));

    device.disconnect();
    // The ports are still present here, so any of these checks would reconnect if the explicit
    // disconnect did not hold.
    pumpPeriods(4);
    EXPECT_EQ(device.connects, 1);
    EXPECT_EQ(device.getState(), DeviceState::Disconnected);

    setPlugged(false);
    // NoDevice shows that a check has seen the ports gone. Plugging back in before that could hide
    // the gap from the check and leave the hold in place.
    ASSERT_TRUE(waitForState(DeviceState::NoDevice));
    EXPECT_EQ(device.disconnects, 1) << "vanishing ports after an explicit disconnect start no second one";

    setPlugged(true);
    ASSERT_TRUE(
        pumpUntil([&] { return device.connects == 2 && device.getState() == DeviceState::Connected; }));

    device.disconnect();
    pumpPeriods(2);
    EXPECT_EQ(device.connects, 2);
    // The ports stay present this time, so the third connect can come only from the reset lifting
    // the hold.
    device.reset();
    ASSERT_TRUE(
        pumpUntil([&] { return device.connects == 3 && device.getState() == DeviceState::Connected; }));
}

TEST_F(KestDevicePortWatch, FailedConnectEndsInErrorAndIsRetried)
{
    device.connectSucceeds = false;
    plugIn();
    // Each error lasts only until the next check tries again: the record shows them.
    const auto mark = device.getStateHistory().mark();
    device.start();
    ASSERT_TRUE(pumpUntil(
        [&]
        {
            return holdsInOrder(
                device.getStateHistory().since(mark),
                {DeviceState::Connecting, DeviceState::Error, DeviceState::Connecting, DeviceState::Error});
        }));
    // A lower bound, because retries go on while the test is looking.
    EXPECT_GE(device.connects, 2);

    device.connectSucceeds = true;
    ASSERT_TRUE(waitForState(DeviceState::Connected));
}

TEST_F(KestDevicePortWatch, HalfPresentPortsCountAsAbsent)
{
    for (const bool inputOnly : {true, false})
    {
        SCOPED_TRACE(inputOnly ? "input only" : "output only");
        LoopbackMidiBackend halfBackend;
        // The empty name leaves that side without a port: the first pass has only the input, the
        // second only the output.
        halfBackend.attachPeer(inputOnly ? inputName : "", inputOnly ? "" : outputName,
                               std::make_shared<EchoPeer>());
        PortWatchDevice halfDevice(halfBackend);
        halfDevice.start();
        pumpPeriods(3);
        EXPECT_EQ(halfDevice.connects, 0);
        EXPECT_EQ(halfDevice.getState(), DeviceState::NoDevice);
    }
}

TEST_F(KestDevicePortWatch, BusyStatesStartNoConnectOrDisconnect)
{
    for (const int busy : {DeviceState::Connecting, DeviceState::UpdatingEffects, DeviceState::PortsGone,
                           DeviceState::RestoringDefaults})
    {
        SCOPED_TRACE(busy);
        LoopbackMidiBackend busyBackend;
        busyBackend.attachPeer(inputName, outputName, std::make_shared<EchoPeer>());
        PortWatchDevice busyDevice(busyBackend);
        // Set before the start, so that the very first check already meets the busy state.
        busyDevice.setState(busy);
        busyDevice.start();
        pumpPeriods(2);
        // Present, absent and present again gives the check a reason both to connect and to
        // disconnect while the state forbids either.
        busyBackend.setPortsPresent(inputName, outputName, false);
        pumpPeriods(2);
        busyBackend.setPortsPresent(inputName, outputName, true);
        pumpPeriods(2);
        EXPECT_EQ(busyDevice.connects, 0);
        EXPECT_EQ(busyDevice.disconnects, 0);
        EXPECT_EQ(busyDevice.getState(), busy);
        EXPECT_TRUE(busyDevice.isCheckArmed());

        // The check resumes once the device leaves the busy state.
        busyDevice.setState(DeviceState::NoDevice);
        EXPECT_TRUE(pumpUntil([&] { return busyDevice.connects == 1; }));
    }
}

TEST_F(KestDevicePortWatch, ConnectFinishingAfterStopChangesNothing)
{
    device.holdConnect = true;
    plugIn();
    device.start();
    ASSERT_TRUE(pumpUntil([&] { return device.connects == 1; }));
    EXPECT_FALSE(device.isCheckArmed()) << "no check runs while a connect is under way";

    device.stop();
    EXPECT_EQ(device.getState(), DeviceState::Disconnected);
    // The held connect now reports success, as connectSucceeds is still true, yet the state must
    // stay as stop() left it.
    device.release();
    ASSERT_TRUE(pumpUntil([&] { return !device.isPortChangeRunning(); }));
    pumpPeriods(2);
    EXPECT_EQ(device.getState(), DeviceState::Disconnected);
    EXPECT_FALSE(device.isCheckArmed());
    EXPECT_EQ(device.connects, 1);
}
