// SPDX-License-Identifier: GPL-3.0-or-later
#include "online/EffectModuleDownloads.h"

#include "device/EffectModuleFile.h"
#include "device/EffectRecord.h"
#include "devicelink/DebugLog.h"
#include "online/Downloads.h"
#include "online/LocalFolders.h"
#include "online/ServerConnection.h"
#include "online/ServerNames.h"

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace
{
// Fetches an effect's module file and its two kinds of icon, downloading only what is not yet on
// disk. Each fetch checks the server name, builds the local path, takes the lock for that path,
// then uses the file found there or unpacks a download to it, and notes the path in the record. An
// exception inside that locked part deletes the local file and becomes a false result, so a later
// call can download again. The module and SVG fetches are handed to EffectRecord as hooks.
const std::string moduleFolder = "KDLF7_2/";
const std::string colourIconFolder = "ColorSvg/";
constexpr uint32_t impulseResponseCategory = 0x1B;

/** One mutex per local path, so that one fetch at a time checks and writes a file. */
std::shared_ptr<std::mutex> lockForPath(const std::string& path)
{
    static std::mutex tableLock;
    static std::map<std::string, std::weak_ptr<std::mutex>> table;
    std::lock_guard<std::mutex> guard(tableLock);
    // A new path gets an empty weak_ptr here, and lock() also gives null once the last user of an
    // earlier mutex has gone; both cases make a new mutex. The table itself keeps no mutex alive,
    // so callers must hold the returned pointer while they use it.
    auto& slot = table[path];
    auto existing = slot.lock();
    if (existing == nullptr)
    {
        existing = std::make_shared<std::mutex>();
        slot = existing;
    }
    return existing;
}

bool existsAsFile(const std::string& path)
{
    // The absolute-path test comes first because juce::File expects a full path.
    return !path.empty() && juce::File::isAbsolutePath(juce::String(path)) &&
           juce::File(juce::String(path)).existsAsFile();
}

void deleteLocal(const std::string& path)
{
    if (!path.empty() && juce::File::isAbsolutePath(juce::String(path)))
        juce::File(juce::String(path)).deleteFile();
}

// Inside a fetch the throw lands in that fetch's own catch block, which deletes the local file.
[[noreturn]] void failWith(ServerConnection& connection, const std::string& text)
{
    connection.reportError(text);
    throw std::runtime_error(text);
}

/** The id the list announced decides first: it is known before the module is parsed
    (and a module carrying another id fails to load). */
std::string iconNameOf(EffectRecord* record)
{
    return effectIconName(record->expectedId != 0 ? record->expectedId : record->effectId,
                          record->getBaseName());
}

std::string separator()
{
    return std::string(1, (char)juce::File::getSeparatorChar());
}
} // namespace

std::string effectIconName(uint32_t effectId, const std::string& baseName)
{
    // The top byte of the id is the category: 0x1B000005 >> 24 gives 0x1B, so that effect uses the
    // shared icon "IR" whatever its base name.
    return (effectId >> 24) == impulseResponseCategory ? "IR" : baseName;
}

std::string makeKdlFileName(std::string baseName, uint64_t version)
{
    // The version is part of the name, so a newer one does not find the old file and is
    // downloaded: "Amp" at version 3 becomes "Amp_3.kd2".
    return getLocalFolderPath(0) + baseName + "_" + std::to_string(version) + ".kd2";
}

bool fetchEffectModule(ServerConnection& connection, EffectRecord* record)
{
    const auto baseName = record->getBaseName();
    const auto archiveName = baseName + ".zip";
    record->parameters.clear();
    // The name becomes part of both a local path and a download address, so it is checked before
    // either is built.
    if (!isSafeServerName(baseName))
    {
        if (record->isDeviceImpulseResponse)
            return true; // nothing to fetch or parse
        connection.reportError("Unsafe module name refused: " + record->fileName);
        return false;
    }
    const auto localPath = makeKdlFileName(baseName, record->version);
    // Declared before the guard, so the guard unlocks first and the mutex is still alive when it
    // does.
    const auto pathLock = lockForPath(localPath);
    std::lock_guard<std::mutex> guard(*pathLock);
    try
    {
        if (existsAsFile(localPath))
        {
            record->modulePath = localPath;
            // An impulse response of the device only has its path noted; its file is not parsed.
            if (!record->isDeviceImpulseResponse)
                parseKdlFile(connection, connection.isEnglish(), record);
            return true;
        }
        // Without a local file there is nothing to download for it either, and that counts as
        // success.
        if (record->isDeviceImpulseResponse)
            return true;

        const auto files =
            downloadAndUnzip(connection, connection.getDownloadBase() + moduleFolder + archiveName, localPath,
                             connection.getTransferLimits().moduleBytes);
        if (!files.isEmpty())
            record->modulePath = files.getLast().getFullPathName().toStdString();
        else
            debugLog("WARNING: no files found in: %s", archiveName.c_str());
        parseKdlFile(connection, connection.isEnglish(), record);
        return true;
    }
    catch (...)
    {
        // A failed parse ends here as well as a failed download. If the file stayed, the check
        // above would find it on each later call and the same failure would repeat.
        deleteLocal(localPath);
        return false;
    }
}

bool fetchEffectIcon(ServerConnection& connection, EffectRecord* record)
{
    const auto iconName = iconNameOf(record);
    const auto folder = record->iconFolder;
    const auto iconUrl = record->iconUrl;
    // Both parts go into the local path, so either one being refused stops the fetch.
    if (!isSafeServerName(iconName) || !isSafeServerName(folder))
    {
        connection.reportError("Unsafe icon name refused: " + folder + "/" + iconName);
        std::lock_guard<std::mutex> guard(record->iconLock);
        record->kicIconPath.clear();
        return false;
    }
    const auto localPath =
        getLocalFolderPath(0) + "KIC" + separator() + folder + separator() + iconName + ".KIC";
    const auto pathLock = lockForPath(localPath);
    std::lock_guard<std::mutex> pathGuard(*pathLock);
    try
    {
        if (existsAsFile(localPath))
        {
            // An empty file is not accepted as an icon: failWith leads to the catch block, which
            // deletes it. This call returns false, and the next one downloads the icon again.
            if (juce::File(juce::String(localPath)).getSize() == 0)
                failWith(connection, "KIC file size error");
            std::lock_guard<std::mutex> guard(record->iconLock);
            record->kicIconPath = localPath;
            return true;
        }
        const auto files = downloadAndUnzip(connection, iconUrl + "/" + iconName + ".zip", localPath,
                                            connection.getTransferLimits().iconBytes);
        if (!files.isEmpty())
        {
            // iconLock is held just for the assignment and always taken after the path lock.
            // Holding it during the download would make readers of the path wait for the network.
            std::lock_guard<std::mutex> guard(record->iconLock);
            record->kicIconPath = files.getLast().getFullPathName().toStdString();
        }
        return true;
    }
    catch (...)
    {
        deleteLocal(localPath);
        std::lock_guard<std::mutex> guard(record->iconLock);
        record->kicIconPath.clear();
        return false;
    }
}

bool fetchEffectSvgIcon(ServerConnection& connection, EffectRecord* record)
{
    const auto iconName = iconNameOf(record);
    if (!isSafeServerName(iconName))
    {
        connection.reportError("Unsafe icon name refused: " + iconName);
        record->setSvgIconPath({});
        return false;
    }
    const auto localPath = getLocalFolderPath(0) + "SVG" + separator() + iconName + ".svg";
    // Effects that share an icon, such as all that use "IR", share this path too: the second
    // caller waits here and then finds the file the first one wrote.
    const auto pathLock = lockForPath(localPath);
    std::lock_guard<std::mutex> pathGuard(*pathLock);
    try
    {
        if (existsAsFile(localPath))
        {
            record->setSvgIconPath(localPath);
            return true;
        }
        const auto files =
            downloadAndUnzip(connection, connection.getDownloadBase() + colourIconFolder + iconName + ".zip",
                             localPath, connection.getTransferLimits().iconBytes);
        if (!files.isEmpty())
            record->setSvgIconPath(files.getLast().getFullPathName().toStdString());
        return true;
    }
    catch (...)
    {
        // Removes whatever the failed attempt left, so that the existence check cannot take it for
        // a finished icon.
        deleteLocal(localPath);
        record->setSvgIconPath({});
        return false;
    }
}

// The hooks keep a reference to connection, so it must outlive every call EffectRecord makes
// through them. fetchEffectIcon is not among the hooks and has to be called directly.
void installEffectDownloadHooks(ServerConnection& connection)
{
    EffectRecord::setDownloadHooks(
        {[&connection](EffectRecord* r) { return fetchEffectModule(connection, r); },
         [&connection](EffectRecord* r) { return fetchEffectSvgIcon(connection, r); }});
}
