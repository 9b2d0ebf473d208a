// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/PatchPoolFiles.h"

#include "app/AppFolders.h"
#include "device/PatchData.h"
#include "devicelink/UserFileWriter.h"
#include "library/LibraryNotice.h"

#include <mutex>
#include <set>

namespace
{
// Names, writes, reads and moves the pool's patch files, stages copies for a drag, and empties the
// trash folder around entries still held. File names taken from outside pass getPoolPatchFile,
// which rejects what does not fit, while patch and group titles pass makeLegalFileName, which
// alters them until they do. The test hooks and the held paths are shared state, each behind its
// own mutex.
std::mutex readObserverLock;
std::function<void()> readObserver;
std::mutex moveFaultLock;
std::function<bool(const juce::File&)> moveFault;
std::mutex trashLock;
// A multiset, because one path can be held several times: after two holds and one release it is
// still held.
std::multiset<juce::String> heldTrashFiles;

bool moveRefused(const juce::File& source)
{
    // The hook runs with the lock held, so it must not call setPoolFileMoveFaultForTesting, which
    // takes the same non-recursive mutex.
    std::lock_guard<std::mutex> guard(moveFaultLock);
    return moveFault && moveFault(source);
}
} // namespace

juce::File getPatchPoolFolder()
{
    return getDocumentsFolder().getChildFile("Patches");
}

juce::File getPoolTrashFolder()
{
    return getDocumentsFolder().getChildFile("Temp");
}

void holdTrashFile(const juce::File& file)
{
    std::lock_guard<std::mutex> guard(trashLock);
    heldTrashFiles.insert(file.getFullPathName());
}

void releaseTrashFile(const juce::File& file)
{
    std::lock_guard<std::mutex> guard(trashLock);
    // Erases through the iterator to drop a single hold; erasing by value would drop every hold on
    // that path.
    if (auto it = heldTrashFiles.find(file.getFullPathName()); it != heldTrashFiles.end())
        heldTrashFiles.erase(it);
}

void emptyPoolTrash()
{
    const auto trash = getPoolTrashFolder();
    if (!trash.isDirectory())
        return;
    // The paths are copied so that the slow deleting below happens without the lock.
    std::set<juce::String> held;
    {
        std::lock_guard<std::mutex> guard(trashLock);
        held.insert(heldTrashFiles.begin(), heldTrashFiles.end());
    }
    if (held.empty())
    {
        trash.deleteRecursively();
        return;
    }
    // Only direct children of the trash are compared, so a hold on something deeper does not keep
    // the folder around it.
    for (const auto& entry : trash.findChildFiles(juce::File::findFilesAndDirectories, false, "*"))
        if (held.count(entry.getFullPathName()) == 0)
            entry.deleteRecursively();
}

juce::String makeLegalFileName(const juce::String& name)
{
    juce::String result;
    for (auto character : name)
    {
        // Control characters and the listed signs each become an underscore: "a/b:c" turns into
        // "a_b_c".
        const bool bad = character < 0x20 || juce::String("\\/:*?\"<>|").containsChar(character);
        result += bad ? juce::juce_wchar('_') : character;
    }
    // A name of nothing but dots and blanks is no usable file name, so ".." becomes "_.." and an
    // empty one "_".
    if (result.trim().removeCharacters(".").isEmpty())
        result = "_" + result;
    return result;
}

juce::File getFileInFolder(const juce::File& folder, const juce::String& name)
{
    if (name.isEmpty() || name == "." || name == ".." || name.containsAnyOf("\\/") || name.containsChar(0))
        return {};
    auto file = folder.getChildFile(name);
    // Catches names that passed the test above but still resolve elsewhere, such as one the
    // framework takes for an absolute path.
    if (file.getParentDirectory() != folder)
        return {};
    return file;
}

juce::File getPoolPatchFile(const juce::File& folder, const juce::String& name)
{
    auto file = getFileInFolder(folder, name);
    // ".kptc" alone is five characters long, so at least one more must stand before it: "a.kptc"
    // passes with six.
    if (file == juce::File() || !name.endsWithIgnoreCase(".kptc") || name.length() <= 5)
        return {};
    return file;
}

juce::File writePatchFile(const PatchRecord& patch, const juce::File& folder, bool timeStamp,
                          const juce::String& prefix)
{
    juce::String base = prefix + juce::String::fromUTF8(patch.name.c_str());
    if (timeStamp)
        base << "-" << juce::String(juce::Time::currentTimeMillis());
    auto file = folder.getChildFile(makeLegalFileName(base) + ".kptc");
    // An existing file is never replaced; the patch gets a free name beside it, so callers must
    // use the returned file rather than work out the name themselves.
    if (file.exists())
        file = file.getNonexistentSibling(false);
    const void* data = patch.rawData != nullptr ? patch.rawData->getData() : nullptr;
    const size_t size = patch.rawData != nullptr ? patch.rawData->getSize() : 0;
    // An empty or cut patch file would be listed as a patch that cannot be read.
    if (size == 0 || !UserFileWriter::write(file, data, size))
        return {};
    return file;
}

bool makePoolFolder(const juce::File& folder)
{
    std::vector<std::pair<juce::File, juce::File>> keptAside;
    const bool made = createUserFolder(folder, &keptAside);
    // Runs whether or not the folder could be made, since a file may have been renamed either way.
    for (const auto& [place, kept] : keptAside)
        showLibraryNotice(
            TRANS("A file stood where the program keeps its folder \"%1\". The file was kept as "
                  "\"%2\".")
                .replace("%1", place.getFullPathName())
                .replace("%2", kept.getFullPathName()));
    return made;
}

bool copyPoolFilesForDrag(const juce::File& poolFolder,
                          const std::vector<std::pair<juce::String, juce::File>>& items, bool oneFile,
                          const juce::String& groupName, const juce::String& extension,
                          const juce::String& failedText, juce::StringArray& files)
{
    // Cleared at the start of a drag rather than at its end, so the copies stay available to the
    // drop target. This folder lies inside the pool folder and is not the one getPoolTrashFolder
    // returns.
    auto staging = poolFolder.getChildFile("Temp");
    if (staging.isDirectory())
        staging.deleteRecursively();
    makePoolFolder(staging);

    int failed = 0, tried = 0;
    juce::String error;
    auto copy = [&](const juce::File& source, const juce::File& target)
    {
        // A missing source counts neither as tried nor as failed. Of four items with one missing
        // and one copy refused, the notice reports 1 of 3.
        if (source == juce::File() || !source.existsAsFile())
            return false;
        ++tried;
        juce::String reason;
        if (source == target || UserFileWriter::copyFile(source, target, &reason))
            return true;
        ++failed;
        // Keeps the first reason only, so the notice stays short however many copies fail.
        if (error.isEmpty())
            error = reason;
        return false;
    };

    bool any = false;
    if (oneFile)
    {
        if (items.empty())
            return false;
        auto target = staging.getNonexistentChildFile(makeLegalFileName(items[0].first), extension, false);
        any = copy(items[0].second, target);
        if (any)
            files.add(target.getFullPathName());
    }
    else
    {
        auto folder = staging.getChildFile(makeLegalFileName(groupName));
        folder.createDirectory();
        // Counts up for each item, copied or not, so the numbers show the place in the group: with
        // the second missing, the names start with "1 - " and "3 - ".
        int k = 1;
        // The copy stands before "|| any" on purpose; the other way round, the first success would
        // skip the remaining copies.
        for (const auto& [name, source] : items)
            any = copy(source, folder.getNonexistentChildFile(
                                   makeLegalFileName(juce::String(k++) + " - " + name), extension, false)) ||
                  any;
        if (any)
            files.add(folder.getFullPathName());
    }
    if (failed > 0)
    {
        const auto text = failedText.replace("%1", juce::String(failed)).replace("%2", juce::String(tried)) +
                          (error.isNotEmpty() ? "\n" + error : juce::String());
        // Told after the drag has ended, not inside it.
        juce::MessageManager::callAsync([text] { showLibraryNotice(text); });
    }
    return any;
}

bool movePoolFile(const juce::File& source, const juce::File& destination)
{
    // Must come first: with both paths equal, clearing the destination below would delete the
    // source itself.
    if (source == destination)
        return true;
    if (!source.existsAsFile() || moveRefused(source))
        return false;
    // The old destination is removed only once the source is known to exist, so a missing source
    // costs nothing.
    if (destination.exists() && !destination.deleteRecursively())
        return false;
    return source.moveFileTo(destination);
}

bool readPoolPatchFile(const juce::File& file, PatchRecord& record, bool english)
{
    {
        // The inner block releases the lock before the file is read, so reads on several threads
        // do not wait for one another.
        std::lock_guard<std::mutex> guard(readObserverLock);
        if (readObserver)
            readObserver();
    }
    return readPatchFile(file, record, english);
}

void setPoolFileMoveFaultForTesting(std::function<bool(const juce::File& source)> fault)
{
    std::lock_guard<std::mutex> guard(moveFaultLock);
    // An empty function switches the fault off again, as moveRefused tests for one before calling
    // it.
    moveFault = std::move(fault);
}

void setPoolFileReadObserverForTesting(std::function<void()> observer)
{
    std::lock_guard<std::mutex> guard(readObserverLock);
    readObserver = std::move(observer);
}
