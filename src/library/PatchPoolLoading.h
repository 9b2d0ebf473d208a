// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "library/PatchPoolDatabase.h"

#include <juce_data_structures/juce_data_structures.h>

#include <condition_variable>
#include <mutex>
#include <vector>

/** The patch pool's database as the pool's worker reads it, from the pool's construction
    on, with the listed files that are not in the folder; the message thread waits for it
    only when it needs the tree before the read has ended. Also the pool's look for its
    listed files. */
class PatchPoolLoading
{
public:
    /** Reads the database of folder (and looks for its files) into this; on the worker. */
    void read(const juce::File& folder, bool english);
    /** Waits until read has ended. */
    void waitUntilRead();

    PatchPoolLoad result;
    /** Listed files that were not in the folder. */
    size_t missing = 0;

    /** The file names the tree lists, groups' entries too. */
    static std::vector<juce::String> listedFiles(const juce::ValueTree& tree);
    /** The names whose file is not in the folder; off the message thread for many. */
    static std::vector<juce::String> missingFiles(const juce::File& folder,
                                                  const std::vector<juce::String>& names);
    /** The text that tells of count listed files missing from folder. */
    static juce::String missingFilesText(size_t count, const juce::File& folder);

private:
    std::mutex lock;
    std::condition_variable changed;
    bool ready = false;
};
