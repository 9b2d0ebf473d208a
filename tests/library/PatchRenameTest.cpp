// SPDX-License-Identifier: GPL-3.0-or-later
// A patch renamed in the patch page's list: the list ends as the pedal holds the slot, the
// pedal's sound is back on whatever happened, and the list is told how it ended.
#include "PatchListFixture.h"

#include <optional>
#include <string>

namespace
{
/** Long enough for the cable to be still out when the request's wait ends (scaled alike). */
constexpr int unpluggedMs = 20000;
std::string trimmed(std::string name)
{
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0'))
        name.pop_back();
    return name;
}
} // namespace

class PatchRenameTest : public PatchListFixture
{
protected:
    static constexpr int row = 4;

    /** Renames the row as the user does, and waits until the list was told. */
    void rename(const juce::String& name)
    {
        list->cellTextEdited(2, row, name);
        ASSERT_TRUE(pumpUntil([] { return device().waitForOrderedJobs(0); }, 60000));
        // A late answer still comes: what it changes is read before the names are compared.
        pedal->waitUntilIdle(15000);
        ASSERT_TRUE(settleDeviceNotifications());
        ASSERT_TRUE(list->getLastRenameOutcome().has_value());
    }

    std::string pedalName() const
    {
        quorvel::simpedal::PedalPatchContents contents;
        return pedal->getSlotContents(row, contents) ? trimmed(contents.name) : std::string("<none>");
    }
};

TEST_F(PatchRenameTest, ARenameThePedalDidNotTakeLeavesTheListAsThePedalHoldsItAndTheSoundOn)
{
    using Kind = PedalOutcome::Kind;
    using FaultKind = SimulatedPedal::FaultKind;
    const auto write = SimulatedPedal::deviceRequest(0x45);
    const auto unmute = SimulatedPedal::deviceRequest(0x57);
    const struct
    {
        const char* fault;
        std::optional<FaultKind> kind;
        std::vector<uint8_t> request;
        int value;
        const char* name;
        Kind written, unmuted;
        bool pedalRenamed;
    } rows[] = {
        {"none", std::nullopt, {}, 0, "Taken", Kind::done, Kind::done, true},
        {"refused", FaultKind::errorStatus, write, 9, "Refused", Kind::refused, Kind::done, false},
        {"answer lost", FaultKind::replyLost, write, 0, "Lost", Kind::notAnswered, Kind::done, true},
        {"answer late", FaultKind::delay, write, 10500, "Late", Kind::notAnswered, Kind::done, true},
        {"no answer", FaultKind::noReply, write, 0, "Unanswered", Kind::notAnswered, Kind::done, false},
        {"unmute refused", FaultKind::errorStatus, unmute, 9, "Muted", Kind::done, Kind::refused, true},
    };
    for (const auto& c : rows)
    {
        SCOPED_TRACE(c.fault);
        const std::string before = pedalName();
        if (c.kind)
            pedal->addFault({c.request, *c.kind, c.value, 1});
        ASSERT_NO_FATAL_FAILURE(rename(c.name));
        const auto outcome = *list->getLastRenameOutcome();
        EXPECT_EQ(outcome.write.kind, c.written);
        EXPECT_EQ(outcome.unmute.kind, c.unmuted);
        EXPECT_EQ(pedalName(), c.pedalRenamed ? c.name : before);
        EXPECT_EQ(trimmed(devicePatch(row).name), pedalName());
        EXPECT_EQ(trimmed(list->getCellText(2, row).toStdString()), pedalName());
        if (c.unmuted == Kind::done)
            EXPECT_TRUE(pedal->isAudioEnabled());
        const bool told = c.written != Kind::done || c.unmuted != Kind::done;
        EXPECT_EQ(noticesShown().size(), told ? 1 : 0) << noticesShown().joinIntoString(" | ");
        if (c.unmuted != Kind::done)
            EXPECT_EQ(noticesContaining("sound"), 1);
        closeNotices();
        pedal->clearFaults();
    }
}

// The cable pulled as the write goes out: told as the pedal gone; once it is back the list
// shows what the slot holds and the pedal's sound is on.
TEST_F(PatchRenameTest, ARenameCutByAnUnplugIsToldAndTheListShowsThePedalOnceItIsBack)
{
    pedal->addFault({SimulatedPedal::deviceRequest(0x45), SimulatedPedal::FaultKind::unplug, unpluggedMs, 1});
    ASSERT_NO_FATAL_FAILURE(rename("Unplugged"));
    EXPECT_EQ(list->getLastRenameOutcome()->write.kind, PedalOutcome::Kind::pedalGone);
    EXPECT_EQ(noticesContaining("disconnected"), 1) << noticesShown().joinIntoString(" | ");
    ASSERT_TRUE(pumpUntil([] { return device().getState() == DeviceState::Connected; }, 60000));
    ASSERT_TRUE(settleDeviceNotifications());
    EXPECT_TRUE(pumpUntil(
        [this] { return patchCount() > row && trimmed(devicePatch(row).name) == pedalName(); }, 10000));
    EXPECT_TRUE(pedal->isAudioEnabled());
}
