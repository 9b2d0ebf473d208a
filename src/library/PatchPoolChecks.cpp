// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/PatchPoolChecks.h"

#include "library/PatchPoolImportExport.h"
#include "library/PatchPoolItem.h"

namespace
{
/** Files checked per result handed back, so the tree fills in while a big group is read. */
constexpr size_t checksPerResult = 500;
} // namespace

// The pool is kept as a safe pointer, so a callback that runs after its deletion can tell. The
// worker is held by reference and has to outlive this object.
PatchPoolChecks::PatchPoolChecks(juce::Component& pool, juce::File poolFolder, PoolFileWorker& poolWorker,
                                 Post postResult)
    : owner(&pool), folder(std::move(poolFolder)), worker(poolWorker), post(std::move(postResult))
{
}

// Does not wait: without a stored check it queues the name and returns a default one with known
// false. The real one reaches the items later through tellItems().
PatchPoolChecks::FileCheck PatchPoolChecks::get(const juce::String& fileName)
{
    if (auto found = checks.find(fileName); found != checks.end())
        return found->second;
    // A name stays in asked until its result is stored, so repeated calls queue a file once.
    if (asked.insert(fileName).second)
    {
        // Only the first name of a batch posts the callback; names asked for before it runs join
        // the same worker job.
        if (toStart.empty())
        {
            // The checks are members of the pool: while it lives, so do they.
            auto pool = owner;
            juce::MessageManager::callAsync(
                [pool, this]
                {
                    if (pool != nullptr)
                        startQueued();
                });
        }
        toStart.push_back(fileName);
    }
    return {};
}

PatchPoolChecks::FileCheck PatchPoolChecks::checkNow(const juce::String& fileName)
{
    auto check = PatchPoolImportExport::checkFile(folder, fileName);
    // Replaces the stored check but tells no items; a queued check of the same file may still
    // overwrite it later.
    checks[fileName] = check;
    return check;
}

void PatchPoolChecks::registerItem(const juce::String& fileName, PatchPoolItem* item)
{
    itemsByFile.emplace(fileName, item);
}

void PatchPoolChecks::unregisterItem(const juce::String& fileName, PatchPoolItem* item)
{
    // Several items can show one file, so only the pair holding this item is removed.
    auto range = itemsByFile.equal_range(fileName);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == item)
        {
            itemsByFile.erase(it);
            return;
        }
}

void PatchPoolChecks::forgetAll()
{
    // Makes results still on their way fail the generation test. The running count stays, because
    // those jobs count themselves down.
    ++checkGeneration;
    checks.clear();
    asked.clear();
    toStart.clear();
}

void PatchPoolChecks::tellItems(const juce::String& fileName, const FileCheck& check)
{
    auto range = itemsByFile.equal_range(fileName);
    for (auto it = range.first; it != range.second; ++it)
        it->second->fileChecked(check);
}

void PatchPoolChecks::markMissing(const std::vector<juce::String>& names, int generationAsked)
{
    if (generationAsked != checkGeneration)
        return;
    for (const auto& name : names)
    {
        // Creates the entry if there is none; otherwise the other findings of the earlier check
        // are kept.
        auto& check = checks[name];
        check.known = true;
        check.fileMissing = true;
        tellItems(name, check);
    }
}

void PatchPoolChecks::startQueued()
{
    // Happens when forgetAll() emptied the list after the callback was posted.
    if (toStart.empty())
        return;
    auto names = std::move(toStart);
    toStart.clear();
    ++running;
    const int generationAsked = checkGeneration;
    auto from = folder;
    worker.post(
        [this, names, generationAsked, from]
        {
            // 1200 names give results of 500, 500 and 200; only the last has end set.
            for (size_t first = 0; first < names.size(); first += checksPerResult)
            {
                const size_t last = std::min(names.size(), first + checksPerResult);
                std::vector<std::pair<juce::String, FileCheck>> results;
                for (size_t i = first; i < last; ++i)
                    results.emplace_back(names[i], PatchPoolImportExport::checkFile(from, names[i]));
                const bool end = last == names.size();
                post(
                    [this, results, generationAsked, end]
                    {
                        // Counted before the generation test, as an outdated job has ended too;
                        // otherwise isBusy() would stay true.
                        if (end)
                            --running;
                        if (generationAsked != checkGeneration)
                            return;
                        // Only the items of these files: a big open group is not walked per result.
                        for (const auto& [name, check] : results)
                        {
                            checks[name] = check;
                            asked.erase(name);
                            tellItems(name, check);
                        }
                    });
            }
        });
}
