// SPDX-License-Identifier: GPL-3.0-or-later
// The pedal's effect list and module installation, against the simulated pedal and the
// content server's module archives.
#include "EffectFixtures.h"
#include "QVTestFixture.h"
#include "WaitForModelIcons.h"
#include "device/EffectRecord.h"
#include "online/DownloadTestSupport.h"
#include "online/EffectModuleDownloads.h"
#include "online/EffectModuleList.h"
#include "online/LocalFolders.h"
#include "online/VersionNumber.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <thread>

namespace
{
using Bytes = std::vector<uint8_t>;
constexpr uint32_t guitarId = 0x6E001A00;
constexpr uint32_t compId = 0x01000010, driveId = 0x02000020, chorusId = 0x05000040;
constexpr uint32_t ir1Id = 0x1B000010, ir2Id = 0x1B000011;
constexpr size_t rowSize = 26;
const std::string listName = "FLST_SEQ.KT2";

Bytes archiveEntry(const juce::File& archive)
{
    juce::ZipFile zip(archive);
    std::unique_ptr<juce::InputStream> in(zip.createStreamForEntry(0));
    juce::MemoryBlock block;
    if (in != nullptr)
        in->readIntoMemoryBlock(block);
    const auto* p = static_cast<const uint8_t*>(block.getData());
    return Bytes(p, p + block.getSize());
}

/** The offset of the 26-byte row whose name field starts with name; npos when none. */
size_t rowOf(const Bytes& list, const std::string& name)
{
    for (size_t at = 0; at + rowSize <= list.size(); at += rowSize)
        if (std::memcmp(list.data() + at, name.c_str(), name.size() + 1) == 0)
            return at;
    return std::string::npos;
}

std::string versionOf(const Bytes& list, size_t row)
{
    return std::string(reinterpret_cast<const char*>(list.data() + row + 13),
                       strnlen(reinterpret_cast<const char*>(list.data() + row + 13), 4));
}

struct UpdateRecorder : RecordingDelegate
{
    std::vector<std::vector<EffectUpdateInfo>> updates;
    void effectsUpdated(std::vector<EffectUpdateInfo> updated) override
    {
        std::lock_guard<std::mutex> guard(lock);
        updates.push_back(std::move(updated));
    }
};

class QVEffectListTest : public QVPedalTest
{
protected:
    void SetUp() override
    {
        QVPedalTest::SetUp();
        device().addListener(&recorder);
        root = juce::File::createTempFile("served");
        ASSERT_TRUE(root.createDirectory());
        server = std::make_unique<ContentServer>(root.getFullPathName().toStdString());
        ASSERT_TRUE(server->start());
        auto& connection = ServerConnection::getInstance();
        connection.setServerAddresses(server->webRoot(), server->downloadBase());
        ASSERT_TRUE(downloads::makeContentFixtures(root, server->downloadBase(), false, "L"));
        EffectModuleList::getInstance().parseKdlList(root.getChildFile("AllKDL7_2.lst").loadFileAsString());
        guitar = EffectModuleList::getInstance().findKdlModelById(guitarId);
        ASSERT_NE(guitar, nullptr);
        // The KIC icons come on threads of their own.
        ASSERT_TRUE(waitForModelIcons(*guitar)) << missingIcons();
        listFirmware(guitarId, "2.10", false);
        attachPedal(SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar));
    }

    void TearDown() override
    {
        device().removeListener(&recorder);
        QVPedalTest::TearDown();
        server.reset();
        root.deleteRecursively();
    }

    std::string missingIcons()
    {
        std::string text;
        for (auto* r : guitar->effects)
        {
            std::lock_guard<std::mutex> guard(r->iconLock);
            if (r->kicIconPath.empty())
                text += r->fileName + " ";
        }
        std::vector<std::string> errors;
        ServerConnection::getInstance().getErrors(errors);
        for (const auto& e : errors)
            text += "| " + e;
        return text;
    }

    EffectRecord* listed(uint32_t id) { return guitar->effects.findLocal(id); }

    Bytes served(const std::string& base)
    {
        return archiveEntry(root.getChildFile("KDLF7_2/" + base + ".zip"));
    }
    Bytes servedIcon(const std::string& icon)
    {
        return archiveEntry(root.getChildFile("KIC/QVG11/" + icon + ".zip"));
    }

    void connect() { ASSERT_EQ(connectDirectly(), 1); }

    /** Waits until every asynchronous effect update has finished. */
    static void waitForUpdates()
    {
        ASSERT_TRUE(downloads::waitUntil([] { return device().effectUpdateCount.load() == 0; }));
    }

    /** Waits until the device has told the recorder of a run of effect updates. */
    bool updatesWereTold()
    {
        return downloads::waitUntil(
            [this]
            {
                std::lock_guard<std::mutex> guard(recorder.lock);
                return !recorder.updates.empty();
            });
    }

    Bytes pedalList() { return pedal->getFile(listName); }

    UpdateRecorder recorder;
    juce::File root;
    std::unique_ptr<ContentServer> server;
    KdlModel* guitar = nullptr;
};

TEST_F(QVEffectListTest, InstallIntoNewCategoryAddsSectionAndWritesModuleAndIcon)
{
    pedal->putFile(listName, SimulatedPedal::makeEffectListFile({0x01}));
    pedal->installEffectModule("COMPL.KD2", "1.00", compId, served("COMPL"));
    connect();

    const Bytes before = pedalList();
    EffectRecord* drive = listed(driveId);
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(device().installEffects({drive}), 1);

    // Behind the last end marker: the end row completed, the new section's start row,
    // the effect's row in place of the placeholder (keeping its last three bytes), an
    // end marker, and then the zero bytes that completed the old end row.
    const Bytes after = pedalList();
    ASSERT_EQ(after.size(), before.size() + 78);
    const auto lastEnd = static_cast<std::ptrdiff_t>(before.size() - rowSize);
    ASSERT_EQ(Bytes(before.begin(), before.begin() + lastEnd + 4),
              Bytes(after.begin(), after.begin() + lastEnd + 4));
    Bytes expected(22, 0);
    expected.insert(expected.end(), {'>', '>', '>', 0, 0x02, 0, 0, 0});
    expected.insert(expected.end(), 18, 0);
    Bytes row(rowSize, 0);
    std::memcpy(row.data(), "DRIVEL.KD2", 10);
    std::memcpy(row.data() + 13, "1.10", 4);
    row[18] = 1;
    row[19] = 0x20;
    row[22] = 0x02;
    row[23] = row[24] = row[25] = 0xFF;
    expected.insert(expected.end(), row.begin(), row.end());
    expected.insert(expected.end(), {'<', '<', '<', 0});
    expected.insert(expected.end(), 22, 0);
    EXPECT_EQ(Bytes(after.begin() + lastEnd + 4, after.end()), expected);

    EXPECT_EQ(pedal->getFile("DRIVEL.KD2"), served("DRIVEL"));
    EXPECT_EQ(pedal->getFile("DRIVEL.KIC"), servedIcon("DRIVEL"));
    EXPECT_EQ(drive->deviceState, EffectRecord::onDevice);
    EXPECT_EQ(device().effects.findLocal(driveId), drive);
    EXPECT_FALSE(device().paramInfoRead);

    // Already installed: skipped and not counted.
    EXPECT_EQ(device().installEffects({drive}), 0);
    EXPECT_EQ(pedalList(), after);

    // A section's rows stay in id order: the lower id goes before the first row.
    ASSERT_EQ(device().installEffects({listed(ir2Id)}), 1);
    ASSERT_EQ(device().installEffects({listed(ir1Id)}), 1);
    const Bytes withIrs = pedalList();
    ASSERT_NE(rowOf(withIrs, "IRCAB1L.KD2"), std::string::npos);
    EXPECT_EQ(rowOf(withIrs, "IRCAB1L.KD2") + rowSize, rowOf(withIrs, "IRCAB2L.KD2"));
    EXPECT_EQ(withIrs.size(), after.size() + 78 + rowSize);
    EXPECT_EQ(pedal->getFile("IRCAB1L.KIC"), servedIcon("IR"));
}

TEST_F(QVEffectListTest, DeleteRestoreAndFavouriteRoundTrips)
{
    pedal->putFile(listName, SimulatedPedal::makeEffectListFile({0x01, 0x02}));
    pedal->installEffectModule("COMPL.KD2", "1.00", compId, served("COMPL"));
    pedal->putFile("COMPL.KIC", servedIcon("COMPL"));
    pedal->putFile("COMPL.svg", {'<', 's', '/', '>'});
    connect();
    EffectRecord* comp = device().effects.findLocal(compId);
    ASSERT_EQ(comp, listed(compId)); // the server's record, same version: nothing read from the pedal
    EXPECT_EQ(comp->deviceState, EffectRecord::onDevice);

    const Bytes original = pedalList();
    const size_t row = rowOf(original, "COMPL.KD2");
    ASSERT_NE(row, std::string::npos);

    device().deleteEffectById(compId);
    waitForUpdates();
    Bytes list = pedalList();
    ASSERT_EQ(list.size(), original.size());
    EXPECT_EQ(list[row + 18], 0);
    EXPECT_FALSE(pedal->hasFile("COMPL.KD2"));
    EXPECT_FALSE(pedal->hasFile("COMPL.KIC"));
    EXPECT_TRUE(pedal->hasFile("COMPL.svg"));
    EXPECT_EQ(comp->deviceState, EffectRecord::removedOnDevice);

    device().restoreEffect(comp);
    waitForUpdates();
    EXPECT_EQ(pedalList(), original);
    EXPECT_EQ(pedal->getFile("COMPL.KD2"), served("COMPL"));
    EXPECT_EQ(pedal->getFile("COMPL.KIC"), servedIcon("COMPL"));
    EXPECT_EQ(comp->deviceState, EffectRecord::onDevice);

    device().toggleEffectFavorite(compId);
    waitForUpdates();
    EXPECT_EQ(pedalList()[row + 17], 1);
    device().setEffectFavorite(compId, false);
    waitForUpdates();
    EXPECT_EQ(pedalList(), original);

    // An effect the pedal does not hold: nothing happens.
    pedal->clearReceivedMessages();
    device().toggleEffectFavorite(chorusId);
    EXPECT_EQ(device().effectUpdateCount.load(), 0);
    EXPECT_EQ(pedal->countReceived(SimulatedPedal::fileSystemRequest(0x20)), 0);
}

TEST_F(QVEffectListTest, ConnectReplacesOnlyModulesTheServerHasNewer)
{
    fixtures::ModuleSpec local;
    local.effectId = 0x0E000001;
    local.name = "Local";
    local.icon = fixtures::makeOneBitIcon(8);
    const Bytes localModule = fixtures::makeModule(local);

    pedal->putFile(listName, SimulatedPedal::makeEffectListFile({0x02, 0x08, 0x0B, 0x0E}));
    pedal->installEffectModule("DRIVEL.KD2", "1.00", driveId, {1, 2, 3});              // server: 1.10
    pedal->installEffectModule("DELAYL.KD2", "1.0.", 0x08000060, {4, 5, 6});           // server: 1.0.10
    pedal->installEffectModule("HALLL.KD2", "1.00", 0x0B000030, {7, 8}, false, false); // removed
    pedal->installEffectModule("LOCAL.KD2", "2.00", local.effectId, localModule, true);
    pedal->installEffectModule("../EVIL.KD2", "1.00", 0x0E000002, localModule);
    const Bytes original = pedalList();
    connect();

    const Bytes list = pedalList();
    ASSERT_EQ(list.size(), original.size());
    EXPECT_EQ(pedal->getFile("DRIVEL.KD2"), served("DRIVEL"));
    EXPECT_EQ(versionOf(list, rowOf(list, "DRIVEL.KD2")), "1.10");
    EXPECT_EQ(rowOf(list, "DRIVEL.KD2"), rowOf(original, "DRIVEL.KD2"));
    EXPECT_EQ(pedal->getFile("DELAYL.KD2"), (Bytes{4, 5, 6}));
    EXPECT_EQ(versionOf(list, rowOf(list, "DELAYL.KD2")), "1.0.");
    // Matched by the pedal's cut text, the server's record keeps its own version.
    EXPECT_EQ(listed(0x08000060)->versionText, "1.0.10");
    EXPECT_EQ(listed(0x08000060)->version, versionToNumber("1.0.10"));
    EXPECT_EQ(pedal->getFile("HALLL.KD2"), (Bytes{7, 8}));
    EXPECT_EQ(listed(0x0B000030)->deviceState, EffectRecord::removedOnDevice);

    ASSERT_TRUE(updatesWereTold());
    {
        std::lock_guard<std::mutex> guard(recorder.lock);
        ASSERT_EQ(recorder.updates.size(), 1u);
        ASSERT_EQ(recorder.updates[0].size(), 1u);
        EXPECT_EQ(recorder.updates[0][0].name, listed(driveId)->getName(true));
        EXPECT_EQ(recorder.updates[0][0].oldVersion, "1.00");
        EXPECT_EQ(recorder.updates[0][0].newVersion, "1.10");
    }

    // A module the server does not list is read from the pedal and kept byte for byte.
    EffectRecord* fromPedal = device().effects.findLocal(local.effectId);
    ASSERT_NE(fromPedal, nullptr);
    EXPECT_EQ(fromPedal->loadState, EffectRecord::loaded);
    EXPECT_EQ(fromPedal->favorite, 1);
    const juce::File saved(makeKdlFileName("LOCAL", versionToNumber("2.00")));
    EXPECT_EQ(fromPedal->modulePath, saved.getFullPathName().toStdString());
    juce::MemoryBlock savedBytes;
    ASSERT_TRUE(saved.loadFileAsData(savedBytes));
    EXPECT_EQ(Bytes(static_cast<const uint8_t*>(savedBytes.getData()),
                    static_cast<const uint8_t*>(savedBytes.getData()) + savedBytes.getSize()),
              localModule);

    // A pedal name that would leave the module folder names nothing on disk.
    EXPECT_EQ(device().effects.findLocal(0x0E000002), nullptr);
    EXPECT_FALSE(device().effectListComplete);
    EXPECT_FALSE(
        juce::File(getLocalFolderPath(0)).getParentDirectory().getChildFile("EVIL_100.kd2").exists());
}

TEST_F(QVEffectListTest, FailedInstallIsNotCountedAndItsSectionNeverReachesThePedal)
{
    pedal->putFile(listName, SimulatedPedal::makeEffectListFile({0x01}));
    pedal->installEffectModule("COMPL.KD2", "1.00", compId, served("COMPL"));
    connect();
    const Bytes before = pedalList();

    // The module's local copy is gone: the install cannot complete.
    EffectRecord* drive = listed(driveId);
    const juce::File module(drive->modulePath);
    juce::MemoryBlock kept;
    ASSERT_TRUE(module.loadFileAsData(kept));
    ASSERT_TRUE(module.deleteFile());
    EXPECT_EQ(device().installEffects({drive}), 0);
    EXPECT_EQ(pedalList(), before);
    EXPECT_FALSE(pedal->hasFile("DRIVEL.KD2"));
    EXPECT_NE(drive->deviceState, EffectRecord::onDevice);
    EXPECT_EQ(device().effectListFile.getSize(), before.size());
    // Back for the tests after this one: the downloaded module is the process's.
    ASSERT_TRUE(module.replaceWithData(kept.getData(), kept.getSize()));

    // The pedal's memory is full.
    pedal->setFileSystemFull(true);
    EXPECT_EQ(device().installEffects({listed(chorusId)}), 0);
    pedal->setFileSystemFull(false);
    EXPECT_EQ(pedalList(), before);

    // A later list write carries the favourite only, no abandoned section.
    device().setEffectFavorite(compId, true);
    waitForUpdates();
    const Bytes list = pedalList();
    ASSERT_EQ(list.size(), before.size());
    EXPECT_EQ(list[rowOf(list, "COMPL.KD2") + 17], 1);
}

// A module update replaces the installed module only when the new module and its icon
// fit in the free space and what the old files free; the file system deletes each file
// before it writes the new one, so a write that does not fit would lose the module. A
// write refused anyway leaves the list naming only what the pedal holds.
TEST_F(QVEffectListTest, ModuleUpdateThatDoesNotFitKeepsTheInstalledModule)
{
    const Bytes oldModule{1, 2, 3};
    const size_t moduleSize = served("DRIVEL").size(), iconSize = servedIcon("DRIVEL").size();
    using Outcome = EffectUpdateInfo::Outcome;
    struct Case
    {
        const char* label;
        size_t freeBytes;
        bool moduleWriteRefused;
        Outcome outcome;
    };
    for (const auto& c :
         {Case{"room for the icon only", iconSize, false, Outcome::noRoom},
          Case{"room for neither", 0, false, Outcome::noRoom},
          Case{"room for both", moduleSize + iconSize - oldModule.size(), false, Outcome::updated},
          Case{"module write refused anyway", moduleSize + iconSize, true, Outcome::removed}})
    {
        SCOPED_TRACE(c.label);
        returnDeviceToRest();
        {
            std::lock_guard<std::mutex> guard(recorder.lock);
            recorder.updates.clear();
            recorder.events.clear();
        }
        // The pedal holds DRIVEL 1.00, the server offers 1.10, and the free space is as given.
        auto config = SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar);
        const auto fill = [&oldModule](SimulatedPedal& p)
        {
            p.putFile(listName, SimulatedPedal::makeEffectListFile({0x02}));
            p.installEffectModule("DRIVEL.KD2", "1.00", driveId, oldModule);
        };
        SimulatedPedal measured(config);
        fill(measured);
        config.fsTotalBytes =
            measured.getTotalBytes() - measured.getFreeBytes() + static_cast<uint32_t>(c.freeBytes);
        attachPedal(config);
        fill(*pedal);
        ASSERT_EQ(pedal->getFreeBytes(), c.freeBytes);
        if (c.moduleWriteRefused)
        {
            auto openForWriting = SimulatedPedal::fileSystemRequest(0x20);
            openForWriting.push_back(0x01);
            pedal->addFault({openForWriting, SimulatedPedal::FaultKind::errorStatus, -4, 1, 1});
        }
        connect();

        ASSERT_TRUE(updatesWereTold());
        {
            std::lock_guard<std::mutex> guard(recorder.lock);
            ASSERT_EQ(recorder.updates[0].size(), 1u);
            EXPECT_EQ(recorder.updates[0][0].name, listed(driveId)->getName(true));
            EXPECT_EQ(recorder.updates[0][0].oldVersion, "1.00");
            EXPECT_EQ(recorder.updates[0][0].newVersion, "1.10");
            EXPECT_EQ(recorder.updates[0][0].outcome, c.outcome);
        }
        const Bytes list = pedalList();
        const size_t row = rowOf(list, "DRIVEL.KD2");
        ASSERT_NE(row, std::string::npos);
        switch (c.outcome)
        {
        case Outcome::noRoom:
            // Nothing was begun: the module, its row and the free space are as they were.
            EXPECT_EQ(pedal->getFile("DRIVEL.KD2"), oldModule);
            EXPECT_FALSE(pedal->hasFile("DRIVEL.KIC"));
            EXPECT_EQ(versionOf(list, row), "1.00");
            EXPECT_EQ(list[row + 18], 1);
            EXPECT_EQ(recorder.count("storage:full"), 0);
            EXPECT_EQ(listed(driveId)->deviceState, EffectRecord::onDevice);
            break;
        case Outcome::updated:
            EXPECT_EQ(pedal->getFile("DRIVEL.KD2"), served("DRIVEL"));
            EXPECT_EQ(pedal->getFile("DRIVEL.KIC"), servedIcon("DRIVEL"));
            EXPECT_EQ(versionOf(list, row), "1.10");
            EXPECT_EQ(list[row + 18], 1);
            break;
        case Outcome::removed:
            // The pedal's list no longer offers a module it does not hold.
            EXPECT_FALSE(pedal->hasFile("DRIVEL.KD2"));
            EXPECT_EQ(list[row + 18], 0);
            EXPECT_EQ(listed(driveId)->deviceState, EffectRecord::removedOnDevice);
            break;
        case Outcome::unlisted:
        case Outcome::notDownloaded:
            ADD_FAILURE() << "no case here refuses the list or serves a damaged archive";
            break;
        }
    }
}

// A newer module whose archive arrives damaged is never written: the pedal keeps the
// installed module, and the connect's module outcomes tell that it was not updated.
TEST_F(QVEffectListTest, ModuleUpdateFromADamagedArchiveIsToldAndKeepsTheInstalledModule)
{
    EffectRecord* drive = listed(driveId);
    ASSERT_NE(drive, nullptr);
    const auto download = [drive](int ending)
    {
        drive->loadState = EffectRecord::notRequested;
        drive->downloadAsync();
        ASSERT_TRUE(downloads::waitUntil([drive, ending] { return drive->loadState.load() == ending; }));
    };
    // The newer module is not on the computer yet, and its archive on the server is damaged.
    const auto entry = served("DRIVEL");
    ASSERT_NO_FATAL_FAILURE(downloads::writeDamagedZip(
        root.getChildFile("KDLF7_2/DRIVEL.zip"), {{"DRIVEL.KD2", std::string(entry.begin(), entry.end())}}));
    juce::File(juce::String(makeKdlFileName(drive->getBaseName(), drive->version))).deleteFile();
    ASSERT_NO_FATAL_FAILURE(download(EffectRecord::failed));

    const Bytes oldModule{1, 2, 3};
    pedal->putFile(listName, SimulatedPedal::makeEffectListFile({0x02}));
    pedal->installEffectModule("DRIVEL.KD2", "1.00", driveId, oldModule);
    connect();

    ASSERT_TRUE(updatesWereTold());
    {
        std::lock_guard<std::mutex> guard(recorder.lock);
        ASSERT_EQ(recorder.updates[0].size(), 1u);
        EXPECT_EQ(recorder.updates[0][0].name, drive->getName(true));
        EXPECT_EQ(recorder.updates[0][0].oldVersion, "1.00");
        EXPECT_EQ(recorder.updates[0][0].outcome, EffectUpdateInfo::Outcome::notDownloaded);
    }
    EXPECT_EQ(pedal->getFile("DRIVEL.KD2"), oldModule);
    const Bytes list = pedalList();
    const size_t row = rowOf(list, "DRIVEL.KD2");
    ASSERT_NE(row, std::string::npos);
    EXPECT_EQ(versionOf(list, row), "1.00");
    EXPECT_EQ(list[row + 18], 1);
    EXPECT_EQ(drive->deviceState, EffectRecord::onDevice);

    // Whole again for whatever runs next in this process.
    ASSERT_TRUE(downloads::makeContentFixtures(root, server->downloadBase(), false, "L"));
    ASSERT_NO_FATAL_FAILURE(download(EffectRecord::loaded));
}

// A newer module whose icon is missing on the computer is not begun: the pedal keeps the
// installed module and its icon, and the connect tells that the module was not updated.
TEST_F(QVEffectListTest, ModuleUpdateWithItsIconMissingLocallyIsToldAndTouchesNothing)
{
    EffectRecord* drive = listed(driveId);
    ASSERT_NE(drive, nullptr);
    std::string iconPath;
    {
        std::lock_guard<std::mutex> guard(drive->iconLock);
        iconPath = drive->kicIconPath;
    }
    const juce::File icon(juce::String(iconPath.c_str()));
    const juce::File aside = icon.getSiblingFile("aside.KIC");
    ASSERT_TRUE(icon.moveFileTo(aside));

    const Bytes oldModule{1, 2, 3};
    const Bytes oldIcon{4, 5, 6};
    pedal->putFile(listName, SimulatedPedal::makeEffectListFile({0x02}));
    pedal->installEffectModule("DRIVEL.KD2", "1.00", driveId, oldModule);
    pedal->putFile("DRIVEL.KIC", oldIcon);
    connect();
    const bool told = updatesWereTold();
    ASSERT_TRUE(aside.moveFileTo(icon));

    ASSERT_TRUE(told);
    {
        std::lock_guard<std::mutex> guard(recorder.lock);
        ASSERT_EQ(recorder.updates[0].size(), 1u);
        EXPECT_EQ(recorder.updates[0][0].outcome, EffectUpdateInfo::Outcome::notDownloaded);
    }
    EXPECT_EQ(pedal->getFile("DRIVEL.KD2"), oldModule);
    EXPECT_EQ(pedal->getFile("DRIVEL.KIC"), oldIcon);
    const Bytes list = pedalList();
    const size_t row = rowOf(list, "DRIVEL.KD2");
    ASSERT_NE(row, std::string::npos);
    EXPECT_EQ(versionOf(list, row), "1.00");
    EXPECT_EQ(list[row + 18], 1);
}

// Three module updates at connect, and the pedal refuses the list write after the last:
// that write had deleted the pedal's list, so it is written again and the pedal lists every
// module it holds, old and replaced. Each module of the run is told with its outcome; when
// the pedal refuses the list again, none of them is told as updated.
TEST_F(QVEffectListTest, RefusedListWriteAfterModuleUpdatesIsWrittenAgain)
{
    using Outcome = EffectUpdateInfo::Outcome;
    constexpr uint32_t delayId = 0x08000060, hallId = 0x0B000030;
    struct Case
    {
        const char* label;
        int status; // of the list write's open
        int times;
        Outcome outcome;
    };
    for (const auto& c : {Case{"no room at its open, once", -4, 1, Outcome::updated},
                          Case{"disk error at its open, once", -3, 1, Outcome::updated},
                          Case{"refused again", -3, -1, Outcome::unlisted}})
    {
        SCOPED_TRACE(c.label);
        returnDeviceToRest();
        {
            std::lock_guard<std::mutex> guard(recorder.lock);
            recorder.updates.clear();
        }
        attachPedal(SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar));
        pedal->putFile(listName, SimulatedPedal::makeEffectListFile({0x02, 0x08, 0x0B}));
        pedal->installEffectModule("DRIVEL.KD2", "1.00", driveId, {1, 2, 3}); // server: 1.10
        pedal->installEffectModule("DELAYL.KD2", "0.90", delayId, {4, 5, 6}); // server: 1.0.10
        pedal->installEffectModule("HALLL.KD2", "1.00", hallId, {7, 8});      // server: 1.20
        auto listOpen = SimulatedPedal::fileSystemRequest(0x20);
        listOpen.push_back(0x01); // for writing
        listOpen.insert(listOpen.end(), 9, 0x00);
        listOpen.insert(listOpen.end(), listName.begin(), listName.end());
        pedal->addFault({listOpen, SimulatedPedal::FaultKind::errorStatus, c.status, c.times, 2});
        connect();

        ASSERT_TRUE(updatesWereTold());
        {
            std::lock_guard<std::mutex> guard(recorder.lock);
            ASSERT_EQ(recorder.updates[0].size(), 3u);
            for (const auto& told : recorder.updates[0])
                EXPECT_EQ(told.outcome, c.outcome) << told.name;
        }
        EXPECT_EQ(pedal->getFile("DRIVEL.KD2"), served("DRIVEL"));
        EXPECT_EQ(pedal->getFile("DELAYL.KD2"), served("DELAYL"));
        EXPECT_EQ(pedal->getFile("HALLL.KD2"), served("HALLL"));
        if (c.outcome != Outcome::updated)
        {
            const auto errors = deviceErrors();
            EXPECT_NE(std::find(errors.begin(), errors.end(),
                                "ERROR effect update: the device's effect list could not be written"),
                      errors.end());
            continue;
        }
        const Bytes list = pedalList();
        for (const auto& [name, version] :
             {std::pair{"DRIVEL.KD2", "1.10"}, {"DELAYL.KD2", "1.0."}, {"HALLL.KD2", "1.20"}})
        {
            const size_t row = rowOf(list, name);
            ASSERT_NE(row, std::string::npos) << name;
            EXPECT_EQ(versionOf(list, row), version) << name;
            EXPECT_EQ(list[row + 18], 1) << name;
        }
    }
}

// A pedal unplugged while a module goes over: the install counts nothing, ends soon and
// leaves in the device's error list that the pedal went while that module was written.
TEST_F(QVEffectListTest, UnpluggedDuringAnInstallIsAFailureThatSaysSo)
{
    pedal->putFile(listName, SimulatedPedal::makeEffectListFile({0x01}));
    connect();
    const auto write = SimulatedPedal::fileSystemRequest(0x23);
    pedal->addFault({write, SimulatedPedal::FaultKind::delay, 400, -1});
    std::thread unplugger(
        [this, write]
        {
            if (pedal->waitForReceived(write, 1, 20000))
                pedal->vanishPorts();
        });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(device().installEffects({listed(driveId)}), 0);
    unplugger.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
    EXPECT_NE(device().getLastError().find("disconnected"), std::string::npos) << device().getLastError();
    EXPECT_NE(listed(driveId)->deviceState, EffectRecord::onDevice);
}

// A change that writes nothing to the pedal is not counted as made, whatever stopped it.
TEST_F(QVEffectListTest, ChangesThatWriteNothingAreNotCounted)
{
    pedal->putFile(listName, SimulatedPedal::makeEffectListFile({0x01}));
    pedal->installEffectModule("COMPL.KD2", "1.00", compId, served("COMPL"));
    connect();
    const Bytes before = pedalList();
    EffectRecord* comp = device().findInstalledEffect(compId);
    EffectRecord* drive = listed(driveId);
    ASSERT_NE(comp, nullptr);

    const auto expectNothingWritten = [&](const char* label, EffectRecord* effect)
    {
        pedal->clearReceivedMessages();
        EXPECT_EQ(device().installEffects({effect}), 0) << label;
        EXPECT_EQ(pedal->countReceived(SimulatedPedal::fileSystemRequest(0x20)), 0) << label;
        EXPECT_EQ(pedalList(), before) << label;
    };

    const uint32_t generations = drive->compatibility.generationMask;
    drive->compatibility.generationMask = 0;
    expectNothingWritten("incompatible", drive);
    drive->compatibility.generationMask = generations;

    // The record does not know it is installed, but its row is there and active.
    comp->deviceState = EffectRecord::notOnDevice;
    expectNothingWritten("already on the pedal", comp);
    comp->deviceState = EffectRecord::onDevice;

    // A restore for which the list holds no row.
    drive->deviceState = EffectRecord::removedOnDevice;
    expectNothingWritten("restore without a row", drive);
    drive->deviceState = EffectRecord::notOnDevice;

    // A list without any section end has nowhere to put a new section.
    const juce::MemoryBlock kept = device().effectListFile;
    device().effectListFile = juce::MemoryBlock(before.data(), before.size() - rowSize);
    expectNothingWritten("no end marker", drive);
    device().effectListFile = kept;

    EXPECT_EQ(device().installEffects({drive}), 1);
}

// The effect list changes on update threads while another thread keeps reading it.
TEST_F(QVEffectListTest, InstallsWhileAnotherThreadReadsTheList)
{
    pedal->putFile(listName, SimulatedPedal::makeEffectListFile({0x01}));
    pedal->installEffectModule("COMPL.KD2", "1.00", compId, served("COMPL"));
    // Listed, but its module is gone: every list read adds it and takes it out again.
    pedal->installEffectModule("GHOST.KD2", "1.00", 0x0E000009, {1, 2, 3});
    pedal->removeFile("GHOST.KD2");
    connect();

    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::thread reader(
        [&]
        {
            while (!stop.load())
            {
                uint32_t sum = 0;
                for (const EffectRecord* record : device().getEffects())
                    sum += record->effectId;
                if (device().findInstalledEffect(compId) == nullptr)
                    sum = 0;
                reads += sum != 0 ? 1 : 0;
            }
        });
    for (int round = 0; round < 4; ++round)
    {
        EXPECT_EQ(device().installEffects({listed(driveId), listed(chorusId), listed(ir1Id)}), 3);
        for (uint32_t id : {driveId, chorusId, ir1Id})
            device().deleteEffectById(id);
        waitForUpdates();
        device().readEffectList(false);
    }
    stop = true;
    reader.join();
    EXPECT_GT(reads.load(), 0);
}
} // namespace
