// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/EffectRegistry.h"

#include "device/EffectCollection.h"
#include "device/EffectRecord.h"

#include <algorithm>

namespace
{
// Function-local statics: built before any collection uses them and destroyed after
// the last static collection is gone.
struct RegistryStorage
{
    std::mutex mutex;
    std::vector<EffectRecord*> records;
};

RegistryStorage& storage()
{
    static RegistryStorage s;
    return s;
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
