// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/UserStorageCheck.h"

#include "app/AppFolders.h"
#include "app/AppProperties.h"
#include "devicelink/UserFileWriter.h"

#include <fcntl.h>
#include <unistd.h>

bool canWriteInFolder(const juce::File& folder)
{
    if (!folder.createDirectory())
        return false;
    // A real file, not the permission bits: those say nothing of a read-only mount or
    // of a user who may write anywhere.
    const auto probe = folder.getChildFile(".quorvel-write-check").getNonexistentSibling();
    const int handle =
        ::open(probe.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (handle < 0)
        return false;
    const bool written = ::write(handle, "x", 1) == 1;
    ::close(handle);
    ::unlink(probe.getFullPathName().toRawUTF8());
    return written;
}

juce::StringArray checkUserStorage()
{
    juce::StringArray findings;
    const auto settingsFile = getAppPropertiesOptions().getDefaultFile();
    auto* settings = getAppProperties().getUserSettings();

    if (settings != nullptr && !settings->isValidFile())
    {
        const auto kept =
            settingsFile.getSiblingFile(settingsFile.getFileName() + ".damaged").getNonexistentSibling();
        if (settingsFile.moveFileTo(kept))
        {
            // Nothing is left to read: the defaults stand, and the next save writes a new file.
            settings->reload();
            findings.add(TRANS("The settings file could not be read. The default settings are used, and the "
                               "file was kept as:") +
                         "\n" + kept.getFullPathName());
        }
        else
        {
            findings.add(TRANS("The settings file could not be read. The default settings are used:") + "\n" +
                         settingsFile.getFullPathName());
        }
    }

    // What saves cut short by a killed program left; this copy is the only one running.
    UserFileWriter::removeStaleTemporaries(settingsFile.getParentDirectory(), {settingsFile.getFileName()});

    if (!canWriteInFolder(settingsFile.getParentDirectory()))
    {
        findings.add(TRANS("The settings cannot be saved, because this folder cannot be written:") + "\n" +
                     settingsFile.getParentDirectory().getFullPathName());
        // The first failed save has the same cause: told here, not twice.
        noteAppPropertiesSaveFailureTold();
    }

    const auto documents = getDocumentsFolder();
    if (!canWriteInFolder(documents))
        findings.add(TRANS("Your patches, pools and backups cannot be saved, because this folder cannot be "
                           "written:") +
                     "\n" + documents.getFullPathName());
    return findings;
}
