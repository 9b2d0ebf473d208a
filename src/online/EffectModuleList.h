// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "online/KdlModel.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <string>

class ServerConnection;

/** The effect-module list: per device model, the effect modules that exist for it.

    Reading a list registers every listed module in the effect registry, starts its
    download and load (and the KIC icon fetch where the model asks for it), waits until
    every module of every stored model has loaded or failed, and then tells the
    connection's listeners with effectListReceived: that is what starts the device.

    Models are only ever added (the first entry of a model id wins, also against earlier
    reads) and stay where they are, so the pointers the look-ups hand out stay valid for
    the life of the list. */
class EffectModuleList
{
public:
    explicit EffectModuleList(ServerConnection& connection);

    /** The program's list, reporting through ServerConnection::getInstance(). */
    static EffectModuleList& getInstance();

    /** Reads the list text (from the server or the cache) as described above. Throws
        ServerStatusError when the text is empty. Blocks until every module has loaded
        or failed, then sends effectListReceived on this thread. */
    void parseKdlList(const juce::String& text);

    /** The shape check for fetching the list: a JSON object whose "models", when
        present, is an array. */
    static bool isKdlList(const juce::String& text);

    /** The first model with this id or this exact name; null when none. */
    KdlModel* findKdlModelById(uint32_t modelId);
    KdlModel* findKdlModelByName(const std::string& name);

    /** The "kdl_url" of the last list read. */
    std::string getKdlUrl() const;

    size_t getModelCount() const;

    /** For a test process that runs the program's start again against another server:
        forgets every model read, as a new run of the program would. No pointer handed
        out may be in use. */
    void forgetModelsForTesting();

private:
    void waitForModules();

    ServerConnection& connection;
    mutable std::mutex lock;
    std::string kdlUrl;
    std::deque<KdlModel> models;   ///< a deque: adding never moves a stored model
    std::set<uint32_t> claimedIds; ///< stored, or being read by a concurrent list read
};
