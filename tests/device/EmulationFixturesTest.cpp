// SPDX-License-Identifier: GPL-3.0-or-later
// The content server's emulation fixtures as the program meets them: a change to a model
// that left no backup fills the patch list with that model's initial patches, parsed, and
// the pedal holds them.
#include "DeviceBehaviourFixture.h"
#include "EmulatorContent.h"

#include "online/EmulatableModelList.h"
#include "online/LocalFolders.h"
#include "online/ServerConstants.h"
#include "simpedal/PedalPatchBuilder.h"

namespace
{
using quorvel::simpedal::PedalPatchContents;

class EmulationFixturesTest : public DeviceBehaviourTest
{
};
} // namespace

TEST_F(EmulationFixturesTest, ChangeWithoutBackupLoadsTheModelsInitialPatches)
{
    // A backup left by an earlier test would stand in for the initial patches.
    for (int kind : {0, 1})
        for (const auto& file :
             juce::File(juce::String(getLocalFolderPath(kind) + ServerConstants::cacheFolder))
                 .findChildFiles(juce::File::findFiles, false, "_Emulation_Backup_*"))
            file.deleteFile();
    EmulatorContent content;
    ASSERT_TRUE(content.start());
    ASSERT_TRUE(EmulatableModelList::getInstance().fetchEmulatableModels());
    connect(SimulatedPedal::presetConfig(SimulatedPedal::Model::emulator));

    struct Model
    {
        uint32_t id;
        const char* shortName;
        int patchCount;
    };
    // Both models the emulator is not on, one after the other, each with its own count.
    for (const auto& model : {Model{0x6E001900, "B11", 60}, Model{0x6E001A00, "G11", 100}})
    {
        SCOPED_TRACE(model.shortName);
        const auto mark = device().getStateHistory().mark();
        device().startEmulationChange(static_cast<int>(model.id), false);
        const std::vector<int> ends{DeviceState::Connected, DeviceState::Error};
        ASSERT_TRUE(pumpUntil([mark, &ends] { return firstStoredSince(mark, ends) != -1; }, 60000));
        ASSERT_EQ(firstStoredSince(mark, ends), DeviceState::Connected) << device().getLastError();
        ASSERT_EQ(pedal->getConfig().emulatedModelId, model.id);

        std::vector<PatchRecord> patches;
        {
            std::lock_guard<std::mutex> guard(device().patchLock);
            patches = device().patches;
        }
        ASSERT_EQ(patches.size(), static_cast<size_t>(model.patchCount));
        for (int i : {0, 1, 2, model.patchCount - 1})
        {
            const auto& patch = patches[static_cast<size_t>(i)];
            EXPECT_EQ(patch.name, std::string(model.shortName) + " #" +
                                      juce::String(i + 1).paddedLeft('0', 3).toStdString());
            ASSERT_FALSE(patch.effectIds.empty());
            EXPECT_NE(patch.effectIds.front(), 0) << "patch " << i;
            PedalPatchContents slot;
            ASSERT_TRUE(pedal->getSlotContents(i, slot));
            EXPECT_EQ(slot.name, patch.name);
        }
    }
}
