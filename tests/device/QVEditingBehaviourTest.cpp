// SPDX-License-Identifier: GPL-3.0-or-later
// Whole patches between the editor and the pedal: following the pedal's selection,
// telling unsaved edits, storing and re-reading the edit buffer, handing a patch over,
// selecting for editing and the writes of records.
#include "DeviceBehaviourFixture.h"

using quorvel::simpedal::PedalPatchContents;

namespace
{
const std::vector<uint8_t> disableAudio = SimulatedPedal::deviceRequest(0x56);
const std::vector<uint8_t> enableAudio = SimulatedPedal::deviceRequest(0x57);
const std::vector<uint8_t> patchData = SimulatedPedal::deviceRequest(0x45);
const std::vector<uint8_t> patchSelect = SimulatedPedal::deviceRequest(0x28);
const std::vector<uint8_t> bankSelect{0xB0};

std::string slotName(SimulatedPedal& pedal, int number)
{
    PedalPatchContents contents;
    return pedal.getSlotContents(number, contents) ? contents.name : std::string("<not a patch>");
}

std::string editBufferName(SimulatedPedal& pedal)
{
    PedalPatchContents contents;
    return pedal.getEditBufferContents(contents) ? contents.name : std::string("<not a patch>");
}

class QVEditingBehaviourTest : public DeviceBehaviourTest
{
};
} // namespace

// With auto-save off the pedal drops unsaved edits when it selects another patch, so the
// entry goes back to its snapshot; with auto-save on the edits stay.
TEST_F(QVEditingBehaviourTest, PedalSelectionRevertsUnsavedEditsOnlyWithoutAutoSave)
{
    connect();
    const std::string stored = device().patches[3].name;
    struct Row
    {
        int autoSave;
        int selectedNext;
        std::string expected;
        int reverts;
    };
    const Row rows[] = {{1, 8, "Unsaved", 0}, {0, 9, stored, 1}};
    for (const Row& row : rows)
    {
        edit(3);
        ASSERT_EQ(device().editingPatchSnapshot.name, stored);
        device().storeGlobalSetting(15, row.autoSave);
        device().getEditingPatch()->name = "Unsaved";
        const int reverted = reverts();
        pedal->selectPatchOnPedal(row.selectedNext);
        // The entry is reverted before the device takes the new selection.
        ASSERT_TRUE(pumpUntil([&] { return device().editingPatchIndex == row.selectedNext; }));
        EXPECT_EQ(device().patches[3].name, row.expected) << row.autoSave;
        if (row.reverts > 0)
            EXPECT_TRUE(waitForReverts(reverted + row.reverts)) << row.autoSave;
        waitForQuietPedal();
        EXPECT_EQ(reverts() - reverted, row.reverts) << row.autoSave;
    }
}

// What counts as an unsaved edit: the name, slot values and the compared patch
// parameters; the footswitch window and parameter 25 do not; nothing while a pedal
// message rewrites the patch.
TEST_F(QVEditingBehaviourTest, EditingPatchModifiedComparesTheEditableParts)
{
    connect();
    edit(3);
    const PatchRecord snapshot = device().editingPatchSnapshot;
    ASSERT_FALSE(snapshot.name.empty());
    EXPECT_FALSE(device().isEditingPatchModified());

    struct Row
    {
        const char* change;
        std::function<void(PatchRecord&)> apply;
        bool modified;
    };
    const Row rows[] = {
        {"name", [](PatchRecord& p) { p.name += "x"; }, true},
        {"slot parameter", [](PatchRecord& p) { p.slots[1].params[0] += 1; }, true},
        {"slot on", [](PatchRecord& p) { p.slots[1].on = !p.slots[1].on; }, true},
        {"effect id", [](PatchRecord& p) { p.effectIds[2] = 0x05000099; }, true},
        {"level", [](PatchRecord& p) { p.patchParams[7] += 1; }, true},
        {"parameter 20", [](PatchRecord& p) { p.patchParams[20] += 1; }, true},
        {"window", [](PatchRecord& p) { p.patchParams[9] += 1; }, false},
        {"parameter 25", [](PatchRecord& p) { p.patchParams[25] += 1; }, false},
    };
    for (const Row& row : rows)
    {
        PatchRecord& patch = *device().getEditingPatch();
        patch = snapshot;
        row.apply(patch);
        EXPECT_EQ(device().isEditingPatchModified(), row.modified) << row.change;
    }
    device().editingPatchSnapshot.name.clear();
    EXPECT_FALSE(device().isEditingPatchModified());
}

// Storing puts the pedal's edit buffer into a slot and follows the pedal's selection;
// re-reading takes the pedal's buffer into the editing patch.
TEST_F(QVEditingBehaviourTest, StoreAndReReadTheEditBuffer)
{
    connect();
    edit(3);
    const std::string three = device().patches[3].name;
    EXPECT_TRUE(device().storeEditingPatch(20).ok());
    EXPECT_EQ(slotName(*pedal, 20), three);
    EXPECT_TRUE(pumpUntil([&] { return device().patches[20].name == three; }));
    EXPECT_TRUE(pumpUntil([] { return device().editingPatchIndex == 20; }));
    waitForQuietPedal();

    pedal->setEditBuffer(patchWith("Fresh", {0x01000010}));
    const int changes = events.count("editing");
    device().rereadEditingPatch();
    EXPECT_EQ(device().getEditingPatch()->name, "Fresh");
    EXPECT_TRUE(waitFor("editing", changes + 1));
}

// A patch handed over for the pedal to take as its current patch arrives whole and checked.
TEST_F(QVEditingBehaviourTest, PatchSelectHandsThePatchToTheEditBuffer)
{
    connect();
    PatchRecord patch = device().patches[6];
    device().sendPatchSelect(patch);
    ASSERT_TRUE(pedal->waitForReceived(patchSelect, 1, 5000));
    pedal->waitUntilIdle();
    EXPECT_EQ(editBufferName(*pedal), patch.name);
    EXPECT_EQ(pedal->getEditBuffer(), pedal->getPatchSlot(6));
}

// Selecting the patch already edited only notifies, unless the list changed meanwhile or
// the patch is imported; another patch is selected on the pedal.
TEST_F(QVEditingBehaviourTest, SelectEditingPatchAsyncSelectsOnlyWhenNeeded)
{
    connect();
    edit(3);
    struct Row
    {
        const char* name;
        int number;
        bool forceReselect, import;
        bool selects;
    };
    const Row rows[] = {{"same patch", 3, false, false, false},
                        {"list changed", 3, true, false, true},
                        {"imported", 3, false, true, true},
                        {"another patch", 11, false, false, true}};
    for (const Row& row : rows)
    {
        waitForQuietPedal();
        pedal->clearReceivedMessages();
        const int changes = events.count("editing");
        device().forceReselect = row.forceReselect;
        device().selectEditingPatchAsync(device().patches[static_cast<size_t>(row.number)], row.import,
                                         false);
        ASSERT_TRUE(waitFor("editing", changes + 1)) << row.name;
        waitForQuietPedal();
        EXPECT_EQ(pedal->countReceived(bankSelect) > 0, row.selects) << row.name;
        EXPECT_EQ(pedal->getReceivedMessages().empty(), !row.selects) << row.name;
        EXPECT_EQ(device().editingPatchIndex, row.number) << row.name;
        EXPECT_FALSE(device().forceReselect) << row.name;
    }
    EXPECT_EQ(pedal->getSelectedPatch(), 11);
}

// Records written back as a batch reach their slots between one pair of audio messages,
// whole also in edit mode; the patch being edited reaches the edit buffer too.
TEST_F(QVEditingBehaviourTest, WritePatchesAsyncWritesWholeRecordsAlsoInEditMode)
{
    connect();
    std::vector<PatchRecord> records{device().patches[10], device().patches[11]};
    records[0].name = "Undo A";
    records[1].name = "Undo B";
    pedal->clearReceivedMessages();
    const int lists = events.count("list");
    device().writePatchesAsync(records);
    ASSERT_TRUE(waitFor("list", lists + 1));
    pedal->waitUntilIdle();
    EXPECT_EQ(slotName(*pedal, 10), "Undo A");
    EXPECT_EQ(slotName(*pedal, 11), "Undo B");
    EXPECT_EQ(pedal->countReceived(patchData), 2);
    EXPECT_EQ(pedal->countReceived(disableAudio), 1);
    EXPECT_EQ(pedal->countReceived(enableAudio), 1);

    edit(10);
    device().enterEditMode();
    ASSERT_TRUE(device().editMode);
    waitForQuietPedal();
    pedal->clearReceivedMessages();
    records = {device().patches[10], device().patches[12]};
    records[0].name = "Renamed";
    records[1].name = "Other";
    device().writePatchesAsync(records);
    ASSERT_TRUE(pedal->waitForReceived(enableAudio, 1, 5000));
    EXPECT_TRUE(waitFor("list", lists + 2));
    pedal->waitUntilIdle();
    EXPECT_EQ(pedal->countReceived(patchData), 2);
    EXPECT_EQ(slotName(*pedal, 10), "Renamed");
    EXPECT_EQ(slotName(*pedal, 12), "Other");
    EXPECT_EQ(editBufferName(*pedal), slotName(*pedal, 10));
    // No name characters went into the edit buffer.
    EXPECT_TRUE(received({0x7D, 0x00, 0x6E, 0x64, 0x20, 0x00, device().getNameUnit()}).empty());
    std::lock_guard<std::mutex> guard(device().patchLock);
    EXPECT_EQ(device().patches[10].name, "Renamed");
    EXPECT_EQ(device().patches[12].name, "Other");
}

// In edit mode a write goes into the edit buffer, never into the slot; a patch the pedal
// cannot take is refused before anything is sent.
TEST_F(QVEditingBehaviourTest, WritePatchInEditModeAndOfAnIncompatiblePatch)
{
    connect();
    edit(4);
    device().enterEditMode();
    ASSERT_TRUE(device().editMode);
    waitForQuietPedal();
    const std::string stored = slotName(*pedal, 4);
    pedal->clearReceivedMessages();

    PatchRecord record = device().patches[4];
    record.name = "Buffered";
    ASSERT_TRUE(device().WritePatch(&record, false, true, 0));
    ASSERT_TRUE(pumpUntil([this] { return editBufferName(*pedal) == "Buffered"; }));
    pedal->waitUntilIdle();
    EXPECT_EQ(slotName(*pedal, 4), stored);
    EXPECT_EQ(pedal->countReceived(disableAudio), 0);
    EXPECT_EQ(pedal->countReceived(patchData), 1);
    EXPECT_EQ(device().patches[4].name, "Buffered");

    device().leaveEditMode();
    waitForQuietPedal();
    pedal->clearReceivedMessages();
    PatchRecord foreign = device().patches[5];
    foreign.name = "Foreign";
    foreign.compatibility.modelMask = 0;
    for (bool fullWrite : {true, false})
        EXPECT_FALSE(device().WritePatch(&foreign, false, fullWrite, 0)) << fullWrite;
    settle();
    EXPECT_TRUE(pedal->getReceivedMessages().empty());
    EXPECT_NE(device().patches[5].name, "Foreign");
}

namespace
{
struct PreviewCase
{
    const char* name;
    SimulatedPedal::Model model;
    int selectedOnPedalAfter; ///< a patch the pedal's own switches select after the preview, or -1
    int opened;               ///< the patch the editor then edits
};

void PrintTo(const PreviewCase& preview, std::ostream* out)
{
    *out << preview.name;
}

class QVPreviewedPatch : public DeviceBehaviourTest, public ::testing::WithParamInterface<PreviewCase>
{
};
} // namespace

// A patch heard on the patch page fills the pedal's edit buffer while the pedal stays on
// its selected patch. The editor opens what the pedal plays, under its own number and
// unchanged: the patch the pedal was on keeps its data, a selection afterwards stores
// nothing, and a selection on the pedal after the preview wins over it.
TEST_P(QVPreviewedPatch, EditorOpensItUnderItsOwnNumberAndStoresNothing)
{
    const auto& param = GetParam();
    connect(param.model);
    device().storeGlobalSetting(15, 1); // auto save on
    ASSERT_EQ(device().editingPatchIndex, 0);
    ASSERT_EQ(slotName(*pedal, 0), "Patch 001");
    const auto firstSlot = pedal->getPatchSlot(0);
    const auto store = SimulatedPedal::fxRequest(0x0D);

    // The preview of 0-6, as the patch page sends it.
    const PatchRecord previewed = device().patches[6];
    device().previewPatchNumber = previewed.number;
    device().sendPatchSelect(previewed);
    ASSERT_TRUE(pedal->waitForReceived(patchSelect, 1, 5000));
    pedal->waitUntilIdle();
    ASSERT_EQ(editBufferName(*pedal), "Patch 007");
    ASSERT_EQ(pedal->getSelectedPatch(), 0);
    if (param.selectedOnPedalAfter >= 0)
    {
        pedal->selectPatchOnPedal(param.selectedOnPedalAfter);
        ASSERT_TRUE(
            pumpUntil([&] { return device().editingPatchIndex == param.selectedOnPedalAfter; }, 5000));
        ASSERT_TRUE(pumpUntil([] { return device().waitForOrderedJobs(0); }, 30000));
    }
    waitForQuietPedal();
    pedal->clearReceivedMessages();

    // The editor tab: edit mode on the device's worker, then the row of the editing patch.
    device().runInOrder([] { device().enterEditMode(); });
    ASSERT_TRUE(pumpUntil([] { return device().waitForOrderedJobs(0); }, 30000));
    ASSERT_TRUE(device().editMode);
    EXPECT_EQ(device().editingPatchIndex, param.opened);
    EXPECT_EQ(pedal->getSelectedPatch(), param.opened);
    {
        std::lock_guard<std::mutex> guard(device().patchLock);
        EXPECT_EQ(device().patches[static_cast<size_t>(param.opened)].name, slotName(*pedal, param.opened));
        EXPECT_EQ(device().patches[0].name, "Patch 001");
    }
    EXPECT_FALSE(device().isEditingPatchModified());
    device().selectEditingPatchAsync(device().patches[static_cast<size_t>(param.opened)], false, true);

    // Another patch chosen in the editor's list.
    device().selectEditingPatchAsync(device().patches[1], false, false);
    ASSERT_TRUE(pumpUntil([] { return device().waitForOrderedJobs(0); }, 30000));
    EXPECT_EQ(device().editingPatchIndex, 1);
    waitForQuietPedal();
    EXPECT_EQ(pedal->getPatchSlot(0), firstSlot);
    EXPECT_EQ(slotName(*pedal, 6), "Patch 007");
    EXPECT_EQ(device().patches[0].name, "Patch 001");
    EXPECT_EQ(pedal->countReceived(store), 0);
    EXPECT_EQ(pedal->countReceived(patchData), 0);
    EXPECT_EQ(device().previewPatchNumber, -1);
}

INSTANTIATE_TEST_SUITE_P(Pedals, QVPreviewedPatch,
                         ::testing::Values(PreviewCase{"GuitarPedal", SimulatedPedal::Model::guitar, -1, 6},
                                           PreviewCase{"OlderPedal", SimulatedPedal::Model::older, -1, 6},
                                           PreviewCase{"PedalSelectsAnotherAfterThePreview",
                                                       SimulatedPedal::Model::guitar, 3, 3}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });
