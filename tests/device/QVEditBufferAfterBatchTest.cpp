// SPDX-License-Identifier: GPL-3.0-or-later
// A batch that writes the slot the pedal is on, against a pedal whose edit buffer is its
// working copy (a slot write leaves it as it was): the pedal must play what was written,
// and neither a save nor the pedal's auto save may store the old patch over it.
#include "DeviceBehaviourFixture.h"

#include "device/PatchBatch.h"
#include "support/PatchBatchKinds.h"

using quorvel::simpedal::PedalPatchContents;

namespace
{
struct Row
{
    const char* name;
    bool files;    ///< ".kptc" files into slots, else records written back
    bool editMode; ///< the editor open
    int autoSave;  ///< the pedal's setting 15
};

void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

class QVEditBufferAfterBatchTest : public DeviceBehaviourTest, public ::testing::WithParamInterface<Row>
{
protected:
    std::string slotName(int number) const
    {
        PedalPatchContents contents;
        return pedal->getSlotContents(number, contents) ? contents.name : std::string("<not a patch>");
    }

    std::string editBufferName() const
    {
        PedalPatchContents contents;
        return pedal->getEditBufferContents(contents) ? contents.name : std::string("<not a patch>");
    }
};
} // namespace

TEST_P(QVEditBufferAfterBatchTest, TheSlotThePedalIsOnPlaysAndKeepsWhatTheBatchWrote)
{
    const Row& row = GetParam();
    auto description = SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar);
    description.keepsEditBufferOnSlotWrite = true;
    connect(description);
    pedal->setGlobalSetting(15, row.autoSave);
    device().storeGlobalSetting(15, row.autoSave);
    constexpr int first = 4, on = 5, count = 3;
    edit(on);
    if (row.editMode)
    {
        device().enterEditMode();
        ASSERT_TRUE(device().editMode);
        waitForQuietPedal();
    }
    ASSERT_EQ(editBufferName(), slotName(on));

    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back("Batch " + std::to_string(first + i));
    PatchBatchResult result;
    if (row.files)
    {
        const juce::File folder =
            juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("edit-buffer-batch");
        folder.createDirectory();
        std::vector<juce::String> paths;
        std::vector<int> indices;
        for (int i = 0; i < count; ++i)
        {
            const auto data = patchWith(names[static_cast<size_t>(i)], {0x01000010});
            const juce::File file =
                folder.getChildFile(juce::String(names[static_cast<size_t>(i)]) + ".kptc");
            ASSERT_TRUE(file.replaceWithData(data.data(), data.size()));
            paths.push_back(file.getFullPathName());
            indices.push_back(first + i);
        }
        result = device().loadPatchFilesIntoSlots(paths, indices);
    }
    else
    {
        std::vector<PatchRecord> records;
        {
            std::lock_guard<std::mutex> guard(device().patchLock);
            for (int i = 0; i < count; ++i)
            {
                records.push_back(device().patches[static_cast<size_t>(first + i)]);
                records.back().name = names[static_cast<size_t>(i)];
            }
        }
        result = device().writePatchBatch(records);
    }
    EXPECT_TRUE(result.ok()) << patchBatchKinds(result);
    EXPECT_EQ(result.written, count);
    pedal->waitUntilIdle();
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(slotName(first + i), names[static_cast<size_t>(i)]) << "slot " << first + i;
    EXPECT_EQ(editBufferName(), names[on - first]) << "the pedal plays what its slot held before";
    {
        std::lock_guard<std::mutex> guard(device().patchLock);
        EXPECT_EQ(device().patches[on].name, names[on - first]);
    }

    // A save stores the edit buffer; the pedal then moves on, storing it again with auto
    // save on. Either way the slot keeps what the batch wrote.
    device().storeEditingPatch(-1);
    pedal->selectPatchOnPedal(0);
    pedal->waitUntilIdle();
    EXPECT_EQ(slotName(on), names[on - first]);
}

INSTANTIATE_TEST_SUITE_P(Batches, QVEditBufferAfterBatchTest,
                         ::testing::Values(Row{"FilesEditorOpen", true, true, 0},
                                           Row{"FilesEditorClosedAutoSave", true, false, 1},
                                           Row{"RecordsEditorOpenAutoSave", false, true, 1},
                                           Row{"RecordsEditorClosed", false, false, 0}),
                         [](const ::testing::TestParamInfo<Row>& row)
                         { return std::string(row.param.name); });
