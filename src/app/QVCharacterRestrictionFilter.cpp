// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/QVCharacterRestrictionFilter.h"

#include "device/ShiftJis.h"

QVCharacterRestrictionFilter::QVCharacterRestrictionFilter(int maximumLength, const juce::String& allowed,
                                                           bool countBytes)
    : allowedChars(allowed), maxLength(maximumLength), countShiftJisBytes(countBytes)
{
}

juce::String QVCharacterRestrictionFilter::filterNewText(juce::TextEditor& editor,
                                                         const juce::String& newInput)
{
    juce::String result = newInput;
    if (allowedChars.isNotEmpty())
        result = result.retainCharacters(allowedChars);

    if (maxLength <= 0)
        return result;

    if (countShiftJisBytes)
    {
        // A character the code page cannot hold would be stored as "?": refused, so what is
        // shown is what the pedal keeps.
        juce::String convertible;
        for (auto character : result)
        {
            const juce::String one = juce::String::charToString(character);
            if (character == '?' || character == '\n' ||
                convertShiftJisToUtf8(one.toStdString(), false) != "?")
                convertible += one;
        }
        result = convertible;
        // The pedal stores these texts in code page 932, where one character takes one or two
        // bytes; a cut could split a character, so input that does not fit is refused whole.
        const auto bytes = convertShiftJisToUtf8((editor.getText() + result).toStdString(), false);
        if ((int)bytes.size() > maxLength)
            result = {};
        return result;
    }

    const int room = maxLength - (editor.getTotalNumChars() - editor.getHighlightedRegion().getLength());
    return result.substring(0, room);
}
