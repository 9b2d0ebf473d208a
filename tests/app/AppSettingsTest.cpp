// SPDX-License-Identifier: GPL-3.0-or-later
#include "AppTestEnvironment.h"
#include "app/AppFont.h"
#include "app/AppLanguage.h"
#include "app/AppProperties.h"
#include "devicelink/UserFileWriter.h"
#include "support/PumpUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace
{
juce::File expectedSettingsFile()
{
    return juce::File("~/.config/KEST Quorvel/KEST Quorvel.settings");
}
} // namespace

TEST(AppSettings, FirstStartWritesTheLanguageIntoTheUsersConfigFolderOnFlush)
{
    AppTestEnvironment environment;
    expectedSettingsFile().deleteFile();

    auto* settings = getAppProperties().getUserSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->getFile(), expectedSettingsFile());

    EXPECT_EQ(chooseAndStoreLanguage(), "en");
    // The save is 3000 ms away; the flush at shutdown must not wait for it.
    flushAppProperties();
    ASSERT_TRUE(expectedSettingsFile().existsAsFile());
    auto xml = juce::parseXML(expectedSettingsFile());
    ASSERT_NE(xml, nullptr);
    auto* value = xml->getChildByAttribute("name", "language");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->getStringAttribute("val"), "en");

    // Absent notice keys read as on; what the dialog stores comes back as "1"/"0".
    EXPECT_TRUE(settings->getBoolValue(SettingsKeys::notifyNewApp, true));
    settings->setValue(SettingsKeys::notifyNewFirmware, false);
    flushAppProperties();
    EXPECT_TRUE(expectedSettingsFile().loadFileAsString().contains("name=\"notifyNewFirmware\" val=\"0\""));
}

TEST(AppSettings, OutlivesShutdownForReadersOnOtherThreads)
{
    AppTestEnvironment environment;
    getAppProperties().getUserSettings()->setValue(SettingsKeys::language, "ja");
    auto* before = &getAppProperties();
    auto* file = getAppProperties().getUserSettings();

    // What shutdown does to the settings: a flush, never a delete.
    flushAppProperties();

    EXPECT_EQ(&getAppProperties(), before);
    EXPECT_EQ(getAppProperties().getUserSettings(), file);
    juce::String seen;
    std::thread reader([&seen] { seen = readLanguageSetting(SettingsKeys::languageNotSet); });
    reader.join();
    EXPECT_EQ(seen, "ja");
}

// A settings file that cannot be written (a read-only file or a full disk): the changed
// preference is kept for the run, the file keeps its old content, and the failure is told
// once, not at every later change; a later save that works ends it, so a failure after
// that is told again.
TEST(AppSettings, AFailedSaveKeepsTheValueAndIsToldOnce)
{
    AppTestEnvironment environment;
    std::vector<juce::File> told;
    setAppPropertiesSaveFailureHandler([&told](const juce::File& file) { told.push_back(file); });
    auto* settings = getAppProperties().getUserSettings();
    settings->setValue(SettingsKeys::language, "en");
    ASSERT_TRUE(flushAppProperties());
    const auto before = expectedSettingsFile().loadFileAsString();

    std::atomic<int> attempts{0};
    UserFileWriter::setFaultForTesting(
        [&attempts](const juce::File& target) -> juce::int64
        {
            if (target != expectedSettingsFile())
                return -1;
            ++attempts;
            return 0;
        });
    // Saved by itself after the change, as the preferences dialog leaves it.
    settings->setValue(SettingsKeys::notifyNewApp, false);
    ASSERT_TRUE(pumpUntil([&] { return attempts.load() == 1; }));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], expectedSettingsFile());
    EXPECT_FALSE(settings->getBoolValue(SettingsKeys::notifyNewApp, true)) << "kept for the run";
    EXPECT_EQ(expectedSettingsFile().loadFileAsString(), before);

    settings->setValue(SettingsKeys::notifyNewFirmware, false);
    ASSERT_TRUE(pumpUntil([&] { return attempts.load() == 2; }));
    EXPECT_FALSE(flushAppProperties());
    EXPECT_EQ(told.size(), 1u) << "told once";

    UserFileWriter::setFaultForTesting(nullptr);
    EXPECT_TRUE(flushAppProperties());
    EXPECT_TRUE(expectedSettingsFile().loadFileAsString().contains("name=\"notifyNewApp\" val=\"0\""));

    // The save that worked ended the failure: the next one is a new failure, told again.
    UserFileWriter::setFaultForTesting([](const juce::File&) -> juce::int64 { return 0; });
    settings->setValue(SettingsKeys::notifyNewApp, true);
    EXPECT_FALSE(flushAppProperties());
    UserFileWriter::setFaultForTesting(nullptr);
    EXPECT_EQ(told.size(), 2u) << "a failure after a good save is told again";
    setAppPropertiesSaveFailureHandler(nullptr);
}

TEST(AppSettings, StartupLanguageComesFromTheSettingThenTheRegistryThenEnglish)
{
    struct Case
    {
        const char* setting; // null: absent
        const char* registry;
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, "", "en"},
        {nullptr, "language=ja\n", "ja"},
        {nullptr, "# installer\n  language =  de  \nInstallPath=/opt/q\n", "de"},
        {"en", "language=ja\n", "en"},
        {"ja", "", "ja"},
        {nullptr, "language=\n", "en"},
    };
    for (const auto& c : cases)
    {
        AppTestEnvironment environment;
        environment.writeRegistry(c.registry);
        if (c.setting != nullptr)
            getAppProperties().getUserSettings()->setValue(SettingsKeys::language, c.setting);

        SCOPED_TRACE(juce::String(c.registry) + " / " + (c.setting ? c.setting : "(none)"));
        EXPECT_EQ(chooseAndStoreLanguage(), c.expected);
        EXPECT_EQ(readLanguageSetting("?"), c.expected);
    }
}

TEST(AppSettings, JapaneseLoadsTheInstalledTranslationAndOtherLanguagesStayEnglish)
{
    AppTestEnvironment environment;
    environment.installJapaneseTranslation();
    const auto japanese =
        juce::String::fromUTF8("\xe3\x83\x87\xe3\x83\x90\xe3\x82\xa4\xe3\x82\xb9\xe3\x81\x8c"
                               "\xe3\x81\x82\xe3\x82\x8a\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93");

    EXPECT_TRUE(installTranslationsFor("ja"));
    EXPECT_EQ(juce::translate("No Device Found"), japanese);
    EXPECT_EQ(juce::translate("Error"), "Error"); // not in the file: unchanged

    // Any other language clears what an earlier choice installed.
    EXPECT_FALSE(installTranslationsFor("de"));
    EXPECT_EQ(juce::translate("No Device Found"), "No Device Found");
    EXPECT_FALSE(installTranslationsFor("JA"));
    EXPECT_EQ(juce::translate("No Device Found"), "No Device Found");

    // "ja" without the file: English, and no failure.
    environment.installFolder().getChildFile("Localization").deleteRecursively();
    EXPECT_FALSE(installTranslationsFor("ja"));
    EXPECT_EQ(juce::translate("No Device Found"), "No Device Found");
}

TEST(AppFont, FollowsTheLanguageAtEveryCallWithInstalledFamilies)
{
    AppTestEnvironment environment;
    auto* settings = getAppProperties().getUserSettings();
    const auto installed = juce::Font::findAllTypefaceNames();

    settings->setValue(SettingsKeys::language, "en");
    const auto latin = getAppFont(32.0f, juce::Font::bold);
    EXPECT_EQ(latin.getTypefaceName(), "Liberation Sans");
    EXPECT_TRUE(latin.isBold());
    EXPECT_FLOAT_EQ(latin.getHeight(), 32.0f);

    settings->setValue(SettingsKeys::language, "ja");
    EXPECT_EQ(getAppFont(16.0f, juce::Font::plain).getTypefaceName(), "IPAGothic");
    settings->setValue(SettingsKeys::language, "de");
    EXPECT_EQ(getAppFont(16.0f, juce::Font::plain).getTypefaceName(), "Liberation Sans");

    // A family that is not installed silently becomes the default sans font, so every
    // stand-in must be one the machine has.
    for (const char* name : {"Arial", "Verdana", "Times New Roman", "Lucida Console", "Tahoma", "MS Gothic"})
    {
        SCOPED_TRACE(name);
        EXPECT_NE(getInstalledTypefaceName(name), name);
        EXPECT_TRUE(installed.contains(getInstalledTypefaceName(name)));
    }
    const auto& defaults = getDefaultTypefaceNames();
    for (const auto& family : {defaults.sans, defaults.serif, defaults.mono, defaults.fallback})
        EXPECT_TRUE(installed.contains(family)) << family;

    juce::Font placeholder(juce::Font::getDefaultMonospacedFontName(), 12.0f, juce::Font::plain);
    EXPECT_EQ(withInstalledTypeface(placeholder).getTypefaceName(), defaults.mono);
    EXPECT_EQ(withInstalledTypeface(juce::Font("DejaVu Serif", 12.0f, 0)).getTypefaceName(), "DejaVu Serif");
}
