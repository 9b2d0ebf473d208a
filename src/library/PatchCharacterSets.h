// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

/** The characters a pedal patch name can hold. */
inline juce::String getPatchNameCharacters()
{
    return " !#$%~&'()+,-0123456789;=@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`abcdefghijklmnopqrstuvwxyz{}.";
}

/** The characters of a comment in the properties dialog: the name set without "$", "%"
    and "~", plus the line feed. */
inline juce::String getPatchCommentCharacters()
{
    return " !#&'()+,-0123456789;=@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`abcdefghijklmnopqrstuvwxyz{}.\n";
}
