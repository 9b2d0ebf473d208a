// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/IRPoolDatabase.h"

#include "library/PatchPoolDatabase.h"

namespace
{
const juce::Identifier rootType("PoolRoot");
const juce::Identifier groupType("IRGroup");
const juce::Identifier irType("IR");

/** Drops what the pool never writes: the items and the list rely on groups holding
    only IRs and IRs holding nothing. */
void keepPoolShape(juce::ValueTree node, bool groupsAllowed)
{
    for (int i = node.getNumChildren(); --i >= 0;)
    {
        auto child = node.getChild(i);
        if (child.hasType(irType))
            child.removeAllChildren(nullptr);
        else if (groupsAllowed && child.hasType(groupType))
            keepPoolShape(child, false);
        else
            node.removeChild(i, nullptr);
    }
}
} // namespace

juce::ValueTree readIrPoolDatabase(const void* data, size_t size)
{
    if (!isReadableTreeStream(data, size))
        return {};
    juce::MemoryInputStream in(data, size, false);
    auto tree = juce::ValueTree::readFromStream(in);
    if (!tree.isValid() || !tree.hasType(rootType))
        return {};
    keepPoolShape(tree, true);
    // The root item knows itself by this name.
    tree.setProperty("name", "root", nullptr);
    if (!tree.hasProperty("GroupCount"))
        tree.setProperty("GroupCount", 1, nullptr);
    return tree;
}

juce::ValueTree makeEmptyIrPool()
{
    juce::ValueTree tree(rootType);
    tree.setProperty("name", "root", nullptr);
    tree.setProperty("GroupCount", 1, nullptr);
    return tree;
}
