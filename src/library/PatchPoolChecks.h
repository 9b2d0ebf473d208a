// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "library/PoolFileWorker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <set>
#include <vector>

class PatchPoolItem;

/** The patch pool's compatibility checks: what the pool's worker found out about each patch
    file for the connected pedal and its effects, decided once per file and pedal. Items
    ask for a check instead of reading their file; the check runs on the worker and its
    result reaches the items of that file on the message thread. Message thread. */
class PatchPoolChecks
{
public:
    /** What the worker found out about one patch file, for the connected pedal. */
    struct FileCheck
    {
        bool known = false;
        bool fileMissing = false;
        bool compatible = true;
        bool missingEffects = false;
    };
    /** Hands a worker's result to the message thread, in the order results are posted. */
    using Post = std::function<void(std::function<void()>)>;

    /** owner is the pool this belongs to (it outlives the checks it asks for). */
    PatchPoolChecks(juce::Component& owner, juce::File poolFolder, PoolFileWorker& worker, Post post);

    /** The last check of a pool file; asks for one (on the worker) when there is none for
        the current pedal. */
    FileCheck get(const juce::String& fileName);
    /** Reads one file now, on this thread (a single user action such as "Copy to Device"). */
    FileCheck checkNow(const juce::String& fileName);

    /** The items showing a file (they register while they exist). */
    void registerItem(const juce::String& fileName, PatchPoolItem* item);
    void unregisterItem(const juce::String& fileName, PatchPoolItem* item);

    /** Another pedal, or other effects on it: every check is made again. */
    void forgetAll();
    /** The pedal's checks are counted by generation: a result of an older one is dropped. */
    int generation() const { return checkGeneration; }
    /** Marks the files missing in their items, when generation is still the current one. */
    void markMissing(const std::vector<juce::String>& names, int generation);

    /** A look at the pool's files that ends on the message thread is running (the pool's
        listed-file check counts itself here too). */
    void lookStarted() { ++running; }
    void lookEnded() { --running; }
    bool isBusy() const { return running > 0 || !toStart.empty(); }

private:
    void startQueued();
    void tellItems(const juce::String& fileName, const FileCheck& check);

    juce::Component::SafePointer<juce::Component> owner;
    juce::File folder;
    PoolFileWorker& worker;
    Post post;
    std::map<juce::String, FileCheck> checks;
    std::set<juce::String> asked;
    std::multimap<juce::String, PatchPoolItem*> itemsByFile;
    std::vector<juce::String> toStart;
    int checkGeneration = 0;
    int running = 0;
};
