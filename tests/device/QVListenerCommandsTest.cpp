// SPDX-License-Identifier: GPL-3.0-or-later
// Messages the pedal sends by itself, through the device object to its listeners,
// against the simulated pedal.
#include "QVTestFixture.h"

#include <cmath>

namespace
{
using Event = SimulatedPedal::PedalEvent;

/** Records the notifications that the pedal's own messages cause. */
struct PedalMessageDelegate : RecordingDelegate
{
    void hardwareUiLockChanged(int state) override { add("lock:" + std::to_string(state)); }
    void impulseResponsesChanged() override { add("ir"); }
    void deviceDataChanged(int what) override { add("data:" + std::to_string(what)); }
    void rhythmLooperInfoReceived() override { add("rhythm"); }
    void firmwareUpdateProgress(int stage, float progress) override
    {
        // Progress is scaled to whole tenths so the event text doesn't depend on float formatting:
        // stage 2 at progress 1.0 is recorded as "firmware:2:10".
        add("firmware:" + std::to_string(stage) + ":" + std::to_string(std::lround(progress * 10)));
    }
};

// Lets the simulated pedal speak first and checks what comes out at the listeners, in the device's
// stored state or in the answers the pedal receives. SetUp registers the recorder and attaches a
// pedal but doesn't connect, so a test can still change the pedal before it calls connectNow or
// start.
class QVListenerCommandsTest : public QVPedalTest
{
protected:
    void SetUp() override
    {
        QVPedalTest::SetUp();
        device().addListener(&messages);
        attachPedal(SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar));
        listFirmware(0x6E001A00, "1.00", false);
    }

    void TearDown() override
    {
        // The recorder is a member of the test object, so it has to leave the device's listener
        // list before that object is destroyed.
        device().removeListener(&messages);
        QVPedalTest::TearDown();
    }

    void connectNow()
    {
        ASSERT_EQ(connectDirectly(), 1) << device().getLastError();
        waitForQuietPedal();
        // Drops the traffic of the connection itself, so that later counts of received messages
        // start from zero.
        pedal->clearReceivedMessages();
    }

    bool waitFor(const std::string& event, int count = 1)
    {
        // The count covers the whole test, not just the time since this call. To wait for a
        // repeated event, take the count beforehand and pass one more.
        return pumpUntil([&] { return messages.count(event) >= count; }, 5000);
    }

    PedalMessageDelegate messages;
};

TEST_F(QVListenerCommandsTest, PedalEventsReachTheListeners)
{
    connectNow();
    struct Case
    {
        Event event;
        const char* notification;
    };
    const Case cases[] = {
        {Event::uiLocked, "lock:1"},           {Event::uiUnlocked, "lock:2"},
        {Event::tapModeEntered, "mode:4"},     {Event::tapModeLeft, "mode:5"},
        {Event::updaterDone, "firmware:2:10"}, {Event::asyncModeLeft, "lock:2"},
    };
    for (const auto& c : cases)
    {
        // Sums both recorders, so it doesn't matter which of them notes the event. The earlier
        // count is needed because "lock:2" is expected twice, for uiUnlocked and again for
        // asyncModeLeft.
        const int before = messages.count(c.notification) + delegate.count(c.notification);
        pedal->announce(c.event);
        EXPECT_TRUE(pumpUntil(
            [&] { return messages.count(c.notification) + delegate.count(c.notification) > before; }, 5000))
            << c.notification;
    }
}

TEST_F(QVListenerCommandsTest, AsyncModeEntryIsAnsweredOnceAndLocksAtOnce)
{
    connectNow();
    const std::vector<uint8_t> done{0x7D, 0x00, 0x6E, 0x00, 0x00};
    pedal->announce(Event::asyncModeEntered);
    ASSERT_TRUE(pedal->waitForReceived(done, 1, 5000));
    EXPECT_TRUE(waitFor("lock:1"));
    // The condition is never true, so this keeps pumping for the full 200 and gives a surplus
    // second answer time to arrive before the count is checked.
    pumpUntil([] { return false; }, 200);
    EXPECT_EQ(pedal->countReceived(done), 1);
}

TEST_F(QVListenerCommandsTest, PowerDownAndParameterScanAreAnswered)
{
    connectNow();
    pedal->announce(Event::poweringDown);
    EXPECT_TRUE(pedal->waitForReceived(SimulatedPedal::fxRequest(0x2D), 1, 5000));
    pedal->announce(Event::paramScanRequested);
    EXPECT_TRUE(pedal->waitForReceived(SimulatedPedal::fxRequest(0x04), 1, 5000));
}

TEST_F(QVListenerCommandsTest, PreselectedPatchAndRhythmFiguresAreStored)
{
    connectNow();
    pedal->announcePreselectedPatch(37);
    ASSERT_TRUE(waitFor("data:15"));
    EXPECT_EQ(device().preselectedPatch, 37);

    // The figures all differ, so a mix-up of two fields would show, and 300 doesn't fit into a
    // single byte.
    pedal->announceRhythmLooperInfo({1, 2, 3, 4, 5}, 6, 300, 9);
    ASSERT_TRUE(waitFor("rhythm"));
    const auto info = device().getRhythmLooperInfo();
    EXPECT_EQ(info.bytes, (std::array<uint8_t, 5>{1, 2, 3, 4, 5}));
    EXPECT_EQ(info.mode, 6);
    EXPECT_EQ(info.value, 300);
    EXPECT_EQ(info.last, 9);
}

// Both list forms replace the slots, each with its group's mask word, and the count of
// factory slots (a 14-bit value: 130 needs both of its bytes).
TEST_F(QVListenerCommandsTest, ImpulseResponseListsReplaceTheSlotList)
{
    auto config = SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar);
    config.factoryIrCount = 130;
    // Attached again with the changed configuration, which has to happen before connecting.
    attachPedal(config);
    connectNow();
    const std::vector<std::string> names{"Room", "", "Cabinet9X", "Hall"};
    pedal->setImpulseResponseNames(names);
    for (const bool advanced : {false, true})
    {
        // Without the earlier count, the second pass would be satisfied by the notification of the
        // first.
        const int before = messages.count("ir");
        pedal->announceImpulseResponses(advanced);
        ASSERT_TRUE(waitFor("ir", before + 1));
        EXPECT_EQ(device().getImpulseResponseSlots(), names);
        const auto slots = device().getIrSlots();
        ASSERT_EQ(slots.size(), names.size());
        for (size_t i = 0; i < slots.size(); ++i)
        {
            EXPECT_EQ(slots[i].name, names[i]);
            // Bit i stands for slot i: 1 + 4 + 8 = 13, with bit 1 clear because the second name is
            // empty. Even that unnamed slot carries the mask of the whole group.
            EXPECT_EQ(slots[i].mask, 0b1101u) << "the named slots 0, 2 and 3";
        }
        EXPECT_EQ(device().getFactoryIrCount(), 130);
    }
}

TEST_F(QVListenerCommandsTest, SongNamesAreReadIntoTheModel)
{
    pedal->setSongNames({"Intro", "Verse Riff", "Outro"});
    connectNow();
    device().requestSongListNames();
    // Read without any waiting, so the request above must not return before the names are stored.
    const auto songs = device().getSongNames();
    ASSERT_EQ(songs.size(), 3u);
    // Song numbers count from zero, like the index.
    EXPECT_EQ(songs[1].number, 1);
    EXPECT_EQ(songs[1].name, "Verse Riff");
    EXPECT_EQ(songs[2].name, "Outro");
    EXPECT_TRUE(device().getSongListFlag());
}

TEST_F(QVListenerCommandsTest, ReconnectRequestReconnectsWithNotificationsOn)
{
    device().start();
    ASSERT_TRUE(pumpUntil([] { return device().getState() == DeviceState::Connected; }, 30000))
        << device().getLastError();
    // Connecting asks for the pedal's identity, so a higher count later proves a real new
    // connection and not just a change of state.
    const int identities = pedal->countReceived(SimulatedPedal::identityRequest());

    device().setEnabled(false); // as an interrupted operation would leave it
    // Connected before and after: only the record of states tells the reconnect is over.
    const auto mark = device().getStateHistory().mark();
    pedal->announce(Event::reconnectRequested);
    ASSERT_TRUE(pumpUntil(
        [mark] {
            return storedSince(mark,
                               {DeviceState::Disconnected, DeviceState::Connecting, DeviceState::Connected});
        },
        30000));
    EXPECT_GT(pedal->countReceived(SimulatedPedal::identityRequest()), identities);
    // The returned value is taken as the setting before this call: true means the reconnect has
    // already undone the setEnabled(false) above.
    EXPECT_TRUE(device().setEnabled(true));
}
} // namespace
