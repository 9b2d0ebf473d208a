// SPDX-License-Identifier: GPL-3.0-or-later
// Bursts as the editor makes them: one knob turned quickly, and the patch list run
// through with the arrow keys. The pedal and the program must end on the same values.
#include "DeviceBehaviourFixture.h"
#include "PedalUserAtWork.h"
#include "support/PatchBatchKinds.h"

#include <atomic>
#include <filesystem>
#include <thread>

using quorvel::simpedal::PedalPatchContents;

namespace
{
int threadCount()
{
    int count = 0;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++count;
    return count;
}

/** Samples the process's thread count until stopped; keeps the highest. */
class ThreadPeak
{
public:
    ThreadPeak() : baseline(threadCount()), sampler([this] { run(); }) {}
    ~ThreadPeak() { stop(); }
    int stop()
    {
        done = true;
        if (sampler.joinable())
            sampler.join();
        return peak.load() - baseline;
    }

private:
    void run()
    {
        while (!done)
        {
            peak = std::max(peak.load(), threadCount());
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    const int baseline;
    std::atomic<int> peak{0};
    std::atomic<bool> done{false};
    std::thread sampler;
};

class QVBurstTest : public DeviceBehaviourTest
{
protected:
    /** Holds the worker on a slow request so that what follows piles up behind it. */
    void occupyWorker()
    {
        pedal->addFault({SimulatedPedal::fxRequest(0x11), SimulatedPedal::FaultKind::delay, 300, 1});
        CommandRequest slow;
        slow.commandId = 0x6411; // "FX Product Info"
        device().enqueueRequest(slow);
    }
};
} // namespace

// However long the burst and however slowly the pedal answers, the last value turned is
// the one the pedal ends on: the queue keeps the newest of a run, never drops it.
TEST_F(QVBurstTest, KnobBurstEndsOnTheLastValue)
{
    connect();
    edit(3);
    struct Row
    {
        int edits;
        int replyDelayMs;
    };
    const Row rows[] = {{100, 0}, {255, 0}, {256, 0}, {1000, 0}, {100, 20}, {256, 20}, {1000, 20}};
    int rowIndex = 0;
    for (const Row& row : rows)
    {
        // Every row ends on a value no earlier row sent, within the 12 bits a value has.
        const auto value = [&](int i) { return (rowIndex * 500 + i) % 4000; };
        ++rowIndex;
        SCOPED_TRACE(std::to_string(row.edits) + " edits, replies after " + std::to_string(row.replyDelayMs) +
                     " ms");
        pedal->setReplyDelayMs(row.replyDelayMs);
        occupyWorker();
        for (int i = 0; i < row.edits; ++i)
            device().setSlotParameter(0, 2, value(i));
        drainQueue();
        const int last = value(row.edits - 1);
        PedalPatchContents buffer;
        ASSERT_TRUE(pedal->getEditBufferContents(buffer));
        EXPECT_EQ(buffer.positions[0].params[2], static_cast<uint32_t>(last));
        EXPECT_EQ(device().getEditingPatch()->slots[0].params[2], last);
        EXPECT_LE(device().getCommandManager().getPendingCount(), 1);
    }
    pedal->setReplyDelayMs(0);
}

// A burst of selections from the patch list runs on the device's worker, newest last: the
// pedal and the program end on the last one, no thread is started per selection, and a
// store right after it writes the slot the pedal is on and no other.
TEST_F(QVBurstTest, SelectionBurstEndsOnTheLastSelectionAndStoresThere)
{
    connect();
    edit(3);
    const int patchCount = static_cast<int>(config.patchCount);
    std::vector<std::vector<uint8_t>> slotsBefore;
    for (int n = 0; n < patchCount; ++n)
        slotsBefore.push_back(pedal->getPatchSlot(n));

    int last = -1;
    ThreadPeak peak;
    for (int i = 0; i < 1000; ++i)
    {
        last = (i * 37 + 11) % patchCount;
        device().selectEditingPatchAsync(device().patches[static_cast<size_t>(last)], false, false);
    }
    // Straight away, as the editor's store command may come: it waits for the selections.
    device().storeEditingPatch(-1);
    EXPECT_TRUE(pumpUntil([&] { return device().waitForOrderedJobs(0); }, 30000));
    EXPECT_LT(peak.stop(), 40) << "threads were started per selection";

    EXPECT_EQ(pedal->getSelectedPatch(), last);
    EXPECT_TRUE(pumpUntil([&] { return device().editingPatchIndex == last; }));
    waitForQuietPedal();
    for (int n = 0; n < patchCount; ++n)
        EXPECT_EQ(pedal->getPatchSlot(n), slotsBefore[static_cast<size_t>(n)]) << "slot " << n;

    // An edit made on the pedal meanwhile is stored into that slot.
    auto edited = patchWith("Stored", {0x01000020});
    pedal->setEditBuffer(edited);
    device().storeEditingPatch(-1);
    waitForQuietPedal();
    PedalPatchContents stored;
    ASSERT_TRUE(pedal->getSlotContents(last, stored));
    EXPECT_EQ(stored.name, "Stored");
}

// Two selections asked for at once from two threads (a batch bringing the pedal's edit
// buffer in line while the editor selects a patch): each reaches the pedal with its own
// number, whichever was asked for last.
TEST_F(QVBurstTest, SelectionsFromTwoThreadsEachSendTheirOwnNumber)
{
    connect();
    pedal->clearReceivedMessages();
    occupyWorker();
    ASSERT_TRUE(pumpUntil([&] { return device().getCommandManager().getCurrentCommand() != nullptr; }));
    std::thread first([&] { device().selectOnPedal(5); });
    ASSERT_TRUE(pumpUntil([&] { return device().getCommandManager().getPendingCount() >= 1; }));
    std::thread second([&] { device().selectOnPedal(7); });
    ASSERT_TRUE(pumpUntil([&] { return device().getCommandManager().getPendingCount() >= 2; }));
    first.join();
    second.join();

    std::vector<int> programs;
    for (const auto& message : pedal->getReceivedMessages())
        if (message.bytes.size() == 2 && (message.bytes[0] & 0xF0) == 0xC0)
            programs.push_back(message.bytes[1]);
    EXPECT_EQ(programs, (std::vector<int>{5, 7}));
    EXPECT_EQ(pedal->getSelectedPatch(), 7);
}

// A batch of 30 files into slots 60-89 with the editor closed and auto save off, while the
// pedal's user turns knobs, switches effects, changes settings and chooses patches 0-9 on
// the pedal, one message each millisecond until the batch has ended: every slot of the
// batch holds its file, the program's list says the same, and the batch says it wrote
// all of them (or which it did not), in every repeat.
TEST_F(QVBurstTest, FileBatchUnderPedalTrafficPutsEveryFileInItsSlot)
{
    connect();
    pedal->setGlobalSetting(15, 0);
    device().storeGlobalSetting(15, 0);
    const juce::File folder =
        juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("burst-pool");
    folder.createDirectory();
    constexpr int firstSlot = 60, count = 30;
    for (int repeat = 0; repeat < 4; ++repeat)
    {
        SCOPED_TRACE("repeat " + std::to_string(repeat));
        std::vector<juce::String> paths;
        std::vector<int> indices;
        std::vector<std::vector<uint8_t>> files;
        for (int i = 0; i < count; ++i)
        {
            const std::string name = "B" + std::to_string(repeat) + "-" + std::to_string(i);
            files.push_back(patchWith(name, {0x01000010, 0x01000020}, {{0, static_cast<uint32_t>(repeat)}}));
            const juce::File file = folder.getChildFile(juce::String(name) + ".kptc");
            ASSERT_TRUE(file.replaceWithData(files.back().data(), files.back().size()));
            paths.push_back(file.getFullPathName());
            indices.push_back(firstSlot + i);
        }

        PedalUserAtWork pedalUser(*pedal, {1,
                                           [](int k) {
                                               return std::pair<int, int>{k % 8 == 2 ? 17 : 2, 40 + k % 60};
                                           },
                                           [](int k) { return (k / 4) % 10; }});
        const PatchBatchResult result = device().loadPatchFilesIntoSlots(paths, indices);
        pedalUser.stop();
        waitForQuietPedal();

        std::string wrong;
        int held = 0;
        for (int i = 0; i < count; ++i)
        {
            const int slot = firstSlot + i;
            auto slotData = pedal->getPatchSlot(slot);
            slotData.resize(files[static_cast<size_t>(i)].size(), 0);
            if (slotData == files[static_cast<size_t>(i)])
                ++held;
            else
                wrong += " " + std::to_string(slot);
            std::lock_guard<std::mutex> guard(device().patchLock);
            PedalPatchContents contents;
            ASSERT_TRUE(pedal->getSlotContents(slot, contents));
            EXPECT_EQ(device().patches[static_cast<size_t>(slot)].name, contents.name) << "slot " << slot;
        }
        EXPECT_EQ(held, count) << "slots not holding their file:" << wrong
                               << "; batch said: " << patchBatchKinds(result);
        EXPECT_EQ(result.written, held);
        EXPECT_TRUE(result.ok()) << patchBatchKinds(result);
    }
}
