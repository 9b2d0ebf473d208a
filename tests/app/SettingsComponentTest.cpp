// SPDX-License-Identifier: GPL-3.0-or-later
// The preferences dialog writes its three settings.
#include "ContainerFixture.h"

#include "app/AppFont.h"
#include "app/AppProperties.h"
#include "app/QuorvelLookAndFeel.h"
#include "app/SettingsComponent.h"

namespace
{
juce::String setting(const char* key)
{
    return appSettings().getValue(key, "<absent>");
}

void click(juce::Component& component)
{
    // As the user does: press and release over the middle.
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto middle = component.getLocalBounds().getCentre().toFloat();
    const auto time = juce::Time::getCurrentTime();
    const juce::MouseEvent down(source, middle, juce::ModifierKeys::leftButtonModifier, 1.0f, 0, 0, 0, 0,
                                &component, &component, time, middle, time, 1, false);
    component.mouseDown(down);
    const juce::MouseEvent up(source, middle, {}, 1.0f, 0, 0, 0, 0, &component, &component, time, middle,
                              time, 1, false);
    component.mouseUp(up);
}
} // namespace

TEST(Preferences, ClicksWriteTheirKeys)
{
    auto* settings = &appSettings();
    settings->setValue("notifyNewFirmware", "1");
    SettingsComponent prefs;
    prefs.setSize(535, 350);
    EXPECT_TRUE(prefs.newVersionSwitch.getToggleState()); // absent: on
    EXPECT_TRUE(prefs.englishButton.getToggleState());
    EXPECT_EQ(prefs.firmwareSwitch.getBounds(), juce::Rectangle<int>(68, 115, 18, 18));

    click(prefs.newVersionSwitch);
    click(prefs.firmwareSwitch);
    EXPECT_EQ(setting("notifyNewApp"), "0");
    EXPECT_EQ(setting("notifyNewFirmware"), "0");
    click(prefs.newVersionSwitch);
    EXPECT_EQ(setting("notifyNewApp"), "1");

    // Each language click shows the modal restart notice; the user closes it.
    const auto closeNotice = []
    {
        EXPECT_TRUE(pumpUntil(
            [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }));
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpFor(50);
    };
    click(prefs.japaneseButton);
    closeNotice();
    EXPECT_EQ(setting("language"), "ja");
    EXPECT_FALSE(prefs.englishButton.getToggleState());
    click(prefs.englishButton);
    closeNotice();
    EXPECT_EQ(setting("language"), "en");
    settings->removeValue("language");
    click(prefs.englishButton); // the language chosen already: written again, noticed again
    closeNotice();
    EXPECT_EQ(setting("language"), "en");
    EXPECT_TRUE(prefs.englishButton.getToggleState());

    SettingsComponent again;
    EXPECT_FALSE(again.firmwareSwitch.getToggleState());
    EXPECT_TRUE(again.englishButton.getToggleState());
}

// Japanese chosen while the program runs: what is drawn from then on (the restart notice,
// the menus, the program's texts) is in a family that has the Japanese characters, not in
// the one the framework found for the default names before; and back again for English.
TEST(Preferences, ALanguageChosenIsDrawnInAFamilyThatHasItsCharacters)
{
    QuorvelLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
    const auto drawnWith = []
    {
        // As a message box or a menu asks: the framework's default family.
        return juce::Font(15.0f).getTypefacePtr()->getName();
    };
    appSettings().setValue("language", "en");
    const auto english = drawnWith();
    EXPECT_EQ(english, getInstalledTypefaceName("Verdana"));

    SettingsComponent prefs;
    prefs.setSize(535, 350);
    click(prefs.japaneseButton);
    EXPECT_EQ(drawnWith(), getInstalledTypefaceName("MS Gothic"));
    EXPECT_EQ(getAppFont(15.0f, juce::Font::bold).getTypefacePtr()->getName(),
              getInstalledTypefaceName("MS Gothic"));
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    pumpFor(50);
    click(prefs.englishButton);
    EXPECT_EQ(setting("language"), "en");
    EXPECT_EQ(drawnWith(), english);

    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    pumpFor(50);
    juce::LocalisedStrings::setCurrentMappings(nullptr);
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}
