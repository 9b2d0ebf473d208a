// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/PatchRecord.h"
#include "library/PatchPoolComponent.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <utility>
#include <vector>

/** The patch pool's file work, apart from its tree: patches written into the pool folder
    (each read back before it counts), patch files imported, the pool's patches copied out
    for a drag, each pool file checked for the connected pedal, and the older pool's
    folders listed and tidied. Nothing here touches a component; the pool runs the writes,
    reads and checks on its worker and puts the results into its tree. */
class PatchPoolImportExport
{
public:
    /** Pool files written: (file name, patch name read back from it) each. */
    using WrittenFiles = std::vector<std::pair<juce::String, juce::String>>;

    struct Written
    {
        WrittenFiles files;
        /** Records whose file could not be written or read back (none of it is left). */
        int failed = 0;
    };

    struct Imported
    {
        WrittenFiles files;
        /** The import files that went into the pool, in the order of files. */
        juce::StringArray importedFiles;
        /** Files that could not be read, and records that could not be written. */
        int failed = 0;
        /** Files that could be read. */
        int readCount = 0;
    };

    /** Writes each record as a time-stamped pool file into folder; progress (records done)
        after each. Any thread. */
    static Written writeRecords(const std::vector<PatchRecord>& records, const juce::File& folder,
                                bool english, const std::function<void(int done)>& progress = {});

    /** Reads the ".kptc" files (empty, cut, too large or unreadable ones count as failed)
        and writes each one read as a new pool file into folder. Any thread. */
    static Imported importFiles(const juce::StringArray& patchFiles, const juce::File& folder, bool english);

    /** Copies the selection out of poolFolder into its "Temp" folder for a drag out of the
        program: one patch as a file named after it, anything else as a folder of numbered
        files. Each copy is checked; the ones that fail are told (after the drag) and left
        out. False when nothing could be copied. Message thread. */
    static bool exportForDrag(const juce::File& poolFolder, const juce::OwnedArray<juce::ValueTree>& selected,
                              const juce::OwnedArray<juce::ValueTree>& patches, juce::StringArray& files);

    /** Reads one pool file for the pedal connected now. Any thread. */
    static PatchPoolComponent::FileCheck checkFile(const juce::File& folder, const juce::String& fileName);

    /** Every plain file of a folder, hidden names left out. */
    static juce::Array<juce::File> listFiles(const juce::File& folder);
    static juce::StringArray pathsOf(const juce::Array<juce::File>& files);
    /** Removes a folder that holds nothing any more (nor do its sub-folders). */
    static void removeWhenEmpty(const juce::File& folder);
};
