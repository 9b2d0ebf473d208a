// SPDX-License-Identifier: GPL-3.0-or-later
#include "online/EmulatableModelList.h"

#include "devicelink/DebugLog.h"
#include "online/Downloads.h"
#include "online/EmulatableModelReading.h"
#include "online/ListCache.h"
#include "online/ServerConnection.h"
#include "online/ServerConstants.h"
#include "online/ServerNames.h"

#include <algorithm>
#include <stdexcept>

namespace
{
/** The folder of the list below the download base the connection uses, as
    ServerConstants::hvbBase is below the default one. */
std::string hvbBaseOf(const ServerConnection& connection)
{
    return connection.getDownloadBase() + "HVB/";
}
} // namespace

// Only a reference to the connection is kept, so the connection must outlive the list and every
// read still running on it.
EmulatableModelList::EmulatableModelList(ServerConnection& c) : connection(c) {}

EmulatableModelList& EmulatableModelList::getInstance()
{
    static EmulatableModelList instance(ServerConnection::getInstance());
    return instance;
}

// Reading the text and reporting refusals happen before the lock is taken, so look-ups on other
// threads keep answering from the old list meanwhile. The new order is built in next and replaces
// current in one step at the end.
void EmulatableModelList::parseEmulatableModelList(const juce::String& text)
{
    if (text.isEmpty())
        throw ServerStatusError;

    std::vector<std::string> refused;
    auto parsed = readEmulatableModelList(text, &refused);
    for (const auto& reason : refused)
        connection.reportError(reason);

    std::lock_guard<std::mutex> guard(lock);
    // With records A and B stored and a text listing B and C, next becomes B, C while records
    // grows to A, B, C. A leaves the current list, but pointers to it still work.
    std::vector<EmulatableModel*> next;
    for (auto& entry : parsed)
    {
        EmulatableModel* record = nullptr;
        // A stored record already placed in next is passed over, so an entry listed twice gets two
        // records, each with its own available flag and file job.
        for (auto& stored : records)
            if (stored.isSameEntry(entry) && std::find(next.begin(), next.end(), &stored) == next.end())
            {
                record = &stored;
                break;
            }
        if (record == nullptr)
        {
            records.push_back(entry);
            record = &records.back();
        }
        record->localAllPatchName = entry.localAllPatchName;
        // This undoes a failure from an earlier read and gives the model another try. It has to
        // come before the file jobs start, because they only ever clear the flag.
        record->available = true;
        next.push_back(record);
    }
    current = std::move(next);
}

bool EmulatableModelList::fetchEmulatableModels()
{
    // Held until the file jobs have ended, so a second read cannot start while files of the first
    // are still being written. The parse below takes the other mutex itself, so that one must not
    // be held here.
    std::lock_guard<std::mutex> reading(readLock);
    try
    {
        parseEmulatableModelList(connection.fetchListText(
            hvbBaseOf(connection), ServerConstants::emulatableModelList, isEmulatableModelList));

        std::vector<std::future<void>> jobs;
        // getAllModels returns a copy, so the list is not locked while the jobs run and they can
        // use the record pointers freely.
        for (auto* model : getAllModels())
            jobs.push_back(
                std::async(std::launch::async, [this, model] { fetchEmulatableModelFiles(*model); }));
        // A job records its failure in the model's available flag, so there is no result to
        // collect. The read counts as successful even when the files of some models could not be
        // copied.
        for (auto& job : jobs)
            job.wait();
        return true;
    }
    catch (...)
    {
        debugLog("emulatable-model list: not read from the server");
        return false;
    }
}

bool EmulatableModelList::loadEmulatableModelsFromCache()
{
    std::lock_guard<std::mutex> reading(readLock);
    try
    {
        // An empty text makes the parse throw before it changes anything, and the catch turns that
        // into false with the current list untouched.
        parseEmulatableModelList(loadCachedText(ServerConstants::emulatableModelList));
        return true;
    }
    catch (...)
    {
        return false;
    }
}

std::future<bool> EmulatableModelList::fetchListAsync()
{
    // A future from std::async waits in its destructor for the task to end, so a caller that drops
    // the result blocks until the read is over.
    return std::async(std::launch::async,
                      [this] {
                          // The choice is made once, from the probe: when the server answers but
                          // the fetch then fails, the result is false and the cached list is not
                          // tried here.
                          return connection.isServerReachable() ? fetchEmulatableModels()
                                                                : loadEmulatableModelsFromCache();
                      });
}

std::vector<EmulatableModel*> EmulatableModelList::getEmulatableModels() const
{
    std::lock_guard<std::mutex> guard(lock);
    std::vector<EmulatableModel*> result;
    for (auto* model : current)
        if (model->available.load())
            result.push_back(model);
    return result;
}

std::vector<EmulatableModel*> EmulatableModelList::getAllModels() const
{
    std::lock_guard<std::mutex> guard(lock);
    return current;
}

EmulatableModel* EmulatableModelList::findEmulatableModelById(uint32_t modelId) const
{
    std::lock_guard<std::mutex> guard(lock);
    for (auto* model : current)
        if (model->modelId == modelId)
            return model;
    return nullptr;
}

// The steps run in order and the first failure skips the rest. Files saved by earlier steps stay
// in the cache, although the model is then marked unavailable.
void EmulatableModelList::fetchEmulatableModelFiles(EmulatableModel& model)
{
    try
    {
        // The identity data goes to the pedal's flash: take nothing from elsewhere.
        for (const auto* url : {&model.jpegImage, &model.identityInfo, &model.allPatch})
            if (!isAllowedDownloadUrl(connection, *url))
                throw std::runtime_error("Unable to download - address not allowed: " + *url);

        connection.cacheRemoteFile(model.jpegImage, true);
        connection.cacheRemoteFile(model.identityInfo, false);

        const auto target = getCacheEntryFile(model.localAllPatchName, 0);
        if (target == juce::File())
            throw std::runtime_error("Unusable initial patches name: " + model.localAllPatchName);
        // The temporary file is created in the target's own folder, so that folder has to exist
        // first.
        target.getParentDirectory().createDirectory();

        // Unpacked beside the target first, so a failed download never leaves a partial
        // file where the emulation looks for the patches.
        juce::TemporaryFile unpacked(target);
        downloadAndUnzip(connection, model.allPatch, unpacked.getFile().getFullPathName().toStdString());
        if (unpacked.getFile().getSize() > 0)
        {
            // Until this call succeeds, an older patches file stays as it was. The temporary file
            // is deleted by its destructor, also when an exception leaves the block.
            if (!unpacked.overwriteTargetFileWithTemporary())
                throw std::runtime_error("Unable to save uncompressed data to file: " +
                                         target.getFullPathName().toStdString());
        }
        else
        {
            // An archive whose one entry is empty leaves no patches file, as on a first download.
            target.deleteFile();
        }
    }
    catch (...)
    {
        debugLog("emulatable model %s: files not copied", model.modelName.c_str());
        model.available = false;
    }
}
