// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/PatchPoolLoading.h"

#include "app/CountedText.h"
#include "library/PatchPoolFiles.h"

namespace
{
// Loads the pool's database on one thread and hands it to another that may wait for it. read does
// the disk work first, then publishes the result and the count of missing files under the lock and
// wakes the waiters in waitUntilRead. The names to look for come from collect, which walks the
// tree depth first: it looks at the nodes below the one it is given, not at that node itself, and
// takes a child's name before those of its own children.
void collect(const juce::ValueTree& node, std::vector<juce::String>& names)
{
    for (const auto& child : node)
    {
        if (child.hasProperty("filename"))
            names.push_back(child["filename"].toString());
        collect(child, names);
    }
}
} // namespace

void PatchPoolLoading::read(const juce::File& folder, bool english)
{
    // Reading and looking for files happen before the lock is taken, so it is held only for the
    // hand-over.
    auto loaded = loadPatchPool(folder, english);
    const auto notThere = missingFiles(folder, listedFiles(loaded.tree)).size();
    std::lock_guard<std::mutex> guard(lock);
    missing = notThere;
    result = std::move(loaded);
    ready = true;
    changed.notify_all();
}

void PatchPoolLoading::waitUntilRead()
{
    std::unique_lock<std::mutex> guard(lock);
    // Testing ready covers a read that ended before this call, as well as a spurious wake-up.
    changed.wait(guard, [this] { return ready; });
}

std::vector<juce::String> PatchPoolLoading::listedFiles(const juce::ValueTree& tree)
{
    std::vector<juce::String> names;
    collect(tree, names);
    return names;
}

std::vector<juce::String> PatchPoolLoading::missingFiles(const juce::File& folder,
                                                         const std::vector<juce::String>& names)
{
    std::vector<juce::String> missing;
    for (const auto& name : names)
    {
        const auto file = getPoolPatchFile(folder, name);
        // A name that gives no usable path counts as missing, and so does one that names a
        // directory. A name listed twice is reported twice.
        if (file == juce::File() || !file.existsAsFile())
            missing.push_back(name);
    }
    return missing;
}

juce::String PatchPoolLoading::missingFilesText(size_t count, const juce::File& folder)
{
    return countedText(
               static_cast<int>(count),
               TRANS("%1 patch file that the patch pool lists is missing from its folder \"%2\". Its "
                     "patch is marked \"(file missing)\"."),
               TRANS("%1 patch files that the patch pool lists are missing from its folder \"%2\". Their "
                     "patches are marked \"(file missing)\"."))
        .replace("%2", folder.getFullPathName());
}
