// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/NewsArchiveImport.h"

#include "app/QVDialogComponent.h"
#include "devicelink/DebugLog.h"
#include "library/NewsLinkPolicy.h"
#include "library/PatchPoolComponent.h"
#include "library/PatchPoolFiles.h"
#include "online/DownloadFailure.h"
#include "online/ServerConnection.h"

/** What the download thread and the message thread share; the thread never touches
    the importer itself, which may be gone when the download ends. */
struct NewsArchiveImport::Shared
{
    juce::Component::SafePointer<PatchPoolComponent> pool;
    /** The "Adding Patches..." notice while the user has not closed it (message thread). */
    juce::Component::SafePointer<QVDialogComponent> notice;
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

    auto* notice = new QVDialogComponent(TRANS("Adding Patches to the Patch Pool..."), true);
    QVDialogComponent::launch(notice, TRANS("KEST Quorvel"), 124);

    if (shared != nullptr)
        shared->ownerAlive = false;
    shared = std::make_shared<Shared>();
    shared->pool = pool;
    shared->notice = notice;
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
            auto failure = Failure::none;
            try
            {
                files = ServerConnection::getInstance().downloadAndUnzip(
                    url.toStdString(), destination.getFullPathName().toStdString());
            }
            catch (const DownloadFailure& e)
            {
                debugLog("Unable to download %s", url.toRawUTF8());
                files.clear();
                failure = failureOf(e.getKind());
            }
            catch (const std::exception&)
            {
                debugLog("Unable to download %s", url.toRawUTF8());
                files.clear();
                failure = Failure::notAnArchive;
            }
            juce::MessageManager::callAsync([state, files, folder, groupName, failure]
                                            { complete(state, files, folder, groupName, failure); });
        });
    return true;
}

NewsArchiveImport::Failure NewsArchiveImport::failureOf(DownloadFailure::Kind kind)
{
    switch (kind)
    {
    case DownloadFailure::Kind::transfer:
        return Failure::download;
    case DownloadFailure::Kind::notAnArchive:
        // The body of a refusal or of a missing page is kept and read as an archive too.
        return Failure::notAnArchive;
    case DownloadFailure::Kind::damaged:
        return Failure::damaged;
    case DownloadFailure::Kind::tooLarge:
        return Failure::tooLarge;
    case DownloadFailure::Kind::unsafe:
        return Failure::unsafeEntry;
    case DownloadFailure::Kind::localFile:
        break;
    }
    return Failure::unpack;
}

juce::String NewsArchiveImport::describe(Failure failure, const juce::String& groupName)
{
    switch (failure)
    {
    case Failure::download:
        return TRANS("The patch collection \"%1\" could not be downloaded.").replace("%1", groupName);
    case Failure::notAnArchive:
        return TRANS(
                   "The patch collection \"%1\" could not be read: the server refused it or did not find it, "
                   "or sent no archive.")
            .replace("%1", groupName);
    case Failure::unpack:
        return TRANS("The patch collection \"%1\" could not be unpacked (the disk is full or refuses new "
                     "files).")
            .replace("%1", groupName);
    case Failure::unsafeEntry:
        return TRANS("The patch collection \"%1\" could not be unpacked: a file in it would be written "
                     "outside its folder.")
            .replace("%1", groupName);
    case Failure::damaged:
        return TRANS("The patch collection \"%1\" could not be unpacked: it arrived damaged.")
            .replace("%1", groupName);
    case Failure::tooLarge:
        return TRANS("The patch collection \"%1\" could not be unpacked: it is larger than the program "
                     "accepts.")
            .replace("%1", groupName);
    case Failure::noPatches:
        return TRANS("The patch collection \"%1\" holds no patches.").replace("%1", groupName);
    case Failure::none:
        break;
    }
    return {};
}

void NewsArchiveImport::tell(Shared& shared, const juce::String& text)
{
    // Said once: in the notice when the user still has it open, else in one of its own.
    if (auto* notice = shared.notice.getComponent())
        notice->setMessage(text);
    else
        QVDialogComponent::launch(new QVDialogComponent(text, true), TRANS("KEST Quorvel"), 124);
}

void NewsArchiveImport::complete(std::shared_ptr<Shared> shared, juce::Array<juce::File> files,
                                 juce::File folder, juce::String groupName, Failure failure)
{
    juce::StringArray paths;
    bool anyPatch = false;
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
        anyPatch = anyPatch || file.hasFileExtension(".kptc");
    }
    if (failure == Failure::none && !anyPatch)
        failure = Failure::noPatches;
    if (failure != Failure::none && shared->ownerAlive.load())
        tell(*shared, describe(failure, groupName));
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
