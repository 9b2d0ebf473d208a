// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/NewsArchiveImport.h"

#include "app/QVDialogComponent.h"
#include "devicelink/DebugLog.h"
#include "library/NewsLinkPolicy.h"
#include "library/PatchPoolComponent.h"
#include "library/PatchPoolFiles.h"
#include "online/ServerConnection.h"

/** What the download thread and the message thread share; the thread never touches
    the importer itself, which may be gone when the download ends. */
struct NewsArchiveImport::Shared
{
    juce::Component::SafePointer<PatchPoolComponent> pool;
    std::atomic<bool>* running = nullptr;
    std::atomic<int>* finished = nullptr;
    std::atomic<bool> ownerAlive{true};
};

NewsArchiveImport::NewsArchiveImport(PatchPoolComponent* poolToFill) : pool(poolToFill) {}

NewsArchiveImport::~NewsArchiveImport()
{
    if (shared != nullptr)
        shared->ownerAlive = false;
    if (worker.joinable())
        worker.join();
}

bool NewsArchiveImport::start(const juce::String& url)
{
    if (running.load())
        return false;
    if (worker.joinable())
        worker.join();

    // A folder of its own: entries can neither overwrite files kept for undo nor meet
    // another archive's.
    auto folder = getPoolTrashFolder().getChildFile("News").getNonexistentChildFile("Archive", {}, false);
    if (!folder.createDirectory())
        return false;
    const auto groupName = NewsLinkPolicy::archiveGroupName(url);

    QVDialogComponent::launch(new QVDialogComponent(TRANS("Adding Patches to the Patch Pool..."), true),
                              TRANS("KEST Quorvel"), 124);

    if (shared != nullptr)
        shared->ownerAlive = false;
    shared = std::make_shared<Shared>();
    shared->pool = pool;
    shared->running = &running;
    shared->finished = &finished;
    running = true;
    auto state = shared;
    worker = std::thread(
        [state, url, folder, groupName]
        {
            // A one-entry archive is written to the destination path itself, so the
            // destination is a folder inside the fresh one.
            auto destination = folder.getChildFile("archive");
            destination.createDirectory();
            juce::Array<juce::File> files;
            try
            {
                files = ServerConnection::getInstance().downloadAndUnzip(
                    url.toStdString(), destination.getFullPathName().toStdString());
            }
            catch (const std::exception&)
            {
                debugLog("Unable to download %s", url.toRawUTF8());
                files.clear();
            }
            juce::MessageManager::callAsync([state, files, folder, groupName]
                                            { complete(state, files, folder, groupName); });
        });
    return true;
}

void NewsArchiveImport::complete(std::shared_ptr<Shared> shared, juce::Array<juce::File> files,
                                 juce::File folder, juce::String groupName)
{
    juce::StringArray paths;
    for (auto file : files)
    {
        // The single entry of a one-entry archive carries no name of its own here.
        if (files.size() == 1 && !file.hasFileExtension(".kptc"))
        {
            auto named = file.getSiblingFile(makeLegalFileName(groupName) + ".kptc");
            if (file.moveFileTo(named))
                file = named;
        }
        paths.add(file.getFullPathName());
    }
    // The pool reads the files on its worker: the folder goes once it has read them.
    auto finish = [shared, folder]
    {
        folder.deleteRecursively();
        if (shared->ownerAlive.load())
        {
            *shared->running = false;
            ++*shared->finished;
        }
    };
    if (auto* pool = shared->pool.getComponent(); pool != nullptr && !paths.isEmpty())
        pool->importPatchFiles(paths, groupName, false,
                               [finish](const PatchPoolComponent::AddResult&) { finish(); });
    else
        finish();
}
