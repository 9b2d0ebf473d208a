// SPDX-License-Identifier: GPL-3.0-or-later
// Every pedal operation with a fault at each of its exchanges: the answer lost, the
// answer late past the program's limit, an error status, or the pedal unplugged there and
// plugged back. Afterwards what the program told must match what the pedal holds, and
// nothing else the pedal held may be gone. A row without a fault counts the exchanges, so
// a change in what an operation sends shows here before its faults go unswept.
#include "EmulatorContent.h"
#include "FaultSweepFixture.h"
#include "FaultSweepTable.h"
#include "SweepRequests.h"
#include "WaitForModelIcons.h"
#include "WaveFixture.h"

#include "device/DeviceRequest.h"
#include "device/EffectRecord.h"
#include "device/EmulationBackup.h"
#include "device/FirmwareFailure.h"
#include "device/QVCommandIds.h"
#include "online/DownloadTestSupport.h"
#include "online/EffectModuleList.h"
#include "online/EmulatableModelList.h"
#include "online/LocalFolders.h"
#include "online/ServerConstants.h"
#include "simpedal/PedalPatchBuilder.h"
#include "support/ContentServer.h"
#include "support/PatchBatchKinds.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <future>
#include <map>
#include <sstream>

using quorvel::simpedal::PedalPatchContents;
using namespace sweep;

/** The firmware update's stages as they are told. */
struct StageRecorder : QuorvelDeviceDelegate
{
    std::mutex lock;
    std::vector<int> stages;
    void firmwareUpdateProgress(int stage, float) override
    {
        std::lock_guard<std::mutex> guard(lock);
        if (stages.empty() || stages.back() != stage)
            stages.push_back(stage);
    }
    int last()
    {
        std::lock_guard<std::mutex> guard(lock);
        return stages.empty() ? -1 : stages.back();
    }
    std::string history()
    {
        std::lock_guard<std::mutex> guard(lock);
        std::string text;
        for (int stage : stages)
            text += std::to_string(stage);
        return text;
    }
};

/** The module updates the connect tells. */
struct UpdateRecorder : QuorvelDeviceDelegate
{
    std::mutex lock;
    std::vector<EffectUpdateInfo> told;
    void effectsUpdated(std::vector<EffectUpdateInfo> updated) override
    {
        std::lock_guard<std::mutex> guard(lock);
        told.insert(told.end(), updated.begin(), updated.end());
    }
};

class FaultSweep : public QVPedalTest, public ::testing::WithParamInterface<SweepRow>
{
protected:
    void SetUp() override
    {
        QVPedalTest::SetUp();
        device().addListener(&stages);
        device().addListener(&updates);
    }

    void TearDown() override
    {
        device().removeListener(&stages);
        device().removeListener(&updates);
        QVPedalTest::TearDown();
        server.reset();
        emulatorContent.reset();
        if (contentRoot != juce::File())
            contentRoot.deleteRecursively();
    }

    /** Connects the pedal through the port check, which also connects it again after an unplug. */
    void connectPedal(const SimulatedPedal::Config& config)
    {
        attachPedal(config);
        listFirmware(config.modelId, config.firmwareVersion, false);
        device().start();
        ASSERT_TRUE(pumpUntil([] { return device().getState() == DeviceState::Connected; }, 30000))
            << "state " << device().getState() << ", last error " << device().getLastError();
        waitForQuietPedal();
    }

    /** Everything the operation left running has ended, and the pedal, when it was
        unplugged, is back and connected again. */
    void settle()
    {
        ASSERT_TRUE(pumpUntil(
            [this]
            {
                QV& qv = device();
                // The jobs first: a job that ends sets its state before it ends, so a state
                // read after its end is its last. Read the other way round, "connected"
                // could be the state a job was about to leave (an emulation change whose
                // read-back then fails, and whose reconnect is still to come).
                return qv.waitForOrderedJobs(0) && qv.waitForBackgroundJobs(0) && pedal->arePortsPresent() &&
                       qv.getState() == DeviceState::Connected && !qv.isReconnectOwed() &&
                       !qv.isPortChangeRunning() && qv.getCommandManager().getPendingCount() == 0;
            },
            60000))
            << "state " << device().getState() << ", last error " << device().getLastError();
        waitForQuietPedal();
    }

    SimulatedPedal::Fault pedalFault(const SweepRow& row) const
    {
        switch (row.fault)
        {
        case Fault::answerLost:
            return SimulatedPedal::faultAtRequest(row.exchange, SimulatedPedal::FaultKind::replyLost);
        case Fault::answerLate:
            return SimulatedPedal::faultAtRequest(row.exchange, SimulatedPedal::FaultKind::delay,
                                                  row.lateMs != 0 ? row.lateMs
                                                                  : infoOf(row.operation).lateMs);
        case Fault::refused:
            // "Illegal data" for a general request; a disk error for a file-system one ("not
            // found" would say that a file to remove is gone).
            return SimulatedPedal::faultAtRequest(row.exchange, SimulatedPedal::FaultKind::errorStatus, 9,
                                                  -3);
        case Fault::unplugged:
            return SimulatedPedal::faultAtRequest(row.exchange, SimulatedPedal::FaultKind::unplug, 2000);
        case Fault::replugged:
            return SimulatedPedal::faultAtRequest(row.exchange, SimulatedPedal::FaultKind::unplug, replugMs);
        case Fault::none:
            break;
        }
        return {};
    }

    // ---- the operations: prepare connects and notes what the pedal holds, run tells,
    //      check compares after settle ------------------------------------------------------

    void prepare(Operation operation)
    {
        auto config = SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar);
        if (operation == Operation::firmwareUpdate)
        {
            ASSERT_NO_FATAL_FAILURE(serveFirmware());
            config.modelId = firmwarePedalId;
            config.firmwareVersion = config.systemVersion = "1.00";
            config.updatedFirmwareVersion = "1.10";
            attachPedal(config); // the update is the connect: run() starts it
        }
        else if (operation == Operation::emulationThereAndBack)
        {
            emulatorContent = std::make_unique<EmulatorContent>();
            ASSERT_TRUE(emulatorContent->start());
            ASSERT_TRUE(EmulatableModelList::getInstance().fetchEmulatableModels());
            // The backups of an earlier row in this process would stand in for a model's patches.
            for (const auto& file :
                 juce::File(juce::String(getLocalFolderPath(1) + ServerConstants::cacheFolder))
                     .findChildFiles(juce::File::findFiles, false, "_Emulation_Backup_*"))
                file.deleteFile();
            config = SimulatedPedal::presetConfig(SimulatedPedal::Model::emulator);
            attachPedal(config);
            pedal->setPatchSlot(userSlot, editedPatch("Mine"));
            listFirmware(config.modelId, config.firmwareVersion, false);
            device().start();
            ASSERT_TRUE(pumpUntil([] { return device().getState() == DeviceState::Connected; }, 30000))
                << device().getLastError();
            waitForQuietPedal();
            config = pedal->getConfig();
        }
        else if (operation == Operation::effectInstallAndDelete ||
                 operation == Operation::moduleUpdateAtConnect)
        {
            ASSERT_NO_FATAL_FAILURE(serveModules());
            attachPedal(config);
            pedal->putFile(effectListName, SimulatedPedal::makeEffectListFile({0x01, 0x02, 0x0B}));
            pedal->installEffectModule(moduleFile("HALL"), "1.20", hallId, {7, 8, 9}); // as served
            if (operation == Operation::effectInstallAndDelete)
                pedal->installEffectModule(moduleFile("COMP"), "1.00", compId, {4, 5, 6});
            else
                pedal->installEffectModule(moduleFile("DRIVE"), "1.00", driveId, {1, 2, 3}); // served: 1.10
            listFirmware(config.modelId, config.firmwareVersion, false);
            if (operation == Operation::effectInstallAndDelete)
            {
                device().start();
                ASSERT_TRUE(pumpUntil([] { return device().getState() == DeviceState::Connected; }, 30000))
                    << device().getLastError();
                waitForQuietPedal();
            }
        }
        else if (operation == Operation::restoreDefaults)
        {
            attachPedal(config);
            pedal->setPatchSlot(1, editedPatch("Edited"));
            listFirmware(config.modelId, config.firmwareVersion, false);
            device().start();
            ASSERT_TRUE(pumpUntil([] { return device().getState() == DeviceState::Connected; }, 30000));
            waitForQuietPedal();
        }
        else
            ASSERT_NO_FATAL_FAILURE(connectPedal(config));
        slotsBefore.clear();
        for (int n = 0; n < config.patchCount; ++n)
            slotsBefore.push_back(pedal->getPatchSlot(n));
        settingsBefore = pedal->getGlobalSettings();
        irNamesBefore = pedal->getImpulseResponseNames();
        if (operation == Operation::patchBatchEditorOpen)
        {
            device().selectEditingPatch(editedSlot, false, false);
            ASSERT_EQ(device().editingPatchIndex, editedSlot);
            device().editMode = true;
            waitForQuietPedal();
        }
    }

    Told run(Operation operation)
    {
        switch (operation)
        {
        case Operation::deviceSetting:
            return changeSetting();
        case Operation::patchBatchEditorClosed:
        case Operation::patchBatchEditorOpen:
            return writeBatch();
        case Operation::restoreDefaults:
            return restoreDefaults();
        case Operation::impulseResponseImport:
            return importImpulseResponse();
        case Operation::firmwareUpdate:
            return updateFirmware();
        case Operation::emulationThereAndBack:
            return changeEmulationThereAndBack();
        case Operation::effectInstallAndDelete:
            return installAndDeleteEffects();
        case Operation::moduleUpdateAtConnect:
            return updateModulesAtConnect();
        }
        return {};
    }

    /** Mismatches between what was told and what the pedal holds; empty when none. */
    std::vector<std::string> check(Operation operation, const Told& told)
    {
        switch (operation)
        {
        case Operation::deviceSetting:
            return checkSetting(told);
        case Operation::patchBatchEditorClosed:
        case Operation::patchBatchEditorOpen:
            return checkBatch(operation, told);
        case Operation::restoreDefaults:
            return checkRestore(told);
        case Operation::impulseResponseImport:
            return checkImpulseResponse(told);
        case Operation::firmwareUpdate:
            return checkFirmware(told);
        case Operation::emulationThereAndBack:
            return checkEmulation(told);
        case Operation::effectInstallAndDelete:
            return checkInstallAndDelete(told);
        case Operation::moduleUpdateAtConnect:
            return checkModuleUpdate(told);
        }
        return {};
    }

    // ---- one device setting, through the device's rule the settings dialog tells ---------

    Told changeSetting()
    {
        auto result = std::make_shared<std::promise<SettingChangeOutcome>>();
        device().changeGlobalSetting(settingNumber, settingValue,
                                     [result](SettingChangeOutcome outcome) { result->set_value(outcome); });
        const SettingChangeOutcome outcome = result->get_future().get();
        // Told as the dialog words each kind: a value the pedal took is a success even when
        // its read-back did not come.
        switch (outcome.outcome.kind)
        {
        case PedalOutcome::Kind::done:
            return {Told::success, outcome.readBack ? "" : "not read back"};
        case PedalOutcome::Kind::refused:
            return {Told::failure, "refused"};
        case PedalOutcome::Kind::notAnswered:
            return {Told::unknown, "not answered"};
        case PedalOutcome::Kind::pedalGone:
            return {Told::unknown, "the pedal went", true};
        }
        return {Told::failure, "?"};
    }

    std::vector<std::string> checkSetting(const Told& told)
    {
        std::vector<std::string> mismatches;
        const int held = pedal->getGlobalSettings()[settingNumber];
        if (told.kind == Told::success && held != settingValue)
            mismatches.push_back("told changed, the pedal holds " + std::to_string(held));
        if (told.kind == Told::failure && held == settingValue)
            mismatches.push_back("told not changed, the pedal took it");
        // What the program shows once it has read the pedal again.
        if (device().getGlobalSetting(settingNumber) != held)
            mismatches.push_back("the program shows " +
                                 std::to_string(device().getGlobalSetting(settingNumber)) +
                                 ", the pedal holds " + std::to_string(held));
        auto others = pedal->getGlobalSettings();
        for (const auto& [number, value] : settingsBefore)
            if (number != settingNumber && others[number] != value)
                mismatches.push_back("setting " + std::to_string(number) + " changed");
        return mismatches;
    }

    // ---- a batch of patch writes ----------------------------------------------------------

    Told writeBatch()
    {
        std::vector<PatchRecord> records;
        {
            std::lock_guard<std::mutex> guard(device().patchLock);
            for (int n = firstBatchSlot; n < firstBatchSlot + batchSize; ++n)
            {
                PatchRecord record = device().patches.at(static_cast<size_t>(n));
                record.name = "Batch" + std::to_string(n);
                records.push_back(record);
            }
        }
        const PatchBatchResult result = device().writePatchBatch(records);
        batchWritten = result.written;
        if (result.ok())
            return {Told::success, ""};
        // Unknown is what the page words as not confirmed: a write or the unmute unanswered.
        const bool unknown = result.stopped.kind == PedalOutcome::Kind::notAnswered ||
                             (result.stoppedStep == PatchBatchResult::Step::none &&
                              result.unmute.kind == PedalOutcome::Kind::notAnswered);
        return {unknown ? Told::unknown : Told::failure, patchBatchKinds(result)};
    }

    std::vector<std::string> checkBatch(Operation operation, const Told& told)
    {
        std::vector<std::string> mismatches;
        for (int i = 0; i < batchSize; ++i)
        {
            const int n = firstBatchSlot + i;
            const std::string held = patchName(pedal->getPatchSlot(n));
            const std::string wanted = "Batch" + std::to_string(n);
            const bool confirmed = told.kind == Told::success || i < batchWritten;
            const bool unknown = told.kind == Told::unknown && i == batchWritten;
            if (confirmed && held != wanted)
                mismatches.push_back("slot " + std::to_string(n) + " told written, holds \"" + held + "\"");
            if (!confirmed && !unknown && held == wanted)
                mismatches.push_back("slot " + std::to_string(n) + " told not written, holds the new patch");
            if (!confirmed && !unknown && held != wanted &&
                pedal->getPatchSlot(n) != slotsBefore[static_cast<size_t>(n)])
                mismatches.push_back("slot " + std::to_string(n) + " told not written, holds neither patch");
            std::string listed;
            {
                std::lock_guard<std::mutex> guard(device().patchLock);
                listed = device().patches.at(static_cast<size_t>(n)).name;
            }
            if (listed != held)
                mismatches.push_back("slot " + std::to_string(n) + " listed as \"" + listed + "\", holds \"" +
                                     held + "\"");
        }
        appendOtherSlotChanges(mismatches, firstBatchSlot, firstBatchSlot + batchSize);
        if (!pedal->isAudioEnabled())
            mismatches.push_back("the pedal is left muted");
        if (operation == Operation::patchBatchEditorOpen && pedal->getSelectedPatch() == editedSlot &&
            patchName(pedal->getEditBuffer()) != patchName(pedal->getPatchSlot(editedSlot)))
            mismatches.push_back("the pedal plays \"" + patchName(pedal->getEditBuffer()) + "\" while slot " +
                                 std::to_string(editedSlot) + " holds \"" +
                                 patchName(pedal->getPatchSlot(editedSlot)) + "\"");
        return mismatches;
    }

    // ---- restoring the defaults -----------------------------------------------------------

    Told restoreDefaults()
    {
        const auto mark = device().getStateHistory().mark();
        device().clearErrors();
        device().startAllInitialize();
        int ended = -1;
        const bool over = pumpUntil(
            [mark, &ended]
            {
                const auto states = device().getStateHistory().since(mark);
                const auto restoring =
                    std::find(states.begin(), states.end(), DeviceState::RestoringDefaults);
                if (restoring == states.end())
                    return false;
                const auto end = std::find_if(restoring + 1, states.end(),
                                              [](int s) {
                                                  return s == DeviceState::Connected ||
                                                         s == DeviceState::Error ||
                                                         s == DeviceState::NoDevice;
                                              });
                ended = end != states.end() ? *end : -1;
                return end != states.end();
            },
            60000);
        if (!over)
            return {Told::unknown, "the restore never ended"};
        if (ended == DeviceState::Connected)
            return {Told::success, ""};
        // The error list says what became of the restore: done with its read-back failed,
        // not known, or not done.
        std::string text;
        for (const auto& error : deviceErrors())
            text += (text.empty() ? "" : " / ") + error;
        if (text.empty())
            text = "state " + std::to_string(ended);
        if (text.find("restored its defaults, but") != std::string::npos)
            return {Told::success, text};
        return {sweep::toldAsUnknown(text) ? Told::unknown : Told::failure, text};
    }

    std::vector<std::string> checkRestore(const Told& told)
    {
        std::vector<std::string> mismatches;
        const bool restored = patchName(pedal->getPatchSlot(1)) == "Patch 002";
        if (told.kind == Told::success && !restored)
            mismatches.push_back("told restored, the pedal keeps its patches");
        if (told.kind == Told::failure && restored)
            mismatches.push_back("told failed, the pedal was restored");
        if (!restored && pedal->getPatchSlot(1) != slotsBefore[1])
            mismatches.push_back("not restored, yet slot 1 changed");
        std::string listed;
        {
            std::lock_guard<std::mutex> guard(device().patchLock);
            listed = device().patches.size() > 1 ? device().patches[1].name : std::string("<none>");
        }
        if (listed != patchName(pedal->getPatchSlot(1)))
            mismatches.push_back("slot 1 listed as \"" + listed + "\", holds \"" +
                                 patchName(pedal->getPatchSlot(1)) + "\"");
        if (!pedal->isAudioEnabled())
            mismatches.push_back("the pedal is left muted");
        return mismatches;
    }

    // ---- an impulse response imported into a slot ------------------------------------------

    Told importImpulseResponse()
    {
        wave = makeWave(6000, 5);
        const auto file =
            juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("sweep.wav");
        file.replaceWithData(wave.data(), wave.size());
        QV::ImpulseResponseFailure failure = QV::ImpulseResponseFailure::none;
        bool unconfirmed = false;
        if (device().loadImpulseResponse(irSlot, file, irName, failure, &unconfirmed))
            return {Told::success, ""};
        const std::string text = device().getLastError();
        return {unconfirmed ? Told::unknown : Told::failure,
                "kind " + std::to_string(static_cast<int>(failure)) + ": " + text,
                failure == QV::ImpulseResponseFailure::pedalGone};
    }

    std::vector<std::string> checkImpulseResponse(const Told& told)
    {
        std::vector<std::string> mismatches;
        const auto data = pedal->getImpulseResponseData(irSlot);
        const auto names = pedal->getImpulseResponseNames();
        const std::string name = irSlot < static_cast<int>(names.size()) ? names[irSlot] : std::string();
        const bool loaded = !data.empty();
        if (told.kind == Told::success && (!loaded || name != irName))
            mismatches.push_back("told loaded, the slot holds " +
                                 std::string(loaded ? "the wave" : "nothing") + " named \"" + name + "\"");
        if (told.kind == Told::failure && loaded && name == irName)
            mismatches.push_back("told failed, the slot holds the wave under its name");
        const auto listed = device().getImpulseResponseSlots();
        if (irSlot < static_cast<int>(listed.size()) && listed[irSlot] != name)
            mismatches.push_back("listed as \"" + listed[irSlot] + "\", named \"" + name + "\" on the pedal");
        for (size_t i = 0; i < irNamesBefore.size() && i < names.size(); ++i)
            if (static_cast<int>(i) != irSlot && names[i] != irNamesBefore[i])
                mismatches.push_back("IR slot " + std::to_string(i) + " outside the operation renamed");
        appendOtherSlotChanges(mismatches, 0, 0);
        if (!pedal->isAudioEnabled())
            mismatches.push_back("the pedal is left muted");
        return mismatches;
    }

    // ---- the firmware update at connect, from the download to "Updater Done" -------------

    void serveFirmware()
    {
        // What an earlier update in this process unpacked.
        juce::File(juce::String(getLocalFolderPath(0) + firmwareModel + ".KUF")).deleteRecursively();
        contentRoot = juce::File::getSpecialLocation(juce::File::userHomeDirectory)
                          .getChildFile("sweep-content")
                          .getNonexistentSibling();
        ASSERT_TRUE(contentRoot.createDirectory());
        server = std::make_unique<ContentServer>(contentRoot.getFullPathName().toStdString());
        ASSERT_TRUE(server->start());
        ServerConnection::getInstance().setServerAddresses(server->webRoot(), server->downloadBase());
        EffectModuleList::getInstance().parseKdlList(
            juce::String(std::string("{\"kdl_url\":\"") + server->downloadBase() +
                         "KDLF7_2/\",\"models\":[{\"modelId\":\"6E001F00\",\"modelName\":\"" + firmwareModel +
                         "\",\"effects\":[]}]}"));

        firmwareImage.clear();
        for (size_t i = 0; i < firmwareBlocks * firmwareBlockBytes - 100; ++i)
            firmwareImage.push_back(static_cast<char>((i * 37 + 11) & 0xFF));
        juce::ZipFile::Builder builder;
        builder.addEntry(new juce::MemoryInputStream(firmwareImage.data(), firmwareImage.size(), true), 6,
                         juce::String(firmwareModel) + ".KUF", juce::Time::getCurrentTime());
        const auto archive =
            contentRoot.getChildFile("FirmwareUpdate").getChildFile(juce::String(firmwareModel) + ".zip");
        ASSERT_TRUE(archive.getParentDirectory().createDirectory());
        juce::FileOutputStream out(archive);
        ASSERT_TRUE(builder.writeToStream(out, nullptr));
        listFirmware(firmwarePedalId, "1.10", true);
    }

    Told updateFirmware()
    {
        device().start();
        if (!pumpUntil(
                [this]
                {
                    return stages.last() == QuorvelDeviceDelegate::firmwareDone ||
                           stages.last() == QuorvelDeviceDelegate::firmwareFailed;
                },
                60000))
            return {Told::unknown, "no outcome told"};
        // The pedal restarts on what it installed and is connected again; the outcome the
        // user reads is the last one told by then.
        settle();
        if (stages.last() == QuorvelDeviceDelegate::firmwareDone)
            return {Told::success, "stages " + stages.history()};
        const std::string text = device().getFirmwareUpdateError();
        const FirmwareFailure kind = device().getFirmwareFailure();
        const bool unconfirmed =
            kind == FirmwareFailure::unconfirmed || kind == FirmwareFailure::unpluggedAtEnd;
        return {unconfirmed ? Told::unknown : Told::failure,
                "stages " + stages.history() + ", kind " + std::to_string(static_cast<int>(kind)) + ": " +
                    text,
                kind == FirmwareFailure::unplugged || kind == FirmwareFailure::unpluggedAtEnd};
    }

    std::vector<std::string> checkFirmware(const Told& told)
    {
        std::vector<std::string> mismatches;
        const std::string kuf = std::string(firmwareModel) + ".KUF";
        const bool installed = pedal->getFirmwareUpdateCount() > 0;
        const std::string running = pedal->getConfig().firmwareVersion;
        if (told.kind == Told::success && !installed)
            mismatches.push_back("told updated, the pedal runs " + running);
        if (told.kind == Told::failure && installed)
            mismatches.push_back("told not updated, the pedal runs " + running);
        if (device().deviceVersion.modelVersion.str() != running)
            mismatches.push_back("connected as " + device().deviceVersion.modelVersion.str() +
                                 ", the pedal runs " + running);
        if (!installed && pedal->hasFile(kuf))
            mismatches.push_back("an unfinished " + kuf + " of " +
                                 std::to_string(pedal->getFile(kuf).size()) + " bytes stays on the pedal");
        if (!pedal->isAudioEnabled())
            mismatches.push_back("the pedal is left muted");
        appendOtherSlotChanges(mismatches, 0, 0);
        if (current.lateMs != 0)
        {
            // The close answered late: the pedal took the file in and said "Updater Done",
            // which is the outcome, however late it came.
            if (installed && told.kind != Told::success)
                mismatches.push_back("the pedal said it took the update in, told " + told.describe());
            // Within the store time the close is not late at all: no failure is told on the way.
            const std::string history = stages.history();
            if (current.lateMs < quorvel::scaledMs(QV::firmwareStoreMs) &&
                history.find(std::to_string(QuorvelDeviceDelegate::firmwareFailed)) != std::string::npos)
                mismatches.push_back("a close within the store time was told failed first (stages " +
                                     history + ")");
        }
        return mismatches;
    }

    // ---- an emulation change with its backup, there and back ----------------------------

    /** One change: true once connected again as the target; the failure report otherwise. */
    bool changeEmulation(uint32_t target, EmulationFailure& failure)
    {
        const auto mark = device().getStateHistory().mark();
        device().startEmulationChange(static_cast<int>(target), true);
        int end = -1;
        pumpUntil(
            [mark, target, &end]
            {
                end = firstStoredSince(mark,
                                       {DeviceState::Connected, DeviceState::Error, DeviceState::NoDevice});
                return end == DeviceState::Error || end == DeviceState::NoDevice ||
                       (end == DeviceState::Connected &&
                        device().emulatedModelId == static_cast<int>(target));
            },
            emulationChangeLimitMs);
        failure = device().takeEmulationFailureReport();
        // A change that ended in the error state without a failure to tell is done: what
        // failed is reading the pedal back, which the reconnect does anew.
        if (failure.cause.empty() && end == DeviceState::Error)
            return true;
        if (failure.cause.empty() && end != DeviceState::Connected)
        {
            failure.cause = "no cause told, states";
            for (int state : device().getStateHistory().since(mark))
                failure.cause += " " + std::to_string(state);
        }
        return end == DeviceState::Connected && failure.cause.empty();
    }

    Told changeEmulationThereAndBack()
    {
        EmulationFailure failure;
        emulationLeg = 1;
        if (changeEmulation(b11Id, failure))
        {
            emulationLeg = 2;
            settle();
            if (changeEmulation(g9Id, failure))
                return {Told::success, ""};
        }
        emulationFailure = failure;
        const std::string text =
            "leg " + std::to_string(emulationLeg) + ": " + failure.cause +
            (failure.partWayModel.empty() ? "" : " (part way on " + failure.partWayModel + ")");
        return {sweep::toldAsUnknown(failure.cause) ? Told::unknown : Told::failure, text};
    }

    std::vector<std::string> checkEmulation(const Told& told)
    {
        std::vector<std::string> mismatches;
        const uint32_t emulated = pedal->getConfig().emulatedModelId;
        const auto backup = [](const char* model)
        { return getCacheFile(patchBackupName(model), 1).existsAsFile(); };
        PedalPatchContents slot;
        const std::string mine = pedal->getSlotContents(userSlot, slot) ? slot.name : std::string("<none>");
        if (told.kind == Told::success)
        {
            if (emulated != g9Id)
                mismatches.push_back("told back, the pedal emulates " + std::to_string(emulated));
            if (mine != "Mine")
                mismatches.push_back("told back, the user's patch is gone (slot holds \"" + mine + "\")");
        }
        else if (told.kind == Told::failure)
        {
            // Where the failed change left the pedal: on the model it left, unless the report
            // says it stopped part way on the target.
            const uint32_t from = emulationLeg == 1 ? g9Id : b11Id;
            const uint32_t to = emulationLeg == 1 ? b11Id : g9Id;
            const uint32_t expected = emulationFailure.partWayModel.empty() ? from : to;
            if (emulated != expected)
                mismatches.push_back("told " +
                                     std::string(emulationFailure.partWayModel.empty()
                                                     ? "not switched"
                                                     : "part way on " + emulationFailure.partWayModel) +
                                     ", the pedal emulates " + std::to_string(emulated));
            if (emulationFailure.cause.rfind("no cause told", 0) == 0)
                mismatches.push_back("a failed change without a cause");
        }
        // What the user held: the first model's patches, on the pedal or in their backup.
        if (!(emulated == g9Id && mine == "Mine") && !backup("QV-G9"))
            mismatches.push_back("the user's QV-G9 patches are neither on the pedal nor in a backup");
        if (!pedal->isAudioEnabled())
            mismatches.push_back("the pedal is left muted");
        if (device().emulatedModelId != static_cast<int>(emulated))
            mismatches.push_back("connected as emulating " + std::to_string(device().emulatedModelId) +
                                 ", the pedal emulates " + std::to_string(emulated));
        return mismatches;
    }

    // ---- effect modules: an install and a delete, and the update at connect -------------

    void serveModules()
    {
        contentRoot = juce::File::getSpecialLocation(juce::File::userHomeDirectory)
                          .getChildFile("sweep-modules")
                          .getNonexistentSibling();
        ASSERT_TRUE(contentRoot.createDirectory());
        server = std::make_unique<ContentServer>(contentRoot.getFullPathName().toStdString());
        ASSERT_TRUE(server->start());
        ServerConnection::getInstance().setServerAddresses(server->webRoot(), server->downloadBase());
        ASSERT_TRUE(downloads::makeContentFixtures(contentRoot, server->downloadBase(), false, moduleTag));
        EffectModuleList::getInstance().parseKdlList(
            contentRoot.getChildFile("AllKDL7_2.lst").loadFileAsString());
        guitar = EffectModuleList::getInstance().findKdlModelById(guitarId);
        ASSERT_NE(guitar, nullptr);
        // The icons come on threads of their own.
        ASSERT_TRUE(waitForModelIcons(*guitar));
    }

    static bool waitForEffectUpdates()
    {
        return pumpUntil([] { return device().effectUpdateCount.load() == 0; }, 60000);
    }

    Told installAndDeleteEffects()
    {
        device().clearErrors();
        EffectRecord* drive = guitar->effects.findLocal(driveId);
        if (drive == nullptr)
            return {Told::failure, "the served module is not listed"};
        installedCount = device().installEffects({drive});
        std::string told = "installed " + std::to_string(installedCount);
        device().deleteEffectById(compId);
        if (!waitForEffectUpdates())
            return {Told::unknown, told + "; the delete never ended"};
        EffectRecord* comp = device().findInstalledEffect(compId);
        deleteTold = comp == nullptr || comp->deviceState == EffectRecord::removedOnDevice;
        // The effect page lists every error: the install's as well as the delete's after it.
        const auto errors = deviceErrors();
        std::string listed;
        for (const auto& error : errors)
            listed += (listed.empty() ? ": " : "; ") + error;
        const std::string text = told + ", delete " + (deleteTold ? "shown" : "not shown") + listed;
        if (installedCount == 1 && deleteTold && errors.empty())
            return {Told::success, ""};
        return {sweep::toldAsUnknown(text) ? Told::unknown : Told::failure, text};
    }

    std::vector<std::string> checkInstallAndDelete(const Told& told)
    {
        std::vector<std::string> mismatches;
        const auto list = pedal->getFile(effectListName);
        const auto drive = listRow(list, moduleFile("DRIVE"));
        const auto comp = listRow(list, moduleFile("COMP"));
        const bool driveOn = pedal->hasFile(moduleFile("DRIVE")) && drive.second;
        const bool compGone = !pedal->hasFile(moduleFile("COMP")) && !comp.second;
        if (installedCount == 1 && !driveOn)
            mismatches.push_back(
                "install told done, the pedal " +
                std::string(pedal->hasFile(moduleFile("DRIVE")) ? "does not list it" : "has no module file"));
        if (installedCount == 0 && told.kind == Told::failure && driveOn)
            mismatches.push_back("install told failed, the pedal holds and lists the module");
        if (pedal->hasFile(moduleFile("DRIVE")) != drive.second)
            mismatches.push_back("the installed module's file and list row disagree");
        if (told.kind == Told::success && !compGone)
            mismatches.push_back("delete told done, the pedal still has the module");
        if (compGone != (device().findInstalledEffect(compId) == nullptr ||
                         device().findInstalledEffect(compId)->deviceState == EffectRecord::removedOnDevice))
            mismatches.push_back("the program shows the deleted module " +
                                 std::string(compGone ? "installed" : "removed") + " unlike the pedal");
        appendModuleLosses(mismatches, list);
        return mismatches;
    }

    Told updateModulesAtConnect()
    {
        device().start();
        if (!pumpUntil([] { return device().getState() == DeviceState::Connected; }, 60000))
            return {Told::unknown, "never connected"};
        settle();
        waitForEffectUpdates();
        std::lock_guard<std::mutex> guard(updates.lock);
        if (updates.told.empty())
            return {Told::failure, "no update told"};
        const auto& last = updates.told.back();
        moduleOutcome = static_cast<int>(last.outcome);
        return {last.outcome == EffectUpdateInfo::Outcome::updated ? Told::success : Told::failure,
                "outcome " + std::to_string(moduleOutcome) + " " + last.oldVersion + " -> " +
                    last.newVersion};
    }

    std::vector<std::string> checkModuleUpdate(const Told& told)
    {
        using Outcome = EffectUpdateInfo::Outcome;
        std::vector<std::string> mismatches;
        const auto list = pedal->getFile(effectListName);
        const auto row = listRow(list, moduleFile("DRIVE"));
        const bool hasFile = pedal->hasFile(moduleFile("DRIVE"));
        const bool oldBytes = hasFile && pedal->getFile(moduleFile("DRIVE")) == std::vector<uint8_t>{1, 2, 3};
        const bool replaced = hasFile && !oldBytes;
        if (told.kind == Told::success && !(replaced && row.first == "1.10" && row.second))
            mismatches.push_back("told updated, the pedal holds " +
                                 std::string(replaced ? "the new" : "the old") + " module listed as \"" +
                                 row.first + "\"");
        if (moduleOutcome == static_cast<int>(Outcome::noRoom) &&
            !(oldBytes && row.first == "1.00" && row.second))
            mismatches.push_back("told the old module stays, it does not");
        if (moduleOutcome == static_cast<int>(Outcome::removed) && hasFile && row.second)
            mismatches.push_back("told removed, the pedal holds and lists a module");
        if (told.kind == Told::failure && moduleOutcome < 0 && replaced)
            mismatches.push_back("replaced untold");
        if (!hasFile && row.second)
            mismatches.push_back("listed without its file");
        appendModuleLosses(mismatches, list);
        return mismatches;
    }

    /** Modules the operation had no business with that are gone from the pedal or its list. */
    void appendModuleLosses(std::vector<std::string>& mismatches, const std::vector<uint8_t>& list)
    {
        if (pedal->getFile(moduleFile("HALL")) != std::vector<uint8_t>{7, 8, 9})
            mismatches.push_back("an installed module outside the operation changed");
        if (!listRow(list, moduleFile("HALL")).second)
            mismatches.push_back("an installed module outside the operation lost its list row");
        // A list the program could not read is not the pedal's having none.
        const EffectRecord* hall = device().findInstalledEffect(hallId);
        if (listRow(list, moduleFile("HALL")).second &&
            (hall == nullptr || hall->deviceState != EffectRecord::onDevice))
            mismatches.push_back("the pedal lists a module the program does not show installed");
    }

    // ---- shared checks ------------------------------------------------------------------

    /** Slots outside [from, to) whose bytes changed. */
    void appendOtherSlotChanges(std::vector<std::string>& mismatches, int from, int to)
    {
        for (int n = 0; n < static_cast<int>(slotsBefore.size()); ++n)
            if ((n < from || n >= to) && pedal->getPatchSlot(n) != slotsBefore[static_cast<size_t>(n)])
                mismatches.push_back("slot " + std::to_string(n) + " outside the operation changed");
    }

    std::vector<uint8_t> editedPatch(const std::string& name) const
    {
        const auto config = pedal->getConfig();
        PedalPatchContents contents;
        contents.name = name;
        contents.generationMask = config.isNewerGeneration() ? 2 : 1;
        contents.modelMask = config.patchModelMask;
        contents.positions.resize(config.maxPositions);
        auto data = quorvel::simpedal::buildPedalPatchData(contents);
        data.resize(config.patchDataSize, 0);
        return data;
    }

    int validReceived() const
    {
        const auto log = pedal->getReceivedMessages();
        return static_cast<int>(std::count_if(log.begin(), log.end(), [](const auto& m) { return m.valid; }));
    }

    SweepRow current{};
    std::vector<std::vector<uint8_t>> slotsBefore;
    std::map<int, int> settingsBefore;
    std::vector<std::string> irNamesBefore;
    std::vector<uint8_t> wave;
    StageRecorder stages;
    juce::File contentRoot;
    std::unique_ptr<ContentServer> server;
    std::string firmwareImage;
    std::unique_ptr<EmulatorContent> emulatorContent;
    KdlModel* guitar = nullptr;
    int installedCount = 0;
    bool deleteTold = false;
    int moduleOutcome = -1;
    UpdateRecorder updates;
    int emulationLeg = 0;
    EmulationFailure emulationFailure;
    int batchWritten = 0;
};

TEST_P(FaultSweep, ToldMatchesWhatThePedalHolds)
{
    const SweepRow row = current = GetParam();
    ASSERT_NO_FATAL_FAILURE(prepare(row.operation));
    pedal->clearReceivedMessages();
    if (row.fault != Fault::none)
        pedal->addFault(pedalFault(row));

    const Told told = run(row.operation);
    if (row.fault == Fault::none)
    {
        // The exchanges of the run the table sweeps; the pedal's own replies to them follow
        // only what it received.
        waitForQuietPedal();
        std::vector<std::vector<uint8_t>> received;
        for (const auto& m : pedal->getReceivedMessages())
            if (m.valid)
                received.push_back(m.bytes);
        if (std::getenv("QV_SWEEP_LIST") != nullptr)
            for (size_t k = 0; k < received.size(); ++k)
                std::printf("EXCHANGE %zu: %s\n", k + 1, requestName(received[k]).c_str());
        // A run whose tail is a connect (the pedal's own messages, the port check) may
        // differ there by a request or two: a point past what a run reached leaves that
        // row a run without a fault, which must match as well.
        const auto& info = infoOf(row.operation);
        const int count = static_cast<int>(received.size());
        if (info.points.empty())
            EXPECT_EQ(count, info.exchanges) << "the operation's exchanges changed: update the table";
        else
            EXPECT_GE(count, std::min(info.points.back().exchange, info.exchanges - 2))
                << "the operation's exchanges changed: update the table";
        for (const auto& point : info.points)
            if (point.exchange <= count)
                EXPECT_EQ(requestName(received[static_cast<size_t>(point.exchange - 1)]), point.request)
                    << "exchange " << point.exchange << " is another request: update the table";
    }
    ASSERT_NO_FATAL_FAILURE(settle());
    auto mismatches = check(row.operation, told);
    // Plugged back before the port check looked, the pedal still went: that is what the
    // user must read, not a refusal or a missing answer. Only an outcome of its own kind
    // can say so; the operations told by a text alone are not read for it.
    if (row.fault == Fault::replugged && told.kind != Told::success && !told.pedalGone &&
        (row.operation == Operation::deviceSetting || row.operation == Operation::impulseResponseImport ||
         row.operation == Operation::firmwareUpdate))
        mismatches.push_back(toldOtherwise);
    std::ostringstream seen, failing;
    bool known = false;
    for (const auto& m : mismatches)
    {
        const KnownMismatch* excused = knownMismatch(row, m);
        seen << "\n  " << m << (excused != nullptr ? std::string("\n  known: ") + excused->reason : "");
        if (excused != nullptr)
            known = true;
        else
            failing << "\n  " << m;
    }
    // One line per row for the table of outcomes.
    const bool fails = !failing.str().empty();
    std::printf("SWEEP %s %s %s%s\n", rowName(row).c_str(),
                fails   ? "MISMATCH"
                : known ? "KNOWN"
                        : "match",
                told.describe().c_str(), seen.str().c_str());
    EXPECT_FALSE(fails) << "told " << told.describe() << failing.str();
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultSweep, ::testing::ValuesIn(allRows()),
                         [](const ::testing::TestParamInfo<SweepRow>& row) { return rowName(row.param); });
