// SPDX-License-Identifier: GPL-3.0-or-later
// Version, tuner and general-status messages of the pedal as the device object takes them.
#include "QVTestFixture.h"

#include "devicelink/PedalRefusedError.h"

#include <stdexcept>
#include <thread>

namespace
{
class QVDeviceRepliesTest : public QVPedalTest
{
protected:
    void SetUp() override
    {
        QVPedalTest::SetUp();
        config = SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar);
        config.systemVersion = "2.05";
        config.presetVersion = "1.01";
        config.panelVersion = "0.30";
        attachPedal(config);
        listFirmware(config.modelId, config.firmwareVersion, false);
        ASSERT_EQ(connectDirectly(), 1) << device().getLastError();
    }

    SimulatedPedal::Config config;
};

// The version request replaces the identity's firmware text with the system version.
TEST_F(QVDeviceRepliesTest, VersionRequestReplacesTheFirmwareText)
{
    ASSERT_EQ(device().deviceVersion.modelVersion, config.firmwareVersion);
    CommandRequest request;
    request.commandId = 0xF00006;
    device().executeAndWait(request);
    EXPECT_EQ(device().deviceVersion.modelVersion, "2.05");
    EXPECT_EQ(device().deviceVersion.presetVersion, "1.01");
    EXPECT_EQ(device().deviceVersion.panelVersion, "0.30");
}

// The note alone is stored quietly; the meter value that follows is announced.
TEST_F(QVDeviceRepliesTest, TunerMessages)
{
    pedal->sendUnsolicited({0xB0, 0x62, 0x05});
    pedal->waitUntilIdle();
    EXPECT_TRUE(pumpUntil([] { return device().tunerNote.load() == 5; }));
    EXPECT_EQ(delegate.count("mode:0"), 0);

    pedal->sendUnsolicited({0xB0, 0x63, 0x07});
    EXPECT_TRUE(pumpUntil([this] { return delegate.count("mode:0") == 1; }));
    EXPECT_EQ(device().tunerMeter.load(), 7);
}

// The general status message ends a wait for it, also when it came first; without it
// the wait ends in the given error, and with an error status in a refusal.
TEST_F(QVDeviceRepliesTest, RespondenceSignal)
{
    const std::vector<uint8_t> status{0xF0, 0x7D, 0x00, 0x6E, 0x00, 0x00, 0xF7};

    device().resetRespondenceSignal();
    std::thread sender(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            pedal->sendUnsolicited(status);
        });
    EXPECT_NO_THROW(device().waitForRespondence("first"));
    sender.join();

    device().resetRespondenceSignal();
    pedal->sendUnsolicited(status);
    pedal->waitUntilIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_NO_THROW(device().waitForRespondence("early"));

    // The signal was used up by the wait: the next wait needs a new message.
    EXPECT_THROW(device().waitForRespondence("Emulation Model Send"), std::runtime_error);
    EXPECT_EQ(device().getLastError(), "Emulation Model Send timed out!");

    // A status that says no ends the wait too, as a refusal: the pedal did not do it.
    device().resetRespondenceSignal();
    pedal->sendUnsolicited({0xF0, 0x7D, 0x00, 0x6E, 0x00, 0x09, 0xF7});
    EXPECT_THROW(device().waitForRespondence("All Initialize"), PedalRefusedError);
    EXPECT_EQ(device().getLastError().rfind("ERROR in command response : All Initialize - ", 0), 0u)
        << device().getLastError();
}
} // namespace
