// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "online/EmulatableModel.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <deque>
#include <future>
#include <mutex>
#include <vector>

class ServerConnection;

/** The models the emulator pedal can take on, read from the server's list each time
    that pedal connects, with each model's picture, identity data and initial patches
    copied into the list cache. Without the server the cached list is used as it is.

    Records are never destroyed while the list lives: a new read reuses the record of
    an unchanged entry and adds new ones, so every pointer handed out stays valid,
    while the current list is what the last read gave. Reads of the list run one at a
    time. */
class EmulatableModelList
{
public:
    explicit EmulatableModelList(ServerConnection& connection);

    /** The program's list, working through ServerConnection::getInstance(). */
    static EmulatableModelList& getInstance();

    /** Replaces the current list with the records of the text; sends nothing. Throws
        ServerStatusError, leaving the list as it was, when the text is empty. */
    void parseEmulatableModelList(const juce::String& text);

    /** Reads the list from the server (download base + "HVB/"), which also caches it,
        then copies every model's files into the cache, one job per model in parallel.
        False when the list cannot be fetched or read. */
    bool fetchEmulatableModels();

    /** Reads the cached list; no file is fetched. False when it is missing or empty. */
    bool loadEmulatableModelsFromCache();

    /** Probes the server, then fetchEmulatableModels when it answers, else
        loadEmulatableModelsFromCache, on a thread of its own. */
    std::future<bool> fetchListAsync();

    /** The records of the current list whose files are in place, in list order. */
    std::vector<EmulatableModel*> getEmulatableModels() const;

    /** Every record of the current list, available or not, in list order. */
    std::vector<EmulatableModel*> getAllModels() const;

    /** The first record of the current list with this model id, available or not; null
        when none. */
    EmulatableModel* findEmulatableModelById(uint32_t modelId) const;

    /** The file job of one model: the picture (a cached copy is kept), the identity
        data (always fetched again) and the initial patches, unpacked to the model's
        local all-patch name. Each is taken only from an allowed address and only when
        it arrived whole; the unpacked patches replace the cached file only once they
        are written completely. Any failure clears model.available; nothing is thrown. */
    void fetchEmulatableModelFiles(EmulatableModel& model);

private:
    ServerConnection& connection;
    std::mutex readLock;                 ///< one read of the list at a time
    mutable std::mutex lock;             ///< guards the two containers below
    std::deque<EmulatableModel> records; ///< every record ever read; a deque never moves them
    std::vector<EmulatableModel*> current;
};
