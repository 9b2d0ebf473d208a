// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/QuorvelLookAndFeel.h"
#include "SnapshotPixels.h"
#include "app/EmbeddedImage.h"
#include "support/PumpUntil.h"

#include <gtest/gtest.h>

using juce::Colour;

namespace
{
const Colour panel(0xff282f39);
const Colour lightText(0xffd4ecf3);
// The header fill 36424f and the title bar 364250 differ only by one step of blue, so the checks
// that use these two constants compare with tolerance 0; a tolerance of 1 could not tell them
// apart.
const Colour headerFill(0xff36424f);
const Colour titleBar(0xff364250);
const Colour transparent(0x00000000);

// Each test gets a fresh look and feel, because GoogleTest builds a new fixture object per test.
// Tests either call one draw method straight into a blank image or attach the look and feel to a
// real component and take a snapshot, then probe single pixels or count pixels near a colour.
// Components are detached at the end, since JUCE needs a look and feel to outlive its users.
class LookAndFeelTest : public ::testing::Test
{
protected:
    QuorvelLookAndFeel lookAndFeel;
};

// One row of the shading table: a base colour and mouse flags go in, and the outline colour comes
// out. The colours are plain ARGB numbers, turned into Colour where they are used.
struct ButtonCase
{
    const char* name;
    juce::uint32 background;
    bool highlighted, down;
    juce::uint32 expected;
};

// Red of the dark colour is 0x28 = 40. Hovering gives 255 - 215 / 1.1 = 59 (0x3b), and pressing
// while hovered gives 255 - 215 / 1.4 = 101 (0x65). The light colour darkens instead: 212 / 1.1 =
// 192 (0xc0). Pressing without hover leaves the colour as it was.
TEST_F(LookAndFeelTest, TextButtonIsAnOutlineShadedByMouseState)
{
    // Brighter by 0.1 = 255 - (255 - c) / 1.1, by 0.4 = 255 - (255 - c) / 1.4; darker by 0.1 = c / 1.1.
    const ButtonCase cases[] = {
        {"normal", 0xff282f39, false, false, 0xff282f39},
        {"down without hover", 0xff282f39, false, true, 0xff282f39},
        {"dark colour, hovered", 0xff282f39, true, false, 0xff3b414b},
        {"hovered and pressed", 0xff282f39, true, true, 0xff656a71},
        {"light colour, hovered", 0xffd4ecf3, true, false, 0xffc0d6dc},
    };
    juce::TextButton button("OK");
    button.setSize(80, 30);
    for (const auto& c : cases)
    {
        // Adds the row's name to a failure message, since the same checks run for every row.
        SCOPED_TRACE(c.name);
        auto image = snapshot::blank(80, 30);
        {
            // The inner scope ends the Graphics object before the pixels are read, so drawing is
            // finished by then.
            juce::Graphics g(image);
            lookAndFeel.drawButtonBackground(g, button, Colour(c.background), c.highlighted, c.down);
        }
        // Column 2 is the first one inside the inset, and row 15 is half way down, away from the
        // corners. The tolerance of 1 absorbs rounding in the shading.
        EXPECT_TRUE(snapshot::near(image.getPixelAt(2, 15), Colour(c.expected), 1))
            << snapshot::hex(image.getPixelAt(2, 15));
        EXPECT_EQ(image.getPixelAt(12, 15).getAlpha(), 0) << "a text button has no fill";
        EXPECT_EQ(image.getPixelAt(0, 15).getAlpha(), 0) << "the outline is inset by 2 pixels";
    }
}

TEST_F(LookAndFeelTest, FullyTransparentButtonColourDrawsNothing)
{
    juce::TextButton button("OK");
    button.setSize(80, 30);
    auto image = snapshot::blank(80, 30);
    {
        juce::Graphics g(image);
        // Both mouse flags are set so that shading would show up if it made a fully transparent
        // colour visible.
        lookAndFeel.drawButtonBackground(g, button, transparent, true, true);
    }
    EXPECT_EQ(snapshot::count(image, image.getBounds(), transparent, 0), 80 * 30);
}

TEST_F(LookAndFeelTest, TextButtonSnapshotUsesThePaletteColours)
{
    juce::TextButton button("Backup All");
    button.setLookAndFeel(&lookAndFeel);
    button.setSize(120, 30);
    const auto image = snapshot::of(button);
    EXPECT_TRUE(snapshot::near(image.getPixelAt(2, 15), panel, 1)) << snapshot::hex(image.getPixelAt(2, 15));
    // The area lies inside the outline, so only the label can supply light pixels. The wide
    // tolerance also accepts partly blended glyph edges.
    EXPECT_GT(snapshot::count(image, {10, 4, 100, 22}, lightText, 40), 10) << "the text is light";
    button.setLookAndFeel(nullptr);
}

TEST_F(LookAndFeelTest, DisabledToggleButtonFadesItsTextButNotItsMark)
{
    juce::ToggleButton toggle("Japanese");
    toggle.setLookAndFeel(&lookAndFeel);
    toggle.setColour(juce::ToggleButton::textColourId, lightText);
    toggle.setToggleState(true, juce::dontSendNotification);
    toggle.setSize(160, 22);
    const auto enabled = snapshot::of(toggle);
    toggle.setEnabled(false);
    const auto disabled = snapshot::of(toggle);

    const juce::Rectangle<int> mark(4, 4, 16, 16);
    // ASSERT stops at the first different pixel instead of reporting up to 256 of them.
    for (int y = mark.getY(); y < mark.getBottom(); ++y)
        for (int x = mark.getX(); x < mark.getRight(); ++x)
            ASSERT_EQ(enabled.getPixelAt(x, y), disabled.getPixelAt(x, y)) << x << "," << y;
    // Equal marks alone would also pass if neither were drawn, so the dot is looked for as well.
    EXPECT_GT(snapshot::count(enabled, {4, 4, 16, 16}, Colour(0xfff7aa67), 30), 10)
        << "the 'on' mark has its dot";

    // Finds the strongest alpha from x = 28 on, which is right of the mark. The maximum is used
    // because glyph edges are only partly opaque; the core of a stroke shows the real text alpha,
    // 255 when enabled and about half of that, 128, when disabled.
    auto brightestAlpha = [](const juce::Image& image)
    {
        int best = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 28; x < image.getWidth(); ++x)
                best = juce::jmax(best, (int)image.getPixelAt(x, y).getAlpha());
        return best;
    };
    EXPECT_EQ(brightestAlpha(enabled), 255);
    EXPECT_NEAR(brightestAlpha(disabled), 128, 2);
    toggle.setLookAndFeel(nullptr);
}

TEST_F(LookAndFeelTest, TextEditorGetsATwoPixelOutline)
{
    juce::TextEditor editor;
    editor.setLookAndFeel(&lookAndFeel);
    editor.setSize(100, 24);
    const auto image = snapshot::of(editor);
    for (int x : {0, 1})
        EXPECT_TRUE(snapshot::near(image.getPixelAt(x, 12), Colour(0xff364250), 1)) << x;
    // Column 5 is past the outline and shows the editor's background.
    EXPECT_TRUE(snapshot::near(image.getPixelAt(5, 12), Colour(0xff1c2026), 1));
    editor.setLookAndFeel(nullptr);
}

// With the keyboard focus the outline takes the look and feel's focus colour (the
// palette's orange), not the editor's plain outline colour.
TEST_F(LookAndFeelTest, FocusedTextEditorOutlineIsTheFocusColour)
{
    EXPECT_EQ(lookAndFeel.findColour(juce::TextEditor::focusedOutlineColourId), Colour(0xfff7aa67));
    juce::TextEditor editor;
    editor.setLookAndFeel(&lookAndFeel);
    editor.setSize(100, 24);
    // A component can take keyboard focus only when it is showing, so the editor needs its own
    // desktop window first.
    editor.addToDesktop(0);
    editor.setVisible(true);
    editor.toFront(true);
    editor.grabKeyboardFocus();
    // Focus can arrive later through the message loop, so the test waits for it. Without focus the
    // colour checks below would mean nothing, hence ASSERT.
    ASSERT_TRUE(pumpUntil([&editor] { return editor.hasKeyboardFocus(true); }));
    const auto image = snapshot::of(editor);
    for (int x : {0, 1})
        EXPECT_TRUE(snapshot::near(image.getPixelAt(x, 12), Colour(0xfff7aa67), 1)) << x;
    editor.removeFromDesktop();
    editor.setLookAndFeel(nullptr);
}

TEST_F(LookAndFeelTest, TableHeaderHasBandsSortArrowAndFavouriteStar)
{
    // The columns have ids 1 and 6 and cover x 0 to 99 and 100 to 163, which is where the areas
    // below come from.
    juce::TableHeaderComponent header;
    header.setLookAndFeel(&lookAndFeel);
    header.addColumn("Name", 1, 100);
    header.addColumn("Fav", 6, 64);
    header.setSize(164, 24);
    const auto plain = snapshot::of(header);

    EXPECT_TRUE(snapshot::near(plain.getPixelAt(8, 8), headerFill, 0))
        << snapshot::hex(plain.getPixelAt(8, 8));
    for (int y : {19, 23})
        EXPECT_TRUE(snapshot::near(plain.getPixelAt(8, y), panel, 0)) << "bottom band, row " << y;
    for (int x : {96, 99})
        EXPECT_TRUE(snapshot::near(plain.getPixelAt(x, 8), panel, 0)) << "column end strip, x " << x;
    // Column 95 still has the fill, so the end strip begins exactly at 96 and is 4 pixels wide.
    EXPECT_TRUE(snapshot::near(plain.getPixelAt(95, 8), headerFill, 0));

    const Colour headerText(0xffa9a9a9);
    EXPECT_GT(snapshot::count(plain, {0, 0, 100, 24}, headerText, 10), 10) << "\"Name\" is written";
    EXPECT_EQ(snapshot::count(plain, {100, 0, 64, 24}, headerText, 10), 0) << "\"Fav\" is never written";
    EXPECT_GT(snapshot::count(plain, {100, 0, 64, 24}, Colour(0xfff7aa67), 30), 20)
        << "the star stands for it";

    const Colour arrow(0xff808080);
    // In a 40-pixel header the arrow takes the last 20 pixels of the column's text area.
    header.setSize(164, 40);
    const juce::Rectangle<int> arrowBox(70, 0, 16, 40);
    // Counting the same box before sorting shows that neither the title's glyph edges nor the
    // bands pass for arrow pixels.
    EXPECT_EQ(snapshot::count(snapshot::of(header), arrowBox, arrow, 6), 0) << "no arrow while unsorted";
    // The first argument is the column id, not its index; true means forward order.
    header.setSortColumnId(1, true);
    const auto sorted = snapshot::of(header);
    EXPECT_GT(snapshot::count(sorted, arrowBox, arrow, 6), 3) << "the sorted column shows its arrow";
    header.setLookAndFeel(nullptr);
}

TEST_F(LookAndFeelTest, MenuShortcutStaysClearOfTheMenuEdge)
{
    // inkIn counts what was drawn by subtracting the pixels close to the background from the
    // area's total, so it works for text of any colour.
    const Colour menuBackground(0xff1c2026);
    const auto inkIn = [&](const juce::Image& image, juce::Rectangle<int> area)
    { return area.getWidth() * area.getHeight() - snapshot::count(image, area, menuBackground, 12); };
    auto image = snapshot::blank(200, 22, menuBackground);
    {
        juce::Graphics g(image);
        // Of the five flags only the active one is set: no separator, highlight, tick or submenu
        // arrow adds ink of its own.
        lookAndFeel.drawPopupMenuItem(g, image.getBounds(), false, true, false, false, false,
                                      "Preferences...", "ctrl + ,", nullptr, nullptr);
    }
    // Taken from the class constant, so the test follows a changed margin. The area from 140 to
    // the edge has a width only while the margin is below 60.
    const int edge = 200 - QuorvelLookAndFeel::popupShortcutMargin;
    EXPECT_GT(inkIn(image, {140, 0, edge - 140, 22}), 5) << "the shortcut is drawn";
    EXPECT_EQ(inkIn(image, {edge, 0, 200 - edge, 22}), 0) << "nothing within the margin";
}

TEST_F(LookAndFeelTest, TitleBarIsFilledAndLabelledInThePalette)
{
    juce::DocumentWindow window("KEST Quorvel", Colour(0xff1c2026), juce::DocumentWindow::allButtons, false);
    window.setLookAndFeel(&lookAndFeel);

    auto image = snapshot::blank(300, 24);
    {
        juce::Graphics g(image);
        lookAndFeel.drawDocumentWindowTitleBar(window, g, 300, 24, 0, 300, nullptr, false);
    }
    EXPECT_TRUE(snapshot::near(image.getPixelAt(2, 2), titleBar, 0));
    EXPECT_TRUE(snapshot::near(image.getPixelAt(297, 21), titleBar, 0));
    EXPECT_GT(snapshot::count(image, {100, 0, 100, 24}, lightText, 30), 10) << "the centred title";
    // Together with the count above this shows the title is centred, not placed at the left.
    EXPECT_EQ(snapshot::count(image, {0, 0, 90, 24}, lightText, 30), 0);

    auto empty = snapshot::blank(300, 24);
    {
        juce::Graphics g(empty);
        // Only the width is 0; the title space is still 300, so a title drawn regardless of the
        // width would be noticed.
        lookAndFeel.drawDocumentWindowTitleBar(window, g, 0, 24, 0, 300, nullptr, false);
    }
    EXPECT_EQ(snapshot::count(empty, empty.getBounds(), transparent, 0), 300 * 24)
        << "zero width draws nothing";
    window.setLookAndFeel(nullptr);
}

// The knob is drawn at its picture's size so its pixels can be compared one to one.
class KnobTest : public LookAndFeelTest
{
protected:
    static constexpr int size = 108;
    // Angles are in radians, clockwise from the top: 135 degrees to either side. Position 0
    // therefore points down-left and 0.5 straight up.
    static constexpr float start = -2.35619449f;
    static constexpr float end = 2.35619449f;

    // The position is passed in directly and the slider's value plays no part; tests vary the
    // slider's range, skew and enabled state instead.
    juce::Image drawKnob(float position)
    {
        auto image = snapshot::blank(size, size);
        juce::Graphics g(image);
        lookAndFeel.drawRotarySlider(g, 0, 0, size, size, position, start, end, slider);
        return image;
    }

    // Gives the expected pixels by drawing the embedded picture alone into an image of the same
    // size as the knob's.
    static juce::Image drawPicture(const char* name)
    {
        auto image = snapshot::blank(size, size);
        juce::Graphics g(image);
        g.drawImage(getEmbeddedImage(name), juce::Rectangle<float>(0, 0, size, size),
                    juce::RectanglePlacement::centred);
        return image;
    }

    // Counts pixels that are not within 2 of each other; the area must lie inside both images.
    static int differingPixels(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += snapshot::near(a.getPixelAt(x, y), b.getPixelAt(x, y), 2) ? 0 : 1;
        return n;
    }

    void SetUp() override { slider.setLookAndFeel(&lookAndFeel); }
    void TearDown() override { slider.setLookAndFeel(nullptr); }

    juce::Slider slider{juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox};
};

TEST_F(KnobTest, BackgroundFollowsTheSymmetricSkew)
{
    // The pointer at the minimum points down-left; the upper right quarter shows only the background.
    const juce::Rectangle<int> upperRight(size / 2, 0, size / 2, size / 2);
    const auto pan = drawPicture("Pedal_Knob_Pan_BG.png");
    const auto vol = drawPicture("Pedal_Knob_Vol_BG.png");
    // If the pictures were equal here, the comparisons below would pass with either background.
    ASSERT_GT(differingPixels(pan, vol, upperRight), 0) << "the two backgrounds must differ there";

    slider.setRange(0.0, 100.0);
    EXPECT_EQ(differingPixels(drawKnob(0.0f), vol, upperRight), 0) << "an ordinary knob";
    // A factor of 1 keeps the scale linear, so only the symmetric flag changes between the two
    // drawings.
    slider.setSkewFactor(1.0, true);
    EXPECT_EQ(differingPixels(drawKnob(0.0f), pan, upperRight), 0) << "a pan knob";
}

TEST_F(KnobTest, PointerColourFollowsEnabledState)
{
    // At the middle of a symmetric sweep the pointer points straight up; sample its middle.
    const int px = size / 2;
    // The mean of the distances 108 / 27 = 4 and 108 / 5 = 21.6 is 12.8, rounded to 13, so the
    // sample is at (54, 41).
    const int py = size / 2 - juce::roundToInt((size / 27.0f + size / 5.0f) / 2.0f);
    const auto background = drawPicture("Pedal_Knob_Vol_BG.png").getPixelAt(px, py);

    const auto enabled = drawKnob(0.5f).getPixelAt(px, py);
    // The pointer is translucent, so the expected colour is blended over the background pixel at
    // the same spot.
    EXPECT_TRUE(snapshot::near(enabled, background.overlaidWith(Colour(0xff8f9fa7).withAlpha(0.7f)), 3))
        << snapshot::hex(enabled);

    slider.setEnabled(false);
    const auto disabled = drawKnob(0.5f).getPixelAt(px, py);
    // Disabled, the pointer is grey at alpha 0x80, about half opaque.
    EXPECT_TRUE(snapshot::near(disabled, background.overlaidWith(Colour(0x80808080)), 3))
        << snapshot::hex(disabled);

    // Off the pointer's line nothing is drawn over the background.
    const auto beside = drawKnob(0.5f).getPixelAt(px + 12, py);
    EXPECT_TRUE(snapshot::near(beside, drawPicture("Pedal_Knob_Vol_BG.png").getPixelAt(px + 12, py), 2));
}
} // namespace
