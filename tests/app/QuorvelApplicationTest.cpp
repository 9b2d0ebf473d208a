// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/QuorvelApplication.h"
#include "AppTestEnvironment.h"
#include "app/AppCommandManager.h"
#include "app/AppProperties.h"
#include "app/MainWindow.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
MainWindow* findMainWindow()
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* window = dynamic_cast<MainWindow*>(juce::TopLevelWindow::getTopLevelWindow(i)))
            return window;
    return nullptr;
}
} // namespace

// One start and shutdown of the real application object, with its window on the
// virtual screen (the server is unreachable and no pedal is present).
TEST(QuorvelApplication, StartsInTheStoredLanguageAndShutdownKeepsTheSettingsForLateReaders)
{
    AppTestEnvironment environment;
    environment.installJapaneseTranslation("ja");
    const auto settingsFile = getAppPropertiesOptions().getDefaultFile();
    settingsFile.deleteFile();

    QuorvelApplication app;
    app.initialise({});

    EXPECT_EQ(readLanguageSetting("?"), "ja");
    EXPECT_NE(juce::translate("No Device Found"), "No Device Found");

    auto* window = findMainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getName(), "KEST Quorvel");
    EXPECT_TRUE(window->isVisible());
    ASSERT_NE(window->getConstrainer(), nullptr);
    EXPECT_EQ(window->getConstrainer()->getMinimumWidth(), 1140);
    EXPECT_EQ(window->getConstrainer()->getMinimumHeight(), 640);
    ASSERT_NE(window->getContentComponent(), nullptr);
    EXPECT_EQ(window->getContentComponent()->getWidth(), 1280);
    ASSERT_NE(window->getMenuBarComponent(), nullptr);
    EXPECT_EQ(window->getContentComponent()->getHeight() + window->getMenuBarComponent()->getHeight(), 700);
    EXPECT_EQ(window->getMenuBarNames(), juce::StringArray({"File", "Edit", "Help"}));
    const auto fileMenu = window->getMenuForIndex(0, "File");
    juce::PopupMenu::MenuItemIterator items(fileMenu);
    ASSERT_TRUE(items.next());
    EXPECT_EQ(items.getItem().itemID, MainWindow::menuItemQuit);
    EXPECT_EQ(items.getItem().text, "Quit");
    EXPECT_TRUE(items.getItem().isEnabled);
    EXPECT_FALSE(items.next());
    EXPECT_EQ(window->getMenuForIndex(3, {}).getNumItems(), 0);
    auto* settingsBefore = getAppProperties().getUserSettings();

    app.shutdown();

    EXPECT_EQ(findMainWindow(), nullptr);
    // The pending language reached the file without the 3000 ms wait...
    EXPECT_TRUE(settingsFile.loadFileAsString().contains("name=\"language\" val=\"ja\""));
    // ...and the settings object is still the same one, for threads that read it late.
    EXPECT_EQ(getAppProperties().getUserSettings(), settingsBefore);
    juce::String seen;
    std::thread([&seen] { seen = readLanguageSetting("?"); }).join();
    EXPECT_EQ(seen, "ja");
}
