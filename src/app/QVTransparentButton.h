// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A button that draws only its text, bold, up to two lines; no background. */
class QVTransparentButton : public juce::Button
{
public:
    QVTransparentButton();

    juce::Justification justification{juce::Justification::centred};

    void paintButton(juce::Graphics&, bool shouldDrawButtonAsHighlighted,
                     bool shouldDrawButtonAsDown) override;
    void colourChanged() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QVTransparentButton)
};
