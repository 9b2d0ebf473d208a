// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "online/DownloadFailure.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <thread>

class PatchPoolComponent;

/** Downloads a patch collection linked on the news page and adds its ".kptc" files to
    the patch pool as a group named after the archive.

    The download runs on a thread of its own while the "Adding Patches to the Patch
    Pool..." notice is open; the import itself happens on the message thread. A
    collection that could not be downloaded or unpacked, or holds no patch, is told once:
    in that notice while it is open, else in a notice of its own. Each
    archive is unpacked into a fresh folder of its own below the shared "Temp" folder
    (never among the files kept there for undo), and that folder is removed after the
    import. One collection at a time. */
class NewsArchiveImport
{
public:
    explicit NewsArchiveImport(PatchPoolComponent* pool);
    /** Waits for a running download (bounded by the server connection's deadline). */
    ~NewsArchiveImport();

    /** Starts the import of url; false while another one runs. */
    bool start(const juce::String& url);

    bool isRunning() const { return running.load(); }

    /** The number of imports that ended (imported or failed), for tests. */
    int getFinishedCount() const { return finished.load(); }

    /** Why a collection brought no patches. */
    enum class Failure
    {
        none,
        download,     ///< no connection, or the transfer broke off
        notAnArchive, ///< refused, not found, or not a readable archive
        unpack,       ///< its entries could not be written
        unsafeEntry,  ///< an entry would land outside the archive's folder: refused whole
        damaged,      ///< its entries are not what its directory states: refused whole
        tooLarge,     ///< larger than the program unpacks: refused whole
        noPatches     ///< an archive without ".kptc" files
    };
    /** The text told for a failure (empty for none). */
    static juce::String describe(Failure failure, const juce::String& groupName);
    /** The failure told for a download that failed so. */
    static Failure failureOf(DownloadFailure::Kind kind);

private:
    struct Shared;
    static void complete(std::shared_ptr<Shared> shared, juce::Array<juce::File> files, juce::File folder,
                         juce::String groupName, Failure failure);
    static void tell(Shared& shared, const juce::String& text);

    juce::Component::SafePointer<PatchPoolComponent> pool;
    std::thread worker;
    std::atomic<bool> running{false};
    std::atomic<int> finished{0};
    std::shared_ptr<Shared> shared;
};
