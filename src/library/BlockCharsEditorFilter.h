// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Drops the nine characters that a file name on some systems cannot hold
    (\ / : * ? " < > |) from whatever is typed or pasted; sets no length limit. Names
    edited with it may later name files and folders. */
class BlockCharsEditorFilter : public juce::TextEditor::InputFilter
{
public:
    juce::String filterNewText(juce::TextEditor&, const juce::String& newInput) override;
};
