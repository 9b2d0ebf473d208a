// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ClipsDatabase.h"

#include "app/ValueTreeStreamCheck.h"

namespace ClipsDatabase
{
namespace
{
// Reads the clip list from bytes and turns clip names into file names. read removes what does not
// fit the list's types, and uses isPlainFileName to decide which items keep their file name.
// isPlainFileName and toFileName share one character test: the first refuses such a name, the
// second replaces the characters.
const juce::Identifier rootType("root");
const juce::Identifier itemType("ClipboardItem");
const juce::Identifier filenameProperty("filename");

constexpr int maxNameBytes = 255;

bool isForbiddenInName(juce::juce_wchar c)
{
    return c < 0x20 || c == 0x7f || juce::String("/\\:*?\"<>|").containsChar(c);
}
} // namespace

juce::ValueTree read(const void* data, size_t size)
{
    if (!isWellFormedValueTreeStream(data, size))
        return {};
    juce::MemoryInputStream in(data, size, false);
    auto tree = juce::ValueTree::readFromStream(in);
    if (!tree.isValid() || tree.getType() != rootType)
        return {};
    // Runs from the last child down: removing child i shifts only children that were already
    // visited.
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        auto item = tree.getChild(i);
        if (item.getType() != itemType)
        {
            tree.removeChild(i, nullptr);
            continue;
        }
        item.removeAllChildren(nullptr);
        // A row whose name could lead out of the folder names no file at all: it is
        // never read, written, copied or deleted.
        if (item.hasProperty(filenameProperty) && !isPlainFileName(item[filenameProperty].toString()))
            item.removeProperty(filenameProperty, nullptr);
    }
    return tree;
}

juce::ValueTree makeEmpty()
{
    return juce::ValueTree(rootType);
}

bool isPlainFileName(const juce::String& name)
{
    // The limit counts UTF-8 bytes, not characters: 128 two-byte letters make 256 and are refused.
    if (name.isEmpty() || name == "." || name == ".." || name.getNumBytesAsUTF8() > maxNameBytes)
        return false;
    for (auto p = name.getCharPointer(); !p.isEmpty(); ++p)
        if (isForbiddenInName(*p))
            return false;
    return true;
}

juce::String toFileName(const juce::String& clipName)
{
    juce::String name;
    for (auto p = clipName.getCharPointer(); !p.isEmpty(); ++p)
        name << (isForbiddenInName(*p) ? juce::juce_wchar('_') : *p);
    name = name.trim();
    // Blanks are trimmed after each dot, so ". .name" becomes ".name" and then "name".
    while (name.startsWithChar('.'))
        name = name.substring(1).trimStart();
    if (name.isEmpty())
        return "Clip";
    return name;
}
} // namespace ClipsDatabase
