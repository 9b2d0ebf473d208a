// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SettingsComponent.h"

#include "app/AppFolders.h"
#include "app/AppFont.h"
#include "app/AppProperties.h"
#include "app/EmbeddedImage.h"

namespace
{
// Builds the preferences page from the stored settings and writes each click straight back to
// them. The constructor sets the controls without notification, so loading a value does not run
// buttonClicked, which does all the storing. A language click also changes the translation mapping
// and the typefaces of the running program before the restart notice is shown. The settings object
// is fetched anew for each use and may be null: the page then shows defaults and clicks store
// nothing.
constexpr juce::uint32 textColour = 0xffd4ecf3;
constexpr int languageGroup = 1234;

juce::PropertiesFile* settingsFile()
{
    return getAppProperties().getUserSettings();
}
} // namespace

SettingsComponent::SettingsComponent()
{
    auto* settings = settingsFile();
    // A missing key or a missing settings file both read as true, so the notices are on until the
    // user turns them off.
    const auto readSwitch = [settings](const char* key)
    { return settings == nullptr || settings->getBoolValue(key, true); };

    const auto unticked = getEmbeddedImage("Prefs_Checkbox_OFF.png");
    const auto ticked = getEmbeddedImage("Prefs_Checkbox_ON.png");
    for (auto* box : {&newVersionSwitch, &firmwareSwitch})
    {
        box->setImages(unticked, unticked, ticked, ticked);
        // The button flips its own state before its listeners are called, so buttonClicked reads
        // the new value from getToggleState.
        box->setClickingTogglesState(true);
        box->addListener(this);
        addAndMakeVisible(box);
    }
    newVersionSwitch.setToggleState(readSwitch("notifyNewApp"), juce::dontSendNotification);
    firmwareSwitch.setToggleState(readSwitch("notifyNewFirmware"), juce::dontSendNotification);

    const auto setUpLabel = [this](juce::Label& label, const juce::String& text, float height)
    {
        label.setText(text, juce::dontSendNotification);
        label.setFont(getAppFont(height, juce::Font::plain));
        label.setJustificationType(juce::Justification::centredLeft);
        label.setEditable(false);
        label.setColour(juce::Label::textColourId, juce::Colour(textColour));
        addAndMakeVisible(label);
    };
    setUpLabel(newVersionLabel, TRANS("Notify me when a new version of Quorvel is available"), 15.0f);
    setUpLabel(firmwareLabel, TRANS("Notify me when a new version of firmware is available"), 15.0f);
    setUpLabel(languageHeading, TRANS("LANGUAGE"), 17.0f);
    setUpLabel(optionsHeading, TRANS("OPTIONS"), 17.0f);

    englishButton.setButtonText("English");
    japaneseButton.setButtonText(TRANS("Japanese"));
    // Only the exact value "ja" selects Japanese; a missing key, another value or no settings file
    // gives English.
    const bool japanese = settings != nullptr && settings->getValue("language", "en") == "ja";
    for (auto* button : {&englishButton, &japaneseButton})
    {
        // The shared group id makes the two exclusive among the children of one parent: turning
        // one on turns the other off.
        button->setRadioGroupId(languageGroup, juce::dontSendNotification);
        button->setColour(juce::ToggleButton::textColourId, juce::Colour(textColour));
        button->setColour(juce::ToggleButton::tickColourId, juce::Colour(0xbbd75c3d));
        button->setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
        button->addListener(this);
        addAndMakeVisible(button);
    }
    (japanese ? japaneseButton : englishButton).setToggleState(true, juce::dontSendNotification);
}

SettingsComponent::~SettingsComponent() = default;

// Positions are fixed and do not follow the component's size. Each 18 pixel box starts one pixel
// below its 20 pixel label, so their centres meet: 71 + 9 = 70 + 10.
void SettingsComponent::resized()
{
    newVersionSwitch.setBounds(68, 71, 18, 18);
    firmwareSwitch.setBounds(68, 115, 18, 18);
    newVersionLabel.setBounds(88, 70, 320, 20);
    firmwareLabel.setBounds(88, 114, 320, 20);
    languageHeading.setBounds(54, 170, 320, 20);
    optionsHeading.setBounds(54, 35, 200, 20);
    englishButton.setBounds(68, 215, 160, 22);
    japaneseButton.setBounds(198, 215, 160, 22);
}

void SettingsComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff1c2026));
}

void SettingsComponent::buttonClicked(juce::Button* button)
{
    auto* settings = settingsFile();
    // The button has already changed its look by now, but without a settings file nothing is
    // stored and the language stays as it is.
    if (settings == nullptr)
        return;
    // The switches are stored as "1" or "0", which getBoolValue reads back. The language branches
    // also test the toggle state, because the radio button that was switched off can report a
    // click too.
    if (button == &newVersionSwitch)
        settings->setValue("notifyNewApp", newVersionSwitch.getToggleState() ? "1" : "0");
    else if (button == &firmwareSwitch)
        settings->setValue("notifyNewFirmware", firmwareSwitch.getToggleState() ? "1" : "0");
    else if (button == &englishButton && englishButton.getToggleState())
    {
        settings->setValue("language", "en");
        // Without a mapping TRANS returns the text it was given, and those texts are English.
        juce::LocalisedStrings::setCurrentMappings(nullptr);
        useTypefacesOfTheLanguage();
        showLanguageRestartNotice();
    }
    else if (button == &japaneseButton && japaneseButton.getToggleState())
    {
        settings->setValue("language", "ja");
        const juce::File translations{juce::String(getTranslationFilePath())};
        // setCurrentMappings takes ownership of the new object. If the file is missing, the
        // present mapping stays, though "ja" is already stored.
        if (translations.existsAsFile())
            juce::LocalisedStrings::setCurrentMappings(new juce::LocalisedStrings(translations, false));
        useTypefacesOfTheLanguage();
        showLanguageRestartNotice();
    }
}

void showLanguageRestartNotice()
{
    // TRANS is evaluated here, after buttonClicked has changed the mapping, so the notice follows
    // the newly chosen language.
    juce::NativeMessageBox::showMessageBoxAsync(
        juce::MessageBoxIconType::InfoIcon, TRANS("Language"),
        TRANS("Changing language requires application restart to take affect"));
}
