// SPDX-License-Identifier: GPL-3.0-or-later
// What the program says at start about the settings file and the folders it writes.
#include "app/UserStorageCheck.h"
#include "AppTestEnvironment.h"
#include "app/AppFolders.h"
#include "app/AppProperties.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
juce::File settingsFile()
{
    return getAppPropertiesOptions().getDefaultFile();
}
} // namespace

TEST(UserStorageCheck, DamagedSettingsFileIsKeptBesideAndToldOnce)
{
    AppTestEnvironment environment;
    const juce::String damaged =
        "<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"language\" val=\"ja\"/><VAL";
    getAppProperties().closeFiles();
    settingsFile().getParentDirectory().createDirectory();
    ASSERT_TRUE(settingsFile().replaceWithText(damaged, false, false, "\n"));

    const auto findings = checkUserStorage();
    ASSERT_EQ(findings.size(), 1) << findings.joinIntoString("|");
    const auto kept = settingsFile().getSiblingFile(settingsFile().getFileName() + ".damaged");
    EXPECT_TRUE(findings[0].contains(kept.getFullPathName()));
    EXPECT_EQ(kept.loadFileAsString(), damaged);
    EXPECT_FALSE(settingsFile().exists());

    // The defaults stand and are saved to a new file; the next start has nothing to say.
    auto* settings = getAppProperties().getUserSettings();
    EXPECT_EQ(settings->getValue(SettingsKeys::language, "none"), "none");
    settings->setValue(SettingsKeys::language, "en");
    flushAppProperties();
    EXPECT_TRUE(juce::parseXML(settingsFile()) != nullptr);
    getAppProperties().closeFiles(); // the next start
    EXPECT_TRUE(checkUserStorage().isEmpty());
    EXPECT_EQ(kept.loadFileAsString(), damaged);
}

// A home in which neither the settings folder nor the data folder can be made (both
// lie below a regular file): each is told once, with its path.
TEST(UserStorageCheck, UnwritableFoldersAreTold)
{
    AppTestEnvironment environment;
    const juce::String previousHome = std::getenv("HOME");
    juce::TemporaryFile notAFolder;
    ASSERT_TRUE(notAFolder.getFile().replaceWithText("x"));
    setenv("HOME", notAFolder.getFile().getFullPathName().toRawUTF8(), 1);
    getAppProperties().closeFiles(); // reopened below the new home
    configureAppProperties();

    const auto findings = checkUserStorage();
    // A save that fails for the cause just found says nothing more.
    int saveFailuresTold = 0;
    setAppPropertiesSaveFailureHandler([&saveFailuresTold](const juce::File&) { ++saveFailuresTold; });
    getAppProperties().getUserSettings()->setValue(SettingsKeys::notifyNewApp, false);
    EXPECT_FALSE(flushAppProperties());
    setAppPropertiesSaveFailureHandler(nullptr);
    setenv("HOME", previousHome.toRawUTF8(), 1);
    getAppProperties().closeFiles();
    configureAppProperties();
    EXPECT_EQ(saveFailuresTold, 0) << "the unwritable settings folder was told twice";
    ASSERT_EQ(findings.size(), 2) << findings.joinIntoString("|");
    EXPECT_TRUE(findings[0].contains("settings cannot be saved"));
    EXPECT_TRUE(findings[1].contains("cannot be saved"));
    EXPECT_TRUE(findings[1].contains("KEST Quorvel"));
    EXPECT_TRUE(checkUserStorage().isEmpty());
}

// A save killed before its rename leaves its temporary file beside the settings; the next
// start removes those, and nothing else of the folder.
TEST(UserStorageCheck, TemporariesOfKilledSavesAreRemovedAtStart)
{
    AppTestEnvironment environment;
    getAppProperties().getUserSettings()->setValue(SettingsKeys::language, "en");
    ASSERT_TRUE(flushAppProperties());
    const auto folder = settingsFile().getParentDirectory();
    const juce::File left[] = {folder.getChildFile(".KEST Quorvel.settings.part.tmp"),
                               folder.getChildFile(".KEST Quorvel.settings.part3.tmp")};
    // Hidden files of the user's own with names like the writer's are not the program's.
    const juce::File kept[] = {folder.getChildFile("KEST Quorvel.settings.part3.tmp"),
                               folder.getChildFile(".notes.part.tmp"),
                               folder.getChildFile(".backup of my settings.part1.tmp")};
    for (const auto& file : left)
        ASSERT_TRUE(file.replaceWithText("<PROPERTIES>"));
    for (const auto& file : kept)
        ASSERT_TRUE(file.replaceWithText("not a temporary of a save"));
    const auto settings = settingsFile().loadFileAsString();

    EXPECT_TRUE(checkUserStorage().isEmpty());
    for (const auto& file : left)
        EXPECT_FALSE(file.exists()) << file.getFileName();
    for (const auto& file : kept)
        EXPECT_TRUE(file.existsAsFile()) << file.getFileName();
    EXPECT_EQ(settingsFile().loadFileAsString(), settings);
}
