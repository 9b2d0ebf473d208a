// SPDX-License-Identifier: GPL-3.0-or-later
// Rows of the pedal's patch list moved by the user while one write of the move fails (its
// answer lost or late, refused, the pedal unplugged): no patch is lost from the pedal or
// doubled, the pedal is never left muted, the list shows what the pedal holds, and the page
// receives the move's outcome by its kind, told once.
#include "PatchListFixture.h"
#include "library/WritePatchesToDeviceUndoAction.h"
#include "simpedal/PedalPatchBuilder.h"
#include "support/PatchBatchKinds.h"

#include <algorithm>
#include <thread>

namespace
{
// Arms the simulated pedal with a single fault on a chosen patch write, moves three rows, and
// waits for the write queue to go idle and the list to hold a result. That result is then compared
// with the pedal's slots and, where the pedal stayed connected, with the device's copies and the
// list's cells too. A pedal that stayed must have its old slots back; after an unplugging the
// result must name the slots the move reached. The last test works without faults: it fills in
// batch results by hand and looks for the expected phrases in describeBatch's text.
const std::vector<uint8_t> patchWrite = SimulatedPedal::deviceRequest(0x45);

// One case of the move test. The name becomes part of the test's name, so it must be unique and
// made of letters, digits and underscores.
struct MoveFault
{
    const char* name;
    SimulatedPedal::FaultKind fault;
    int delayMs; ///< past the write's limit at either timing
    bool unplug;
    int atWrite; ///< the n-th patch write of the move (from 1)
    PedalOutcome::Kind told;
};

// A slot that does not parse gives a marker instead of a name, so a mismatch reads clearly in the
// failure text.
std::string nameOf(const std::vector<uint8_t>& slot)
{
    quorvel::simpedal::PedalPatchContents contents;
    return quorvel::simpedal::parsePedalPatchData(slot, contents) ? contents.name
                                                                  : std::string("<not a patch>");
}
} // namespace

class PatchMoveTest : public PatchListFixture, public ::testing::WithParamInterface<MoveFault>
{
};

// Rows 2, 5 and 9 dragged to the top rewrite slots 0 to 9; the fault hits the 3rd, 6th or
// 10th of those writes.
TEST_P(PatchMoveTest, AMoveThatStopsPartWayLosesNoPatchAndIsToldByItsKind)
{
    const MoveFault& row = GetParam();
    // A refusal's status is an error code; a late answer comes past the write's limit.
    const int value = row.fault == SimulatedPedal::FaultKind::errorStatus ? 3 : row.delayMs;
    // The fault strikes once, after atWrite - 1 writes have passed: with atWrite 3, two writes
    // succeed and the third fails. Writes made later to put the patches back are answered
    // normally.
    pedal->addFault({patchWrite, row.fault, value, 1, row.atWrite - 1});
    // The unplugging thread counts patch writes received, so earlier ones must not be in the
    // count.
    pedal->clearReceivedMessages();
    std::thread unplugger;
    // The test's own thread is busy pumping messages during the move, so the ports are taken away
    // from a second one. The noReply fault keeps the chosen write unanswered, so an answer cannot
    // overtake the unplugging.
    if (row.unplug)
        unplugger = std::thread(
            [this, &row]
            {
                // If the write never comes, the wait ends after 30 seconds with the ports
                // untouched, and the join below still returns.
                if (pedal->waitForReceived(patchWrite, row.atWrite, 30000))
                    pedal->vanishPorts();
            });
    list->deselectAllRows();
    for (int r : {2, 5, 9})
        list->selectRow(r, false, false);
    list->moveSelectedRowsTo(0);
    // Both conditions are needed: the queue can be idle before the list has received the outcome.
    // The minute allows for an answer held back for 12 seconds and for the writes that put the
    // patches back.
    const bool ended = pumpUntil(
        [this] { return PatchWriteQueue::getInstance().isIdle() && list->getLastMoveResult().has_value(); },
        60000);
    // This comes before the first ASSERT, which returns from the test on failure; destroying a
    // thread that is still joinable would end the whole program.
    if (unplugger.joinable())
        unplugger.join();
    ASSERT_TRUE(ended);
    const PatchBatchResult result = *list->getLastMoveResult();
    SCOPED_TRACE(patchBatchKinds(result));

    EXPECT_TRUE(result.move);
    // Three rows were selected, but each slot from 0 to 9 gets another patch, so the batch counts
    // ten.
    EXPECT_EQ(result.total, 10);
    EXPECT_EQ(result.stoppedStep, PatchBatchResult::Step::write);
    // Writes start at slot 0 and go upwards, so the third write is the one to slot 2.
    EXPECT_EQ(result.stoppedAt, row.atWrite - 1);
    EXPECT_EQ(result.stopped.kind, row.told);
    EXPECT_FALSE(result.ok());
    const auto slots = pedalSlots();
    if (!row.unplug)
    {
        // Put back whole: every slot holds its own patch again, the list shows it, and
        // the sound is on.
        EXPECT_TRUE(result.notPutBack.empty());
        for (size_t n = 0; n < slots.size(); ++n)
            EXPECT_EQ(nameOf(slots[n]), nameOf(original[n])) << "slot " << n;
        EXPECT_EQ(slots, original);
        EXPECT_TRUE(pedal->isAudioEnabled());
        EXPECT_EQ(result.unmute.kind, PedalOutcome::Kind::done);
        // The device refreshes its copies in background jobs, so these must finish before the
        // copies and the cells are compared with the pedal.
        ASSERT_TRUE(pumpUntil([] { return device().waitForBackgroundJobs(0); }, 10000));
        {
            // The copies are shared with other threads, so they are read under the lock, which is
            // released before the list is asked for its cells.
            std::lock_guard<std::mutex> guard(device().patchLock);
            for (size_t n = 0; n < 10; ++n)
                EXPECT_EQ(device().patches[n].name, nameOf(slots[n])) << "slot " << n;
        }
        for (int n = 0; n < 10; ++n)
            EXPECT_EQ(list->getCellText(2, n).toStdString(), nameOf(slots[static_cast<size_t>(n)]))
                << "row " << n;
    }
    else
    {
        // Gone: each slot the move reached is named with what it holds (or, for the one
        // under way, the two it may hold); every other slot holds its own patch.
        EXPECT_EQ(result.unmute.kind, PedalOutcome::Kind::pedalGone);
        std::vector<int> named;
        for (const auto& slot : result.notPutBack)
        {
            const std::string held = nameOf(slots[static_cast<size_t>(slot.number)]);
            named.push_back(slot.number);
            // held is the patch the slot had before the move, and holds is the one the move was
            // writing there.
            EXPECT_EQ(slot.held, nameOf(original[static_cast<size_t>(slot.number)]));
            if (slot.known)
                EXPECT_EQ(held, slot.holds) << "slot " << slot.number;
            else
                EXPECT_TRUE(held == slot.holds || held == slot.held)
                    << "slot " << slot.number << " holds " << held;
        }
        // Unplugged at the sixth write, the result names six slots: the five already written and
        // the one under way.
        EXPECT_EQ(static_cast<int>(named.size()), row.atWrite);
        for (size_t n = 0; n < slots.size(); ++n)
            if (std::find(named.begin(), named.end(), static_cast<int>(n)) == named.end())
                EXPECT_EQ(slots[n], original[n]) << "slot " << n;
    }
    // Told once, in the program's dialog.
    EXPECT_TRUE(pumpUntil([] { return noticesContaining("could not be moved") == 1; }, 10000));
    // The wait above ends at the first notice, so this gives a second one time to appear before
    // they are counted.
    pump(100);
    EXPECT_EQ(noticesShown().size(), 1) << noticesShown().joinIntoString(" | ");
}

// The faults fall on an early, a middle and the last of the ten writes. A late answer must end
// like a lost one, as notAnswered. The zeros for the refusals are not used, because the test puts
// in a status of its own.
INSTANTIATE_TEST_SUITE_P(Faults, PatchMoveTest,
                         ::testing::Values(MoveFault{"AnswerLost_at3", SimulatedPedal::FaultKind::replyLost,
                                                     0, false, 3, PedalOutcome::Kind::notAnswered},
                                           MoveFault{"AnswerLost_at6", SimulatedPedal::FaultKind::replyLost,
                                                     0, false, 6, PedalOutcome::Kind::notAnswered},
                                           MoveFault{"AnswerLost_at10", SimulatedPedal::FaultKind::replyLost,
                                                     0, false, 10, PedalOutcome::Kind::notAnswered},
                                           MoveFault{"AnswerLate_at3", SimulatedPedal::FaultKind::delay,
                                                     12000, false, 3, PedalOutcome::Kind::notAnswered},
                                           MoveFault{"AnswerLate_at6", SimulatedPedal::FaultKind::delay,
                                                     12000, false, 6, PedalOutcome::Kind::notAnswered},
                                           MoveFault{"AnswerLate_at10", SimulatedPedal::FaultKind::delay,
                                                     12000, false, 10, PedalOutcome::Kind::notAnswered},
                                           MoveFault{"Refused_at3", SimulatedPedal::FaultKind::errorStatus, 0,
                                                     false, 3, PedalOutcome::Kind::refused},
                                           MoveFault{"Refused_at6", SimulatedPedal::FaultKind::errorStatus, 0,
                                                     false, 6, PedalOutcome::Kind::refused},
                                           MoveFault{"Refused_at10", SimulatedPedal::FaultKind::errorStatus,
                                                     0, false, 10, PedalOutcome::Kind::refused},
                                           MoveFault{"Unplugged_at6", SimulatedPedal::FaultKind::noReply, 0,
                                                     true, 6, PedalOutcome::Kind::pedalGone},
                                           MoveFault{"Unplugged_at10", SimulatedPedal::FaultKind::noReply, 0,
                                                     true, 10, PedalOutcome::Kind::pedalGone}),
                         [](const ::testing::TestParamInfo<MoveFault>& faultCase)
                         { return std::string(faultCase.param.name); });

// The page words each kind a batch ends with, naming the slots as the pedal shows them.
TEST_F(LibraryTest, EachWayABatchEndsIsWordedAtThePage)
{
    connectPedal();
    // Builds a slot's expected wording from the device's number text and name, so the phrases
    // below do not depend on which patches the pedal holds.
    const auto slot = [](int number)
    {
        std::lock_guard<std::mutex> guard(device().patchLock);
        return "patch " + device().getPatchNumberText(number) + " (\"" +
               device().patches[static_cast<size_t>(number)].name + "\")";
    };
    using Kind = PedalOutcome::Kind;
    using Step = PatchBatchResult::Step;
    // With number 2, slots 0 and 1 count as written, slot 2 is where the batch stopped and slot 3
    // was not sent. Only a refusal carries the pedal's own text.
    const auto stoppedAt = [](Step step, Kind kind, int number)
    {
        PatchBatchResult result;
        result.total = 4;
        result.written = 2;
        result.stoppedStep = step;
        result.stopped = PedalOutcome::of(kind, kind == Kind::refused ? "Error: Illegal data" : "");
        result.stoppedAt = number;
        result.notSent = {number + 1};
        return result;
    };
    // All the patches are written here, so the sound that stayed off is the one thing left to
    // tell.
    PatchBatchResult unmuteRefused;
    unmuteRefused.total = unmuteRefused.written = 2;
    unmuteRefused.unmute = PedalOutcome::of(Kind::refused, "Error: busy");
    PatchBatchResult unmuteUnanswered = unmuteRefused;
    unmuteUnanswered.unmute = PedalOutcome::of(Kind::notAnswered);
    PatchBatchResult notRead;
    notRead.total = notRead.written = 3;
    // The writes themselves succeeded; reading back stopped at slot 5, so the text must speak of
    // that slot and those after it.
    notRead.readBackFrom = 5;
    PatchBatchResult notHeld;
    notHeld.total = 3;
    notHeld.written = 2;
    notHeld.notHeld = {6};
    PatchBatchResult putBack = stoppedAt(Step::write, Kind::refused, 2);
    putBack.move = true;
    // The two slots written before the refusal have their patches back, and notPutBack stays
    // empty, so the text can say that the pedal is whole again.
    putBack.putBack = {0, 1};
    PatchBatchResult gone = stoppedAt(Step::write, Kind::pedalGone, 2);
    gone.move = true;
    gone.unmute = PedalOutcome::of(Kind::pedalGone);
    // The values are the slot, what it holds now, its own patch, and whether that is certain. The
    // certain entry is worded as one name in place of another, the uncertain one as either of two
    // names.
    gone.notPutBack = {{0, "Moved", "Own", true}, {2, "Other", "Third", false}};
    PatchBatchResult replaced;
    replaced.total = replaced.written = 1;
    replaced.editsReplacedAt = 4;

    const struct
    {
        const char* name;
        PatchBatchResult result;
        // Fragments that must each occur somewhere in the text; their order and the words between
        // them are left open.
        std::vector<std::string> says;
    } cases[] = {
        {"write unanswered",
         stoppedAt(Step::write, Kind::notAnswered, 2),
         {"2 of 4 patches were written", "the pedal did not confirm " + slot(2), "Not sent: " + slot(3)}},
        {"write refused",
         stoppedAt(Step::write, Kind::refused, 2),
         {"the pedal refused " + slot(2) + ": Error: Illegal data"}},
        {"unplugged",
         stoppedAt(Step::write, Kind::pedalGone, 2),
         {"disconnected while " + slot(2) + " was written"}},
        {"unmute refused",
         unmuteRefused,
         {"refused to turn its sound back on", "(Error: busy)", "turn it off and on"}},
        {"unmute unanswered",
         unmuteUnanswered,
         {"did not confirm that its sound is back on", "turn it off and on"}},
        {"read back not run", notRead, {"the slots from " + slot(5) + " on could not be read back"}},
        {"not held", notHeld, {"do not hold what the pedal confirmed: " + slot(6)}},
        {"move put back", putBack, {"could not be moved", "holds its own patch again"}},
        {"move cut by an unplug",
         gone,
         {"Once the pedal is connected again",
          "patch " + device().getPatchNumberText(0) + " holds \"Moved\" in place of \"Own\"",
          "holds \"Other\" or \"Third\""}},
        {"edits replaced", replaced, {"the unsaved edits of " + slot(4) + " in the editor were replaced"}},
    };
    for (const auto& c : cases)
    {
        const auto text = WritePatchesToDeviceUndoAction::describeBatch(c.result, 0).toStdString();
        for (const auto& part : c.says)
            EXPECT_NE(text.find(part), std::string::npos)
                << c.name << ": \"" << part << "\" not in: " << text;
        // The search is case-sensitive, so the pedal's own "Error: Illegal data" passes while an
        // upper-case ERROR fails.
        EXPECT_EQ(text.find("ERROR"), std::string::npos) << c.name << ": " << text;
    }
}
