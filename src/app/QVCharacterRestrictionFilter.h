// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Text-editor input filter: keeps only allowed characters and limits the length.

    The length is counted either in characters (input that would pass the limit is cut)
    or in code page 932 bytes, the pedal's storage of Japanese texts (input that would
    pass the limit is refused whole, and so is any character the code page cannot hold). */
class QVCharacterRestrictionFilter : public juce::TextEditor::InputFilter
{
public:
    /** maxLength 0 or less: no limit; allowedChars empty: every character allowed. */
    QVCharacterRestrictionFilter(int maxLength, const juce::String& allowedChars, bool countShiftJisBytes);

    juce::String filterNewText(juce::TextEditor&, const juce::String& newInput) override;

private:
    juce::String allowedChars;
    int maxLength;
    bool countShiftJisBytes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QVCharacterRestrictionFilter)
};
