// SPDX-License-Identifier: GPL-3.0-or-later
// The library's Japanese texts: every dialog of the library at the size it is opened
// with, the IR page with a connected pedal and the news navigation with the server's news
// tree, each at its size in the main window. Every label, button and column title, and
// the texts the views paint themselves (in the boxes and fonts of their paint code), fit.
#include "IRPageFixture.h"
#include "app/AppFont.h"
#include "app/QuorvelLookAndFeel.h"
#include "app/TranslatedTextFit.h"
#include "library/EffectPropertiesComponent.h"
#include "library/IRPropertiesComponent.h"
#include "library/NewsNavComponent.h"
#include "library/PatchGroupPropertiesComponent.h"
#include "library/PatchPropertiesComponent.h"
#include "library/SavePatchDialogComponent.h"
#include "online/NewsList.h"

namespace
{
/** The pages' size in the main window at its default size (1280 x 700, less the
    navigation bar). */
constexpr int pageWidth = 1280, pageHeight = 602;

/** The Japanese texts and the program's look and feel, for one test. */
struct JapaneseLook
{
    JapaneseLook() { juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel); }
    ~JapaneseLook() { juce::LookAndFeel::setDefaultLookAndFeel(nullptr); }

    textfit::ShippedJapanese japanese;
    QuorvelLookAndFeel lookAndFeel;
};

void add(std::vector<textfit::Overflow>& found, const juce::String& where, juce::Component& view)
{
    for (auto o : textfit::overflowsIn(view))
    {
        o.where = where + ": " + o.where;
        found.push_back(o);
    }
}
} // namespace

// The dialogs at the sizes their windows give them, the optional "Device" line of a
// group backed up from a pedal shown.
TEST_F(IRListTest, JapaneseTextsFitTheLibraryDialogs)
{
    JapaneseLook look;
    ASSERT_NO_FATAL_FAILURE(connectPedal());
    std::vector<textfit::Overflow> found;

    auto record = devicePatch(0);
    PatchPropertiesComponent properties(&record);
    juce::ValueTree group("PatchPoolGroup");
    group.setProperty("name", "Group", nullptr);
    group.setProperty("device", "QV-G11", nullptr);
    PatchGroupPropertiesComponent groupProperties(&group);
    SavePatchDialogComponent save(0);
    juce::ValueTree ir("IRPoolItem");
    ir.setProperty("name", "Cab", nullptr);
    IRPropertiesComponent rename(&ir);
    EffectPropertiesComponent effect(0x02000020);
    struct Case
    {
        const char* name;
        juce::Component& view;
        int width, height;
    };
    for (const auto& c :
         {Case{"Patch Properties", properties, 352, 347},
          Case{"Patch Group Properties", groupProperties, 352, 176}, Case{"Save Changes", save, 352, 124},
          Case{"Rename IR", rename, 352, 128}, Case{"Effect Properties", effect, 535, 337}})
    {
        c.view.setSize(c.width, c.height);
        add(found, c.name, c.view);
    }
    EXPECT_TRUE(found.empty()) << textfit::describe(found);
}

// The IR page: the list's column titles and the category and empty-slot texts its rows
// paint, and the pool beside it.
TEST_F(IRListTest, JapaneseTextsFitTheIrPage)
{
    JapaneseLook look;
    ASSERT_NO_FATAL_FAILURE(connectIrPedal());
    ASSERT_NO_FATAL_FAILURE(makePage());
    page->setSize(pageWidth, pageHeight);
    pump(50);
    std::vector<textfit::Overflow> found;
    add(found, "IR page", *page);

    auto& header = list().getHeader();
    const auto bold27 = getAppFont(27.0f, juce::Font::bold);
    const float category = static_cast<float>(header.getColumnWidth(2));
    for (const char* text : {"FACTORY", "USER"})
        textfit::checkLine(found, "IR category", TRANS(text), bold27, category - 32);
    textfit::checkLine(found, "IR name", TRANS("<EMPTY>"), bold27,
                       static_cast<float>(header.getColumnWidth(3) - 48));
    EXPECT_TRUE(found.empty()) << textfit::describe(found);
}

// The news navigation at its preferred width in the page, with the tree the server's
// Japanese news list gives: the title and every entry, each in its item's width.
TEST(LibraryTexts, JapaneseTextsFitTheNewsNavigation)
{
    JapaneseLook look;
    // Built under the translations, as the server connection builds it.
    const auto tree = buildNewsTree(
        juce::File(QUORVEL_SOURCE_DIR "/tools/content/news/QV3Newsnav_j.txt").loadFileAsString());
    ASSERT_GT(tree.getNumChildren(), 0);
    NewsNavComponent nav({});
    nav.setSize(256, pageHeight);
    nav.setNewsTree(tree);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);

    std::vector<textfit::Overflow> found;
    textfit::checkLine(found, "news title", TRANS("Updates"), getAppFont(16.0f, juce::Font::bold),
                       static_cast<float>(nav.getWidth() - 16));
    auto& view = nav.getTreeView();
    // Every entry opened, as a user reading the whole tree sees it.
    for (int row = 0; row < view.getNumRowsInTree(); ++row)
        view.getItemOnRow(row)->setOpen(true);
    ASSERT_GT(view.getNumRowsInTree(), tree.getNumChildren());
    for (int row = 0; row < view.getNumRowsInTree(); ++row)
    {
        auto* item = view.getItemOnRow(row);
        const bool heading = item->mightContainSubItems();
        textfit::checkLine(found, "news entry", item->getUniqueName(),
                           getAppFont(heading ? 18.0f : 14.0f, juce::Font::bold),
                           static_cast<float>(item->getItemPosition(false).getWidth() - 4));
    }
    EXPECT_TRUE(found.empty()) << textfit::describe(found);
}
