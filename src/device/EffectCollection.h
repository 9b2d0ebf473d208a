// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class EffectRecord;

/** A list of pointers into the process-wide EffectRegistry. It owns nothing: copies
    share the records. The registry's records are deleted when the last live collection
    is destroyed, so a record pointer is valid only while some collection exists.

    The look-ups below (except findLocal) hold the registry mutex, which also covers this
    collection's vector during the call. */
class EffectCollection : public std::vector<EffectRecord*>
{
public:
    EffectCollection();
    EffectCollection(const EffectCollection& other);
    EffectCollection(EffectCollection&& other) noexcept;
    EffectCollection& operator=(const EffectCollection& other) = default;
    EffectCollection& operator=(EffectCollection&& other) noexcept = default;
    ~EffectCollection();

    /** The first record here whose base name equals fileName's (versions ignored), else
        the first such registry record, which is then appended here; else null. */
    EffectRecord* findByFileName(const std::string& fileName);

    /** The first record here with this id and, when version is not 0, this version
        (EffectRecord::matchesVersion); else the first such registry record, appended
        here when adopt is true; else null. Always null for id 0: it names the empty
        slot, and a record whose module has not been read yet carries it as well. */
    EffectRecord* findById(uint32_t effectId, uint64_t version, bool adopt);

    /** The first record here with this id (never one for id 0, as findById); takes no
        lock. */
    EffectRecord* findLocal(uint32_t effectId) const;

    /** Number of live collections. */
    static int getLiveCount();

private:
    static std::atomic<int> liveCount;
};
