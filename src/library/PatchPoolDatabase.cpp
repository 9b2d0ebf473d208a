// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/PatchPoolDatabase.h"

#include "app/ValueTreeStreamCheck.h"
#include "devicelink/UserFileWriter.h"
#include "library/PatchPoolFiles.h"

#include <cstdint>

namespace
{
// Turns the bytes of "PatchPool.db" into a tree whose shape the pool can rely on, or builds a
// replacement when they give none. The stream is checked first, then parsed, then stripped of node
// types that do not belong, and finally given the root properties it lacks. loadPatchPool runs
// this chain and falls back to a fresh root when it yields an invalid tree, so its caller gets a
// valid root in every case.
const juce::Identifier rootType("PoolRoot");
const juce::Identifier groupType("PatchGroup");
const juce::Identifier patchType("Patch");

/** Drops what the pool never writes, so the items can rely on the shape. */
void keepOnly(juce::ValueTree node, const juce::Identifier& allowed, const juce::Identifier& alsoAllowed)
{
    // Runs backwards because removing child i shifts only the children after it, which have been
    // visited already.
    for (int i = node.getNumChildren(); --i >= 0;)
    {
        auto child = node.getChild(i);
        const auto type = child.getType();
        if (type != allowed && type != alsoAllowed)
            node.removeChild(i, nullptr);
        else if (type == patchType)
            child.removeAllChildren(nullptr);
        else
            keepOnly(child, patchType, patchType);
    }
}

} // namespace

bool isReadableTreeStream(const void* data, size_t size)
{
    return isWellFormedValueTreeStream(data, size);
}

juce::ValueTree readPatchPoolDatabase(const void* data, size_t size)
{
    if (!isReadableTreeStream(data, size))
        return {};
    // The stream reads the caller's bytes in place, without a copy, so they must stay alive until
    // the tree has been built.
    juce::MemoryInputStream in(data, size, false);
    auto tree = juce::ValueTree::readFromStream(in);
    if (!tree.isValid() || tree.getType() != rootType)
        return {};
    // The root may hold groups and loose patches. The recursion then allows only patches inside a
    // group, so a group within a group is dropped with its contents.
    keepOnly(tree, groupType, patchType);
    if (!tree.hasProperty("name"))
        tree.setProperty("name", "root", nullptr);
    // Filled in only when absent, so a stored count survives loading.
    if (!tree.hasProperty("GroupCount"))
        tree.setProperty("GroupCount", 1, nullptr);
    return tree;
}

juce::ValueTree makeEmptyPatchPool()
{
    juce::ValueTree tree(rootType);
    tree.setProperty("name", "root", nullptr);
    tree.setProperty("GroupCount", 1, nullptr);
    return tree;
}

PatchPoolLoad loadPatchPool(const juce::File& folder, bool english)
{
    PatchPoolLoad load;
    auto file = folder.getChildFile("PatchPool.db");
    if (file.existsAsFile())
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData(bytes);
        load.tree = readPatchPoolDatabase(bytes.getData(), bytes.getSize());
        if (!load.tree.isValid())
        {
            load.setAside = file.getSiblingFile("PatchPool.unreadable.db").getNonexistentSibling(false);
            // Copying is tried only after moving failed. If both fail, the damaged file is still
            // the only copy, which is why setAside then points at it and unkept is set.
            if (!movePoolFile(file, load.setAside) && !UserFileWriter::copyFile(file, load.setAside))
            {
                load.setAside = file;
                load.unkept = true;
            }
            load.tree = makeEmptyPatchPool();
            juce::ValueTree group(groupType);
            group.setProperty("name", TRANS("Recovered Patches"), nullptr);
            auto files = folder.findChildFiles(juce::File::findFiles, false, "*.kptc");
            // The folder search promises no order, so sorting keeps the recovered list the same
            // from run to run.
            files.sort();
            for (const auto& patchFile : files)
            {
                PatchRecord record;
                // The cheap tests of name and size come first, so an oversized file is skipped
                // without being opened.
                if (getPoolPatchFile(folder, patchFile.getFileName()) == juce::File() ||
                    patchFile.getSize() > largestPatchFile || !readPoolPatchFile(patchFile, record, english))
                    continue;
                juce::ValueTree patch(patchType);
                patch.setProperty("name", juce::String::fromUTF8(record.name.c_str()), nullptr);
                // Stores the bare file name, without the folder, as getPoolPatchFile expects when
                // it resolves the node later.
                patch.setProperty("filename", patchFile.getFileName(), nullptr);
                group.addChild(patch, -1, nullptr);
            }
            load.recovered = group.getNumChildren();
            if (load.recovered > 0)
                load.tree.addChild(group, -1, nullptr);
        }
    }
    // Reached with an invalid tree only when no database file existed.
    if (!load.tree.isValid())
        load.tree = makeEmptyPatchPool();
    return load;
}
