// SPDX-License-Identifier: GPL-3.0-or-later
// The translation that ships with the program: started in Japanese from the built
// program's folder, the menus, the navigation bar and a dialog show Japanese texts, and
// the shell's views give each of them room.
#include "AppTestEnvironment.h"
#include "ContainerFixture.h"
#include "TranslatedTextFit.h"
#include "app/AboutComponent.h"
#include "app/AppFont.h"
#include "app/MainContentComponent.h"
#include "app/MainWindow.h"
#include "app/QVDialogComponent.h"
#include "app/QVUpdaterProgressComponent.h"
#include "app/QuorvelApplication.h"
#include "app/QuorvelLookAndFeel.h"
#include "app/SettingsComponent.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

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

// Japanese chosen in Preferences while the program runs: until the restart the texts shown
// are a mix, and each is drawn in a font that has its characters; the menu bar's names are
// the new language's, not the old ones drawn in the new font.
TEST(ShippedTranslation, ChoosingJapaneseDrawsWhatIsShownBeforeTheRestartInAFontWithItsGlyphs)
{
    const juce::File programFolder(QUORVEL_PROGRAM_DIR);
    AppTestEnvironment environment;
    environment.writeRegistry("InstallPath=" + programFolder.getFullPathName() + "\nlanguage=en\n");
    QuorvelApplication app;
    app.initialise({});
    auto* window = findMainWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->getMenuBarNames(), juce::StringArray({"File", "Edit", "Help"}));
    auto* menuBar = window->getMenuBarComponent();
    ASSERT_NE(menuBar, nullptr);

    // A status line of a page, built in English with the program's font; it shows its next
    // text in the language then installed, as "Used Memory" does.
    juce::Label status;
    status.setFont(getAppFont(13.0f, juce::Font::plain));
    window->getContentComponent()->addAndMakeVisible(status);
    const auto latin = status.getFont().getTypefaceName();

    SettingsComponent settings;
    settings.japaneseButton.setToggleState(true, juce::sendNotificationSync);
    status.setText(TRANS("Used Memory") + " 42%", juce::dontSendNotification);
    EXPECT_EQ(status.getText(), utf8("使用メモリー 42%"));
    const auto gothic = getInstalledTypefaceName("MS Gothic");
    EXPECT_EQ(status.getFont().getTypefaceName(), gothic) << "Japanese drawn in " << latin;
    EXPECT_EQ(status.getFont().getHeight(), 13.0f);
    EXPECT_EQ(window->getMenuBarNames(),
              juce::StringArray(juce::Array<juce::String>{utf8("ファイル"), utf8("編集"), utf8("ヘルプ")}));
    // The bar itself took them (it asks for them again once told they changed).
    const auto shown = [menuBar]
    {
        juce::StringArray names;
        for (auto* item : menuBar->getChildren())
            if (auto* handler = item->getAccessibilityHandler())
                names.add(handler->getTitle());
        return names;
    };
    EXPECT_TRUE(pumpUntil([&] { return shown() == window->getMenuBarNames(); }))
        << shown().joinIntoString(",");

    // And back: English in the Latin font again.
    settings.englishButton.setToggleState(true, juce::sendNotificationSync);
    status.setText(TRANS("Used Memory") + " 42%", juce::dontSendNotification);
    EXPECT_EQ(status.getFont().getTypefaceName(), latin);
    EXPECT_EQ(window->getMenuBarNames(), juce::StringArray({"File", "Edit", "Help"}));

    window->getContentComponent()->removeChildComponent(&status);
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

        // The pedal's status, one line each, painted over the editor page (1280 px wide at
        // the window's default size) and over the list beside its pool on the library
        // pages (about 1000 px): its texts start 120 px into a centred column of 720 px.
        std::vector<textfit::Overflow> page;
        for (const int width : {1280, 1000})
        {
            const float textWidth = static_cast<float>(width - ((width - 720) / 2 + 120));
            const auto where = "status on " + juce::String(width) + " px";
            for (const char* headline : {"No Device Found", "Loading...", "Device Found, Loading...", "Error",
                                         "ALL Initialize, Processing..."})
                textfit::checkLine(page, where, TRANS(headline), getAppFont(32.0f, juce::Font::bold),
                                   textWidth);
            for (const char* help :
                 {"1. Please check that a compatible KEST device is connected to this computer "
                  "via USB cable.",
                  "2. Please turn the KEST device OFF and then ON"})
                textfit::checkLine(page, where, TRANS(help), getAppFont(16.0f, juce::Font::bold), textWidth);
        }
        EXPECT_TRUE(page.empty()) << textfit::describe(page);
    }
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}

namespace
{
/** The texts of the string literals from the opening quote at `at` on (adjacent literals
    joined, as the compiler joins them), unescaped; `at` moves past them. */
juce::String readLiterals(const juce::String& source, int& at)
{
    juce::String text;
    for (;;)
    {
        while (at < source.length() && juce::CharacterFunctions::isWhitespace(source[at]))
            ++at;
        if (at >= source.length() || source[at] != '"')
            return text;
        for (++at; at < source.length() && source[at] != '"'; ++at)
        {
            if (source[at] != '\\')
            {
                text += source[at];
                continue;
            }
            const auto escaped = source[++at];
            text += escaped == 'n'   ? juce::juce_wchar('\n')
                    : escaped == 't' ? juce::juce_wchar('\t')
                                     : escaped;
        }
        ++at;
    }
}

/** Every text the program's sources pass to the translation as a literal, with the files
    that pass one through a variable instead. */
struct TranslatedTexts
{
    std::map<juce::String, juce::String> literals; ///< text, the first file that has it
    std::set<juce::String> throughVariables;       ///< file names
};

TranslatedTexts scanSources()
{
    TranslatedTexts found;
    const auto sources = juce::File(QUORVEL_SOURCE_DIR).getChildFile("src");
    for (const auto& file : sources.findChildFiles(juce::File::findFiles, true, "*.cpp;*.h"))
    {
        const auto source = file.loadFileAsString();
        for (const char* call : {"TRANS", "translate"})
            for (int at = source.indexOf(call); at >= 0; at = source.indexOf(at + 1, call))
            {
                const bool wordStart =
                    at == 0 ||
                    !(juce::CharacterFunctions::isLetterOrDigit(source[at - 1]) || source[at - 1] == '_');
                int open = at + static_cast<int>(std::strlen(call));
                while (open < source.length() && source[open] == ' ')
                    ++open;
                if (!wordStart || open >= source.length() || source[open] != '(')
                    continue;
                int literal = open + 1;
                while (literal < source.length() && juce::CharacterFunctions::isWhitespace(source[literal]))
                    ++literal;
                if (literal < source.length() && source[literal] == '"')
                    found.literals.emplace(readLiterals(source, literal), file.getFileName());
                else if (!source.substring(at - 9, at).contains("define"))
                    found.throughVariables.insert(file.getFileName());
            }
    }
    return found;
}
} // namespace

// Every text of the program that goes through the translation has its Japanese entry in
// the shipped file, so that nothing shows in English in a Japanese program.
TEST(ShippedTranslation, EveryTranslatedTextOfTheProgramHasItsJapaneseEntry)
{
    const juce::LocalisedStrings shipped(
        juce::File(QUORVEL_SOURCE_DIR).getChildFile("resources/Localization/strings.trans"), false);
    const auto& entries = shipped.getMappings();
    const auto found = scanSources();
    ASSERT_GT(found.literals.size(), 150u) << "the sources were not read";

    // The texts that reach the translation through a variable, by the files that pass them:
    // a new such place must bring its texts here.
    const std::map<juce::String, std::vector<const char*>> viaVariables{
        {"EditorPageComponent.cpp", {"ADD", "DELETE", "CLIP", "SAVE", "TAP", "TUNER"}},
        {"NavBarComponent.cpp", {"Eject", "Reload", "Emulation"}},
        {"DeviceSettingsComponent.cpp",
         {"CHROMATIC", "GUITAR", "OPEN A", "OPEN D", "OPEN E", "OPEN G", "DADGAD", "BASS"}},
        {"DeviceStatusMessage.cpp",
         {"No Device Found", "Loading...", "Device Found, Loading...", "Error",
          "ALL Initialize, Processing..."}},
        {"NewsList.cpp", {"CREATOR PATCHES", "KEST FACTORY PATCHES"}},
    };
    std::set<juce::String> known;
    for (const auto& [file, texts] : viaVariables)
        known.insert(file);
    EXPECT_EQ(found.throughVariables, known);

    juce::StringArray missing;
    for (const auto& [text, file] : found.literals)
        if (!entries.containsKey(text))
            missing.add(file + ": \"" + text + "\"");
    for (const auto& [file, texts] : viaVariables)
        for (const char* text : texts)
            if (!entries.containsKey(text))
                missing.add(file + ": \"" + text + "\"");
    EXPECT_TRUE(missing.isEmpty()) << missing.size() << " without Japanese:\n"
                                   << missing.joinIntoString("\n");
}

// Every text of the translation, in English and in Japanese, opened as a notice at the
// height the callers give (124): the notice grows to its text, which stands whole above
// the "OK" and inside the margins. Counts and folders are filled in as the program fills
// them.
TEST(ShippedTranslation, EveryTextReadsWholeInANotice)
{
    const juce::LocalisedStrings shipped(
        juce::File(QUORVEL_SOURCE_DIR).getChildFile("resources/Localization/strings.trans"), false);
    const auto& entries = shipped.getMappings();
    ASSERT_GT(entries.size(), 150);
    QuorvelLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
    const auto filled = [](juce::String text)
    {
        return text.replace("%1", "12")
            .replace("%2", "/home/someone/Documents/KEST Quorvel/ImpulseResponses")
            .replace("%s", "Clips damaged 2.db");
    };
    const auto check = [](const juce::String& text, const char* language)
    {
        QVDialogComponent notice(text, true);
        notice.setSize(352, juce::jmax(124, QVDialogComponent::heightFor(text, true)));
        const int unreadable = textfit::unreadableNoticePixels(notice);
        EXPECT_EQ(unreadable, 0) << language << " \"" << text << "\" at height " << notice.getHeight();
    };
    {
        AppTestEnvironment environment; // English: the built-in texts and their font
        for (const auto& key : entries.getAllKeys())
            check(filled(key), "en");
    }
    {
        textfit::ShippedJapanese japanese;
        for (const auto& value : entries.getAllValues())
            check(filled(value), "ja");
    }
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}
