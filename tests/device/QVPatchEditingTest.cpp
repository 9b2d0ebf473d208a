// SPDX-License-Identifier: GPL-3.0-or-later
// Patch writes, live edits, slot changes, settings and clips against the simulated pedal.
#include "QVTestFixture.h"

#include "device/PatchClipFile.h"
#include "simpedal/PedalPatchBuilder.h"

#include <thread>

using quorvel::simpedal::PedalPatchContents;

namespace
{
struct EditingDelegate : RecordingDelegate
{
    void editingPatchChanged() override { add("editing"); }
    void deviceDataChanged(int what) override { add("data:" + std::to_string(what)); }
    void patchListChanged() override { add("list"); }
};

std::vector<uint32_t> idsOf(const PedalPatchContents& contents)
{
    std::vector<uint32_t> ids;
    for (const auto& position : contents.positions)
        ids.push_back(position.effectId);
    return ids;
}

class QVPatchEditingTest : public QVPedalTest
{
protected:
    void SetUp() override
    {
        QVPedalTest::SetUp();
        device().addListener(&events);
    }

    void TearDown() override
    {
        device().removeListener(&events);
        QVPedalTest::TearDown();
    }

    void connect(SimulatedPedal::Model model = SimulatedPedal::Model::guitar)
    {
        config = SimulatedPedal::presetConfig(model);
        attachPedal(config);
        listFirmware(config.modelId, config.firmwareVersion, false);
        ASSERT_EQ(connectDirectly(), 1) << device().getLastError();
        ASSERT_EQ(device().patches.size(), config.patchCount);
        // Normally from the product information reply, which another part of the device reads.
        device().setState(DeviceState::Connected);
        if (device().footswitchWindowSize == 0)
            device().footswitchWindowSize = config.footswitchWindowSize;
        waitForQuietPedal();
    }

    /** Selects a patch for editing the way the editor does and waits for it. */
    void edit(int number)
    {
        device().selectEditingPatch(number, false, false);
        ASSERT_EQ(device().editingPatchIndex, number);
        ASSERT_EQ(pedal->getSelectedPatch(), number);
        waitForQuietPedal();
    }

    /** Runs a request behind everything queued so far; afterwards all of it has gone out. */
    void drainQueue()
    {
        CommandRequest request;
        request.commandId = 0x6411; // "FX Product Info"
        device().executeAndWait(request);
        pedal->waitUntilIdle();
    }

    bool waitFor(const std::string& event, int count = 1)
    {
        return pumpUntil([&] { return events.count(event) >= count; }, 5000);
    }

    static std::vector<uint8_t> padded(const juce::MemoryBlock& data, size_t size)
    {
        std::vector<uint8_t> bytes(static_cast<const uint8_t*>(data.getData()),
                                   static_cast<const uint8_t*>(data.getData()) + data.getSize());
        bytes.resize(size, 0);
        return bytes;
    }

    /** Index of the first received message that starts with prefix, at or after `from`. */
    int indexOfReceived(const std::vector<uint8_t>& prefix, size_t from = 0)
    {
        const auto messages = pedal->getReceivedMessages();
        for (size_t i = from; i < messages.size(); ++i)
        {
            const auto& bytes = messages[i].bytes;
            if (bytes.size() > prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin() + 1))
                return static_cast<int>(i);
        }
        return -1;
    }

    SimulatedPedal::Config config;
    EditingDelegate events;
};

const std::vector<uint8_t> disableAudio = SimulatedPedal::deviceRequest(0x56);
const std::vector<uint8_t> enableAudio = SimulatedPedal::deviceRequest(0x57);
const std::vector<uint8_t> patchData = SimulatedPedal::deviceRequest(0x45);
const std::vector<uint8_t> parameterEdit2 = SimulatedPedal::fxRequest(0x20);
} // namespace

// Both write forms leave the record's data, CRC-checked by the pedal, byte for byte in the
// slot; a write of all patches with nothing pending sends no patch data.
TEST_F(QVPatchEditingTest, WritePatchStoresIdenticalData)
{
    connect();
    PatchRecord record = device().patches[5];
    record.name = "Written";
    ASSERT_TRUE(device().WritePatch(&record, false, false, 0));
    EXPECT_EQ(pedal->getPatchSlot(5), padded(*record.rawData, config.patchDataSize));
    PedalPatchContents stored;
    ASSERT_TRUE(pedal->getSlotContents(5, stored));
    EXPECT_EQ(stored.name, "Written");
    EXPECT_FALSE(device().patches[5].pendingWrite);

    PatchRecord full = device().patches[7];
    full.name = "FullWrite";
    const int enables = pedal->countReceived(enableAudio);
    ASSERT_TRUE(device().WritePatch(&full, false, true, 0));
    ASSERT_TRUE(pedal->waitForReceived(enableAudio, enables + 1, 5000));
    pedal->waitUntilIdle();
    EXPECT_EQ(pedal->getPatchSlot(7), padded(*full.rawData, config.patchDataSize));
    EXPECT_TRUE(waitFor("list"));

    const int writes = pedal->countReceived(patchData);
    ASSERT_TRUE(device().WritePatch(nullptr, false, true, 0));
    ASSERT_TRUE(pedal->waitForReceived(enableAudio, enables + 2, 5000));
    EXPECT_EQ(pedal->countReceived(patchData), writes);
    EXPECT_TRUE(pedal->isAudioEnabled());
}

// Patch files go into consecutive slots between one "Disable Audio" and one "Enable Audio";
// when a write fails the rest is skipped and the audio still comes back.
TEST_F(QVPatchEditingTest, BatchWriteOfPatchFiles)
{
    connect();
    std::vector<juce::String> paths;
    std::vector<std::vector<uint8_t>> contents;
    const juce::File folder =
        juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("pool");
    folder.createDirectory();
    for (int i = 0; i < 3; ++i)
    {
        PedalPatchContents patch;
        patch.name = "File " + std::to_string(i);
        patch.englishComment = "from a file";
        patch.generationMask = 2;
        patch.modelMask = config.patchModelMask;
        patch.positions.resize(config.maxPositions);
        patch.positions[0].effectId = 0x01000010;
        patch.positions[0].params[0] = static_cast<uint32_t>(10 + i);
        contents.push_back(quorvel::simpedal::buildPedalPatchData(patch));
        const juce::File file = folder.getChildFile("p" + juce::String(i) + ".kptc");
        ASSERT_TRUE(file.replaceWithData(contents.back().data(), contents.back().size()));
        paths.push_back(file.getFullPathName());
    }
    pedal->clearReceivedMessages();
    device().writePatchFilesAsync(paths, {20, 21, 22});
    ASSERT_TRUE(waitFor("list"));

    for (int i = 0; i < 3; ++i)
    {
        auto expected = contents[static_cast<size_t>(i)];
        expected.resize(config.patchDataSize, 0);
        EXPECT_EQ(pedal->getPatchSlot(20 + i), expected) << i;
        EXPECT_EQ(device().patches[static_cast<size_t>(20 + i)].name, "File " + std::to_string(i));
    }
    const int off = indexOfReceived(disableAudio);
    const int firstWrite = indexOfReceived(patchData);
    const int on = indexOfReceived(enableAudio);
    EXPECT_GE(off, 0);
    EXPECT_LT(off, firstWrite);
    EXPECT_LT(indexOfReceived(patchData, static_cast<size_t>(firstWrite) + 1), on);
    EXPECT_EQ(pedal->countReceived(disableAudio), 1);
    EXPECT_EQ(pedal->countReceived(enableAudio), 1);

    // The pedal refuses the first patch: the batch stops and the audio is switched on again.
    pedal->clearReceivedMessages();
    pedal->addFault({patchData, SimulatedPedal::FaultKind::errorStatus, 8, 1});
    device().writePatchFilesAsync(paths, {30, 31, 32});
    ASSERT_TRUE(pedal->waitForReceived(enableAudio, 1, 5000));
    pedal->waitUntilIdle();
    EXPECT_EQ(pedal->countReceived(patchData), 1);
    EXPECT_TRUE(pedal->isAudioEnabled());
}

// Quick edits of two knobs, one after the other, both arrive: only a run of one knob
// collapses, and what goes out always carries the newest value.
TEST_F(QVPatchEditingTest, QuickChangesOfTwoKnobsKeepBothValues)
{
    connect();
    edit(3);
    // Keep the worker busy so the edits pile up behind a slow request.
    pedal->addFault({SimulatedPedal::fxRequest(0x11), SimulatedPedal::FaultKind::delay, 300, 1});
    CommandRequest slow;
    slow.commandId = 0x6411;
    device().enqueueRequest(slow);

    for (int i = 0; i < 20; ++i)
    {
        device().setSlotParameter(0, 2, 100 + i);
        device().setSlotParameter(1, 3, 200 + i);
    }
    drainQueue();
    PedalPatchContents buffer;
    ASSERT_TRUE(pedal->getEditBufferContents(buffer));
    EXPECT_EQ(buffer.positions[0].params[2], 119u);
    EXPECT_EQ(buffer.positions[2].params[3], 219u); // slot 1 starts after the double-width slot 0
    EXPECT_EQ(device().getEditingPatch()->slots[0].params[2], 119);

    pedal->addFault({SimulatedPedal::fxRequest(0x11), SimulatedPedal::FaultKind::delay, 300, 1});
    device().enqueueRequest(slow);
    const int before = pedal->countReceived(parameterEdit2);
    for (int i = 0; i < 20; ++i)
        device().setSlotParameter(2, 0, 300 + i);
    drainQueue();
    EXPECT_LT(pedal->countReceived(parameterEdit2) - before, 2 * 20);
    ASSERT_TRUE(pedal->getEditBufferContents(buffer));
    EXPECT_EQ(buffer.positions[3].params[0], 319u);
}

// A queued edit carries its values as such: were the handler ever to decline building the
// messages, the request itself still goes out as that edit (never as a text the pedal
// cannot read).
TEST_F(QVPatchEditingTest, EditRequestStandsForItsEditWithoutTheHandler)
{
    connect();
    edit(3);
    Command* command = device().getCommandManager().findCommand(0x26403B); // "Patch Param Edit 2"
    ASSERT_NE(command, nullptr);
    const Command::Handler handler = command->handler;
    command->handler = [handler](Command& c, bool reply) { return reply ? handler(c, reply) : false; };

    const int rejected = pedal->countRejected();
    device().sendParameterChange(0xFF, 4, 2 + 1, 77, 0x26403B, false);
    command->handler = handler;
    drainQueue();

    EXPECT_EQ(pedal->countRejected(), rejected);
    PedalPatchContents buffer;
    ASSERT_TRUE(pedal->getEditBufferContents(buffer));
    EXPECT_EQ(buffer.positions[4].params[1], 77u);
}

// Delete, move and insert rewrite the pedal's chain; the device takes the chain the pedal
// dumps back. A move onto itself sends nothing.
TEST_F(QVPatchEditingTest, SlotChangesGiveThePedalsChain)
{
    connect();
    edit(3);
    PedalPatchContents buffer;
    ASSERT_TRUE(pedal->getEditBufferContents(buffer));
    const std::vector<uint32_t> original = idsOf(buffer);
    ASSERT_EQ(original[1], 1u); // slot 0 is double-width
    const uint32_t w = original[0], a = original[2], b = original[3], c = original[4];

    // Each step ends once the pedal's dump has reached the device's editing patch.
    const auto expectChain = [&](const std::vector<uint32_t>& head, const char* step)
    {
        const auto deviceHasIt = [&]
        {
            const PatchRecord* patch = device().getEditingPatch();
            return patch != nullptr && patch->effectIds.size() >= head.size() &&
                   std::equal(head.begin(), head.end(), patch->effectIds.begin(),
                              [](uint32_t x, int32_t y) { return x == static_cast<uint32_t>(y); });
        };
        EXPECT_TRUE(pumpUntil(deviceHasIt)) << step;
        ASSERT_TRUE(pedal->getEditBufferContents(buffer)) << step;
        const auto ids = idsOf(buffer);
        EXPECT_TRUE(std::equal(head.begin(), head.end(), ids.begin())) << step;
        EXPECT_EQ(std::vector<uint32_t>(device().getEditingPatch()->effectIds.begin(),
                                        device().getEditingPatch()->effectIds.end()),
                  ids)
            << step;
    };

    device().deleteEffectSlotAsync(1);
    expectChain({w, 1, b, c, 0}, "delete");
    EXPECT_EQ(buffer.positions.size(), original.size() - 1);

    device().moveEffectSlotAsync(0, 2); // the double-width effect goes behind the next two
    expectChain({b, c, w, 1, 0}, "move");

    device().setSlotPositionAsync(1);
    expectChain({b, 0, c, w, 1}, "insert");
    EXPECT_TRUE(waitFor("editing", 3));

    const int sent = pedal->countReceived(SimulatedPedal::fxRequest(0x20));
    device().moveEffectSlotAsync(2, 2);
    drainQueue();
    EXPECT_EQ(pedal->countReceived(SimulatedPedal::fxRequest(0x20)), sent);
    (void)a;
}

// What is done on the pedal itself reaches the listeners.
TEST_F(QVPatchEditingTest, PedalControlsReachListeners)
{
    connect();
    edit(3);
    pedal->turnKnobOnPedal(2, 4, 77);
    ASSERT_TRUE(waitFor("data:1"));
    EXPECT_EQ(device().getEditingPatch()->slots[1].params[4], 77);

    pedal->switchEffectOnPedal(3, true);
    ASSERT_TRUE(waitFor("data:16"));
    EXPECT_TRUE(device().getEditingPatch()->slots[2].on);

    pedal->changeSettingOnPedal(2, 133);
    ASSERT_TRUE(waitFor("data:4"));
    EXPECT_EQ(device().getGlobalSetting(2), 133);

    const int reloads = events.count("data:7");
    pedal->selectPatchOnPedal(8);
    ASSERT_TRUE(waitFor("data:7", reloads + 1));
    EXPECT_EQ(device().editingPatchIndex, 8);
    EXPECT_EQ(device().lastSelectedPatch, 8);
}

// Entering edit mode leaves the pedal's asynchronous mode and reads the edit buffer; the
// newer pedal leaves without a message, the older one goes back to asynchronous mode.
TEST_F(QVPatchEditingTest, EditModeOnTheNewerPedal)
{
    connect();
    device().enterEditMode();
    EXPECT_TRUE(device().editMode);
    EXPECT_FALSE(pedal->isAsyncMode());
    // The follow-up requests of the edit-buffer read run on threads of their own: they
    // are over once those threads are, however long that takes.
    ASSERT_TRUE(pumpUntil([] { return device().waitForBackgroundJobs(0); }, 30000));
    pedal->waitUntilIdle();
    const size_t sent = pedal->getReceivedMessages().size();
    device().leaveEditMode();
    EXPECT_FALSE(device().editMode);
    EXPECT_EQ(pedal->getReceivedMessages().size(), sent);
}

TEST_F(QVPatchEditingTest, EditModeOnTheOlderPedal)
{
    connect(SimulatedPedal::Model::older);
    device().enterEditMode();
    EXPECT_TRUE(device().editMode);
    EXPECT_FALSE(pedal->isAsyncMode());
    device().leaveEditMode();
    EXPECT_FALSE(device().editMode);
    EXPECT_TRUE(pedal->isAsyncMode());
}

// Settings keep the width of their number and reach the pedal; an unchanged tempo is not
// sent again.
TEST_F(QVPatchEditingTest, GlobalSettings)
{
    connect();
    const auto scroll = SimulatedPedal::fxRequest(0x20);
    const int before = pedal->countReceived(scroll);
    device().setGlobalSetting(2, 121);
    device().setGlobalSetting(2, 121);
    device().setGlobalSetting(12, 5);
    device().setGlobalSetting(94, 70000);
    device().setGlobalSetting(95, 300);
    drainQueue();
    EXPECT_EQ(pedal->countReceived(scroll) - before, 4);
    EXPECT_TRUE(waitFor("data:4"));
    pumpUntil([] { return false; }, 200);
    EXPECT_EQ(events.count("data:4"), 1);

    EXPECT_EQ(device().getGlobalSetting(2), 121);
    EXPECT_EQ(device().getGlobalSetting(12), 5);
    EXPECT_EQ(device().getGlobalSetting(94), 70000);
    EXPECT_EQ(device().getGlobalSetting(95), 44);
    const auto settings = pedal->getGlobalSettings();
    EXPECT_EQ(settings.at(2), 121);
    EXPECT_EQ(settings.at(12), 5);
    EXPECT_EQ(settings.at(94), 70000);

    device().setEditingPatchLevel(device().getEditingPatch()->patchParams[7] + 1);
    drainQueue();
    PedalPatchContents buffer;
    ASSERT_TRUE(pedal->getEditBufferContents(buffer));
    EXPECT_EQ(static_cast<int>(buffer.patchParams[7]), device().getEditingPatch()->patchParams[7]);
}

// A byte-wide setting keeps the values 128 to 255 whichever side changes it: from the
// pedal's own menu into the cache, and from the program onto the pedal.
TEST_F(QVPatchEditingTest, ByteSettingsKeepTheirUpperValues)
{
    connect();
    for (int number : {12, 17, 90})
        for (int value : {128, 200, 255})
        {
            SCOPED_TRACE("setting " + std::to_string(number) + " = " + std::to_string(value));
            pedal->changeSettingOnPedal(number, value);
            EXPECT_TRUE(pumpUntil([&] { return device().getGlobalSetting(number) == value; }))
                << device().getGlobalSetting(number);
            const int other = value == 255 ? 129 : value + 1;
            device().setGlobalSetting(static_cast<uint8_t>(number), other);
            drainQueue();
            EXPECT_EQ(device().getGlobalSetting(number), other);
            EXPECT_EQ(pedal->getGlobalSettings().at(number), other);
        }
}

// A clip cut from the editing patch reads back equal and goes in behind a slot; the pedal
// frees empty positions first and then holds the grown chain.
TEST_F(QVPatchEditingTest, ClipWrittenReadAndInserted)
{
    connect();
    edit(3);
    PedalPatchContents buffer;
    ASSERT_TRUE(pedal->getEditBufferContents(buffer));
    const auto original = idsOf(buffer);

    const juce::File file =
        juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("Clipboard/Clip 1_1.kpcd");
    ASSERT_EQ(device().createClipFile(file, "TwoFx", 1, 3), file);
    ClipboardClip clip;
    ASSERT_TRUE(readClipFile(device(), file, clip));
    EXPECT_EQ(clip.name, "TwoFx");
    EXPECT_EQ(clip.effectIds,
              (std::vector<int32_t>{static_cast<int32_t>(original[2]), static_cast<int32_t>(original[3])}));
    ASSERT_EQ(clip.blocks.size(), 2u);
    EXPECT_EQ(clip.blocks[0].getSize(), 24u);

    const int deletes = pedal->countReceived(parameterEdit2);
    const auto enableUi = SimulatedPedal::fxRequest(0x0F); // ends the import into the edit buffer
    const auto editDump = SimulatedPedal::fxRequest(0x13); // ends the selection that follows it
    const int imports = pedal->countReceived(enableUi);
    const int dumps = pedal->countReceived(editDump);
    ASSERT_TRUE(device().insertClip(clip, 0));
    EXPECT_TRUE(device().isEnabled());
    EXPECT_EQ(pedal->countReceived(parameterEdit2) - deletes, 2); // two empty positions freed
    // What the pedal holds once the whole import is done: the selection after the import
    // must not put the stored patch back.
    ASSERT_TRUE(pedal->waitForReceived(enableUi, imports + 1, 5000));
    ASSERT_TRUE(pedal->waitForReceived(editDump, dumps + 1, 10000));
    pedal->waitUntilIdle();

    ASSERT_TRUE(pedal->getEditBufferContents(buffer));
    const std::vector<uint32_t> expected{
        original[0], 1, original[2], original[3], original[2], original[3], original[4], 0, 0, 0, 0};
    EXPECT_EQ(idsOf(buffer), expected);
    EXPECT_EQ(buffer.positions[4].params, buffer.positions[2].params);

    // A clip whose records are not the patch's record size is refused untouched.
    ClipboardClip odd = clip;
    odd.blocks[0].setSize(20);
    odd.blocks[1].setSize(20);
    EXPECT_FALSE(device().insertClip(odd, 0));
    EXPECT_TRUE(device().isEnabled());
}
