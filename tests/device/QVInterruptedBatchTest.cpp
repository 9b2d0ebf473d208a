// SPDX-License-Identifier: GPL-3.0-or-later
// Batches of patch writes that fail part way (a lost answer, a refusal, an unplugged
// pedal) and batches that run while the pedal sends messages of its own: the list must
// show what the pedal holds, and the result must say what happened.
#include "DeviceBehaviourFixture.h"
#include "PedalUserAtWork.h"
#include "support/PatchBatchKinds.h"

#include <atomic>
#include <thread>

using quorvel::simpedal::PedalPatchContents;

namespace
{
const std::vector<uint8_t> patchData = SimulatedPedal::deviceRequest(0x45);

struct BatchRecorder : QuorvelDeviceDelegate
{
    std::mutex lock;
    std::vector<PatchBatchResult> results;
    void patchBatchFinished(const PatchBatchResult& result) override
    {
        std::lock_guard<std::mutex> guard(lock);
        results.push_back(result);
    }
    std::vector<PatchBatchResult> taken()
    {
        std::lock_guard<std::mutex> guard(lock);
        return std::exchange(results, {});
    }
};

class QVInterruptedBatchTest : public DeviceBehaviourTest
{
protected:
    void SetUp() override
    {
        DeviceBehaviourTest::SetUp();
        device().addListener(&batches);
    }
    void TearDown() override
    {
        device().removeListener(&batches);
        DeviceBehaviourTest::TearDown();
    }

    /** Records for slots first .. first + count - 1, renamed so a written one shows. */
    std::vector<PatchRecord> renamedRecords(int first, int count, const std::string& prefix)
    {
        std::vector<PatchRecord> records;
        std::lock_guard<std::mutex> guard(device().patchLock);
        for (int n = first; n < first + count; ++n)
        {
            PatchRecord record = device().patches[static_cast<size_t>(n)];
            record.name = prefix + std::to_string(n);
            records.push_back(record);
        }
        return records;
    }

    std::string slotName(int number)
    {
        PedalPatchContents contents;
        return pedal->getSlotContents(number, contents) ? contents.name : std::string("<not a patch>");
    }

    std::string listName(int number)
    {
        std::lock_guard<std::mutex> guard(device().patchLock);
        return device().patches[static_cast<size_t>(number)].name;
    }

    BatchRecorder batches;
};
} // namespace

// A batch that fails at its third write reports two of five, says why, and leaves every
// slot of the list as the pedal has it: a write is taken into the list only once the
// pedal confirmed it, and a slot whose answer was lost is read back.
TEST_F(QVInterruptedBatchTest, AFailedBatchCountsConfirmedWritesAndTheListMatchesThePedal)
{
    connect();
    struct Row
    {
        const char* name;
        SimulatedPedal::FaultKind fault;
        bool unplug;
        PedalOutcome::Kind told;
    };
    const Row rows[] = {
        {"answer lost after the pedal wrote", SimulatedPedal::FaultKind::replyLost, false,
         PedalOutcome::Kind::notAnswered},
        {"write refused", SimulatedPedal::FaultKind::errorStatus, false, PedalOutcome::Kind::refused},
        {"pedal unplugged", SimulatedPedal::FaultKind::noReply, true, PedalOutcome::Kind::pedalGone},
    };
    int first = 10;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The slot the previous row read back may still be on its way.
        ASSERT_TRUE(pumpUntil(
            []
            {
                return device().waitForOrderedJobs(0) && device().waitForBackgroundJobs(0) &&
                       device().getCommandManager().getPendingCount() == 0;
            },
            30000));
        const auto records = renamedRecords(first, 5, "B");
        pedal->addFault({patchData, row.fault, 3, 1, 2});
        // Cleared before the unplugger counts: the writes of the rows before would
        // otherwise unplug the pedal before this batch has begun.
        pedal->clearReceivedMessages();
        std::thread unplugger;
        if (row.unplug)
            unplugger = std::thread(
                [this]
                {
                    if (pedal->waitForReceived(patchData, 3, 20000))
                        pedal->vanishPorts();
                });
        const PatchBatchResult result = device().writePatchBatch(records);
        if (unplugger.joinable())
            unplugger.join();

        EXPECT_EQ(result.total, 5);
        EXPECT_EQ(result.written, 2);
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.stoppedStep, PatchBatchResult::Step::write) << patchBatchKinds(result);
        EXPECT_EQ(result.stoppedAt, first + 2);
        EXPECT_EQ(result.stopped.kind, row.told) << patchBatchKinds(result);
        // The records after the failed one are named, so the user knows which slots kept
        // their patches; the failed one is told by the cause itself.
        EXPECT_EQ(result.notSent, (std::vector<int>{first + 3, first + 4}));
        const auto told = batches.taken();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].written, 2);
        EXPECT_EQ(told[0].stopped.kind, row.told);
        EXPECT_EQ(told[0].notSent, result.notSent);
        // Never left muted: the unmute ran inside the batch's watch, which saw the unplug.
        EXPECT_EQ(result.unmute.kind, row.unplug ? PedalOutcome::Kind::pedalGone : PedalOutcome::Kind::done);
        if (!row.unplug)
            EXPECT_TRUE(pedal->isAudioEnabled());
        for (int n = first; n < first + 5; ++n)
            EXPECT_EQ(listName(n), slotName(n)) << "slot " << n;
        EXPECT_EQ(slotName(first + 1), "B" + std::to_string(first + 1));
        EXPECT_NE(slotName(first + 3), "B" + std::to_string(first + 3));
        pedal->clearFaults();
        first += 5;
    }
}

// A pedal that answers "done" to a write it does not keep (a plain success status, the slot
// left as it was): both kinds of batch, with the editor closed and on the unkept patch,
// count the write as not written, name its slot, and the list shows what the pedal holds.
TEST_F(QVInterruptedBatchTest, AWriteThePedalConfirmedButDidNotKeepIsTold)
{
    connect();
    const juce::File folder =
        juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("unkept-batch");
    folder.createDirectory();
    struct Row
    {
        bool fromFiles;
        bool editorOnIt;
    };
    for (const Row row : {Row{false, false}, Row{true, false}, Row{false, true}})
    {
        const bool fromFiles = row.fromFiles;
        SCOPED_TRACE(std::string(fromFiles ? "files" : "records") + (row.editorOnIt ? ", editor on it" : ""));
        const int first = row.editorOnIt ? 40 : fromFiles ? 30 : 20;
        const std::string prefix = fromFiles ? "F" : "R";
        const std::string kept = slotName(first + 2);
        if (row.editorOnIt)
        {
            edit(first + 2);
            device().editMode = true;
        }
        pedal->addFault({patchData, SimulatedPedal::FaultKind::errorStatus, 0, 1, 2});
        PatchBatchResult result;
        if (fromFiles)
        {
            std::vector<juce::String> paths;
            std::vector<int> slots;
            for (int n = first; n < first + 4; ++n)
            {
                const auto data = patchWith(prefix + std::to_string(n), {0x01000010});
                const juce::File file = folder.getChildFile(juce::String(n) + ".kptc");
                ASSERT_TRUE(file.replaceWithData(data.data(), data.size()));
                paths.push_back(file.getFullPathName());
                slots.push_back(n);
            }
            result = device().loadPatchFilesIntoSlots(paths, slots);
        }
        else
            result = device().writePatchBatch(renamedRecords(first, 4, prefix));
        EXPECT_EQ(result.written, 3);
        EXPECT_EQ(result.notHeld, std::vector<int>{first + 2});
        EXPECT_TRUE(result.notSent.empty());
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.stoppedStep, PatchBatchResult::Step::none) << patchBatchKinds(result);
        EXPECT_EQ(slotName(first + 2), kept);
        for (int n = first; n < first + 4; ++n)
        {
            EXPECT_EQ(listName(n), slotName(n)) << "slot " << n;
            if (n != first + 2)
                EXPECT_EQ(slotName(n), prefix + std::to_string(n));
        }
        EXPECT_TRUE(pedal->isAudioEnabled());
        pedal->clearFaults();
        device().editMode = false;
    }
}

// A re-write that keeps the patch's name and effects and changes its other bytes (the Undo
// of a batch, a pool patch edited and written again), which the pedal answers "done" to and does
// not keep: the bytes read back tell it, and it is not counted as written.
TEST_F(QVInterruptedBatchTest, AReWriteThePedalConfirmedButDidNotKeepIsToldAsNotHeld)
{
    connect();
    constexpr int slot = 26;
    PatchRecord record;
    {
        std::lock_guard<std::mutex> guard(device().patchLock);
        record = device().patches[static_cast<size_t>(slot)];
    }
    record.comment += " again";
    const auto before = pedal->getPatchSlot(slot);
    pedal->addFault({patchData, SimulatedPedal::FaultKind::errorStatus, 0, 1});
    const PatchBatchResult result = device().writePatchBatch({record});
    EXPECT_EQ(result.written, 0) << patchBatchKinds(result);
    EXPECT_EQ(result.notHeld, std::vector<int>{slot});
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(pedal->getPatchSlot(slot), before);
    pedal->clearFaults();

    // Taken, the same write is told as written.
    const PatchBatchResult again = device().writePatchBatch({record});
    EXPECT_TRUE(again.ok()) << patchBatchKinds(again);
    EXPECT_NE(pedal->getPatchSlot(slot), before);
}

// The pedal's user picks a patch just written, turns a knob on it and moves on, with auto
// save on: the pedal keeps the edit in the slot, which the read-back then finds other than
// written; the pedal reported the edit, so the batch is told whole. A slot that differs
// without such a report is told as not held (AReWriteThePedalConfirmedButDidNotKeep...).
TEST_F(QVInterruptedBatchTest, AnEditThePedalReportedSinceAWriteIsThePedalsToKeep)
{
    connect();
    pedal->changeSettingOnPedal(15, 1);
    ASSERT_TRUE(pumpUntil([] { return device().autoSave(); }));
    constexpr int first = 86;
    pedal->clearReceivedMessages();
    std::atomic<bool> edited{false};
    std::thread pedalUser(
        [&]
        {
            if (!pedal->waitForReceived(patchData, 3, 20000))
                return;
            pedal->selectPatchOnPedal(first);
            pedal->turnKnobOnPedal(0, 0, 77);
            pedal->selectPatchOnPedal(40);
            edited = true;
        });
    const auto records = renamedRecords(first, 8, "P");
    const PatchBatchResult result = device().writePatchBatch(records);
    pedalUser.join();
    ASSERT_TRUE(edited.load());
    PedalPatchContents contents;
    ASSERT_TRUE(pedal->getSlotContents(first, contents));
    ASSERT_EQ(contents.positions[0].params[0], 77u) << "the pedal did not keep the edit";
    EXPECT_EQ(contents.name, "P" + std::to_string(first));
    EXPECT_TRUE(result.ok()) << patchBatchKinds(result);
    EXPECT_EQ(result.written, 8);
    waitForQuietPedal();
    batches.taken();
}

// The read-back after the writes refused or unanswered at its second slot: the writes the
// pedal confirmed stay counted, and the result says from which slot on nothing was read back.
TEST_F(QVInterruptedBatchTest, AReadBackThatCouldNotRunSaysFromWhichSlotOn)
{
    connect();
    const std::vector<uint8_t> patchRead = SimulatedPedal::deviceRequest(0x46);
    int first = 80;
    for (const auto fault : {SimulatedPedal::FaultKind::errorStatus, SimulatedPedal::FaultKind::noReply})
    {
        SCOPED_TRACE(fault == SimulatedPedal::FaultKind::noReply ? "no answer" : "refused");
        pedal->addFault({patchRead, fault, 3, 1, 1});
        const PatchBatchResult result = device().writePatchBatch(renamedRecords(first, 3, "K"));
        EXPECT_EQ(result.written, 3) << patchBatchKinds(result);
        EXPECT_EQ(result.readBackFrom, first + 1);
        EXPECT_EQ(result.stoppedStep, PatchBatchResult::Step::none);
        EXPECT_FALSE(result.ok());
        EXPECT_TRUE(pedal->isAudioEnabled());
        pedal->clearFaults();
        waitForQuietPedal();
        batches.taken();
        first += 3;
    }
}

// The unmute at the end of a batch refused, or its answer lost, at both of the batch's
// asks: every patch was written and is counted, and the result says what became of the
// pedal's sound as the pedal answered it; a pedal that took the second ask is not told as
// silent.
TEST_F(QVInterruptedBatchTest, AnUnmuteThatFailsAfterTheWritesIsToldAsWhatItIs)
{
    connect();
    const std::vector<uint8_t> enableAudio = SimulatedPedal::deviceRequest(0x57);
    struct Row
    {
        const char* name;
        SimulatedPedal::FaultKind fault;
        int times;
        PedalOutcome::Kind told;
        bool soundOn;
    };
    const Row rows[] = {
        {"refused twice", SimulatedPedal::FaultKind::errorStatus, 2, PedalOutcome::Kind::refused, false},
        {"answer lost twice", SimulatedPedal::FaultKind::replyLost, 2, PedalOutcome::Kind::notAnswered, true},
        {"refused once", SimulatedPedal::FaultKind::errorStatus, 1, PedalOutcome::Kind::done, true},
    };
    int first = 50;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        pedal->addFault({enableAudio, row.fault, 3, row.times});
        const PatchBatchResult result = device().writePatchBatch(renamedRecords(first, 2, "U"));
        EXPECT_EQ(result.written, 2);
        EXPECT_EQ(result.stoppedStep, PatchBatchResult::Step::none) << patchBatchKinds(result);
        EXPECT_EQ(result.unmute.kind, row.told) << patchBatchKinds(result);
        EXPECT_EQ(result.ok(), row.told == PedalOutcome::Kind::done);
        EXPECT_EQ(pedal->isAudioEnabled(), row.soundOn);
        EXPECT_EQ(slotName(first + 1), "U" + std::to_string(first + 1));
        pedal->clearFaults();
        waitForQuietPedal();
        first += 2;
    }
}

// A file the batch cannot use is passed over and named; the files after it are written.
TEST_F(QVInterruptedBatchTest, AFileBatchNamesTheSlotOfAFileItCouldNotUse)
{
    connect();
    const juce::File folder =
        juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("unusable-batch");
    folder.createDirectory();
    constexpr int first = 20;
    std::vector<juce::String> paths;
    for (int i = 0; i < 3; ++i)
    {
        const juce::File file = folder.getChildFile("F" + juce::String(i) + ".kptc");
        if (i == 1)
            ASSERT_TRUE(file.replaceWithText("not a patch"));
        else
        {
            const auto data = patchWith("F" + std::to_string(i), {0x01000010});
            ASSERT_TRUE(file.replaceWithData(data.data(), data.size()));
        }
        paths.push_back(file.getFullPathName());
    }
    const std::string kept = listName(first + 1);
    const PatchBatchResult result = device().loadPatchFilesIntoSlots(paths, {first, first + 1, first + 2});
    EXPECT_EQ(result.written, 2);
    EXPECT_EQ(result.notSent, std::vector<int>{first + 1});
    EXPECT_EQ(result.stoppedStep, PatchBatchResult::Step::none) << patchBatchKinds(result);
    EXPECT_EQ(slotName(first + 1), kept);
    EXPECT_EQ(slotName(first + 2), "F2");
}

// Knobs, footswitches, the tempo and patch changes on the pedal during a batch never take
// a write's answer: each is sent right behind the answer to a write, where it reaches the
// program while that write is still the command being executed; every write of every run
// is confirmed and lands.
TEST_F(QVInterruptedBatchTest, PedalMessagesDuringABatchTakeNoReply)
{
    connect();
    edit(3);
    // Answers a moment late, so that the message of the pedal's own queued after it
    // follows it straight away.
    pedal->addFault({patchData, SimulatedPedal::FaultKind::delay, 20, -1});
    constexpr int writes = 12;
    for (int run = 0; run < 3; ++run)
    {
        SCOPED_TRACE("run " + std::to_string(run));
        const auto records = renamedRecords(20, writes, "R" + std::to_string(run) + "-");
        const int before = pedal->countReceived(patchData);
        std::thread pedalUser(
            [&]
            {
                for (int k = 1; k <= writes; ++k)
                {
                    if (!pedal->waitForReceived(patchData, before + k, 20000))
                        return;
                    switch (k % 4)
                    {
                    case 0:
                        pedal->turnKnobOnPedal(0, 0, static_cast<uint32_t>(k));
                        break;
                    case 1:
                        pedal->switchEffectOnPedal(0, (k & 2) != 0);
                        break;
                    case 2:
                        pedal->changeSettingOnPedal(2, 60 + k);
                        break;
                    default:
                        pedal->selectPatchOnPedal(40 + k % 5);
                        break;
                    }
                }
            });
        const PatchBatchResult result = device().writePatchBatch(records);
        pedalUser.join();
        EXPECT_TRUE(result.ok()) << patchBatchKinds(result);
        EXPECT_EQ(result.written, writes);
        for (const PatchRecord& record : records)
            EXPECT_EQ(slotName(record.number), record.name);
        batches.taken();
        waitForQuietPedal();
    }
}

// A batch of patch files while the pedal's user keeps turning knobs, switching effects,
// changing settings and choosing patches on the pedal (among them the batch's own slots),
// one message each millisecond: every file lands in its slot and the batch says so, with
// the editor open or not and the pedal's auto save on or off. (The user's own knob turns
// on a patch just written are the user's, and with auto save the pedal keeps them.)
TEST_F(QVInterruptedBatchTest, PedalMessagesEveryMillisecondDuringAFileBatchLoseNoWrite)
{
    connect();
    edit(3);
    const juce::File folder =
        juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("busy-pool");
    folder.createDirectory();
    constexpr int firstSlot = 60;
    constexpr int count = 30;
    // The editor open (edit mode) sends each file through the edit buffer instead.
    for (int run = 0; run < 4; ++run)
    {
        const int autoSave = run % 2 == 0 ? 1 : 0;
        SCOPED_TRACE("run " + std::to_string(run) + ", auto save " + std::to_string(autoSave));
        pedal->setGlobalSetting(15, autoSave);
        if (run == 2)
        {
            device().enterEditMode();
            ASSERT_TRUE(device().editMode);
            waitForQuietPedal();
        }
        std::vector<juce::String> paths;
        std::vector<int> indices;
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i)
        {
            PedalPatchContents patch;
            patch.name = "F" + std::to_string(run) + "-" + std::to_string(i);
            patch.englishComment = "from a file";
            patch.generationMask = 2;
            patch.modelMask = config.patchModelMask;
            patch.positions.resize(config.maxPositions);
            patch.positions[0].effectId = 0x01000010;
            patch.positions[0].params[0] = static_cast<uint32_t>(run * 100 + i);
            const auto data = quorvel::simpedal::buildPedalPatchData(patch);
            const juce::File file = folder.getChildFile(juce::String(patch.name) + ".kptc");
            ASSERT_TRUE(file.replaceWithData(data.data(), data.size()));
            paths.push_back(file.getFullPathName());
            indices.push_back(firstSlot + i);
            names.push_back(patch.name);
        }

        PedalUserAtWork pedalUser(
            *pedal, {0,
                     [](int k) {
                         return std::pair<int, int>{2, 60 + k % 100};
                     },
                     [&](int k) { return k % 8 == 3 ? 40 + k % 5 : firstSlot + (k * 7) % count; }});
        const PatchBatchResult result = device().loadPatchFilesIntoSlots(paths, indices);
        pedalUser.stop();

        int landed = 0;
        std::string missing;
        for (int i = 0; i < count; ++i)
        {
            if (slotName(firstSlot + i) == names[static_cast<size_t>(i)])
                ++landed;
            else
                missing += " " + std::to_string(firstSlot + i);
        }
        EXPECT_EQ(result.written, landed);
        EXPECT_EQ(landed, count) << "not on the pedal:" << missing
                                 << "; batch said: " << patchBatchKinds(result);
        EXPECT_TRUE(result.ok()) << patchBatchKinds(result);
        waitForQuietPedal();
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(listName(firstSlot + i), slotName(firstSlot + i)) << "slot " << firstSlot + i;
        batches.taken();
    }
}

// Two imports queued one behind the other with the editor open (single-slot writes while
// the pedal is still busy with a request before them) and a batch of two files: each
// record reaches its own slot, as many patch messages go out as records, and no record
// is left marked to be sent by the next import.
TEST_F(QVInterruptedBatchTest, ImportsInEditModeEachSendTheirOwnRecord)
{
    connect();
    edit(3);
    device().enterEditMode();
    ASSERT_TRUE(device().editMode);
    waitForQuietPedal();
    const juce::File folder =
        juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("import-pool");
    folder.createDirectory();
    const auto patchFile = [&](const std::string& name)
    {
        PedalPatchContents patch;
        patch.name = name;
        patch.generationMask = 2;
        patch.modelMask = config.patchModelMask;
        patch.positions.resize(config.maxPositions);
        patch.positions[0].effectId = 0x01000010;
        const auto data = quorvel::simpedal::buildPedalPatchData(patch);
        const juce::File file = folder.getChildFile(juce::String(name) + ".kptc");
        EXPECT_TRUE(file.replaceWithData(data.data(), data.size()));
        return file.getFullPathName();
    };
    const auto noneLeftPending = []
    {
        std::lock_guard<std::mutex> guard(device().patchLock);
        return std::none_of(device().patches.begin(), device().patches.end(),
                            [](const PatchRecord& patch) { return patch.pendingWrite; });
    };

    struct Row
    {
        const char* name;
        bool queued; ///< else the batch, which waits for each import
        int first;
    };
    for (const Row& row : {Row{"queued behind a busy pedal", true, 60}, Row{"file batch", false, 70}})
    {
        SCOPED_TRACE(row.name);
        const std::string nameA = "Imp" + std::to_string(row.first);
        const std::string nameB = "Imp" + std::to_string(row.first + 1);
        const std::vector<juce::String> paths{patchFile(nameA), patchFile(nameB)};
        pedal->clearReceivedMessages();
        if (row.queued)
        {
            // The pedal takes its time over the request in front, so both imports wait in
            // the queue together.
            pedal->addFault({SimulatedPedal::fxRequest(0x11), SimulatedPedal::FaultKind::delay, 300, 1});
            CommandRequest inFront;
            inFront.commandId = 0x6411; // "FX Product Info"
            device().enqueueRequest(inFront);
            ASSERT_TRUE(device().writePatchData(paths[0], row.first, true, 0));
            ASSERT_TRUE(device().writePatchData(paths[1], row.first + 1, true, 0));
            EXPECT_TRUE(pedal->waitForReceived(patchData, 2, 5000)) << pedal->countReceived(patchData);
            drainQueue();
        }
        else
        {
            const PatchBatchResult result =
                device().loadPatchFilesIntoSlots(paths, {row.first, row.first + 1});
            EXPECT_TRUE(result.ok()) << patchBatchKinds(result);
            EXPECT_EQ(result.written, 2);
        }
        waitForQuietPedal();
        EXPECT_EQ(pedal->countReceived(patchData), 2);
        EXPECT_EQ(slotName(row.first), nameA);
        EXPECT_EQ(slotName(row.first + 1), nameB);
        EXPECT_EQ(listName(row.first), nameA);
        EXPECT_EQ(listName(row.first + 1), nameB);
        EXPECT_TRUE(noneLeftPending());
        pedal->clearFaults();
        batches.taken();
    }
}

// With the editor open and the pedal's auto save off, a file batch that writes the patch
// the pedal is on: the slot holds the file after the pedal moves on, as the batch says.
TEST_F(QVInterruptedBatchTest, AFileBatchWithTheEditorOpenWritesThePatchThePedalIsOn)
{
    connect();
    edit(3);
    device().enterEditMode();
    ASSERT_TRUE(device().editMode);
    pedal->setGlobalSetting(15, 0);
    constexpr int slot = 70;
    pedal->selectPatchOnPedal(slot);
    ASSERT_TRUE(pumpUntil([] { return device().lastSelectedPatch == slot; }));
    waitForQuietPedal();

    const juce::File folder =
        juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("selected-pool");
    folder.createDirectory();
    PedalPatchContents patch;
    patch.name = "OnPedal";
    patch.generationMask = 2;
    patch.modelMask = config.patchModelMask;
    patch.positions.resize(config.maxPositions);
    patch.positions[0].effectId = 0x01000010;
    const auto data = quorvel::simpedal::buildPedalPatchData(patch);
    const juce::File file = folder.getChildFile("OnPedal.kptc");
    ASSERT_TRUE(file.replaceWithData(data.data(), data.size()));

    const PatchBatchResult result = device().loadPatchFilesIntoSlots({file.getFullPathName()}, {slot});
    EXPECT_TRUE(result.ok()) << patchBatchKinds(result);
    EXPECT_EQ(result.written, 1);
    pedal->selectPatchOnPedal(40);
    waitForQuietPedal();
    EXPECT_EQ(slotName(slot), "OnPedal");
    EXPECT_EQ(listName(slot), "OnPedal");
    batches.taken();
}

// A batch over the patch the editor is on, with the pedal's auto save off: with unsaved
// edits in the editor the result names the patch whose edits the write replaced, so the page
// tells it; without edits, or into another slot, it names none.
TEST_F(QVInterruptedBatchTest, ABatchOverTheEditedPatchTellsThatItsEditsWereReplaced)
{
    connect();
    pedal->changeSettingOnPedal(15, 0);
    ASSERT_TRUE(pumpUntil([] { return !device().autoSave(); }));
    constexpr int slot = 33;
    edit(slot);
    device().enterEditMode();
    ASSERT_TRUE(device().editMode);
    waitForQuietPedal();
    struct Row
    {
        const char* name;
        bool edited;
        int written;
        int told;
    };
    for (const Row& row : {Row{"no edits", false, slot, -1}, Row{"edited, another slot", true, slot + 1, -1},
                           Row{"edited", true, slot, slot}})
    {
        SCOPED_TRACE(row.name);
        if (row.edited)
        {
            std::lock_guard<std::mutex> guard(device().patchLock);
            device().patches[static_cast<size_t>(slot)].patchParams[7] =
                device().editingPatchSnapshot.patchParams[7] + 1;
        }
        ASSERT_EQ(device().isEditingPatchModified(), row.edited);
        const PatchBatchResult result = device().writePatchBatch(renamedRecords(row.written, 1, "E"));
        EXPECT_EQ(result.written, 1) << patchBatchKinds(result);
        EXPECT_EQ(result.editsReplacedAt, row.told);
        waitForQuietPedal();
        batches.taken();
    }
}
