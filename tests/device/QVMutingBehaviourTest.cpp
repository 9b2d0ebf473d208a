// SPDX-License-Identifier: GPL-3.0-or-later
// While the emulation change or the defaults' restore waits for the pedal to finish, no
// notification reaches a listener, and afterwards they reach it again.
#include "DeviceBehaviourFixture.h"
#include "EmulatorContent.h"

#include <thread>

namespace
{
class QVMutingBehaviourTest : public DeviceBehaviourTest
{
protected:
    /** While the device waits for the pedal's general reply to `request` (which the
        pedal never sends), the pedal announces its tap mode; then the task fails. */
    void announceWhileWaiting(const std::vector<uint8_t>& request, const std::function<void()>& startTask)
    {
        pedal->addFault({request, SimulatedPedal::FaultKind::noReply, 0, -1});
        pedal->clearReceivedMessages();
        startTask();
        ASSERT_TRUE(pumpUntil([&] { return pedal->countReceived(request) > 0; }, 20000));
        pedal->announce(SimulatedPedal::PedalEvent::tapModeEntered);
        ASSERT_TRUE(pumpUntil([] { return device().getState() == DeviceState::Error; }, 30000));
        settle(300);
        EXPECT_EQ(events.count("mode:4"), 0);
        EXPECT_TRUE(device().isEnabled());

        // Heard again once the task has ended.
        pedal->announce(SimulatedPedal::PedalEvent::tapModeLeft);
        EXPECT_TRUE(waitFor("mode:5"));
    }
};
} // namespace

TEST_F(QVMutingBehaviourTest, DefaultsRestoreIsSilentWhileThePedalResets)
{
    connect();
    announceWhileWaiting(SimulatedPedal::deviceRequest(0x5A), [] { device().startAllInitialize(); });
}

TEST_F(QVMutingBehaviourTest, EmulationChangeIsSilentWhileThePedalSwitches)
{
    EmulatorContent content;
    ASSERT_TRUE(content.start());
    connect(SimulatedPedal::presetConfig(SimulatedPedal::Model::emulator));
    auto send = SimulatedPedal::deviceRequest(0x58);
    send.push_back(0x03); // "Emulation Model Send"
    announceWhileWaiting(send, [] { device().startEmulationChange(0x6E001900, false); });
}
