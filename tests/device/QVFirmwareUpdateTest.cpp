// SPDX-License-Identifier: GPL-3.0-or-later
// The firmware update against the simulated pedal and the content server.
#include "QVTestFixture.h"

#include "devicelink/CommandManager.h"
#include "devicelink/Timing.h"
#include "online/EffectModuleList.h"
#include "online/LocalFolders.h"
#include "support/ContentServer.h"

#include <algorithm>
#include <thread>

namespace
{
// A guitar pedal under a model id of its own: the effect-module list keeps the first entry
// of a model for the life of the process, and other tests list the guitar pedal's.
constexpr uint32_t pedalModelId = 0x6E001F00;
constexpr const char* modelName = "QV-G11";

using Entries = std::vector<std::pair<std::string, std::string>>; ///< stored name, bytes

struct FirmwareDelegate : RecordingDelegate
{
    std::vector<float> writingProgress;

    void firmwareUpdateProgress(int stage, float progress) override
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            if (stage == 1)
                writingProgress.push_back(progress);
        }
        add("firmware:" + std::to_string(stage));
    }
    float largestProgress()
    {
        std::lock_guard<std::mutex> guard(lock);
        float most = 0.0f;
        for (float p : writingProgress)
            most = std::max(most, p);
        return most;
    }
};

/** A firmware image; the default size makes several file-system chunks. */
std::string firmwareBytes(size_t size = 2500)
{
    std::string bytes;
    for (size_t i = 0; i < size; ++i)
        bytes.push_back(static_cast<char>((i * 37 + 11) & 0xFF));
    return bytes;
}

/** The file-system requests (their sub-command bytes) the pedal heard after the last
    chunk of a write. */
std::vector<uint8_t> fileSystemRequestsAfterLastChunk(const SimulatedPedal& pedal)
{
    const auto log = pedal.getReceivedMessages();
    const auto isFs = [](const SimulatedPedal::ReceivedMessage& m)
    { return m.bytes.size() > 6 && m.bytes[1] == 0x7D && m.bytes[3] == 0x6E && m.bytes[4] == 0x60; };
    size_t from = 0;
    for (size_t i = 0; i < log.size(); ++i)
        if (isFs(log[i]) && log[i].bytes[5] == 0x23)
            from = i + 1;
    std::vector<uint8_t> subCommands;
    for (size_t i = from; i < log.size(); ++i)
        if (isFs(log[i]))
            subCommands.push_back(log[i].bytes[5]);
    return subCommands;
}

class FirmwareUpdate : public QVPedalTest
{
protected:
    void SetUp() override
    {
        QVPedalTest::SetUp();
        // What an earlier update in this process unpacked (a file, or a folder of them).
        juce::File(juce::String(getLocalFolderPath(0) + modelName + ".KUF")).deleteRecursively();
        device().addListener(&progress);
        // Inside this process's temporary home: a name picked in the shared temporary
        // folder can be picked by a test running in parallel as well.
        root = juce::File::getSpecialLocation(juce::File::userHomeDirectory)
                   .getChildFile("firmware-content")
                   .getNonexistentSibling();
        ASSERT_TRUE(root.createDirectory());
        server = std::make_unique<ContentServer>(root.getFullPathName().toStdString());
        ASSERT_TRUE(server->start());
        ServerConnection::getInstance().setServerAddresses(server->webRoot(), server->downloadBase());

        const std::string list = std::string("{\"kdl_url\":\"") + server->downloadBase() +
                                 "KDLF7_2/\",\"models\":[{\"modelId\":\"6E001F00\",\"modelName\":\"" +
                                 modelName + "\",\"effects\":[]}]}";
        EffectModuleList::getInstance().parseKdlList(juce::String(list));

        attachFirmwarePedal(0);
        listFirmware(pedalModelId, "1.10", true);
    }

    /** The pedal to update; writePaceMs is how long it takes to store each chunk. */
    void attachFirmwarePedal(int writePaceMs, uint32_t totalBytes = 0)
    {
        auto config = SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar);
        if (totalBytes != 0)
            config.fsTotalBytes = totalBytes;
        config.modelId = pedalModelId;
        config.firmwareVersion = "1.00";
        config.restartDelayMs = 600000; // these tests look at the update, not the restart after it
        config.fileWriteReplyDelayMs = writePaceMs;
        attachPedal(config);
    }

    void TearDown() override
    {
        ServerConnection::getInstance().setRequestDeadline(30000);
        device().removeListener(&progress);
        QVPedalTest::TearDown();
        server.reset();
        root.deleteRecursively();
    }

    juce::File archiveFile() const
    {
        return root.getChildFile("FirmwareUpdate").getChildFile(juce::String(modelName) + ".zip");
    }

    /** Level 0 stores the bytes as they are, so a test can find and change them. */
    void serveArchive(const Entries& entries, int compressionLevel = 6)
    {
        juce::ZipFile::Builder builder;
        for (const auto& [name, bytes] : entries)
            builder.addEntry(new juce::MemoryInputStream(bytes.data(), bytes.size(), true), compressionLevel,
                             juce::String(name), juce::Time::getCurrentTime());
        const auto file = archiveFile();
        ASSERT_TRUE(file.getParentDirectory().createDirectory());
        juce::FileOutputStream out(file);
        ASSERT_TRUE(builder.writeToStream(out, nullptr));
    }

    /** Changes 16 bytes of the stored entry holding these bytes; its stored checksum stays. */
    void damageServedEntry(const std::string& bytes)
    {
        juce::MemoryBlock zip;
        ASSERT_TRUE(archiveFile().loadFileAsData(zip));
        std::string data(static_cast<const char*>(zip.getData()), zip.getSize());
        const auto at = data.find(bytes);
        ASSERT_NE(at, std::string::npos);
        for (size_t i = 0; i < 16; ++i)
            data[at + 100 + i] = static_cast<char>(~data[at + 100 + i]);
        ASSERT_TRUE(archiveFile().replaceWithData(data.data(), data.size()));
    }

    std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

    /** The cable out and in again, with no port check running: the next connect is the test's. */
    void replug()
    {
        pedal->vanishPorts();
        device().getMidiManager().closePorts();
        device().setState(DeviceState::NoDevice);
        pedal->restorePorts();
    }

    FirmwareDelegate progress;
    juce::File root;
    std::unique_ptr<ContentServer> server;
};

const std::string kuf = std::string(modelName) + ".KUF";
} // namespace

namespace
{
struct DeliveryCase
{
    const char* name;
    Entries entries; ///< the firmware bytes go into the last entry
    bool destinationIsFolder;
};

void PrintTo(const DeliveryCase& delivery, std::ostream* out)
{
    *out << delivery.name;
}

class FirmwareDelivery : public FirmwareUpdate, public ::testing::WithParamInterface<DeliveryCase>
{
};
} // namespace

// The file the archive unpacks to (the last one, when it holds several and the
// destination is a folder) reaches the pedal under the model's name, with write progress,
// and the pedal's "Updater Done" completes the update; the device stays in the update state.
TEST_P(FirmwareDelivery, UnpackedFileReachesThePedalThenItReportsDone)
{
    const std::string firmware = firmwareBytes();
    Entries entries = GetParam().entries;
    entries.back().second = firmware;
    serveArchive(entries);
    const juce::File destination(juce::String(getLocalFolderPath(0) + kuf));
    if (GetParam().destinationIsFolder)
        ASSERT_TRUE(destination.createDirectory());

    EXPECT_EQ(connectDirectly(), -1); // the update owns the device; the connect reports nothing
    EXPECT_EQ(device().getState(), DeviceState::UpdatingFirmware);
    EXPECT_TRUE(pumpUntil([this] { return progress.count("firmware:2") == 1; }));

    EXPECT_EQ(pedal->getFile(kuf), bytesOf(firmware));
    EXPECT_EQ(pedal->getFirmwareUpdateCount(), 1);
    EXPECT_FALSE(pedal->isAudioEnabled());
    EXPECT_EQ(progress.count("firmware:0"), 1);
    EXPECT_GE(progress.count("firmware:1"), 3);
    EXPECT_GE(progress.largestProgress(), 1.0f); // the whole file went out
    EXPECT_EQ(progress.count("firmware:3"), 0);
    EXPECT_EQ(device().getState(), DeviceState::UpdatingFirmware);
}

INSTANTIATE_TEST_SUITE_P(
    Archives, FirmwareDelivery,
    ::testing::Values(DeliveryCase{"OneEntryUnderAnyName", {{"FW\\image.bin", ""}}, false},
                      DeliveryCase{"SeveralEntriesIntoAFolder",
                                   {{"docs/readme.txt", "read me"}, {"FW/IMAGE.BIN", ""}},
                                   true}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// A pedal that takes every chunk, at a pace whose total is several times the no-progress
// limit, is updated: each chunk it takes is progress, and only the write's own long
// time-out bounds the whole.
TEST_F(FirmwareUpdate, SlowPedalThatTakesEveryChunkIsUpdated)
{
    constexpr size_t chunks = 200;
    const int limitMs = quorvel::scaledMs(QV::firmwareNoProgressMs);
    const int paceMs = (4 * limitMs + static_cast<int>(chunks) - 1) / static_cast<int>(chunks);
    attachFirmwarePedal(paceMs);
    const std::string firmware = firmwareBytes(chunks * 760 - 100);
    serveArchive({{kuf, firmware}});

    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(connectDirectly(), -1);
    EXPECT_TRUE(
        pumpUntil([this] { return progress.count("firmware:2") + progress.count("firmware:3") > 0; }, 60000));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(4 * limitMs));
    EXPECT_EQ(progress.count("firmware:3"), 0) << device().getFirmwareUpdateError();
    EXPECT_EQ(progress.count("firmware:2"), 1);
    EXPECT_EQ(pedal->getFile(kuf), bytesOf(firmware));
    EXPECT_EQ(pedal->countReceived(SimulatedPedal::fileSystemRequest(0x23)), static_cast<int>(chunks));
}

// An update cut by an unplug installed nothing: once the pedal is back it is connected
// with its present firmware, and the replug does not start the same update again (the
// next start of the program offers it); nothing of the cut write is answered to the
// requests of the connect.
TEST_F(FirmwareUpdate, UpdateCutByAnUnplugIsNotStartedAgainByTheReplug)
{
    const std::string firmware = firmwareBytes(20 * 760);
    serveArchive({{kuf, firmware}});
    const auto write = SimulatedPedal::fileSystemRequest(0x23);
    // The third chunk is being stored when the cable goes.
    pedal->addFault({write, SimulatedPedal::FaultKind::delay, 400, 1, 2});
    std::thread unplugger(
        [this, &write]
        {
            if (pedal->waitForReceived(write, 3, 30000))
                pedal->vanishPorts();
        });
    EXPECT_EQ(connectDirectly(), -1);
    unplugger.join();
    EXPECT_TRUE(pumpUntil([this] { return progress.count("firmware:3") == 1; }));
    EXPECT_EQ(device().getFirmwareFailure(), FirmwareFailure::unplugged);
    EXPECT_NE(device().getState(), DeviceState::UpdatingFirmware);

    pedal->restorePorts();
    EXPECT_TRUE(pumpUntil([] { return device().getState() == DeviceState::Connected; }, 60000))
        << "state " << device().getState() << ": " << device().getLastError();
    EXPECT_EQ(progress.count("firmware:0"), 1);
    EXPECT_EQ(progress.count("firmware:2"), 0);
    EXPECT_EQ(device().deviceVersion.modelVersion, "1.00");
    EXPECT_EQ(pedal->getFirmwareUpdateCount(), 0);
    EXPECT_TRUE(pedal->isAudioEnabled());
    // What arrived of the file before the unplug goes with the reconnect.
    EXPECT_FALSE(pedal->hasFile(kuf));

    // The next run of the program offers the update again.
    device().forgetFailedFirmwareUpdates();
    EXPECT_FALSE(device().hasFirmwareUpdateFailed(pedalModelId, "1.10"));
}

namespace
{
enum class Serving
{
    archive,    ///< the entries as given
    notArchive, ///< a page that is no archive
    damaged,    ///< the entries stored, 16 bytes of the last one changed after its checksum
    stalled     ///< the server does not answer within the deadline
};

struct FailureCase
{
    const char* name;
    Entries entries;
    Serving serving;
    bool fileSystemFull; ///< full from the start
    bool roomRunsOut;    ///< room for a few blocks of the file only
    FirmwareFailure failure;
    const char* deviceError; ///< expected in the device's error list, or null
};

void PrintTo(const FailureCase& failure, std::ostream* out)
{
    *out << failure.name;
}

class FirmwareUpdateFailure : public FirmwareUpdate, public ::testing::WithParamInterface<FailureCase>
{
};
} // namespace

// Every failure ends in stage 3 with its cause, without "Updater Done", and nothing but a
// whole checked file is ever handed to the pedal. Nothing was installed, so the connect
// goes on: the pedal is used with its present firmware, audio back on.
TEST_P(FirmwareUpdateFailure, EndsInStageThreeAndThePedalIsConnected)
{
    const auto& param = GetParam();
    const std::string path = "/download/FirmwareUpdate/" + std::string(modelName) + ".zip";
    serveArchive(param.entries, param.serving == Serving::damaged ? 0 : 6);
    if (param.serving == Serving::notArchive)
        ASSERT_TRUE(server->control("body?path=" + path + "&text=not-an-archive"));
    if (param.serving == Serving::damaged)
        ASSERT_NO_FATAL_FAILURE(damageServedEntry(param.entries.back().second));
    if (param.serving == Serving::stalled)
    {
        ServerConnection::getInstance().setRequestDeadline(1000);
        ASSERT_TRUE(server->control("stall?path=" + path + "&seconds=20"));
    }
    pedal->setFileSystemFull(param.fileSystemFull);
    if (param.roomRunsOut)
        attachFirmwarePedal(0, pedal->getTotalBytes() - pedal->getFreeBytes() + 3 * 760);

    EXPECT_EQ(connectDirectly(), 1) << device().getLastError();
    EXPECT_TRUE(pumpUntil([this] { return progress.count("firmware:3") == 1; }));
    EXPECT_EQ(device().getFirmwareFailure(), param.failure) << device().getFirmwareUpdateError();
    EXPECT_EQ(progress.count("firmware:0"), 1);
    EXPECT_EQ(pedal->getFirmwareUpdateCount(), 0);
    EXPECT_FALSE(pedal->hasFile(kuf));
    EXPECT_EQ(progress.count("firmware:2"), 0);
    EXPECT_NE(device().getState(), DeviceState::UpdatingFirmware);
    EXPECT_TRUE(pedal->isAudioEnabled());
    {
        std::lock_guard<std::mutex> guard(device().patchLock);
        EXPECT_FALSE(device().patches.empty());
    }
    if (param.deviceError != nullptr)
    {
        const auto errors = deviceErrors();
        EXPECT_NE(std::find(errors.begin(), errors.end(), param.deviceError), errors.end());
    }
    if (!param.fileSystemFull && !param.roomRunsOut) // nothing was written at all
        EXPECT_EQ(pedal->countReceived(SimulatedPedal::fileSystemRequest(0x23)), 0);

    // A replug in the same run does not start the same update again.
    EXPECT_EQ(connectDirectly(), 1);
    EXPECT_EQ(progress.count("firmware:0"), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, FirmwareUpdateFailure,
                         ::testing::Values(FailureCase{"PedalOutOfSpace",
                                                       {{kuf, firmwareBytes()}},
                                                       Serving::archive,
                                                       true,
                                                       false,
                                                       FirmwareFailure::noRoom,
                                                       nullptr},
                                           FailureCase{"RoomRunsOutPartWay",
                                                       {{kuf, firmwareBytes(8 * 760)}},
                                                       Serving::archive,
                                                       false,
                                                       true,
                                                       FirmwareFailure::noRoom,
                                                       nullptr},
                                           FailureCase{"NothingUnpacked",
                                                       {{kuf, ""}},
                                                       Serving::archive,
                                                       false,
                                                       false,
                                                       FirmwareFailure::noUpdateFile,
                                                       "WARNING: no update files found in: QV-G11.zip"},
                                           FailureCase{"SeveralEntriesWithoutAFolder",
                                                       {{"a/" + kuf, "one"}, {"b/" + kuf, "two"}},
                                                       Serving::archive,
                                                       false,
                                                       false,
                                                       FirmwareFailure::damagedArchive,
                                                       nullptr},
                                           FailureCase{"NotAnArchive",
                                                       {{kuf, firmwareBytes()}},
                                                       Serving::notArchive,
                                                       false,
                                                       false,
                                                       FirmwareFailure::damagedArchive,
                                                       nullptr},
                                           FailureCase{"ChecksumMismatch",
                                                       {{kuf, firmwareBytes()}},
                                                       Serving::damaged,
                                                       false,
                                                       false,
                                                       FirmwareFailure::damagedArchive,
                                                       nullptr},
                                           FailureCase{"DownloadStalls",
                                                       {{kuf, firmwareBytes()}},
                                                       Serving::stalled,
                                                       false,
                                                       false,
                                                       FirmwareFailure::download,
                                                       nullptr}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

namespace
{
struct InterruptionCase
{
    const char* name;
    bool unplug; ///< else the pedal stops answering the write
    const char* says;
    FirmwareFailure failure;
};

void PrintTo(const InterruptionCase& interruption, std::ostream* out)
{
    *out << interruption.name;
}

class FirmwareInterrupted : public FirmwareUpdate, public ::testing::WithParamInterface<InterruptionCase>
{
};
} // namespace

// A pedal that vanishes, or stops taking the file part way, fails the update within
// moments, not after the write's long time-out, and the user is told why. What the pedal
// holds of the file is never closed (a closed firmware file is installed): it is removed,
// so nothing is installed and no "Updater Done" comes. A pedal that stays is connected
// with its present firmware; an unplugged one leaves the update state, and once it is
// back the port check connects it.
TEST_P(FirmwareInterrupted, FailsSoonAndSaysWhy)
{
    const auto& param = GetParam();
    serveArchive({{kuf, firmwareBytes(20 * 760)}});
    const auto write = SimulatedPedal::fileSystemRequest(0x23);
    if (param.unplug)
        pedal->addFault({write, SimulatedPedal::FaultKind::delay, 400, -1});
    else
        pedal->addFault({write, SimulatedPedal::FaultKind::noReply, 0, -1, 5}); // takes 5 blocks
    std::thread unplugger;
    if (param.unplug)
        unplugger = std::thread(
            [this]
            {
                if (pedal->waitForReceived(SimulatedPedal::fileSystemRequest(0x23), 2, 30000))
                    pedal->vanishPorts();
            });

    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(connectDirectly(), param.unplug ? -1 : 1);
    if (unplugger.joinable())
        unplugger.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
    EXPECT_TRUE(pumpUntil([this] { return progress.count("firmware:3") == 1; }));
    EXPECT_NE(device().getFirmwareUpdateError().find(param.says), std::string::npos)
        << device().getFirmwareUpdateError();
    EXPECT_EQ(device().getFirmwareFailure(), param.failure);
    if (!param.unplug)
    {
        EXPECT_GE(std::chrono::steady_clock::now() - started,
                  std::chrono::milliseconds(quorvel::scaledMs(QV::firmwareNoProgressMs)));
        // The file the pedal holds open is removed, once, and never closed; then the
        // connect goes on (its first file-system request is the info read).
        auto after = fileSystemRequestsAfterLastChunk(*pedal);
        after.erase(std::find(after.begin(), after.end(), 0x11), after.end());
        EXPECT_EQ(after, std::vector<uint8_t>({0x24}));
        EXPECT_FALSE(pedal->hasFile(kuf));
        EXPECT_EQ(pedal->getFirmwareUpdateCount(), 0);
        pumpUntil([] { return false; }, 300); // an "Updater Done" would be on its way by now
        EXPECT_EQ(progress.count("firmware:2"), 0);
        EXPECT_NE(device().getState(), DeviceState::UpdatingFirmware);
        EXPECT_TRUE(pedal->isAudioEnabled());
        return;
    }
    EXPECT_NE(device().getState(), DeviceState::UpdatingFirmware);

    // Back, with firmware the list no longer wants replaced: the port check connects it.
    listFirmware(pedalModelId, "1.00", false);
    pedal->clearFaults();
    pedal->restorePorts();
    EXPECT_TRUE(pumpUntil([] { return device().getState() == DeviceState::Connected; }, 60000))
        << "state " << device().getState() << ": " << device().getLastError();
}

INSTANTIATE_TEST_SUITE_P(Cases, FirmwareInterrupted,
                         ::testing::Values(InterruptionCase{"Unplugged", true, "disconnected",
                                                            FirmwareFailure::unplugged},
                                           InterruptionCase{"StopsTakingBlocks", false, "no progress",
                                                            FirmwareFailure::pedalStopped}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// A file system that cannot remove a file still open keeps what arrived of a stalled
// write open and unfinished: it is not closed, so nothing of it is installed; the next
// update starts with its removal as always and writes the file whole.
TEST_F(FirmwareUpdate, StalledWriteThatCannotBeRemovedStaysUnfinished)
{
    auto config = SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar);
    config.modelId = pedalModelId;
    config.firmwareVersion = "1.00";
    config.restartDelayMs = 600000;
    config.keepsOpenFilesOnRemoval = true;
    attachPedal(config);
    const std::string firmware = firmwareBytes(20 * 760);
    serveArchive({{kuf, firmware}});
    const auto write = SimulatedPedal::fileSystemRequest(0x23);
    pedal->addFault({write, SimulatedPedal::FaultKind::noReply, 0, -1, 5});

    EXPECT_EQ(connectDirectly(), 1);
    EXPECT_EQ(device().getFirmwareFailure(), FirmwareFailure::pedalStopped);
    // The removal is refused, and the file is not closed; then the connect goes on.
    auto after = fileSystemRequestsAfterLastChunk(*pedal);
    after.erase(std::find(after.begin(), after.end(), 0x11), after.end());
    EXPECT_EQ(after, std::vector<uint8_t>({0x24}));
    EXPECT_EQ(pedal->getFirmwareUpdateCount(), 0);
    EXPECT_EQ(progress.count("firmware:2"), 0);
    EXPECT_TRUE(pedal->hasFile(kuf));

    // Replugged, the pedal has let go of the file: the next connect removes it.
    replug();
    EXPECT_EQ(connectDirectly(), 1) << device().getLastError();
    EXPECT_FALSE(pedal->hasFile(kuf));
    EXPECT_EQ(pedal->getFirmwareUpdateCount(), 0);

    // The next run of the program.
    device().forgetFailedFirmwareUpdates();
    pedal->clearFaults();
    pedal->clearReceivedMessages();
    EXPECT_EQ(connectDirectly(), -1);
    EXPECT_TRUE(pumpUntil([this] { return progress.count("firmware:2") == 1; }));
    EXPECT_EQ(pedal->getFile(kuf), bytesOf(firmware));
    EXPECT_EQ(pedal->getFirmwareUpdateCount(), 1);
}

namespace
{
struct CloseCase
{
    const char* name;
    SimulatedPedal::FaultKind fault; ///< on the close of the firmware file
    int delayMs;
};

void PrintTo(const CloseCase& closeCase, std::ostream* out)
{
    *out << closeCase.name;
}

class FirmwareClose : public FirmwareUpdate, public ::testing::WithParamInterface<CloseCase>
{
protected:
    /** A pedal that restarts on 1.10 once it has taken the firmware in. */
    void attachRestartingPedal()
    {
        auto config = SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar);
        config.modelId = pedalModelId;
        config.firmwareVersion = "1.00";
        config.updatedFirmwareVersion = "1.10";
        // Away long enough for the port check to see it go, however loaded the machine.
        config.restartDurationMs = 20000;
        attachPedal(config);
    }
};
} // namespace

// The pedal stores the image before it answers the close, and its answer may come late
// (past the block limit) or be lost on the way; it installs the whole file and restarts on
// the new version. The update is told as done, never as failed, and the pedal is connected
// again on 1.10.
TEST_P(FirmwareClose, AnUpdateThePedalTookIsToldAsDone)
{
    attachRestartingPedal();
    serveArchive({{kuf, firmwareBytes()}});
    pedal->addFault({SimulatedPedal::fileSystemRequest(0x21), GetParam().fault, GetParam().delayMs, 1});

    EXPECT_EQ(connectDirectly(), -1) << device().getFirmwareUpdateError();
    EXPECT_TRUE(pumpUntil([this] { return progress.count("firmware:2") == 1; }));
    EXPECT_TRUE(pumpUntil([] { return device().getState() == DeviceState::Connected; }, 60000))
        << "state " << device().getState() << ": " << device().getLastError();
    EXPECT_EQ(device().deviceVersion.modelVersion, "1.10");
    EXPECT_EQ(pedal->getFirmwareUpdateCount(), 1);
    EXPECT_EQ(progress.count("firmware:3"), 0) << device().getFirmwareUpdateError();
    EXPECT_EQ(device().getFirmwareFailure(), FirmwareFailure::none);
    int stage = -1;
    float value = 0.0f;
    device().getLastFirmwareProgress(stage, value);
    EXPECT_EQ(stage, QuorvelDeviceDelegate::firmwareDone);
}

INSTANTIATE_TEST_SUITE_P(Answers, FirmwareClose,
                         ::testing::Values(CloseCase{"AnsweredLate", SimulatedPedal::FaultKind::delay, 2500},
                                           CloseCase{"AnswerLost", SimulatedPedal::FaultKind::replyLost, 0}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// The close answered only after the program stopped waiting for it: told first as an open
// outcome, then the pedal's "Updater Done" is that update's outcome after all.
TEST_F(FirmwareClose, UpdaterDoneAfterTheOutcomeWasLeftOpenIsTheOutcome)
{
    attachRestartingPedal();
    serveArchive({{kuf, firmwareBytes()}});
    const int lateMs = quorvel::scaledMs(QV::firmwareStoreMs) + 1500;
    pedal->addFault({SimulatedPedal::fileSystemRequest(0x21), SimulatedPedal::FaultKind::delay, lateMs, 1});

    connectDirectly(); // the pedal restarts in the middle of the connect that goes on
    EXPECT_TRUE(pumpUntil([this] { return progress.count("firmware:2") == 1; }, 60000));
    EXPECT_EQ(progress.count("firmware:3"), 1);
    EXPECT_EQ(device().getFirmwareFailure(), FirmwareFailure::unconfirmed);
    EXPECT_EQ(pedal->getFirmwareUpdateCount(), 1);
    int stage = -1;
    float value = 0.0f;
    device().getLastFirmwareProgress(stage, value);
    EXPECT_EQ(stage, QuorvelDeviceDelegate::firmwareDone);
}

// After an update the pedal took, its restart may fall between two port checks (away for
// less than a period): the program does not stay "updating firmware" for good, but takes
// the ports as the restarted pedal's once they have stayed for a while, and connects it,
// and the version it reads tells that the new firmware runs.
TEST_F(FirmwareClose, ARestartShorterThanAPortCheckIsConnectedOnTheNewFirmware)
{
    auto config = SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar);
    config.modelId = pedalModelId;
    config.firmwareVersion = "1.00";
    config.updatedFirmwareVersion = "1.10";
    config.restartDurationMs = KestDevice::portCheckPeriodMs / 20;
    attachPedal(config);
    serveArchive({{kuf, firmwareBytes()}});

    EXPECT_EQ(connectDirectly(), -1) << device().getFirmwareUpdateError();
    EXPECT_TRUE(pumpUntil([this] { return progress.count("firmware:2") == 1; }));
    EXPECT_TRUE(pumpUntil([this] { return pedal->getRestartCount() == 1; }, 60000));
    EXPECT_TRUE(pumpUntil([] { return device().getState() == DeviceState::Connected; }, 60000))
        << "state " << device().getState() << ": " << device().getLastError();
    EXPECT_EQ(device().deviceVersion.modelVersion, "1.10");
    EXPECT_EQ(pedal->getFirmwareUpdateCount(), 1);
}

// The firmware file an update of an earlier run of the program left on the pedal (nothing
// of it is remembered now) goes at the next connect, found on the pedal's file system; a
// pedal without one is asked and keeps its files.
TEST_F(FirmwareUpdate, AFirmwareFileLeftByAnEarlierRunGoesAtTheNextConnect)
{
    listFirmware(pedalModelId, "1.00", false);
    pedal->putFile(kuf, bytesOf(firmwareBytes(2 * 760)));
    pedal->putFile("OTHER.KUF", bytesOf("another model's"));
    EXPECT_EQ(connectDirectly(), 1) << device().getLastError();
    EXPECT_FALSE(pedal->hasFile(kuf));
    EXPECT_TRUE(pedal->hasFile("OTHER.KUF"));
    EXPECT_EQ(pedal->getFirmwareUpdateCount(), 0);

    replug();
    pedal->clearReceivedMessages();
    EXPECT_EQ(connectDirectly(), 1) << device().getLastError();
    EXPECT_EQ(pedal->countReceived(SimulatedPedal::fileSystemRequest(0x24)), 0);
    EXPECT_TRUE(pedal->hasFile("OTHER.KUF"));
}

namespace
{
struct OpenOutcomeCase
{
    const char* name;
    bool unplugAtTheClose; ///< else the pedal stays and never answers the close
    FirmwareFailure failure;
};

void PrintTo(const OpenOutcomeCase& outcome, std::ostream* out)
{
    *out << outcome.name;
}

class FirmwareOutcomeOpen : public FirmwareUpdate, public ::testing::WithParamInterface<OpenOutcomeCase>
{
};
} // namespace

// The whole file went over and the close got no answer, or the pedal went once it had the
// whole file: the program cannot know whether the pedal installed it, and says so (not
// that the pedal kept its firmware). Nothing closes or removes a file the pedal may be
// taking in; what it still holds goes at the next connect.
TEST_P(FirmwareOutcomeOpen, IsToldAsOpenAndTheFileGoesAtTheNextConnect)
{
    const auto& param = GetParam();
    serveArchive({{kuf, firmwareBytes(4 * 760)}});
    const auto close = SimulatedPedal::fileSystemRequest(0x21);
    pedal->addFault({close, SimulatedPedal::FaultKind::noReply, 0, 1});
    std::thread unplugger;
    if (param.unplugAtTheClose)
        unplugger = std::thread(
            [this, &close]
            {
                if (pedal->waitForReceived(close, 1, 30000))
                    pedal->vanishPorts();
            });

    EXPECT_EQ(connectDirectly(), param.unplugAtTheClose ? -1 : 1) << device().getLastError();
    if (unplugger.joinable())
        unplugger.join();
    EXPECT_TRUE(pumpUntil([this] { return progress.count("firmware:3") == 1; }));
    EXPECT_EQ(device().getFirmwareFailure(), param.failure) << device().getFirmwareUpdateError();
    EXPECT_EQ(pedal->countReceived(SimulatedPedal::fileSystemRequest(0x24)), 1)
        << "only the removal before the write";
    EXPECT_TRUE(pedal->isAudioEnabled() || param.unplugAtTheClose);

    // The next connect, after a replug: the file the pedal was never told is whole is gone.
    if (param.unplugAtTheClose)
    {
        pedal->restorePorts();
        EXPECT_TRUE(pumpUntil([] { return device().getState() == DeviceState::Connected; }, 60000))
            << "state " << device().getState() << ": " << device().getLastError();
    }
    else
    {
        EXPECT_TRUE(pedal->hasFile(kuf));
        replug();
        EXPECT_EQ(connectDirectly(), 1) << device().getLastError();
    }
    EXPECT_FALSE(pedal->hasFile(kuf));
    EXPECT_EQ(pedal->getFirmwareUpdateCount(), 0);
    EXPECT_EQ(progress.count("firmware:0"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FirmwareOutcomeOpen,
    ::testing::Values(OpenOutcomeCase{"CloseNeverAnswered", false, FirmwareFailure::unconfirmed},
                      OpenOutcomeCase{"UnpluggedAtTheClose", true, FirmwareFailure::unpluggedAtEnd}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// An update that fails, then a connect that fails at a later step: the failure is told
// (the pedal is not taken as connected), and the pedal is not left muted.
TEST_F(FirmwareUpdate, ConnectThatFailsAfterAFailedUpdateIsToldAndLeavesThePedalPlaying)
{
    serveArchive({{kuf, firmwareBytes(20 * 760)}});
    pedal->addFault({SimulatedPedal::fileSystemRequest(0x23), SimulatedPedal::FaultKind::noReply, 0, -1, 5});
    pedal->addFault({SimulatedPedal::deviceRequest(0x50), SimulatedPedal::FaultKind::errorStatus, 13, -1});

    EXPECT_EQ(connectDirectly(), 0);
    EXPECT_EQ(device().getFirmwareFailure(), FirmwareFailure::pedalStopped);
    EXPECT_NE(device().getState(), DeviceState::Connected);
    EXPECT_NE(device().getConnectFailure().step, ConnectFailure::Step::none);
    EXPECT_TRUE(pedal->isAudioEnabled());
}

// The unpacked file cannot be read when the write is to start: told as this computer's
// failure, not as a pedal without room, and nothing reaches the pedal.
TEST_F(FirmwareUpdate, UnreadableUnpackedFileIsTheComputersFailure)
{
    serveArchive({{kuf, firmwareBytes()}});
    const auto disableAudio = SimulatedPedal::deviceRequest(0x56);
    // The pedal takes its time over muting: the file goes meanwhile.
    pedal->addFault({disableAudio, SimulatedPedal::FaultKind::delay, 2000, 1});
    const juce::File unpacked(juce::String(getLocalFolderPath(0) + kuf));
    std::thread remover(
        [this, &disableAudio, &unpacked]
        {
            if (pedal->waitForReceived(disableAudio, 1, 30000))
                unpacked.deleteRecursively();
        });

    EXPECT_EQ(connectDirectly(), 1) << device().getLastError();
    remover.join();
    EXPECT_EQ(device().getFirmwareFailure(), FirmwareFailure::localFile) << device().getFirmwareUpdateError();
    EXPECT_EQ(pedal->countReceived(SimulatedPedal::fileSystemRequest(0x23)), 0);
    EXPECT_EQ(pedal->getFirmwareUpdateCount(), 0);
    EXPECT_TRUE(pedal->isAudioEnabled());
}

// A pedal that takes the effect requests only in sync mode (outside it it answers them with
// "Not PC MODE"), and whose answer to the block the update gave up comes after the first
// fence has run out: the connect after the failed update takes only its own answers, and
// the pedal is connected with its present firmware.
TEST_F(FirmwareUpdate, ConnectAfterAGivenUpBlockTakesOnlyItsOwnAnswers)
{
    auto config = SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar);
    config.modelId = pedalModelId;
    config.firmwareVersion = "1.00";
    config.restartDelayMs = 600000;
    config.effectRequestsNeedSyncMode = true;
    attachPedal(config);
    serveArchive({{kuf, firmwareBytes(20 * 760)}});
    const int lateMs =
        quorvel::scaledMs(QV::firmwareNoProgressMs) + quorvel::scaledMs(CommandManager::fenceTimeoutMs) + 150;
    pedal->addFault(
        {SimulatedPedal::fileSystemRequest(0x23), SimulatedPedal::FaultKind::delay, lateMs, 1, 5});

    EXPECT_EQ(connectDirectly(), 1) << device().getLastError();
    EXPECT_EQ(device().getFirmwareFailure(), FirmwareFailure::pedalStopped)
        << device().getFirmwareUpdateError();
    EXPECT_TRUE(pedal->isAudioEnabled());
    {
        std::lock_guard<std::mutex> guard(device().patchLock);
        EXPECT_FALSE(device().patches.empty());
    }
    // Whatever the removal right after the write met, the file is gone by the next connect.
    replug();
    EXPECT_EQ(connectDirectly(), 1) << device().getLastError();
    EXPECT_FALSE(pedal->hasFile(kuf));
}
