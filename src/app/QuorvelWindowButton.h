// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** One of the three buttons of a title bar drawn by QuorvelLookAndFeel: a coloured
    shape without background, brighter under the mouse and faded when disabled. */
class QuorvelWindowButton : public juce::Button
{
public:
    QuorvelWindowButton(const juce::String& name, juce::Colour colour, const juce::Path& normalShape,
                        const juce::Path& toggledShape);

    void paintButton(juce::Graphics&, bool shouldDrawButtonAsHighlighted,
                     bool shouldDrawButtonAsDown) override;

private:
    juce::Colour colour;
    juce::Path normalShape;
    juce::Path toggledShape;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QuorvelWindowButton)
};
