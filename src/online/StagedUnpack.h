// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

/** Where an archive's entries wait until every one of them has unpacked whole: a fresh
    folder beside the destination, so that moving them into place is a rename on one file
    system. New files go below "new" in their places below the destination; a file they
    replace goes to "old" until the last one is in place, and back if one cannot be.

    Before the first move the folder receives the list of its moves ("moves", written
    atomically), so that an unpack killed between two moves can still be taken back: a
    later unpack into the same destination finds the folder nobody holds any more, puts
    every replaced file back where the list says and removes the archive's new files,
    and only then removes the folder. A folder whose files cannot all go back stays, with
    the list of what is left, and is named to the caller (getKeptLeftOvers). */
class StagedUnpack
{
public:
    StagedUnpack(const juce::File& destinationRoot, bool isFolder);

    /** Removes the staging folder unless a replaced file in it could not be put back. */
    ~StagedUnpack();

    bool isReady() const { return created; }

    /** Staging folders of earlier unpacks into this destination that still hold files
        they replaced, which could not be put back; they were left as they were. */
    const juce::Array<juce::File>& getKeptLeftOvers() const { return keptLeftOvers; }

    /** This unpack's staging folder. */
    const juce::File& getFolder() const { return staging; }

    /** The staged place of target. */
    juce::File stagedFor(const juce::File& target) const;

    /** Writes the list of the moves to come, one per target, before the first of them.
        False when it cannot be written; nothing may move then. */
    bool planMoves(const std::vector<juce::File>& targets);

    /** Moves the staged file of a planned target into place, keeping a file it replaces
        for undo() until the staging folder goes. False when it could not be moved, or the
        target is no longer as planned (a file came or went); nothing changed then. */
    bool moveIntoPlace(const juce::File& target);

    /** Puts back what the moves replaced, latest first, and removes the new files. False
        when a replaced file could not go back: it stays in the staging folder, which then
        stays too, its list naming what is left. */
    bool undo();

    /** Every move made and kept: the list goes first, so a folder half removed after it is
        never taken for an unpack to take back. */
    void commit();

    /** One planned move: the staged file to target, and whether a file stood there, kept
        as "old/<index>" until the unpack ends. */
    struct Move
    {
        int index;
        juce::File target;
        juce::String staged; ///< below the staging folder
        bool replaces;
    };

private:
    const juce::File root;
    const bool folder;
    juce::File staging;
    int lockDescriptor = -1; ///< the staging folder, locked while this unpack runs
    bool created = false, keep = false;
    juce::Array<juce::File> keptLeftOvers;
    std::vector<Move> plan;
    std::map<juce::String, size_t> planned; ///< target path to its index in plan
    bool moving = false;                    ///< planned, and neither committed nor undone
};
