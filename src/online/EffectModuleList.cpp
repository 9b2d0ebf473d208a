// SPDX-License-Identifier: GPL-3.0-or-later
#include "online/EffectModuleList.h"

#include "device/EffectRecord.h"
#include "device/EffectRegistry.h"
#include "devicelink/DebugLog.h"
#include "devicelink/Timing.h"
#include "online/EffectModuleDownloads.h"
#include "online/KdlListReading.h"
#include "online/ServerConnection.h"
#include "online/ServerNames.h"
#include "online/VersionNumber.h"

#include <chrono>
#include <thread>
#include <vector>

namespace
{
constexpr int loadPollMs = 50;

/** Serialises claiming a record for its first listing, for list reads that overlap
    (the cached list and the server's). */
std::mutex listingLock;

bool isFinished(const EffectRecord* record)
{
    const int state = record->loadState.load();
    return state == EffectRecord::loaded || state == EffectRecord::failed;
}

/** The KIC icon fetch of one effect. Its name depends on the effect id: without an id
    from the list, wait until the module load has read it from the module. */
void startIconThread(ServerConnection& connection, EffectRecord* record, bool idKnown)
{
    std::thread(
        [&connection, record, idKnown]
        {
            if (!idKnown)
                while (!isFinished(record))
                    std::this_thread::sleep_for(std::chrono::milliseconds(quorvel::scaledMs(loadPollMs)));
            fetchEffectIcon(connection, record);
        })
        .detach();
}
} // namespace

EffectModuleList::EffectModuleList(ServerConnection& c) : connection(c) {}

EffectModuleList& EffectModuleList::getInstance()
{
    static EffectModuleList instance(ServerConnection::getInstance());
    return instance;
}

bool EffectModuleList::isKdlList(const juce::String& text)
{
    KdlList list;
    return readKdlList(text, list);
}

void EffectModuleList::parseKdlList(const juce::String& text)
{
    if (text.isEmpty())
        throw ServerStatusError;

    KdlList list;
    readKdlList(text, list); // a text that is not the list adds no model; the wait still follows
    installEffectDownloadHooks(connection);
    {
        std::lock_guard<std::mutex> guard(lock);
        kdlUrl = list.kdlUrl;
    }

    for (auto& entry : list.models)
    {
        if (!entry.modelName.empty() && !isSafeServerName(entry.modelName, true))
        {
            connection.reportError("Unsafe model name refused: " + entry.modelName);
            continue;
        }
        {
            std::lock_guard<std::mutex> guard(lock);
            if (!claimedIds.insert(entry.modelId).second)
                continue; // the first entry of a model id wins
        }

        KdlModel model;
        model.modelId = entry.modelId;
        model.modelName = entry.modelName;
        model.jpegImage = entry.jpegImage;
        model.editor = entry.editor;
        model.patch = entry.patch;
        model.coloriconUrl = entry.coloriconUrl;
        model.coloriconExtension = entry.coloriconExtension;
        model.irProcessLoad = entry.irProcessLoad;
        debugLog("Processing data for model %s [0x%X] <icon: %s, colorIconUrl: %s>", model.modelName.c_str(),
                 model.modelId, model.coloriconExtension.c_str(), model.coloriconUrl.c_str());
        const auto iconFolder = lastNonEmptySegment(model.coloriconUrl);

        for (const auto& effect : entry.effects)
        {
            if (!isSafeServerName(effect.fileName))
            {
                connection.reportError("Unsafe module name refused: " + effect.fileName);
                continue;
            }
            const auto version = versionToNumber(juce::String(effect.versionText));
            auto* record = EffectRegistry::findOrCreate(model.effects, effect.fileName, version);
            std::lock_guard<std::mutex> listing(listingLock);

            // A record already on its way (listed twice, or by an earlier read) is being
            // loaded by its own thread: its fields stay as the first listing set them.
            // One already read (from the pedal, before the list came) still takes the
            // list's display name, which outranks the module header's.
            if (record->loadState.load() != EffectRecord::notRequested)
            {
                if (isFinished(record) && !effect.typeName.empty())
                {
                    std::lock_guard<std::mutex> guard(EffectRegistry::getMutex());
                    record->name = effect.typeName;
                }
                continue;
            }

            record->version = version;
            record->versionText = effect.versionText;
            record->fileName = effect.fileName;
            record->iconExtension = model.coloriconExtension;
            record->iconUrl = model.coloriconUrl;
            record->iconFolder = iconFolder;
            if (effect.hasType)
                record->expectedId = effect.type;
            if (!effect.typeName.empty())
                record->name = effect.typeName;

            // Started only now that the id is known: the icon's name depends on it.
            if (record->iconExtension == "KIC")
                startIconThread(connection, record, record->expectedId != 0);
            record->downloadAsync();
        }

        std::lock_guard<std::mutex> guard(lock);
        models.push_back(std::move(model));
    }

    waitForModules();
    connection.notifyListeners([](ConnectionListener* listener) { listener->effectListReceived(); });
}

void EffectModuleList::waitForModules()
{
    std::vector<EffectRecord*> records;
    {
        std::lock_guard<std::mutex> guard(lock);
        for (const auto& model : models)
            records.insert(records.end(), model.effects.begin(), model.effects.end());
    }
    for (auto* record : records)
        while (!isFinished(record))
            std::this_thread::sleep_for(std::chrono::milliseconds(quorvel::scaledMs(loadPollMs)));
}

KdlModel* EffectModuleList::findKdlModelById(uint32_t modelId)
{
    std::lock_guard<std::mutex> guard(lock);
    for (auto& model : models)
        if (model.modelId == modelId)
            return &model;
    return nullptr;
}

KdlModel* EffectModuleList::findKdlModelByName(const std::string& name)
{
    std::lock_guard<std::mutex> guard(lock);
    for (auto& model : models)
        if (model.modelName == name)
            return &model;
    return nullptr;
}

std::string EffectModuleList::getKdlUrl() const
{
    std::lock_guard<std::mutex> guard(lock);
    return kdlUrl;
}

size_t EffectModuleList::getModelCount() const
{
    std::lock_guard<std::mutex> guard(lock);
    return models.size();
}

void EffectModuleList::forgetModelsForTesting()
{
    std::lock_guard<std::mutex> guard(lock);
    models.clear();
    claimedIds.clear();
    kdlUrl.clear();
}
