// SPDX-License-Identifier: GPL-3.0-or-later
// Switching the emulator pedal's model and restoring the pedal's defaults, against the
// simulated pedal and the content server, with the backups in the temporary home.
#include "EffectFixtures.h"
#include "QVTestFixture.h"

#include "device/EmulationBackup.h"
#include "devicelink/PedalRefusedError.h"
#include "devicelink/UserFileWriter.h"
#include "online/EffectModuleList.h"
#include "online/EmulatableModelList.h"
#include "online/LocalFolders.h"
#include "online/ServerConstants.h"
#include "simpedal/PedalPatchBuilder.h"
#include "support/ContentServer.h"

#include <algorithm>
#include <cstring>
#include <thread>

using namespace quorvel::simpedal;

namespace
{
constexpr uint32_t emulatorId = 0x6E001000;
constexpr uint32_t g9Id = 0x6E000C00;
constexpr uint32_t b11Id = 0x6E001900;
constexpr uint32_t g11Id = 0x6E001A00;
// An id no other module of this process has: the registry would take another test's
// module of the same id and version for this one.
constexpr uint32_t favouriteEffectId = 0x01000077;
const char* const effectListName = "FLST_SEQ.KT2";

uint64_t modelBit(uint32_t modelId)
{
    return uint64_t{1} << ((modelId >> 8) & 0x3F);
}

/** An older-generation patch as the emulator pedal stores it while emulating modelId. */
std::vector<uint8_t> makePatch(const std::string& name, uint32_t modelId, size_t size)
{
    PedalPatchContents contents;
    contents.name = name;
    contents.englishComment = contents.japaneseComment = "about " + name;
    contents.generationMask = 1;
    contents.modelMask = modelBit(emulatorId) | modelBit(modelId);
    contents.positions.resize(9);
    contents.positions[0].effectId = 0x02000020;
    contents.positions[0].on = true;
    auto data = buildPedalPatchData(contents);
    data.resize(size, 0);
    return data;
}

std::string zipOf(const std::string& entryName, const std::vector<uint8_t>& bytes)
{
    juce::ZipFile::Builder builder;
    builder.addEntry(new juce::MemoryInputStream(bytes.data(), bytes.size(), true), 9,
                     juce::String(entryName), juce::Time::getCurrentTime());
    juce::MemoryOutputStream out;
    builder.writeToStream(out, nullptr);
    return std::string(static_cast<const char*>(out.getData()), out.getDataSize());
}

juce::File backupFolder(int kind)
{
    return juce::File(juce::String(getLocalFolderPath(kind) + ServerConstants::cacheFolder));
}

std::vector<uint8_t> readFile(const juce::File& file)
{
    juce::MemoryBlock block;
    if (!file.loadFileAsData(block))
        return {};
    const auto* p = static_cast<const uint8_t*>(block.getData());
    return std::vector<uint8_t>(p, p + block.getSize());
}

/** The favourite byte of the pedal's effect-list row of a module, or -1. */
int pedalFavouriteFlag(SimulatedPedal& pedal, const std::string& moduleName)
{
    const auto list = pedal.getFile(effectListName);
    for (size_t at = 0; at + 26 <= list.size(); at += 26)
        if (std::memcmp(list.data() + at, moduleName.data(), moduleName.size()) == 0)
            return list[at + 17];
    return -1;
}
} // namespace

/** An emulator pedal emulating QV-G9, the emulatable-model list on a content server whose
    initial patches the pedal can parse, and the model entries of the effect-module list. */
class QVEmulationTest : public QVPedalTest
{
protected:
    void SetUp() override
    {
        QVPedalTest::SetUp();
        // The backups of an earlier test in this process would stand in for a model's
        // initial patches.
        for (int kind : {0, 1})
            for (const auto& file :
                 backupFolder(kind).findChildFiles(juce::File::findFiles, false, "_Emulation_Backup_*"))
                file.deleteFile();
        content = juce::File::createTempFile("content");
        ASSERT_TRUE(content.getChildFile("HVB").createDirectory());
        ASSERT_TRUE(
            juce::File(QUORVEL_SOURCE_DIR "/tools/content/HVB").copyDirectoryTo(content.getChildFile("HVB")));
        server = std::make_unique<ContentServer>(content.getFullPathName().toStdString());
        ASSERT_TRUE(server->start());
        auto& connection = ServerConnection::getInstance();
        connection.setServerAddresses(server->webRoot(), server->downloadBase());
        connection.setRequestDeadline(30000);

        auto list = content.getChildFile("HVB/EmulatableModel7_1.lst");
        list.replaceWithText(
            list.loadFileAsString().replace("http://127.0.0.1:8765/download/", server->downloadBase()));
        for (const auto& [name, id, size] :
             {std::tuple{"QV-G9", g9Id, 400}, {"QV-G11", 0x6E001A00u, 512}, {"QV-B11", b11Id, 512}})
        {
            std::vector<uint8_t> all;
            for (int i = 0; i < initialPatchCount; ++i)
            {
                const auto patch = makePatch(std::string(name).substr(3) + " init" + std::to_string(i), id,
                                             static_cast<size_t>(size));
                all.insert(all.end(), patch.begin(), patch.end());
            }
            const std::string zip = zipOf(std::string(name) + "_AllPatch.bin", all);
            content.getChildFile("HVB/" + juce::String(name) + "_AllPatch.zip")
                .replaceWithData(zip.data(), zip.size());
            content.getChildFile("HVB/" + juce::String(name) + ".jpg").replaceWithText("jpeg");
        }

        // Model entries without modules: the backups are named after these.
        EffectModuleList::getInstance().parseKdlList(
            R"({"models":[{"modelId":"6E000C00","modelName":"QV-G9","effects":[]},)"
            R"({"modelId":"6E001900","modelName":"QV-B11","effects":[]},)"
            R"({"modelId":"6E001A00","modelName":"QV-G11","effects":[]},)"
            R"({"modelId":"6E001000","modelName":"HVB-8","effects":[]}]})");
        listFirmware(emulatorId, "1.00", false);
        // On a loaded machine the connect's reachability probe can time out, and the list and
        // the initial patches then come from the cache: it must hold this test's, not those an
        // earlier test of this process left there.
        ASSERT_TRUE(EmulatableModelList::getInstance().fetchEmulatableModels());
    }

    void TearDown() override
    {
        QVPedalTest::TearDown();
        server.reset();
        content.deleteRecursively();
    }

    void connectEmulator()
    {
        attachPedal(SimulatedPedal::presetConfig(SimulatedPedal::Model::emulator));
        pedal->setPatchSlot(3, makePatch("Mine", g9Id, 400));
        device().start();
        ASSERT_TRUE(pumpUntil([] { return device().getState() == DeviceState::Connected; }))
            << "state " << device().getState() << ", last error " << device().getLastError();
    }

    /** Puts a favourite effect module on the pedal, for the favourites backup, and reads
        the pedal's list. */
    void installFavouriteModule()
    {
        fixtures::ModuleSpec module;
        module.effectId = favouriteEffectId;
        module.generationMask = 0x2;
        module.modelMask = modelBit(emulatorId) | modelBit(g9Id) | modelBit(b11Id);
        module.name = "FavFx";
        module.version = 1; // what the pedal offers
        module.modelVersion0 = 0;
        pedal->installEffectModule("FAVFX.KD2", "1.00", favouriteEffectId, fixtures::makeModule(module),
                                   true);
        device().readEffectList(false);
        ASSERT_EQ(device().effects.size(), 1u);
    }

    /** Starts a change and waits until it ended: connected again with the pedal emulating
        the target, or failed. A failure's error state lasts only until the port check
        connects the pedal anew, so the end is read from the record of states and kept in
        changeEnd. */
    bool changeTo(uint32_t target, bool backup)
    {
        const auto mark = device().getStateHistory().mark();
        changeEnd = -1;
        device().startEmulationChange(static_cast<int>(target), backup);
        const bool ended = pumpUntil(
            [this, mark, target]
            {
                changeEnd = firstStoredSince(mark, {DeviceState::Connected, DeviceState::Error});
                return changeEnd == DeviceState::Error ||
                       (changeEnd == DeviceState::Connected &&
                        device().emulatedModelId == static_cast<int>(target));
            },
            30000);
        return ended && changeEnd == DeviceState::Connected;
    }

    /** How the last change ended (a device state), -1 when it did not. */
    int changeEnd = -1;

    static constexpr int initialPatchCount = 5;
    juce::File content;
    std::unique_ptr<ContentServer> server;
};

// From QV-G9 to QV-B11 and back: both backups of the model left lie under the temporary
// home, the pedal holds the target's initial patches, and the way back brings the
// backed-up patches and favourites again.
TEST_F(QVEmulationTest, ChangeBacksUpLoadsInitialPatchesAndRestoresOnTheWayBack)
{
    connectEmulator();
    ASSERT_NO_FATAL_FAILURE(installFavouriteModule());

    // A model the list does not know changes nothing.
    device().runEmulationChange(0x6E00FF00, true);
    EXPECT_EQ(device().getState(), DeviceState::Connected);
    EXPECT_FALSE(backupFolder(1).getChildFile("_Emulation_Backup_QV-G9").exists());

    ASSERT_TRUE(changeTo(b11Id, true)) << device().getLastError();

    const auto patchBackup = readFile(backupFolder(1).getChildFile("_Emulation_Backup_QV-G9"));
    ASSERT_EQ(patchBackup.size(), 50u * 400u);
    PedalPatchContents mine;
    ASSERT_TRUE(parsePedalPatchData(
        std::vector<uint8_t>(patchBackup.begin() + 3 * 400, patchBackup.begin() + 4 * 400), mine));
    EXPECT_EQ(mine.name, "Mine");
    const std::vector<uint8_t> favourites{0x77, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00};
    EXPECT_EQ(readFile(backupFolder(1).getChildFile("_Metadata_Backup_QV-G9")), favourites);

    EXPECT_EQ(pedal->getConfig().emulatedModelId, b11Id);
    EXPECT_EQ(pedal->getFile("MODEL.KSP"), readFile(content.getChildFile("HVB/QV-B11_MODEL.ksp")));
    ASSERT_EQ(device().patches.size(), static_cast<size_t>(initialPatchCount));
    for (int i = 0; i < initialPatchCount; ++i)
    {
        PedalPatchContents slot;
        ASSERT_TRUE(pedal->getSlotContents(i, slot));
        EXPECT_EQ(slot.name, "B11 init" + std::to_string(i));
    }
    EXPECT_TRUE(device().isEnabled());

    // Unmark the favourite while emulating QV-B11; the way back marks it again.
    device().setEffectFavorite(favouriteEffectId, false);
    ASSERT_TRUE(pumpUntil([this] { return pedalFavouriteFlag(*pedal, "FAVFX.KD2") == 0; }));

    ASSERT_TRUE(changeTo(g9Id, true)) << device().getLastError();
    EXPECT_TRUE(backupFolder(1).getChildFile("_Emulation_Backup_QV-B11").existsAsFile());
    EXPECT_EQ(pedal->getConfig().emulatedModelId, g9Id);
    ASSERT_EQ(device().patches.size(), 50u);
    PedalPatchContents restored;
    ASSERT_TRUE(pedal->getSlotContents(3, restored));
    EXPECT_EQ(restored.name, "Mine");
    EXPECT_TRUE(pumpUntil([this] { return pedalFavouriteFlag(*pedal, "FAVFX.KD2") == 1; }));
    EXPECT_TRUE(device().isEnabled());
}

// There and back, as the program starts the emulator: the first model's patches come back
// whole, a user's edit among them, under the numbers they had, and nothing is told as failed.
TEST_F(QVEmulationTest, ThereAndBackRestoresThePatchesUnderTheirNumbers)
{
    connectEmulator();
    for (const uint32_t target : {g11Id, b11Id})
    {
        SCOPED_TRACE(target == g11Id ? "QV-G11" : "QV-B11");
        PatchRecord edited;
        {
            std::lock_guard<std::mutex> guard(device().patchLock);
            ASSERT_GT(device().patches.size(), 7u);
            edited = device().patches[7];
        }
        edited.name = target == g11Id ? "EditG11" : "EditB11";
        ASSERT_TRUE(device().WritePatch(&edited, false, false, 0));

        std::vector<std::pair<std::string, std::string>> before;
        {
            std::lock_guard<std::mutex> guard(device().patchLock);
            for (const auto& patch : device().patches)
                before.emplace_back(device().getPatchNumberText(patch.number), patch.name);
        }
        ASSERT_EQ(before.size(), pedal->getConfig().patchCount);

        ASSERT_TRUE(changeTo(target, true)) << device().getLastError();
        EXPECT_EQ(device().takeEmulationFailureReport().cause, "");
        ASSERT_TRUE(changeTo(g9Id, true)) << device().getLastError();
        EXPECT_EQ(device().takeEmulationFailureReport().cause, "");

        std::vector<std::pair<std::string, std::string>> after;
        {
            std::lock_guard<std::mutex> guard(device().patchLock);
            for (const auto& patch : device().patches)
                after.emplace_back(device().getPatchNumberText(patch.number), patch.name);
        }
        EXPECT_EQ(after, before);
        PedalPatchContents slot;
        ASSERT_TRUE(pedal->getSlotContents(7, slot));
        EXPECT_EQ(slot.name, edited.name);
        ASSERT_TRUE(pedal->getSlotContents(49, slot));
        EXPECT_EQ(slot.name, before.back().second);
    }
}

// A refused patch is named so the user can find it: by the pedal's own numbering where that
// names it alone, with its name, and by its place where a number past the pedal's last group
// would show as one of the first group's (this layout shows no group digit).
TEST_F(QVEmulationTest, RefusedPatchIsNamedSoItCanBeFound)
{
    connectEmulator();
    struct Case
    {
        int number;
        bool faulted;
        const char* told;
    };
    for (const Case& c : {Case{3, true, "the pedal refused patch 0-3 (\"Mine\"): Error: CRC32 isn't correct"},
                          Case{50, false, "the pedal refused patch number 51: Error: Illegal patch number"}})
    {
        SCOPED_TRACE(c.number);
        PatchRecord record;
        {
            std::lock_guard<std::mutex> guard(device().patchLock);
            record = device().patches.at(3);
        }
        record.number = c.number;
        if (c.faulted)
            pedal->addFault(
                {SimulatedPedal::deviceRequest(0x45), SimulatedPedal::FaultKind::errorStatus, 8, 1});
        std::string told;
        try
        {
            device().WritePatch(&record, false, false, 0);
        }
        catch (const PedalRefusedError& e)
        {
            told = e.what();
        }
        EXPECT_EQ(told, c.told);
    }
}

// Without a general reply after "Emulation Model Send" the change fails with its text,
// and the notifications that were muted for it are on again.
TEST_F(QVEmulationTest, MissingGeneralReplyFailsAndUnmutes)
{
    connectEmulator();
    auto send = SimulatedPedal::deviceRequest(0x58);
    send.push_back(0x03);
    pedal->addFault({send, SimulatedPedal::FaultKind::noReply, 0, -1});

    EXPECT_FALSE(changeTo(b11Id, false));
    EXPECT_EQ(changeEnd, DeviceState::Error);
    const auto errors = deviceErrors();
    EXPECT_NE(std::find(errors.begin(), errors.end(), "Emulation Model Send timed out!"), errors.end());
    EXPECT_TRUE(device().isEnabled());
    EXPECT_FALSE(backupFolder(1).getChildFile("_Emulation_Backup_QV-G9").exists());
}

// A patch of the new model that the pedal does not take fails the change with its text,
// rather than ending connected with the patch missing on the pedal.
TEST_F(QVEmulationTest, UnwrittenPatchFailsTheChange)
{
    // QV-B11's initial patches, the second of them made for QV-G9 alone.
    std::vector<uint8_t> all = makePatch("B11 good", b11Id, 512);
    PedalPatchContents foreign;
    foreign.name = "Foreign";
    foreign.generationMask = 1;
    foreign.modelMask = modelBit(g9Id);
    foreign.positions.resize(9);
    auto data = buildPedalPatchData(foreign);
    data.resize(512, 0);
    all.insert(all.end(), data.begin(), data.end());
    const std::string zip = zipOf("QV-B11_AllPatch.bin", all);
    content.getChildFile("HVB/QV-B11_AllPatch.zip").replaceWithData(zip.data(), zip.size());
    ASSERT_TRUE(EmulatableModelList::getInstance().fetchEmulatableModels());
    connectEmulator();

    EXPECT_FALSE(changeTo(b11Id, false));
    EXPECT_EQ(changeEnd, DeviceState::Error);
    // Never sent, it is told as a patch that does not suit the pedal, in the pedal's numbering.
    const std::string expected =
        "patch 0-1 (\"Foreign\") of QV-B11 does not suit this pedal (it is made for other models) and was "
        "not written";
    const auto errors = deviceErrors();
    EXPECT_NE(std::find(errors.begin(), errors.end(), expected), errors.end()) << device().getLastError();
    EXPECT_EQ(pedal->countReceived(SimulatedPedal::deviceRequest(0x45)), 1);
    const EmulationFailure told = device().takeEmulationFailureReport();
    EXPECT_EQ(told.cause, expected);
    EXPECT_EQ(told.partWayModel, "QV-B11");
    EXPECT_TRUE(device().isEnabled());
}

// A backup that cannot be written stops the change before anything on the pedal changes:
// the pedal stays on its model with the user's patches, and the device's errors say
// where the backup should have gone.
TEST_F(QVEmulationTest, UnwritableBackupLeavesThePedalOnItsModel)
{
    connectEmulator();
    ASSERT_NO_FATAL_FAILURE(installFavouriteModule());

    // The favourites first: the reconnect after a refused change finds the module only as
    // the pedal lists it, and the patch backup needs no effects.
    for (const char* refused : {"_Metadata_Backup_QV-G9", "_Emulation_Backup_QV-G9"})
    {
        SCOPED_TRACE(refused);
        for (const char* name : {"_Emulation_Backup_QV-G9", "_Metadata_Backup_QV-G9"})
            backupFolder(1).getChildFile(name).deleteFile();
        const juce::String refusedName(refused);
        // A full disk: the write of that one backup stops after no bytes.
        UserFileWriter::setFaultForTesting([refusedName](const juce::File& target) -> juce::int64
                                           { return target.getFileName() == refusedName ? 0 : -1; });
        // What the change would send first can only be the change's: the port check is
        // held (its reconnect after a refused change asks for the emulated model), and what
        // the last connect queued last (the emulated model's check) is out and answered.
        holdPortCheck();
        ASSERT_TRUE(pumpUntil([] { return device().getCommandManager().waitUntilIdle({}); }));
        pedal->waitUntilIdle();
        pedal->clearReceivedMessages();
        device().clearErrors();
        const bool changed = changeTo(b11Id, true);
        UserFileWriter::setFaultForTesting(nullptr);

        EXPECT_FALSE(changed);
        EXPECT_EQ(changeEnd, DeviceState::Error);
        const std::string expected =
            "The emulation backup could not be written to " +
            backupFolder(1).getChildFile(refusedName).getFullPathName().toStdString() +
            ". The emulated model was not changed.";
        const auto errors = deviceErrors();
        EXPECT_NE(std::find(errors.begin(), errors.end(), expected), errors.end()) << device().getLastError();
        // The window's dialog takes this once, also after the reconnect has cleared the errors.
        EXPECT_EQ(device().takeEmulationFailureReport().cause, expected);
        EXPECT_EQ(device().takeEmulationFailureReport().cause, "");
        EXPECT_FALSE(backupFolder(1).getChildFile(refusedName).exists());
        // Nothing of the change reached the pedal: no "Emulation Model" message, no
        // "Disable Audio", no file opened for the new model's identity.
        EXPECT_EQ(pedal->countReceived(SimulatedPedal::deviceRequest(0x58)), 0);
        EXPECT_EQ(pedal->countReceived(templatePrefix(7)), 0);
        EXPECT_EQ(pedal->countReceived(SimulatedPedal::fileSystemRequest(0x20)), 0);
        EXPECT_EQ(pedal->getConfig().emulatedModelId, g9Id);
        PedalPatchContents slot;
        ASSERT_TRUE(pedal->getSlotContents(3, slot));
        EXPECT_EQ(slot.name, "Mine");
        EXPECT_TRUE(device().isEnabled());

        // The port check, running again, connects the pedal as it was.
        device().timerCallback();
        ASSERT_TRUE(pumpUntil([] { return device().getState() == DeviceState::Connected; }));
        ASSERT_GT(device().patches.size(), 3u);
        EXPECT_EQ(device().patches[3].name, "Mine");
    }
}

// A change asked for while the pedal is being connected again (after a refused change, the
// user takes the way back at once) waits for the connect: started on the half-read pedal,
// it would back up an empty list and write the model's initial patches over the user's.
// Asked for while no pedal comes, it is refused and told, and nothing is sent.
TEST_F(QVEmulationTest, AChangeDuringAReconnectWaitsForItAndWithoutAPedalIsRefused)
{
    connectEmulator();
    holdPortCheck();
    // The reconnect reads the patch count only after a while: the pedal already says which
    // model it emulates, and the program holds none of its patches.
    pedal->addFault({SimulatedPedal::deviceRequest(0x44), SimulatedPedal::FaultKind::delay, 1500, 1});
    device().disconnect();
    device().reset();
    device().timerCallback();
    ASSERT_TRUE(pedal->waitForReceived(SimulatedPedal::deviceRequest(0x44), 1, 30000));
    ASSERT_TRUE(device().patches.empty());

    device().startEmulationChange(static_cast<int>(g9Id), true);
    ASSERT_TRUE(pumpUntil([] { return device().waitForBackgroundJobs(0); }, 60000));
    EXPECT_EQ(device().getState(), DeviceState::Connected);
    EXPECT_EQ(pedal->getConfig().emulatedModelId, g9Id);
    PedalPatchContents slot;
    ASSERT_TRUE(pedal->getSlotContents(3, slot));
    EXPECT_EQ(slot.name, "Mine");
    ASSERT_GT(device().patches.size(), 3u);
    EXPECT_EQ(device().patches[3].name, "Mine");
    EXPECT_TRUE(device().takeEmulationFailureReport().cause.empty());

    // Unplugged and not coming back: the change is not started, and says so.
    holdPortCheck();
    pedal->vanishPorts();
    device().timerCallback();
    ASSERT_TRUE(pumpUntil([] { return !device().isConnected() && !device().isPortChangeRunning(); }, 30000));
    holdPortCheck();
    pedal->clearReceivedMessages();
    device().startEmulationChange(static_cast<int>(b11Id), true);
    ASSERT_TRUE(pumpUntil([] { return device().waitForBackgroundJobs(0); }, 60000));
    EXPECT_TRUE(device().takeEmulationFailureReport().pedalNotReady);
    EXPECT_EQ(pedal->countReceived({}), 0);
    EXPECT_EQ(pedal->getConfig().emulatedModelId, g9Id);
}

// A change cut short by an unplug while the new model's patches go over is told as what
// happened: it stopped part way, the pedal emulates the new model with its patches
// incomplete, and the way back restores the backup that is on disk. So it is also when the
// pedal is back before the unanswered write's own time-out. Plugged in again, the pedal is
// connected as the model it switched to, holding what reached it.
TEST_F(QVEmulationTest, UnplugDuringThePatchWritesIsToldAsAChangeStoppedPartWay)
{
    constexpr int patchWriteTimeoutMs = 10000; // the pedal's answer to a patch write
    struct Case
    {
        const char* label;
        bool backBeforeTheTimeOut;
    };
    for (const Case& c : {Case{"unplugged", false}, Case{"plugged in again at once", true}})
    {
        SCOPED_TRACE(c.label);
        connectEmulator();
        const auto write = SimulatedPedal::deviceRequest(0x45);
        pedal->addFault({write, SimulatedPedal::FaultKind::noReply, 0, 1, 2});
        pedal->clearReceivedMessages();
        device().clearErrors();
        std::thread unplugger(
            [this, write, c]
            {
                if (!pedal->waitForReceived(write, 3, 30000))
                    return;
                pedal->vanishPorts();
                if (c.backBeforeTheTimeOut)
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(patchWriteTimeoutMs / 4));
                    pedal->restorePorts();
                }
            });
        EXPECT_FALSE(changeTo(b11Id, true));
        unplugger.join();
        EXPECT_EQ(changeEnd, DeviceState::Error);
        EXPECT_TRUE(device().isEnabled());
        EXPECT_TRUE(backupFolder(1).getChildFile("_Emulation_Backup_QV-G9").existsAsFile());

        const EmulationFailure told = device().takeEmulationFailureReport();
        EXPECT_NE(told.cause.find("disconnected while patch 0-2"), std::string::npos) << told.cause;
        EXPECT_EQ(told.partWayModel, "QV-B11");
        EXPECT_EQ(told.previousModel, "QV-G9");
        EXPECT_TRUE(told.previousBackedUp);

        pedal->restorePorts();
        ASSERT_TRUE(pumpUntil([] { return device().getState() == DeviceState::Connected; }, 30000))
            << device().getLastError();
        EXPECT_EQ(pedal->getConfig().emulatedModelId, b11Id);
        PedalPatchContents slot;
        ASSERT_TRUE(pedal->getSlotContents(1, slot));
        EXPECT_EQ(slot.name, "B11 init1");
        returnDeviceToRest();
    }
}

// A model that the effect-module catalogue does not list keeps its backup under its own
// name, so the way back finds it: the user's patch comes back, not the initial patches.
TEST_F(QVEmulationTest, ModelWithoutACatalogueEntryGetsItsOwnPatchesBack)
{
    auto list = content.getChildFile("HVB/EmulatableModel7_1.lst");
    ASSERT_TRUE(list.replaceWithText(
        list.loadFileAsString().replace("\"modelName\": \"QV-G9\"", "\"modelName\": \"QV-G9C\"")));
    ASSERT_TRUE(EmulatableModelList::getInstance().fetchEmulatableModels());
    ASSERT_EQ(EffectModuleList::getInstance().findKdlModelByName("QV-G9C"), nullptr);
    connectEmulator();

    ASSERT_TRUE(changeTo(b11Id, true)) << device().getLastError();
    EXPECT_TRUE(backupFolder(1).getChildFile("_Emulation_Backup_QV-G9C").existsAsFile());
    ASSERT_TRUE(changeTo(g9Id, true)) << device().getLastError();
    EXPECT_EQ(device().takeEmulationFailureReport().cause, "");

    PedalPatchContents slot;
    ASSERT_TRUE(pedal->getSlotContents(3, slot));
    EXPECT_EQ(slot.name, "Mine");
    ASSERT_TRUE(pedal->getSlotContents(0, slot));
    EXPECT_EQ(slot.name, "Patch 001");
}

// A pedal that is not the emulator pedal is never switched.
TEST_F(QVPedalTest, EmulationChangeLeavesOtherPedalsAlone)
{
    attachPedal(SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar));
    listFirmware(0x6E001A00, "1.00", false);
    device().start();
    ASSERT_TRUE(pumpUntil([] { return device().getState() == DeviceState::Connected; }));
    device().emulatedModelId = static_cast<int>(g9Id);
    device().runEmulationChange(static_cast<int>(b11Id), true);
    EXPECT_EQ(device().getState(), DeviceState::Connected);
    EXPECT_EQ(pedal->countReceived(SimulatedPedal::deviceRequest(0x58)), 0);
}

//==============================================================================
struct RestoreCase
{
    const char* label;
    SimulatedPedal::Model model;
    bool answers;
};

class QVRestoreDefaults : public QVPedalTest, public ::testing::WithParamInterface<RestoreCase>
{
};

// Restoring the defaults ends connected with the pedal's factory data read again; the
// older pedal is connected anew, after the application-data emulation backups are gone.
TEST_P(QVRestoreDefaults, EndsConnectedAndReRead)
{
    const auto config = SimulatedPedal::presetConfig(GetParam().model);
    attachPedal(config);
    listFirmware(config.modelId, "1.00", false);
    pedal->setPatchSlot(1, makePatch("Edited", config.modelId, config.patchDataSize));
    device().start();
    ASSERT_TRUE(pumpUntil([] { return device().getState() == DeviceState::Connected; }));
    ASSERT_EQ(device().patches.at(1).name, "Edited");

    const auto dataBackup = backupFolder(0).getChildFile("_Emulation_Backup_QV-X");
    const auto userBackup = backupFolder(1).getChildFile("_Emulation_Backup_QV-X");
    for (const auto& file : {dataBackup, userBackup})
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText("patches");
    }
    if (!GetParam().answers)
        pedal->addFault({SimulatedPedal::deviceRequest(0x5A), SimulatedPedal::FaultKind::noReply, 0, -1});

    const bool newer = config.isNewerGeneration();
    const int identityRequests = pedal->countReceived(SimulatedPedal::identityRequest());
    // On a fast machine the restore is over in about ten milliseconds: what it passed
    // through is read from the device's record of its states, not from the state now.
    // A failed restore's error state, too, lasts only until the port check connects
    // again: how it ended is read from the record as well.
    const auto mark = device().getStateHistory().mark();
    int ended = -1;
    const auto endedAfterRestoring = [mark, &ended]
    {
        const auto states = device().getStateHistory().since(mark);
        const auto restoring = std::find(states.begin(), states.end(), DeviceState::RestoringDefaults);
        if (restoring == states.end())
            return false;
        const auto end =
            std::find_if(restoring + 1, states.end(),
                         [](int s) { return s == DeviceState::Connected || s == DeviceState::Error; });
        ended = end != states.end() ? *end : -1;
        return end != states.end();
    };
    device().startAllInitialize();
    ASSERT_TRUE(pumpUntil(endedAfterRestoring, 30000));
    EXPECT_TRUE(device().isEnabled());

    if (!GetParam().answers)
    {
        EXPECT_EQ(ended, DeviceState::Error);
        const auto errors = deviceErrors();
        EXPECT_NE(std::find(errors.begin(), errors.end(), "All Initialize timed out!"), errors.end());
        return;
    }
    EXPECT_EQ(ended, DeviceState::Connected) << device().getLastError();
    ASSERT_EQ(device().patches.size(), static_cast<size_t>(config.patchCount));
    EXPECT_EQ(device().patches.at(1).name, "Patch 002");
    EXPECT_TRUE(pedal->isAudioEnabled());
    EXPECT_TRUE(userBackup.existsAsFile());
    EXPECT_EQ(dataBackup.existsAsFile(), newer);
    if (newer)
        EXPECT_EQ(pedal->countReceived(SimulatedPedal::fxRequest(0x29)), 1);
    else
        EXPECT_EQ(pedal->countReceived(SimulatedPedal::identityRequest()), identityRequests + 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, QVRestoreDefaults,
                         ::testing::Values(RestoreCase{"NewerPedal", SimulatedPedal::Model::guitar, true},
                                           RestoreCase{"OlderPedal", SimulatedPedal::Model::older, true},
                                           RestoreCase{"NoGeneralReply", SimulatedPedal::Model::guitar,
                                                       false}),
                         [](const auto& testCase) { return std::string(testCase.param.label); });

//==============================================================================
// The backup formats as files hold them.
TEST(EmulationBackupFormat, PatchPiecesAndFavouriteEntries)
{
    std::vector<juce::MemoryBlock> patches{juce::MemoryBlock("abc", 3), juce::MemoryBlock("123456", 6)};
    const auto backup = buildPatchBackup(patches, 4);
    ASSERT_EQ(backup.getSize(), 8u);
    EXPECT_EQ(std::memcmp(backup.getData(),
                          "abc\0"
                          "1234",
                          8),
              0);
    EXPECT_EQ(buildPatchBackup(patches, 0).getSize(), 0u);

    const char data[] = "0123456789";
    EXPECT_TRUE(splitPatchBackup(data, 10, 0).empty()); // a patch size of 0 cuts nothing
    const auto pieces = splitPatchBackup(data, 10, 4);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(std::memcmp(pieces[2].getData(), "89\0\0", 4), 0);

    const auto favourites = buildFavouritesBackup({{0x1B000010, true}, {-2, false}});
    const uint8_t expected[] = {0x10, 0, 0, 0x1B, 1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    ASSERT_EQ(favourites.getSize(), sizeof expected);
    EXPECT_EQ(std::memcmp(favourites.getData(), expected, sizeof expected), 0);
    const uint8_t stored[] = {5, 0, 0, 0, 7, 0,
                              0, 0, 9, 9, 9}; // any non-zero flag is set; a partial entry is dropped
    const auto entries = parseFavouritesBackup(stored, sizeof stored);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].effectId, 5);
    EXPECT_TRUE(entries[0].favourite);

    // Model names from the server never lead out of the backup folder.
    EXPECT_EQ(patchBackupName("QV-G9"), "_Emulation_Backup_QV-G9");
    for (const char* name : {"../x", "a/b", "", "..", "a\\b"})
        EXPECT_EQ(patchBackupName(name), "") << name;
}
