// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/PatchPoolDatabase.h"

namespace
{
const juce::Identifier rootType("PoolRoot");
const juce::Identifier groupType("PatchGroup");
const juce::Identifier patchType("Patch");

/** Drops what the pool never writes, so the items can rely on the shape. */
void keepOnly(juce::ValueTree node, const juce::Identifier& allowed, const juce::Identifier& alsoAllowed)
{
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

juce::ValueTree readPatchPoolDatabase(const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};
    juce::MemoryInputStream in(data, size, false);
    auto tree = juce::ValueTree::readFromStream(in);
    if (!tree.isValid() || tree.getType() != rootType)
        return {};
    keepOnly(tree, groupType, patchType);
    if (!tree.hasProperty("name"))
        tree.setProperty("name", "root", nullptr);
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
