// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/PatchPoolLegacyImport.h"

#include "app/AppFolders.h"
#include "library/ApplicationUndoManager.h"
#include "library/PatchPoolComponent.h"
#include "library/PatchPoolImportExport.h"

#include <memory>

namespace
{
/** The imports on their way; the last to end removes what they imported. */
struct Imports
{
    juce::File legacy;
    juce::StringArray imported;
    // Changed without a lock, so the imports' callbacks must arrive on the thread that calls run.
    int running = 0;
    bool allStarted = false;

    void finishWhenDone()
    {
        // Without allStarted, a first import that ended before the second began would bring
        // running from 1 to 0 and start the clean-up too early.
        if (!allStarted || running > 0)
            return;
        // Only files that reached the pool are deleted. One that failed stays and keeps its
        // folder, so a later run finds it again.
        for (const auto& path : imported)
            juce::File(path).deleteFile();
        PatchPoolImportExport::removeWhenEmpty(legacy);
        // Done last, so no step from before the clean-up can be undone once the source files are
        // gone.
        getApplicationUndoManager()->clearUndoHistory();
    }
};
} // namespace

void PatchPoolLegacyImport::run(PatchPoolComponent& pool)
{
    const auto legacy = getLegacyPatchPoolPath();
    if (!legacy.isDirectory())
        return;
    // Shared with the callbacks, which can end after run has returned; the last one to go frees
    // it.
    auto imports = std::make_shared<Imports>();
    imports->legacy = legacy;
    auto import = [&pool, imports](const juce::StringArray& files, const juce::String& group, bool isBackup)
    {
        ++imports->running;
        pool.importPatchFiles(files, group, isBackup,
                              [imports](const PatchPoolComponent::AddResult& result)
                              {
                                  imports->imported.addArray(result.importedFiles);
                                  --imports->running;
                                  imports->finishWhenDone();
                              });
    };

    const auto groups = legacy.getChildFile("PatchGroup");
    if (groups.isDirectory())
    {
        // Each folder here becomes a group of the same name, while a loose file is imported by
        // itself without a group.
        for (const auto& entry : groups.findChildFiles(juce::File::findFilesAndDirectories, false, "*"))
        {
            if (entry.getFileName().startsWith("."))
                continue;
            if (entry.isDirectory())
            {
                const auto files = PatchPoolImportExport::listFiles(entry);
                if (!files.isEmpty())
                    import(PatchPoolImportExport::pathsOf(files), entry.getFileName(), false);
            }
            else
                import(juce::StringArray(entry.getFullPathName()), {}, false);
        }
    }

    const auto backups = legacy.getChildFile("PatchBackup");
    if (backups.isDirectory())
        for (const auto& entry : backups.findChildFiles(juce::File::findDirectories, false, "*"))
        {
            const auto files = PatchPoolImportExport::listFiles(entry);
            if (!files.isEmpty())
                import(PatchPoolImportExport::pathsOf(files), entry.getFileName(), true);
        }

    for (const auto& file : legacy.findChildFiles(juce::File::findFiles, false, "*"))
        import(juce::StringArray(file.getFullPathName()), {}, false);

    imports->allStarted = true;
    // Needed when nothing was imported or all imports have already ended, as no callback is left
    // to do the clean-up.
    imports->finishWhenDone();
}
