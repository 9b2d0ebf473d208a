// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/EffectCollection.h"

#include "device/EffectRecord.h"
#include "device/EffectRegistry.h"

#include <algorithm>

// Ties the lifetime of the shared effect records to the number of live collections, and looks
// records up first in the collection itself, then in the registry. Each constructor raises the
// count and the destructor lowers it; the one that brings it to zero has the records destroyed.
std::atomic<int> EffectCollection::liveCount{0};

namespace
{
constexpr size_t registryReserve = 500;
}

EffectCollection::EffectCollection()
{
    // fetch_add returns the count before the addition, so 0 marks the first live collection.
    if (liveCount.fetch_add(1) == 0)
    {
        std::lock_guard<std::mutex> lock(EffectRegistry::getMutex());
        auto& records = EffectRegistry::getRecords();
        if (records.capacity() < registryReserve)
            records.reserve(registryReserve);
    }
}

EffectCollection::EffectCollection(const EffectCollection& other) : std::vector<EffectRecord*>(other)
{
    liveCount.fetch_add(1);
}

EffectCollection::EffectCollection(EffectCollection&& other) noexcept
    : std::vector<EffectRecord*>(std::move(other))
{
    // The moved-from collection still gets destroyed and counted down, so the new one needs a
    // count of its own.
    liveCount.fetch_add(1);
}

EffectCollection::~EffectCollection()
{
    // A previous count of 1 means that this was the last one.
    if (liveCount.fetch_sub(1) == 1)
    {
        std::lock_guard<std::mutex> lock(EffectRegistry::getMutex());
        EffectRegistry::destroyAllLocked();
    }
}

int EffectCollection::getLiveCount()
{
    return liveCount.load();
}

EffectRecord* EffectCollection::findByFileName(const std::string& fileName)
{
    const auto wanted = EffectRecord::baseNameOf(fileName);
    std::lock_guard<std::mutex> lock(EffectRegistry::getMutex());
    for (auto* record : *this)
        if (EffectRecord::baseNameOf(record->fileName) == wanted)
            return record;
    for (auto* record : EffectRegistry::getRecords())
    {
        if (EffectRecord::baseNameOf(record->fileName) == wanted)
        {
            // Appending here is harmless to the loop, which walks the registry's list and not this
            // one.
            push_back(record);
            return record;
        }
    }
    return nullptr;
}

EffectRecord* EffectCollection::findById(uint32_t effectId, uint64_t version, bool adopt)
{
    if (effectId == 0)
        return nullptr;
    const auto matches = [&](const EffectRecord* record)
    { return record->effectId == effectId && record->matchesVersion(version); };

    // Held across both searches, so the registry cannot change between them for anyone who takes
    // this mutex.
    std::lock_guard<std::mutex> lock(EffectRegistry::getMutex());
    for (auto* record : *this)
        if (matches(record))
            return record;
    for (auto* record : EffectRegistry::getRecords())
    {
        if (matches(record))
        {
            if (adopt)
                push_back(record);
            return record;
        }
    }
    return nullptr;
}

EffectRecord* EffectCollection::findLocal(uint32_t effectId) const
{
    if (effectId == 0)
        return nullptr;
    for (auto* record : *this)
        if (record->effectId == effectId)
            return record;
    return nullptr;
}
