// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The content of the "About" dialog: the splash picture with the program's version and
    the connected pedal's model and firmware version, read once when it is opened. */
class AboutComponent : public juce::Component, public juce::Button::Listener
{
public:
    AboutComponent();

    void resized() override;
    void paint(juce::Graphics&) override;
    void paintOverChildren(juce::Graphics&) override;
    void buttonClicked(juce::Button*) override {}

    juce::Label applicationVersion, deviceModel, firmwareVersion, legalNotice;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AboutComponent)
};
