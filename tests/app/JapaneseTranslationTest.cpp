// SPDX-License-Identifier: GPL-3.0-or-later
// The translation that ships with the program: started in Japanese from the built
// program's folder, the menus, the navigation bar and a dialog show Japanese texts, and
// the shell's views give each of them room.
#include "AppTestEnvironment.h"
#include "ContainerFixture.h"
#include "TranslatedTextFit.h"
#include "app/AboutComponent.h"
#include "app/MainContentComponent.h"
#include "app/MainWindow.h"
#include "app/QVDialogComponent.h"
#include "app/QVUpdaterProgressComponent.h"
#include "app/QuorvelApplication.h"
#include "app/QuorvelLookAndFeel.h"
#include "app/SettingsComponent.h"

#include <gtest/gtest.h>

namespace
{
MainWindow* findMainWindow()
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* window = dynamic_cast<MainWindow*>(juce::TopLevelWindow::getTopLevelWindow(i)))
            return window;
    return nullptr;
}

juce::DialogWindow* findDialog(const juce::String& title)
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* dialog = dynamic_cast<juce::DialogWindow*>(juce::TopLevelWindow::getTopLevelWindow(i)))
            if (dialog->getName() == title)
                return dialog;
    return nullptr;
}

juce::String utf8(const char* text)
{
    return juce::String::fromUTF8(text);
}
} // namespace

TEST(ShippedTranslation, JapaneseMenusNavigationBarAndDialog)
{
    const juce::File programFolder(QUORVEL_PROGRAM_DIR);
    ASSERT_TRUE(programFolder.getChildFile("Localization/strings.trans").existsAsFile())
        << "the translation is not beside the built program";
    AppTestEnvironment environment;
    environment.writeRegistry("InstallPath=" + programFolder.getFullPathName() + "\nlanguage=ja\n");

    QuorvelApplication app;
    app.initialise({});
    auto* window = findMainWindow();
    ASSERT_NE(window, nullptr);

    EXPECT_EQ(window->getMenuBarNames(),
              juce::StringArray(juce::Array<juce::String>{utf8("ファイル"), utf8("編集"), utf8("ヘルプ")}));
    const auto names = window->getMenuBarNames();
    const auto fileMenu = window->getMenuForIndex(0, names[0]);
    juce::PopupMenu::MenuItemIterator fileItems(fileMenu);
    ASSERT_TRUE(fileItems.next());
    EXPECT_EQ(fileItems.getItem().text, utf8("終了"));
    juce::StringArray editTexts;
    const auto editMenu = window->getMenuForIndex(1, names[1]);
    for (juce::PopupMenu::MenuItemIterator items(editMenu); items.next();)
        editTexts.add(items.getItem().text);
    EXPECT_EQ(editTexts, juce::StringArray(juce::Array<juce::String>{utf8("元に戻す"), utf8("環境設定...")}));

    auto* content = dynamic_cast<MainContentComponent*>(window->getContentComponent());
    ASSERT_NE(content, nullptr);
    auto& bar = content->getNavBar();
    EXPECT_EQ(bar.getTabButton(NavBarComponent::Tab::effect).getButtonText(), utf8("エフェクト"));
    EXPECT_EQ(bar.getTabButton(NavBarComponent::Tab::patch).getButtonText(), utf8("パッチ"));
    EXPECT_EQ(bar.getTabButton(NavBarComponent::Tab::news).getButtonText(), utf8("ニュース"));

    // The server cannot be reached and no pedal is present: the bar's offline notice.
    const auto title = utf8("接続できません");
    ASSERT_TRUE(pumpUntil([&] { return findDialog(title) != nullptr; }, 60000));
    auto* message = dynamic_cast<QVDialogComponent*>(findDialog(title)->getContentComponent());
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->getMessage().startsWith(utf8("新しいパッチやエフェクト")));

    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    app.shutdown();
}

// Each of the shell's own views laid out in Japanese at its size: every label and button
// text fits its box in its own font (the navigation bar with the buttons a connected pedal
// shows as well).
TEST(ShippedTranslation, JapaneseTextsFitTheShellsViews)
{
    textfit::ShippedJapanese japanese;
    QuorvelLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
    {
        NavBarComponent bar;
        SettingsComponent settings;
        AboutComponent about;
        QVUpdaterProgressComponent updater;
        QVDialogComponent notice(TRANS("No Device Found"), true);
        struct Case
        {
            const char* name;
            juce::Component& view;
            int width, height;
        };
        for (const auto& c : {Case{"navigation bar", bar, 1280, 98}, Case{"preferences", settings, 535, 350},
                              Case{"about", about, 700, 400}, Case{"firmware updater", updater, 352, 124},
                              Case{"notice", notice, 352, 124}})
        {
            c.view.setSize(c.width, c.height);
            for (auto* child : c.view.getChildren())
                child->setVisible(true);
            const auto found = textfit::overflowsIn(c.view);
            EXPECT_TRUE(found.empty()) << c.name << ":\n" << textfit::describe(found);
        }
    }
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}
