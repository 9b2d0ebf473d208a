// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/MtImageButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The content of the "Preferences" dialog: the two notice switches and the
    user-interface language, each written to the settings when clicked. */
class SettingsComponent : public juce::Component,
                          public juce::Button::Listener,
                          public juce::TextEditor::Listener
{
public:
    SettingsComponent();
    ~SettingsComponent() override;

    void resized() override;
    void paint(juce::Graphics&) override;
    void buttonClicked(juce::Button*) override;

    MtImageButton newVersionSwitch{"notifyNewApp"}, firmwareSwitch{"notifyNewFirmware"};
    juce::Label newVersionLabel, firmwareLabel, languageHeading, optionsHeading;
    juce::ToggleButton englishButton, japaneseButton;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SettingsComponent)
};

/** Tells the user that a language change takes effect after a restart (does not wait). */
void showLanguageRestartNotice();
