// SPDX-License-Identifier: GPL-3.0-or-later
// A pedal without factory IRs: its first slot, 001, is a user slot like any other, and an
// IR dropped there that the pedal did not confirm is told as such.
#include "IRPageFixture.h"

#include <thread>

namespace
{
constexpr int slotCount = 20;

struct UnconfirmedCase
{
    const char* what;
    bool unplugged; ///< the pedal goes at its analysis; else it never answers it
    const char* told;
};
} // namespace

class IRFirstSlotImportTest : public IRListTest, public ::testing::WithParamInterface<UnconfirmedCase>
{
protected:
    void connectPedalWithoutFactoryIrs()
    {
        ASSERT_NO_FATAL_FAILURE(connectIrPedal({}, slotCount, 0));
        ASSERT_NO_FATAL_FAILURE(makePage());
    }
};

TEST_P(IRFirstSlotImportTest, AnUnconfirmedIrInSlotOneIsToldAsUnconfirmed)
{
    const auto& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(connectPedalWithoutFactoryIrs());
    // Unanswered, also where the pedal goes at the analysis: an answer quicker than the
    // unplug would confirm the IR.
    pedal->addFault({analyzeIrPrefix, SimulatedPedal::FaultKind::noReply, 0, -1});
    std::thread unplugger(
        [this, &c]
        {
            if (c.unplugged && pedal->waitForReceived(analyzeIrPrefix, 1, 20000))
                pedal->vanishPorts();
        });
    const juce::StringArray files{writeFile("First.wav", waveBytes(7))};
    list().fileDragEnter(files, 20, yForIndex(1));
    list().filesDropped(files, 20, yForIndex(1));
    const bool ended = waitForImportEnd();
    unplugger.join();
    ASSERT_TRUE(ended);
    EXPECT_EQ(analyzedSlots(), std::vector<int>{0});
    // The result is told after the import has ended.
    EXPECT_TRUE(pumpUntil([] { return !noticesShown().isEmpty(); }, 10000));
    pump(200); // a second notice would come now
    EXPECT_EQ(noticesShown().joinIntoString(" | "), juce::String(c.told));
}

INSTANTIATE_TEST_SUITE_P(
    PedalFaults, IRFirstSlotImportTest,
    ::testing::Values(
        UnconfirmedCase{"silentAtAnalysis", false,
                        "The pedal did not confirm the IR for slot 001, so the slot may or may not hold it."},
        UnconfirmedCase{"unpluggedAtAnalysis", true,
                        "The pedal was disconnected before it confirmed the IR for slot 001, so the slot may "
                        "or may not hold it."}),
    [](const ::testing::TestParamInfo<UnconfirmedCase>& row) { return std::string(row.param.what); });
