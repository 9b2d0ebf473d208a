// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One fault in the file steps of an action that changes what the user keeps, for the
// sweeps that fail each step of each action in turn (the pools and the clipboard).

#include "devicelink/UserFileWriter.h"
#include "library/PatchPoolFiles.h"
#include "support/ReadOnlyFolder.h"

#include <juce_core/juce_core.h>

#include <memory>

enum class FileStepFault
{
    /** The checked writer refuses every item file (a full disk). */
    itemRefused,
    /** The checked writer cuts every item file after 10 bytes. */
    itemCut,
    /** The checked writer refuses the list file. */
    listNotSaved,
    /** Every move of a pool file (into the trash and back) is refused. */
    moveRefused,
    /** The folder refuses every change. */
    readOnlyFolder
};

/** Holds one FileStepFault while it lives and takes every fault away when it goes.
    itemExtension names the item files (".wav"), listName the list file ("IRPool.db"),
    folder the one a read-only fault applies to. */
class ArmedFileStepFault
{
public:
    ArmedFileStepFault(FileStepFault fault, const juce::String& itemExtension, const juce::String& listName,
                       const juce::File& folder)
    {
        switch (fault)
        {
        case FileStepFault::itemRefused:
        case FileStepFault::itemCut:
            UserFileWriter::setFaultForTesting([cut = fault == FileStepFault::itemCut ? 10 : 0,
                                                itemExtension](const juce::File& target) -> juce::int64
                                               { return target.hasFileExtension(itemExtension) ? cut : -1; });
            break;
        case FileStepFault::listNotSaved:
            UserFileWriter::setFaultForTesting([listName](const juce::File& target) -> juce::int64
                                               { return target.getFileName() == listName ? 0 : -1; });
            break;
        case FileStepFault::moveRefused:
            setPoolFileMoveFaultForTesting([](const juce::File&) { return true; });
            break;
        case FileStepFault::readOnlyFolder:
            readOnly = std::make_unique<ReadOnlyFolder>(folder);
            armed = readOnly->isReadOnly();
            break;
        }
    }

    ~ArmedFileStepFault()
    {
        UserFileWriter::setFaultForTesting(nullptr);
        setPoolFileMoveFaultForTesting(nullptr);
        readOnly.reset();
    }

    ArmedFileStepFault(const ArmedFileStepFault&) = delete;
    ArmedFileStepFault& operator=(const ArmedFileStepFault&) = delete;

    /** False only where the folder cannot be made read-only here. */
    bool isArmed() const { return armed; }

private:
    std::unique_ptr<ReadOnlyFolder> readOnly;
    bool armed = true;
};
