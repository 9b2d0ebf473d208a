// SPDX-License-Identifier: GPL-3.0-or-later
// The editing patch shared between the message thread's edits and the device threads that
// replace or clear the patch list (a reconnect), and the auto save a clip insert or a discard owes the
// pedal when the pedal goes in the middle of it. Run also under the sanitizers.
#include "DeviceBehaviourFixture.h"

#include <atomic>
#include <thread>

namespace
{
constexpr int autoSaveSetting = 15;

class QVEditingPatchRaceTest : public DeviceBehaviourTest
{
protected:
    int pedalAutoSave() const
    {
        const auto settings = pedal->getGlobalSettings();
        const auto it = settings.find(autoSaveSetting);
        return it != settings.end() ? it->second : -1;
    }
};
} // namespace

// Knobs, the level and the footswitch window edited while the pedal reconnects: the
// reconnect clears the list the edits write into, and no edit may reach a record that is
// gone (the sanitizers see it when one does).
TEST_F(QVEditingPatchRaceTest, EditsWhileThePedalReconnectsTouchNoRecordThatIsGone)
{
    connect();
    edit(3);
    std::atomic<bool> reconnected{false};
    std::thread knobs(
        [&]
        {
            for (int k = 0; !reconnected; ++k)
            {
                device().setSlotParameter(0, k % 4, k % 100);
                device().setEditingPatchLevel(k % 120);
                uint8_t first = 0;
                bool moved = false;
                device().getSlotTarget(k % 6, first, moved);
                device().shiftFootswitchWindow(k % 6);
            }
        });
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(connectDirectly(), 1) << device().getLastError();
        device().setState(DeviceState::Connected);
        device().selectEditingPatch(3, false, false);
    }
    reconnected = true;
    knobs.join();
    std::lock_guard<std::mutex> guard(device().patchLock);
    ASSERT_NE(device().getEditingPatch(), nullptr);
    EXPECT_EQ(device().getEditingPatch()->number, 3);
}

// A clip insert or a discard of the edits switched the pedal's auto save off, and the
// pedal went before it was back on: the off was the program's, not the user's. Switching
// it on again fails, the cache keeps the user's on, and the next connect puts it back on
// the pedal, whichever generation the pedal is.
TEST_F(QVEditingPatchRaceTest, AutoSaveHeldOffComesBackWithThePedal)
{
    struct Row
    {
        const char* name;
        SimulatedPedal::Model model;
        bool clip; ///< else the discard, which the pedal leaves in the middle of
    };
    const Row rows[] = {
        {"clip insert, newer pedal", SimulatedPedal::Model::guitar, true},
        {"discard, newer pedal", SimulatedPedal::Model::guitar, false},
        {"discard, older pedal", SimulatedPedal::Model::older, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        returnDeviceToRest();
        connect(row.model);
        device().setGlobalSetting(autoSaveSetting, 1);
        drainQueue();
        ASSERT_EQ(pedalAutoSave(), 1);

        if (row.clip)
        {
            ASSERT_TRUE(device().holdAutoSaveForClip());
            drainQueue();
            ASSERT_EQ(pedalAutoSave(), 0);
            pedal->vanishPorts();
            EXPECT_FALSE(device().restoreAutoSave());
        }
        else
        {
            edit(3);
            // The edit's own selection must be out before the discard's is counted: taken
            // for the discard's, it would unplug the pedal before the off.
            EXPECT_TRUE(pumpUntil([] { return device().waitForOrderedJobs(0); }, 30000));
            drainQueue();
            // The pedal goes while it is still at the selection that follows the off: its
            // answer, to the program change that ends the selection, is late, so the
            // unplug comes first however slowly this thread wakes.
            const std::vector<uint8_t> selection{0xC0};
            pedal->addFault({selection, SimulatedPedal::FaultKind::delay, 2000, 1});
            const int selectionsBefore = pedal->countReceived(selection);
            std::thread unplugger(
                [this, selection, selectionsBefore]
                {
                    if (pedal->waitForReceived(selection, selectionsBefore + 1, 20000))
                        pedal->vanishPorts();
                });
            device().discardEditingPatchEdits();
            // Pumped: the device's jobs may wait for the message thread.
            EXPECT_TRUE(pumpUntil([] { return device().waitForOrderedJobs(0); }, 30000));
            unplugger.join();
            EXPECT_EQ(pedalAutoSave(), 0);
        }
        EXPECT_TRUE(device().autoSave());

        pedal->restorePorts();
        device().disconnect();
        ASSERT_EQ(connectDirectly(), 1) << device().getLastError();
        device().setState(DeviceState::Connected);
        EXPECT_EQ(pedalAutoSave(), 1);
        EXPECT_TRUE(device().autoSave());
        EXPECT_FALSE(device().autoSaveHeld.load());
    }

    // Owed once only: a later connect reads the pedal's own setting as the user's.
    device().setGlobalSetting(autoSaveSetting, 0);
    drainQueue();
    device().disconnect();
    ASSERT_EQ(connectDirectly(), 1) << device().getLastError();
    EXPECT_EQ(pedalAutoSave(), 0);
    EXPECT_FALSE(device().autoSave());
}
