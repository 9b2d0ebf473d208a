// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/PatchRecord.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <utility>
#include <vector>

/** Documents/KEST Quorvel/Patches: the patch pool's folder. */
juce::File getPatchPoolFolder();

/** Documents/KEST Quorvel/Temp: files of deleted pool items while they can come back. */
juce::File getPoolTrashFolder();

/** An undo or redo step keeps a file in the trash that it will bring back: the trash is
    not emptied of it until the step lets it go. Each hold is let go once. Any thread. */
void holdTrashFile(const juce::File& file);
void releaseTrashFile(const juce::File& file);

/** Deletes the trash folder with what it holds, but for the files a step still holds
    (the other pool's history may need them). Called by each pool as it closes. */
void emptyPoolTrash();

/** A name that is one plain file name: path and control characters become "_", and
    names that the system reads as folders ("", ".", "..") or that are only dots and
    blanks become "_". Pedal, file and database names go through this before they name
    a file. */
juce::String makeLegalFileName(const juce::String& name);

/** folder/name when name is one plain file name (no separators, not "." or ".."),
    otherwise an invalid file: names read from the database never leave the folder. */
juce::File getFileInFolder(const juce::File& folder, const juce::String& name);

/** folder/name when name is a plain ".kptc" file name (see getFileInFolder; the extension
    compared without case), otherwise an invalid file. A pool database entry names only
    such a file, so no entry can reach the database or anything else in the folder. */
juce::File getPoolPatchFile(const juce::File& folder, const juce::String& name);

/** Writes the patch's raw data as a ".kptc" file in folder: prefix + name (+ "-" and the
    milliseconds since 1970 when timeStamp), made unique. The folder is created when
    missing. The file is written whole or not at all (UserFileWriter). Returns the file;
    an invalid file when nothing could be written. */
juce::File writePatchFile(const PatchRecord& patch, const juce::File& folder, bool timeStamp,
                          const juce::String& prefix);

/** Makes one of the pools' folders (createUserFolder). A user's file that stood in its
    place is kept under another name, and the user is told so, once. False when the folder
    could not be made. */
bool makePoolFolder(const juce::File& folder);

/** Copies pool files into poolFolder's "Temp" folder (made afresh) for a drag out of the
    program. items are (name, pool file) each; oneFile copies the first one as a file named
    after it, otherwise all of them go as numbered files into a folder named groupName. Missing pool files are
   left out; each copy is checked, and the ones that fail are told once after the drag, as failedText with %1
   (failed) and %2 (tried). Adds what was copied to files; false when nothing could be. Message thread. */
bool copyPoolFilesForDrag(const juce::File& poolFolder,
                          const std::vector<std::pair<juce::String, juce::File>>& items, bool oneFile,
                          const juce::String& groupName, const juce::String& extension,
                          const juce::String& failedText, juce::StringArray& files);

/** Moves source to destination: nothing for the same path, false for a missing source,
    an existing destination is replaced. */
bool movePoolFile(const juce::File& source, const juce::File& destination);

/** Tests only: when set and returning true for a source, movePoolFile fails for it, as a
    folder that refuses changes would. Pass nullptr to remove. */
void setPoolFileMoveFaultForTesting(std::function<bool(const juce::File& source)> fault);

/** No patch comes near this size; a bigger file is not read into memory at all. */
constexpr juce::int64 largestPatchFile = 1 << 20;

/** Reads a pool patch file (readPatchFile). Tests only: an observer set here is told of
    every read, so a test can see which thread reads the pool's files. */
bool readPoolPatchFile(const juce::File& file, PatchRecord& record, bool english);
void setPoolFileReadObserverForTesting(std::function<void()> observer);
