// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class EffectCollection;
class EffectRecord;

/** The one list of every EffectRecord of the process, in creation order, under one
    mutex. It owns the records; the last EffectCollection to go deletes them. */
class EffectRegistry
{
public:
    /** The registry mutex. Hold it for short scans only, never while downloading or
        parsing, and take no other lock while holding it. */
    static std::mutex& getMutex();

    /** The records; read or change only while holding getMutex(). */
    static std::vector<EffectRecord*>& getRecords();

    /** The first record matching (fileName, version); created, appended to the registry
        and to the collection when there is none. A found record is appended to the
        collection unless it is already there. Never null. */
    static EffectRecord* findOrCreate(EffectCollection& collection, std::string fileName, uint64_t version,
                                      bool* created = nullptr);

    /** True when the base names of fileName and the record's fileName are equal byte
        for byte and, when version is not 0, the record's version equals it. */
    static bool matchBaseName(const EffectRecord& record, const std::string& fileName, uint64_t version);

    /** Number of records (takes the mutex). */
    static size_t size();

private:
    friend class EffectCollection;
    /** Deletes every record; called with the mutex held by the last collection. */
    static void destroyAllLocked();
};
