// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The clipboard's list file "Clips.db": a "root" tree with one "ClipboardItem" per row,
    each holding "filename" (the clip file's name, without folder) and "usage" (the slot
    units the clip occupies), in row order. */
namespace ClipsDatabase
{
/** The tree in "Clips.db" bytes: a "root" holding only "ClipboardItem" children without
    children of their own, or an invalid tree when the bytes hold no such list. Items
    whose "filename" is not a plain clip file name lose that property (the row stays,
    but names no file). */
juce::ValueTree read(const void* data, size_t size);

/** A new, empty list. */
juce::ValueTree makeEmpty();

/** True for a name that stays inside the clipboard folder: one path component, not "."
    or "..", no separators, drive marks or control characters, at most 255 bytes. */
bool isPlainFileName(const juce::String& name);

/** A clip name made fit to name a file: characters a file name cannot hold, path
    separators and control characters become '_', leading dots and surrounding blanks
    go; "Clip" when nothing is left. */
juce::String toFileName(const juce::String& clipName);
} // namespace ClipsDatabase
