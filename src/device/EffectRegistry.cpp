// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/EffectRegistry.h"

#include "device/EffectCollection.h"
#include "device/EffectRecord.h"

#include <algorithm>

namespace
{
struct RegistryStorage
{
    std::mutex mutex;
    std::vector<EffectRecord*> records;
};

// Never destroyed: a static that holds collections may have been built before the first
// collection made this storage (the effect-module list is), and is then destroyed after
// it; the last collection to go still empties the registry here at exit.
RegistryStorage& storage()
{
    static RegistryStorage* s = new RegistryStorage;
    return *s;
}
} // namespace

std::mutex& EffectRegistry::getMutex()
{
    return storage().mutex;
}

std::vector<EffectRecord*>& EffectRegistry::getRecords()
{
    return storage().records;
}

bool EffectRegistry::matchBaseName(const EffectRecord& record, const std::string& fileName, uint64_t version)
{
    if (EffectRecord::baseNameOf(fileName) != EffectRecord::baseNameOf(record.fileName))
        return false;
    return version == 0 || record.version == version;
}

EffectRecord* EffectRegistry::findOrCreate(EffectCollection& collection, std::string fileName,
                                           uint64_t version, bool* created)
{
    std::lock_guard<std::mutex> lock(getMutex());
    auto& records = getRecords();
    for (auto* record : records)
    {
        if (matchBaseName(*record, fileName, version))
        {
            if (std::find(collection.begin(), collection.end(), record) == collection.end())
                collection.push_back(record);
            if (created != nullptr)
                *created = false;
            return record;
        }
    }

    auto* record = new EffectRecord();
    record->version = version;
    record->fileName = std::move(fileName);
    records.push_back(record);
    collection.push_back(record);
    if (created != nullptr)
        *created = true;
    return record;
}

size_t EffectRegistry::size()
{
    std::lock_guard<std::mutex> lock(getMutex());
    return getRecords().size();
}

void EffectRegistry::destroyAllLocked()
{
    auto& records = getRecords();
    for (auto* record : records)
        delete record;
    records.clear();
}
