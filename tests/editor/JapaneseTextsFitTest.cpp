// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's Japanese texts at the window's default size: every label and button text,
// and the captions the views paint themselves, fit their boxes in their own fonts, and a
// label's value is still shown beside its caption.
#include "EditorFixture.h"
#include "app/AppFont.h"
#include "app/QuorvelLookAndFeel.h"
#include "app/TranslatedTextFit.h"
#include "editor/DeviceSettingsComponent.h"
#include "editor/EffectPedalComponent.h"

using textfit::check;

namespace
{
/** The editor page's size in the main window at its default size (1280 x 700, less the
    navigation bar). */
constexpr int pageWidth = 1280, pageHeight = 602;
} // namespace

TEST_F(EditorTest, JapaneseTextsFitTheirBoxes)
{
    textfit::ShippedJapanese japanese;
    QuorvelLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
    connectAndOpen();
    page->setSize(pageWidth, pageHeight);
    ASSERT_TRUE(waitForViews(11));
    ASSERT_EQ(page->getProcessorLabel().getText(), TRANS("Processor") + " 50%");

    std::vector<textfit::Overflow> found = textfit::overflowsIn(*page);
    DeviceSettingsComponent settings;
    settings.setSize(535, 475);
    for (const auto& o : textfit::overflowsIn(settings))
        found.push_back(o);

    // What the page and its pedal views paint, in the boxes and fonts of their paint code.
    const float b = pageWidth / 2;
    check(found, "page LEVEL", TRANS("LEVEL"), getAppFont(12, juce::Font::bold), {b + 352, 26, 54, 14});
    for (const auto& view : page->getPedalViews())
    {
        const float s = static_cast<float>(view->getWidth()) / 240.0f;
        check(found, "pedal TYPE", TRANS("TYPE"), getAppFont(15 * s, juce::Font::bold),
              {0, 0, 40 * s, 16 * s});
        for (const char* text : {"MISSING EFFECT\nNOT FOUND", "PROCESS OVERFLOW CHANGE EFFECT"})
            check(found, "pedal notice", TRANS(text), getAppFont(15 * s, juce::Font::bold),
                  {0, 0, 160 * s, 30 * s});
    }

    // The library pages' texts, which this floor does not build, in boxes of their sizes
    // in the library's code. The effect page's load button keeps its text to the bar's
    // body, left of the arrow head: the picture's text area (26, 2, 222, 42) drawn at half
    // size, in 15 bold.
    check(found, "effect info load button", TRANS("Load to Device"), getAppFont(15, juce::Font::bold),
          {0, 0, 111, 21});
    struct Column
    {
        const char* title;
        int width, headerHeight;
    };
    for (const auto& c : {Column{"Category", 160, 35}, Column{"Effect", 170, 35}, Column{"Power", 96, 35},
                          Column{"Comment", 180, 35}, Column{"Use", 80, 35}, Column{"IR Number", 128, 35},
                          Column{"IR Category", 192, 35}, Column{"IR Name", 200, 35}})
        textfit::checkColumnTitle(found, "library column", TRANS(c.title), c.width, c.headerHeight);
    juce::TextButton backup(TRANS("Backup All")), restore(TRANS("Restore All"));
    juce::Label memory;
    memory.setFont(getAppFont(13.0f, juce::Font::plain));
    memory.setText(TRANS("Used Memory") + " 100%", juce::dontSendNotification);
    for (auto* part : std::initializer_list<juce::Component*>{&backup, &restore, &memory})
    {
        part->setSize(part == &memory ? 120 : 114, part == &memory ? 13 : 23);
        for (const auto& o : textfit::overflowsIn(*part))
            found.push_back(o);
    }

    EXPECT_TRUE(found.empty()) << textfit::describe(found);
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}
