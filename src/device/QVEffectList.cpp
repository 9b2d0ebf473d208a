// SPDX-License-Identifier: GPL-3.0-or-later
// The pedal's effect list and the installation of effect modules: reading the list at
// connect, replacing outdated modules, adding, restoring and deleting modules with their
// icons, and favourites.
#include "device/QV.h"

#include "device/EffectListFile.h"
#include "device/EffectModuleFile.h"
#include "device/EffectPlacementRules.h"
#include "device/EffectRegistry.h"
#include "device/EffectUpdateInfo.h"
#include "device/PatchChunks.h"
#include "device/QVCommandIds.h"
#include "devicelink/DebugLog.h"
#include "devicelink/PedalRefusedError.h"
#include "devicelink/ScopedCount.h"
#include "devicelink/Timing.h"
#include "online/EffectModuleDownloads.h"
#include "online/EffectModuleList.h"
#include "online/EmulatableModel.h"
#include "online/EmulatableModelList.h"
#include "online/KdlModel.h"
#include "online/ServerConnection.h"
#include "online/ServerNames.h"
#include "online/VersionNumber.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace
{
constexpr int listReadTimeoutMs = 60000;
constexpr int flushTimeoutMs = 10000;
constexpr int writePauseMs = 100;
constexpr int updateFlagRetryMs = 50;
constexpr size_t deviceNameLength = 13;
constexpr size_t outOfSpaceFlag = 5;
constexpr int32_t fileNotFoundStatus = -6; // the file system's "File not found"

/** Lets one effect update at a time work on the list and the effect collection. */
std::atomic<bool> updateTaskRunning{false};

struct UpdateTaskGuard
{
    UpdateTaskGuard()
    {
        while (updateTaskRunning.exchange(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(quorvel::scaledMs(updateFlagRetryMs)));
    }
    ~UpdateTaskGuard() { updateTaskRunning.store(false); }
};

void pauseBeforeWrite()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(quorvel::scaledMs(writePauseMs)));
}

CommandRequest readRequest(const std::string& foundName, int size, int timeoutMs)
{
    CommandRequest read;
    read.commandId = QVCommandId::ffsRead;
    read.size = size;
    if (timeoutMs > 0)
        read.timeoutMs = timeoutMs;
    read.data.push_back(2);
    for (size_t i = 0; i < deviceNameLength; ++i)
        read.data.push_back(i < foundName.size() ? static_cast<uint8_t>(foundName[i]) : 0);
    return read;
}

std::string getIconPath(EffectRecord& record)
{
    std::lock_guard<std::mutex> guard(record.iconLock);
    return record.kicIconPath;
}

bool isReadableFile(const std::string& path)
{
    const juce::File file(juce::String(path.c_str()));
    if (!file.existsAsFile())
        return false;
    juce::FileInputStream stream(file);
    return stream.openedOk();
}

bool isUpdateMode(int mode)
{
    return mode == 2 || mode == 3;
}
} // namespace

//==============================================================================
KdlModel* QV::findModelListEntry()
{
    auto& modelList = EffectModuleList::getInstance();
    if (deviceVersion.modelId == emulatorModelId)
    {
        if (emulatedModelId >= 0)
            if (EmulatableModel* emulated = EmulatableModelList::getInstance().findEmulatableModelById(
                    static_cast<uint32_t>(emulatedModelId)))
                return modelList.findKdlModelByName(emulated->modelName);
    }
    return modelList.findKdlModelById(deviceVersion.modelId);
}

EffectCollection* QV::findModelListEffects()
{
    KdlModel* entry = findModelListEntry();
    return entry != nullptr ? &entry->effects : nullptr;
}

//==============================================================================
void QV::fetchEffectListFile()
{
    // The find's status stays in its scratch number; a time-out must not read an old one.
    if (Command* find = commandManager.findCommand(QVCommandId::ffsFind))
        find->scratch.number = 0;
    effectListModel = deviceVersion.modelId.load();
    try
    {
        Command& found = executeAndWait(CommandRequest(QVCommandId::ffsFind, EffectListFile::fileName));
        const std::string foundName = found.scratch.text;
        const int foundSize = found.scratch.number;
        // An empty list is what a write cut before its first block leaves.
        if (foundSize > 0)
        {
            Command& read = executeAndWait(readRequest(foundName, foundSize, listReadTimeoutMs));
            effectListFile = read.scratch.buffer;
            effectListUnwritten = false;
            unwrittenEffectList.reset();
            return;
        }
    }
    catch (const std::exception&)
    {
        const Command* find = commandManager.findCommand(QVCommandId::ffsFind);
        if (find == nullptr || find->scratch.number != fileNotFoundStatus)
            throw;
    }
    // No list, or an empty one: what a list write cut short leaves. Without it the pedal offers
    // none of its modules, so the list that write was putting there goes on again.
    effectListFile.reset();
    effectListUnwritten = true;
    if (unwrittenEffectList.getSize() != 0 && unwrittenEffectListModel == deviceVersion.modelId)
    {
        debugLog("The pedal has no effect list: writing the one a cut write left unwritten");
        effectListFile = unwrittenEffectList;
        writeEffectListToDevice();
    }
}

void QV::readEffectList(bool lockPedalUi)
{
    effectListComplete = true;
    if (lockPedalUi)
        setHardwareUiDisabled(true);

    fetchEffectListFile();
    // What writes given up before this connect left unfinished, unless since listed.
    removeUnfinishedEffectFiles();

    const auto rows = scanEffectListRecords(static_cast<const uint8_t*>(effectListFile.getData()),
                                            effectListFile.getSize());

    // Replacements whose list write the pedal's going cut: done once this list names them.
    std::vector<EffectUpdateInfo> updated;
    for (const auto& [id, info] : updatesAwaitingList)
        for (const auto& row : rows)
            if (EffectListFile::getRowEffectId(row.data()) == id && row[EffectListFile::activeOffset] != 0 &&
                EffectListFile::getRowVersionText(row.data()) ==
                    info.newVersion.substr(0, EffectListFile::versionLength))
            {
                updated.push_back(info);
                break;
            }
    updatesAwaitingList.clear();

    struct Replacement
    {
        EffectRecord* record;
        std::string oldVersion;
    };
    std::vector<Replacement> replacements;

    for (const auto& row : rows)
    {
        const std::string versionText = EffectListFile::getRowVersionText(row.data());
        const uint64_t version = versionToNumber(juce::String(versionText));
        const uint32_t id = EffectListFile::getRowEffectId(row.data());
        const bool active = row[EffectListFile::activeOffset] != 0;

        // A match may be by the pedal's cut text ("1.0." for "1.0.10"): the record keeps
        // its own version, which is the module's real one.
        EffectRecord* record = effects.findById(id, version, true);
        if (record != nullptr)
        {
            if (record->versionText.empty() && record->version == version)
                record->versionText = versionText;
        }
        else if ((record = effects.findById(id, 0, true)) != nullptr)
        {
            // The pedal keeps 4 characters of a version; compare like with like so that
            // a module is not replaced by itself on every connect.
            if (active && record->isNewerThanDeviceVersion(versionText) &&
                isEffectCompatible(record->compatibility, kdlCompatibility))
                replacements.push_back({record, versionText});
        }
        else
        {
            // The row's name names a local file: only plain names get that far.
            const std::string name = EffectListFile::getRowName(row.data());
            if (!isSafeServerName(EffectRecord::baseNameOf(name)))
            {
                debugLog("Effect list entry with unusable name skipped");
                effectListComplete = false;
                continue;
            }
            record = EffectRegistry::findOrCreate(effects, name, version);
            if (record->versionText.empty())
                record->versionText = versionText;
            if (!saveModuleFromDevice(record))
            {
                effectListComplete = false;
                removeInstalledEffect(record);
                continue;
            }
        }
        record->favorite = row[EffectListFile::favoriteOffset] != 0 ? 1 : 0;
        record->deviceState = active ? EffectRecord::onDevice : EffectRecord::removedOnDevice;
    }

    if (replacements.empty())
    {
        if (!updated.empty())
            callAsync([updated](QuorvelDeviceDelegate*& listener) { listener->effectsUpdated(updated); });
        return;
    }

    const int keptState = getState();
    setState(DeviceState::UpdatingEffects);
    std::vector<EffectRecord*> toReplace;
    for (const auto& r : replacements)
        toReplace.push_back(r.record);
    std::vector<EffectRecord*> handled;
    std::vector<std::pair<EffectRecord*, EffectUpdateInfo::Outcome>> shortfalls;
    {
        UpdateTaskGuard guard;
        runEffectUpdate(toReplace, 3, &handled, &shortfalls);
        for (EffectRecord* record : effectsCutBeforeListed)
            for (const auto& r : replacements)
                if (r.record == record)
                    updatesAwaitingList.emplace_back(
                        record->effectId,
                        EffectUpdateInfo{record->getName(true), r.oldVersion, record->versionText});
    }

    for (EffectRecord* record : handled)
        for (const auto& r : replacements)
            if (r.record == record)
            {
                updated.push_back({record->getName(true), r.oldVersion, record->versionText});
                break;
            }
    // What was not replaced is told too: the user would otherwise take a module that
    // stayed old, or one that is gone, for updated.
    for (const auto& [record, outcome] : shortfalls)
        for (const auto& r : replacements)
            if (r.record == record)
            {
                updated.push_back({record->getName(true), r.oldVersion, record->versionText, outcome});
                break;
            }
    callAsync([updated](QuorvelDeviceDelegate*& listener) { listener->effectsUpdated(updated); });
    setState(keptState);
}

Command* QV::readModuleFromDevice(EffectRecord* record)
{
    try
    {
        Command& found = executeAndWait(CommandRequest(QVCommandId::ffsFind, record->getModuleFileName()));
        const std::string foundName = found.scratch.text;
        const int foundSize = found.scratch.number;
        Command& read = executeAndWait(readRequest(foundName, foundSize, 0));
        auto& connection = ServerConnection::getInstance();
        parseKdlData(connection, connection.isEnglish(),
                     static_cast<const uint8_t*>(read.scratch.buffer.getData()),
                     read.scratch.buffer.getSize(), record, true);
        return &read;
    }
    catch (const std::exception& e)
    {
        debugLog("Reading module %s from the device failed: %s", record->fileName.c_str(), e.what());
        return nullptr;
    }
}

bool QV::saveModuleFromDevice(EffectRecord* record)
{
    Command* reply = readModuleFromDevice(record);
    if (reply == nullptr)
        return false;
    const std::string path = makeKdlFileName(record->getBaseName(), record->version);
    const juce::File file(juce::String(path.c_str()));
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out(file, 32768);
    if (!out.openedOk())
        return false;
    const auto& bytes = reply->scratch.buffer;
    if (!out.write(bytes.getData(), bytes.getSize()))
        return false;
    out.flush();
    if (out.getStatus().failed())
        return false;
    record->modulePath = path;
    return true;
}

//==============================================================================
int QV::updateEffects(std::vector<EffectRecord*> effectsToChange, int mode, bool synchronous)
{
    if (!synchronous)
    {
        auto counted = std::make_shared<ScopedCount>(effectUpdateCount);
        runInBackground(
            [this, effectsToChange, mode, counted]() mutable
            {
                // Released when the job ends, however it ends: the emulation change waits for zero.
                const auto release = std::move(counted);
                UpdateTaskGuard guard;
                runEffectUpdate(effectsToChange, mode, nullptr);
            });
        return 0;
    }
    UpdateTaskGuard guard;
    return runEffectUpdate(effectsToChange, mode, nullptr);
}

int QV::runEffectUpdate(const std::vector<EffectRecord*>& effectsToChange, int mode,
                        std::vector<EffectRecord*>* handled,
                        std::vector<std::pair<EffectRecord*, EffectUpdateInfo::Outcome>>* shortfalls)
{
    int count = 0;
    effectsCutBeforeListed.clear();
    // Changes that reached the pedal. Each list write carries them all, so each is done
    // only when the last list write went through: one that failed deleted the pedal's list.
    std::vector<EffectRecord*> reached;
    for (EffectRecord* effect : effectsToChange)
    {
        if (effect == nullptr)
            continue;
        if (mode == 2)
            if (EffectRecord* installed = findInstalledEffect(effect->effectId))
                if (installed->deviceState == EffectRecord::onDevice)
                    continue;
        auto shortfall = EffectUpdateInfo::Outcome::updated;
        try
        {
            // A change that did not reach the pedal is not counted: the caller would
            // otherwise announce it as done.
            if (!applyEffectChange(effect, mode, &shortfall))
            {
                if (shortfall == EffectUpdateInfo::Outcome::unlisted)
                    reached.push_back(effect);
                else if (shortfalls != nullptr && shortfall != EffectUpdateInfo::Outcome::updated)
                    shortfalls->emplace_back(effect, shortfall);
                continue;
            }
            reached.push_back(effect);
        }
        catch (const std::exception& e)
        {
            // Kept in the device's list, which the effect page shows with the count.
            const std::string name = effect->getName(true);
            const bool gone = arePedalPortsGone();
            if (gone && shortfall == EffectUpdateInfo::Outcome::unlisted)
            {
                // Its files are whole on the pedal; the list that names it is written by
                // the next connect, which cannot be known now.
                effectsCutBeforeListed.push_back(effect);
                reportError(
                    "ERROR effect update: the pedal was disconnected while its effect list was written: " +
                    name + " may be on the device; check the device's effect list once it is " +
                    "connected again");
            }
            else
            {
                reportError(gone ? "ERROR effect update: the pedal was disconnected while " + name +
                                       " was written"
                                 : "ERROR effect update: " + name + " - " + e.what());
            }
            break;
        }
    }

    // A refused list write is tried once more: the pedal would otherwise keep no list, or
    // part of one, and offer none of the modules it holds.
    try
    {
        if (effectListUnwritten && !arePedalPortsGone())
            writeEffectListToDevice();
    }
    catch (const std::exception& e)
    {
        debugLog("Writing the effect list again: %s", e.what());
    }
    bool answered = false;
    try
    {
        if (arePedalPortsGone())
            throw std::runtime_error("the pedal was disconnected"); // nothing left to flush
        CommandRequest flush;
        flush.commandId = QVCommandId::ffsFlush;
        flush.timeoutMs = flushTimeoutMs;
        executeAndWait(flush);
        CommandRequest space;
        space.commandId = QVCommandId::ffsSpace;
        executeAndWait(space);
        answered = true;
    }
    catch (const std::exception& e)
    {
        debugLog("After the effect update: %s", e.what());
    }
    if (answered)
    {
        // The pedal answers again: a list write given up while it was busy (an answer that
        // came late) is made whole now, and what given-up writes left unfinished goes.
        try
        {
            if (effectListUnwritten)
                writeEffectListToDevice();
        }
        catch (const std::exception& e)
        {
            debugLog("Writing the effect list once more: %s", e.what());
        }
        removeUnfinishedEffectFiles();
    }

    // Kept in the device's list, which the effect page shows with the count.
    if (effectListUnwritten && !reached.empty())
        reportError("ERROR effect update: the device's effect list could not be written");
    for (EffectRecord* effect : reached)
    {
        if (effectListUnwritten)
        {
            if (shortfalls != nullptr)
                shortfalls->emplace_back(effect, EffectUpdateInfo::Outcome::unlisted);
            continue;
        }
        ++count;
        if (handled != nullptr)
            handled->push_back(effect);
    }

    if (answered && getState() != DeviceState::PortsGone)
    {
        refreshEffectUsage(false);
        callAsync([](QuorvelDeviceDelegate*& listener) { listener->effectsChanged(); });
    }
    return count;
}

bool QV::applyEffectChange(EffectRecord* effect, int mode, EffectUpdateInfo::Outcome* shortfall)
{
    // Every way out without a list write returns false: the caller counts what it
    // announces as done.
    if (!isEffectCompatible(effect->compatibility, kdlCompatibility))
        return false;

    const bool isNew = mode == 2 && effect->deviceState != EffectRecord::removedOnDevice;
    const uint32_t id = effect->effectId;

    // The change is made on a copy that becomes the device's list only when it is
    // written: a section added for a change that is then given up never reaches the
    // pedal with a later write.
    juce::MemoryBlock list(effectListFile);
    size_t pos = 0;
    if (!EffectListFile::findRow(list, id, isUpdateMode(mode), isNew, pos))
    {
        if (mode != 2 || !EffectListFile::addSection(list, id))
            return false;
        // Only once: a restore whose row is missing would otherwise add sections for ever.
        if (!EffectListFile::findRow(list, id, true, isNew, pos))
        {
            debugLog("No row to restore for effect %s", effect->getName(true).c_str());
            return false;
        }
    }

    uint8_t* row = EffectListFile::rowAt(list, pos);
    const std::string rowName = EffectListFile::getRowName(row);
    const std::string iconBase = EffectRecord::baseNameOf(effect->fileName);

    if (mode == 0)
    {
        row[EffectListFile::favoriteOffset] = effect->favorite;
        debugLog("Modifying effect %s", rowName.c_str());
    }
    else if (mode == 1)
    {
        row[EffectListFile::activeOffset] = 0;
        // A removal the pedal refused leaves the module installed and listed; its icon
        // left behind costs nothing the user holds.
        int32_t status = 0;
        Command& unlinked = executeAndWait(CommandRequest(QVCommandId::ffsUnlink, rowName));
        if (checkFsStatusReply(unlinked, &status) && status != 0 && status != fileNotFoundStatus)
            throw PedalRefusedError("the pedal did not remove " + rowName + " (status " +
                                        std::to_string(status) + ")",
                                    std::to_string(status));
        executeAndWait(CommandRequest(QVCommandId::ffsUnlink, iconBase + ".KIC"));
        effect->deviceState = EffectRecord::removedOnDevice;
    }
    else if (isUpdateMode(mode))
    {
        const bool replace = mode == 3 || row[0] == EffectListFile::placeholderByte;
        // Only a replacement finds the installed module's own row: its files on the pedal
        // are the ones each write deletes first.
        const bool replacesInstalled = mode == 3 && row[EffectListFile::activeOffset] != 0;
        const bool restore = !replace && !isNew && row[EffectListFile::activeOffset] == 0;
        size_t insertAt = pos;
        size_t lastRowRead = pos;
        if (!replace && !restore && !EffectListFile::findInsertPosition(list, pos, id, insertAt, lastRowRead))
            return false; // already on the pedal

        // Nothing is begun without every file to write, the module and its icon: a
        // download or reading failed (a damaged archive, no connection) or has not ended.
        // A missing file fails before any write deletes anything on the pedal.
        for (const auto& [deviceName, localPath] : effectFilesFor(*effect))
            if (!isReadableFile(localPath))
            {
                debugLog("Error: Invalid file for %s - %s", deviceName.c_str(), localPath.c_str());
                if (shortfall != nullptr)
                    *shortfall = EffectUpdateInfo::Outcome::notDownloaded;
                return false;
            }

        // The file system has no rename: each write deletes the file of its name first. A
        // replacement whose files do not fit would delete the installed module and then
        // fail, so it is not begun.
        if (replacesInstalled && !effectFilesFit(*effect))
        {
            debugLog("Not enough room on the device to replace %s", effect->getName(true).c_str());
            if (shortfall != nullptr)
                *shortfall = EffectUpdateInfo::Outcome::noRoom;
            return false;
        }

        const EffectFilesWrite written = writeEffectFiles(*effect, replace, restore, replacesInstalled);
        row = EffectListFile::rowAt(list, pos);
        if (written == EffectFilesWrite::moduleLost)
        {
            // The list must name only what the pedal holds: the row stays, marked removed,
            // as a delete leaves it, so the effect can be restored later.
            row[EffectListFile::activeOffset] = 0;
            effect->deviceState = EffectRecord::removedOnDevice;
            if (shortfall != nullptr)
                *shortfall = EffectUpdateInfo::Outcome::removed;
            effectListFile = list;
            writeEffectListToDevice();
            return false;
        }
        if (written != EffectFilesWrite::written)
            return false;

        if (restore)
        {
            row[EffectListFile::activeOffset] = 1;
        }
        else
        {
            const auto newRow = EffectListFile::makeRow(
                effect->getModuleFileName(), effect->versionText, effect->favorite, id,
                EffectListFile::rowAt(list, lastRowRead) + EffectListFile::tailOffset);
            if (replace)
                list.removeSection(pos, EffectListFile::rowSize);
            list.insert(newRow.data(), newRow.size(), insertAt);
        }
        addInstalledEffect(effect);
    }
    else
    {
        return false;
    }

    // The list is what the pedal holds now, written or not: the next write carries it.
    // Unlisted until the write went through, also when it throws because the pedal went.
    effectListFile = list;
    if (shortfall != nullptr)
        *shortfall = EffectUpdateInfo::Outcome::unlisted;
    if (!writeEffectListToDevice())
        return false;
    if (shortfall != nullptr)
        *shortfall = EffectUpdateInfo::Outcome::updated;
    return true;
}

void QV::keepUnwrittenEffectList(const juce::MemoryBlock& list, uint32_t modelId)
{
    unwrittenEffectList = list;
    unwrittenEffectListModel = modelId;
}

bool QV::writeEffectListToDevice()
{
    // The write deletes the pedal's list first: one that then fails leaves the pedal with
    // no list, or part of one, until a write goes through.
    pauseBeforeWrite();
    // The list and its model are taken before the write: a port check that finds the pedal
    // gone meanwhile clears the device's own, and the next connect must still have them.
    // The model is the one the list was read from: a background job's write may begin once
    // a disconnect has already cleared the pedal's version, and the write that disconnect
    // then cuts must still be made whole by the next connect.
    juce::MemoryBlock list = effectListFile;
    const uint32_t modelId = effectListModel.load();
    try
    {
        Command& write = writeDeviceFile(EffectListFile::fileName, false, &list, 0);
        effectListUnwritten = write.scratch.bytes[outOfSpaceFlag] != 0;
        if (effectListUnwritten)
            debugLog("Error: unable to write [%s], out of space", EffectListFile::fileName);
    }
    catch (const std::exception& e)
    {
        effectListUnwritten = true;
        keepUnwrittenEffectList(list, modelId);
        if (isPedalGone(e))
            throw;
        debugLog("Error: unable to write [%s]: %s", EffectListFile::fileName, e.what());
    }
    if (effectListUnwritten)
        keepUnwrittenEffectList(list, modelId);
    else
        unwrittenEffectList.reset();
    return !effectListUnwritten;
}

std::vector<std::pair<std::string, std::string>> QV::effectFilesFor(EffectRecord& effect)
{
    std::vector<std::pair<std::string, std::string>> files;
    if (KdlModel* entry = findModelListEntry())
    {
        if (kdlCompatibility.getGeneration() >= 2)
        {
            const std::string base = EffectRecord::baseNameOf(effect.fileName);
            if (entry->coloriconExtension == "KIC")
            {
                if (EffectRecord* listed = entry->effects.findLocal(effect.effectId))
                    files.emplace_back(base + ".KIC", getIconPath(*listed));
            }
            else if (entry->coloriconExtension == "svg")
            {
                files.emplace_back(base + ".svg", effect.getSvgIconPath());
            }
        }
    }
    files.emplace_back(effect.getModuleFileName(), effect.modulePath);
    return files;
}

bool QV::effectFilesFit(EffectRecord& effect)
{
    CommandRequest space;
    space.commandId = QVCommandId::ffsSpace;
    executeAndWait(space);
    uint64_t needed = 0;
    uint64_t available = fsFreeBytes;
    for (const auto& [deviceName, localPath] : effectFilesFor(effect))
    {
        const juce::File local(juce::String(localPath.c_str()));
        if (local.existsAsFile())
            needed += static_cast<uint64_t>(local.getSize());
        try
        {
            // A name the pedal does not hold is answered with an error status.
            Command& found = executeAndWait(CommandRequest(QVCommandId::ffsFind, deviceName));
            if (found.scratch.text == deviceName.substr(0, std::min(deviceName.size(), deviceNameLength)))
                available += static_cast<uint32_t>(found.scratch.number);
        }
        catch (const std::exception&)
        {
            if (arePedalPortsGone())
                throw;
        }
    }
    return needed <= available;
}

QV::EffectFilesWrite QV::writeEffectFiles(EffectRecord& effect, bool replace, bool restore,
                                          bool replacesInstalled)
{
    if (findModelListEntry() != nullptr)
        debugLog("Adding effect %s (replace: %d, restore: %d) favorite: %d", effect.getName(true).c_str(),
                 replace ? 1 : 0, restore ? 1 : 0, static_cast<int>(effect.favorite));
    const auto files = effectFilesFor(effect);
    for (size_t i = 0; i < files.size(); ++i)
    {
        // Each write deletes the pedal's file of that name first: a failed module write
        // has taken the old module with it, whether the pedal refused it at once or later.
        const bool replacesModule = replacesInstalled && i + 1 == files.size();
        bool copied = false;
        pauseBeforeWrite();
        try
        {
            copied = copyFileToDevice(files[i].first, files[i].second, 0);
        }
        catch (const std::exception& e)
        {
            // What the pedal holds of the file is not the effect's, even when its close
            // went out unanswered: it goes now or once the pedal answers again.
            {
                std::lock_guard<std::mutex> guard(unfinishedEffectFilesLock);
                unfinishedEffectFiles.insert(files[i].first);
            }
            removeUnfinishedEffectFiles();
            if (!replacesModule || arePedalPortsGone())
                throw;
            debugLog("Replacing %s failed: %s", files[i].first.c_str(), e.what());
        }
        if (copied)
        {
            std::lock_guard<std::mutex> guard(unfinishedEffectFilesLock);
            unfinishedEffectFiles.erase(files[i].first);
        }
        if (!copied)
            return replacesModule ? EffectFilesWrite::moduleLost : EffectFilesWrite::notWritten;
    }
    effect.deviceState = EffectRecord::onDevice;
    return EffectFilesWrite::written;
}

void QV::removeUnfinishedEffectFiles()
{
    // Its own lock, not the update guard: a connect must not wait for an update job.
    std::lock_guard<std::mutex> guard(unfinishedEffectFilesLock);
    const auto rows = scanEffectListRecords(static_cast<const uint8_t*>(effectListFile.getData()),
                                            effectListFile.getSize());
    for (auto it = unfinishedEffectFiles.begin(); it != unfinishedEffectFiles.end();)
    {
        if (arePedalPortsGone())
            return;
        // A module the list names as installed was written whole since: it is not removed.
        const bool listed = std::any_of(rows.begin(), rows.end(),
                                        [&it](const auto& row) {
                                            return row[EffectListFile::activeOffset] != 0 &&
                                                   EffectListFile::getRowName(row.data()) == *it;
                                        });
        bool removed = listed;
        try
        {
            if (!listed)
                removed = removeDeviceFile(*it);
        }
        catch (const std::exception& e)
        {
            debugLog("Removing the unfinished %s: %s", it->c_str(), e.what());
        }
        it = removed ? unfinishedEffectFiles.erase(it) : std::next(it);
    }
}

//==============================================================================
EffectCollection QV::getEffects() const
{
    std::lock_guard<std::mutex> lock(EffectRegistry::getMutex());
    return effects;
}

EffectRecord* QV::findInstalledEffect(uint32_t effectId) const
{
    std::lock_guard<std::mutex> lock(EffectRegistry::getMutex());
    return effects.findLocal(effectId);
}

void QV::addInstalledEffect(EffectRecord* record)
{
    std::lock_guard<std::mutex> lock(EffectRegistry::getMutex());
    if (effects.findLocal(record->effectId) == nullptr)
        effects.push_back(record);
}

void QV::removeInstalledEffect(EffectRecord* record)
{
    std::lock_guard<std::mutex> lock(EffectRegistry::getMutex());
    effects.erase(std::remove(effects.begin(), effects.end(), record), effects.end());
}

void QV::clearInstalledEffects()
{
    std::lock_guard<std::mutex> lock(EffectRegistry::getMutex());
    effects.clear();
}

//==============================================================================
void QV::deleteEffectById(uint32_t effectId)
{
    paramInfoRead = false;
    if (EffectRecord* record = findInstalledEffect(effectId))
        updateEffects({record}, 1, false);
}

void QV::toggleEffectFavorite(uint32_t effectId)
{
    if (EffectRecord* record = findInstalledEffect(effectId))
    {
        record->favorite = record->favorite != 0 ? 0 : 1;
        updateEffects({record}, 0, false);
    }
}

void QV::setEffectFavorite(uint32_t effectId, bool favorite)
{
    if (EffectRecord* record = findInstalledEffect(effectId))
    {
        record->favorite = favorite ? 1 : 0;
        updateEffects({record}, 0, false);
    }
}

int QV::installEffects(std::vector<EffectRecord*> effectsToInstall)
{
    paramInfoRead = false;
    const bool synchronous = !effectsToInstall.empty();
    return updateEffects(std::move(effectsToInstall), 2, synchronous);
}

int QV::restoreEffect(EffectRecord* record)
{
    paramInfoRead = false;
    updateEffects({record}, 2, false);
    return 0;
}
