// SPDX-License-Identifier: GPL-3.0-or-later
// The news page's "Updates" navigation, driven by the mouse on a window of its own, and
// the page's choice of what to open: a clicked entry, the model page of a pedal that
// connects. The web view itself stays out of these tests (it is a child process that
// the program starts): the page is never on screen here, so it never makes one.
#include "LibraryFixture.h"
#include "library/NewsNavComponent.h"
#include "library/NewsNavItem.h"
#include "library/NewsPageComponent.h"

#include <thread>

namespace
{
constexpr int guitarModelId = 0x6E001A00; // the simulated guitar pedal's model

juce::ValueTree node(const char* type, const char* name, const char* url = nullptr)
{
    juce::ValueTree tree(type);
    tree.setProperty("name", name, nullptr);
    if (url != nullptr)
        tree.setProperty("url", url, nullptr);
    return tree;
}

/** A news tree as the server connection builds it: two models, the first with its
    start page, a latest update and two patch pages; the second without a start page. */
juce::ValueTree newsTree(const char* guitarStartPage = "http://127.0.0.1:1/g11/latest.html")
{
    auto root = node("root", "root");
    auto guitar = node("ModelTree", "QV-G11");
    guitar.setProperty("modelid", guitarModelId, nullptr);
    guitar.setProperty("defaultUrl", guitarStartPage, nullptr);
    auto latest = node("LatestUpdate", "LATEST UPDATE");
    latest.appendChild(node("UpdateDate", "2026-12-01", guitarStartPage), nullptr);
    guitar.appendChild(latest, nullptr);
    auto creators = node("CreatorPatchesTree", "CREATOR PATCHES");
    creators.appendChild(node("Patch", "Artist A", "http://127.0.0.1:1/g11/a.html"), nullptr);
    creators.appendChild(node("Patch", "Artist B", "http://127.0.0.1:1/g11/b.html"), nullptr);
    guitar.appendChild(creators, nullptr);
    root.appendChild(guitar, nullptr);
    auto bass = node("ModelTree", "QV-B11");
    bass.setProperty("modelid", 0x6E001B00, nullptr);
    bass.appendChild(node("Patch", "Bass Page", "http://127.0.0.1:1/b11/page.html"), nullptr);
    root.appendChild(bass, nullptr);
    return root;
}

/** The navigation alone on a window, its clicks recorded. */
struct NavOnScreen
{
    NavOnScreen()
    {
        nav.setBounds(0, 0, 256, 600);
        nav.addToDesktop(juce::ComponentPeer::windowIsTemporary);
        nav.setVisible(true);
    }

    /** The shown rows, "name height" each, top to bottom. */
    std::vector<std::string> rows()
    {
        std::vector<std::string> shown;
        auto& tree = nav.getTreeView();
        for (int i = 0; i < tree.getNumRowsInTree(); ++i)
            if (auto* item = tree.getItemOnRow(i))
                shown.push_back(item->getUniqueName().toStdString() + " " +
                                std::to_string(item->getItemHeight()));
        return shown;
    }

    /** Shows the tree and lets the navigation lay it out. */
    void show(juce::ValueTree tree)
    {
        nav.setNewsTree(tree);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    }

    /** Where the row is drawn in the navigation (the tree not scrolled, its root hidden). */
    juce::Rectangle<int> rowArea(int row)
    {
        auto& tree = nav.getTreeView();
        int y = tree.getY();
        for (int i = 0; i < row; ++i)
            y += tree.getItemOnRow(i)->getItemHeight();
        return {tree.getX(), y, tree.getWidth(), tree.getItemOnRow(row)->getItemHeight()};
    }

    /** A left click on the row's text, through the window. */
    void clickRow(const juce::String& name)
    {
        auto& tree = nav.getTreeView();
        for (int i = 0; i < tree.getNumRowsInTree(); ++i)
            if (auto* item = tree.getItemOnRow(i); item != nullptr && item->getUniqueName() == name)
            {
                const auto at = rowArea(i).getCentre().withX(tree.getX() + 40).toFloat();
                auto* peer = nav.getPeer();
                // Clicks far apart in time, so that no two make a double click.
                static auto t = juce::Time::currentTimeMillis();
                const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
                for (auto mods :
                     {juce::ModifierKeys(), juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                      juce::ModifierKeys()})
                    peer->handleMouseEvent(mouse, at, mods, juce::MouseInputSource::defaultPressure,
                                           juce::MouseInputSource::defaultOrientation, t += 300);
                juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
                return;
            }
        ADD_FAILURE() << "no row " << name;
    }

    juce::StringArray opened;
    NewsNavComponent nav{[this](const juce::String& url) { opened.add(url); }};
};

/** How many pixels of the image have exactly this colour. */
int pixelsOf(const juce::Image& image, juce::Colour colour, juce::Rectangle<int> area)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += image.getPixelAt(x, y) == colour ? 1 : 0;
    return n;
}
} // namespace

class NewsNavTest : public LibraryTest
{
};

// The tree as the navigation shows it: the root hidden, every entry open from the
// start, headings taller than pages, one selection at a time, no open/close buttons.
TEST_F(NewsNavTest, ShowsTheWholeTreeOpenWithHeadingsAndPages)
{
    NavOnScreen screen;
    auto& tree = screen.nav.getTreeView();
    EXPECT_FALSE(tree.isRootItemVisible());
    EXPECT_FALSE(tree.isMultiSelectEnabled());
    EXPECT_FALSE(tree.areOpenCloseButtonsVisible());
    EXPECT_EQ(tree.getIndentSize(), 0);
    EXPECT_EQ(tree.getBounds(), juce::Rectangle<int>(32, 32, 256 - 40, 600 - 32));
    EXPECT_TRUE(screen.rows().empty());

    screen.show(newsTree());
    const std::vector<std::string> expected = {"QV-G11 40",          "LATEST UPDATE 40", "2026-12-01 20",
                                               "CREATOR PATCHES 40", "Artist A 20",      "Artist B 20",
                                               "QV-B11 40",          "Bass Page 20"};
    EXPECT_EQ(screen.rows(), expected);
    // The first model at the top, below the hidden root.
    EXPECT_EQ(tree.getItemOnRow(0)->getItemPosition(true).getY(), 0);

    // A new tree replaces the whole navigation.
    auto other = node("root", "root");
    other.appendChild(node("Patch", "Only", "http://127.0.0.1:1/only.html"), nullptr);
    screen.show(other);
    EXPECT_EQ(screen.rows(), std::vector<std::string>{"Only 20"});
}

// A click on an entry with an address opens it; headings and models open nothing.
TEST_F(NewsNavTest, AClickOnAPageOpensItAndAClickOnAHeadingOpensNothing)
{
    NavOnScreen screen;
    screen.show(newsTree());
    screen.clickRow("Artist B");
    screen.clickRow("CREATOR PATCHES");
    screen.clickRow("QV-G11");
    screen.clickRow("2026-12-01");
    EXPECT_EQ(screen.opened,
              juce::StringArray({"http://127.0.0.1:1/g11/b.html", "http://127.0.0.1:1/g11/latest.html"}));
}

// The navigation follows its tree: entries added, removed or moved show at once (the
// entry opened), and a closed entry drops its rows until it opens again.
TEST_F(NewsNavTest, FollowsChangesOfTheTree)
{
    NavOnScreen screen;
    auto tree = newsTree();
    screen.show(tree);
    auto bass = tree.getChild(1);
    bass.appendChild(node("Patch", "Bass Two", "http://127.0.0.1:1/b11/two.html"), nullptr);
    EXPECT_EQ(screen.rows().back(), "Bass Two 20");
    bass.moveChild(1, 0, nullptr);
    EXPECT_EQ(screen.rows()[static_cast<size_t>(screen.rows().size() - 2)], "Bass Two 20");
    auto creators = tree.getChild(0).getChild(1);
    creators.removeChild(0, nullptr);
    const auto rows = screen.rows();
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "Artist A 20"), 0);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "Artist B 20"), 1);

    auto* guitar = screen.nav.getTreeView().getItemOnRow(0);
    ASSERT_NE(guitar, nullptr);
    guitar->setOpen(false);
    EXPECT_EQ(guitar->getNumSubItems(), 0);
    EXPECT_EQ(screen.rows().front(), "QV-G11 20");
    guitar->setOpen(true);
    EXPECT_EQ(guitar->getNumSubItems(), 2);
    EXPECT_EQ(screen.rows().front(), "QV-G11 40");
}

// The navigation as painted: white, the grey "Updates" title centred at the top,
// headings in grey and pages in blue.
TEST_F(NewsNavTest, PaintsTheTitleHeadingsAndPagesInTheirColours)
{
    NavOnScreen screen;
    screen.show(newsTree());
    const auto image = screen.nav.createComponentSnapshot(screen.nav.getLocalBounds(), true, 1.0f);
    EXPECT_EQ(image.getPixelAt(4, 4), juce::Colours::white);
    const juce::Colour title(0xff999999), heading(0xffa9a9a9), page(0xff4d6ccf);
    const int titleWidth = 256 - 16;
    // Centred: about as much ink left of the middle as right of it.
    const int left = pixelsOf(image, title, {0, 8, titleWidth / 2, 24});
    const int right = pixelsOf(image, title, {titleWidth / 2, 8, titleWidth / 2, 24});
    EXPECT_GT(left, 10);
    EXPECT_GT(right, 10);
    EXPECT_LT(std::abs(left - right), (left + right) / 3);
    EXPECT_EQ(pixelsOf(image, title, {titleWidth, 0, 16, 32}), 0);

    auto rowArea = [&screen](int row) { return screen.rowArea(row); };
    EXPECT_GT(pixelsOf(image, heading, rowArea(0)), 10); // QV-G11
    EXPECT_EQ(pixelsOf(image, page, rowArea(0)), 0);
    EXPECT_GT(pixelsOf(image, page, rowArea(2)), 3); // 2026-12-01
    EXPECT_EQ(pixelsOf(image, heading, rowArea(2)), 0);
    // The text starts 4 pixels into the row, at the row's left (indent 0).
    const auto first = rowArea(4);
    EXPECT_EQ(pixelsOf(image, page, first.withWidth(4)), 0);
    EXPECT_GT(pixelsOf(image, page, first.withTrimmedLeft(4).withWidth(16)), 0);
}

// The page: the tree from the server's thread reaches the navigation without the thread
// waiting; a pedal that connects opens its model's start page; a tree that arrives
// while a pedal is connected changes nothing until the next connection. No web view is
// made while the page has not been shown.
TEST_F(NewsNavTest, APedalThatConnectsOpensItsModelsStartPage)
{
    NewsPageComponent page(nullptr);
    page.setBounds(0, 0, 1280, 600);
    std::thread([&page] { page.newsTreeReceived(newsTree()); }).join();
    ASSERT_TRUE(pumpUntil([&page] { return page.getNav().getNewsTree().isValid(); }));
    EXPECT_TRUE(page.getRequestedPage().isEmpty());

    connectPedal();
    ASSERT_TRUE(pumpUntil([&page] { return page.getRequestedPage().isNotEmpty(); }));
    EXPECT_EQ(page.getRequestedPage(), "http://127.0.0.1:1/g11/latest.html");

    std::thread([&page] { page.newsTreeReceived(newsTree("http://127.0.0.1:1/g11/newer.html")); }).join();
    ASSERT_TRUE(pumpUntil(
        [&page]
        {
            return page.getNav().getNewsTree().getChild(0)["defaultUrl"] ==
                   juce::var("http://127.0.0.1:1/g11/newer.html");
        }));
    pump(200);
    EXPECT_EQ(page.getRequestedPage(), "http://127.0.0.1:1/g11/latest.html");

    // The next connection's notification, from a device thread, opens the newer page.
    std::thread([&page] { page.deviceStateChanged(); }).join();
    ASSERT_TRUE(
        pumpUntil([&page] { return page.getRequestedPage() == "http://127.0.0.1:1/g11/newer.html"; }));

    // A click in the page's navigation asks for that page as well.
    page.getNav().getTreeView().getItemOnRow(4)->itemClicked(
        juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                         0.0f, &page, &page, juce::Time(), {}, juce::Time(), 1, false));
    EXPECT_EQ(page.getRequestedPage(), "http://127.0.0.1:1/g11/a.html");
    EXPECT_EQ(page.getBrowser(), nullptr);
}

// Models the tree has no start page for leave the page where it is.
TEST_F(NewsNavTest, AModelWithoutAStartPageLeavesThePageAsItIs)
{
    for (bool withNode : {false, true})
    {
        NewsPageComponent page(nullptr);
        auto tree = newsTree();
        auto guitar = tree.getChild(0);
        if (withNode)
            guitar.removeProperty("defaultUrl", nullptr);
        else
            tree.removeChild(guitar, nullptr);
        std::thread([&page, tree] { page.newsTreeReceived(tree); }).join();
        ASSERT_TRUE(pumpUntil([&page] { return page.getNav().getNewsTree().isValid(); }));
        if (device().getState() != DeviceState::Connected)
            connectPedal();
        page.showModelNews();
        pump(100);
        EXPECT_TRUE(page.getRequestedPage().isEmpty()) << "with the model's node: " << withNode;
    }
}

// The page's layout: the web view's share on the left, the 4-pixel divider, the
// navigation on the right between 240 and 320 pixels; the page's own dark background.
TEST_F(NewsNavTest, LaysOutTheViewDividerAndNavigationSideBySide)
{
    NewsPageComponent page(nullptr);
    for (int width : {1280, 600})
    {
        page.setBounds(0, 0, width, 600);
        auto& nav = page.getNav();
        EXPECT_EQ(nav.getRight(), width);
        EXPECT_EQ(nav.getHeight(), 600);
        EXPECT_GE(nav.getWidth(), 240);
        EXPECT_LE(nav.getWidth(), 320);
        const auto image = page.createComponentSnapshot({0, 0, nav.getX() - 4, 600}, true, 1.0f);
        EXPECT_EQ(image.getPixelAt(10, 300), juce::Colour(0xff1a1e24));
    }
    EXPECT_EQ(page.getBrowser(), nullptr);
}
