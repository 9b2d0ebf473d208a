// SPDX-License-Identifier: GPL-3.0-or-later
#include "SnapshotPixels.h"
#include "app/QVImageComponent.h"
#include "app/QVTransparentButton.h"
#include "app/QuorvelLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
// Paints a popup menu item, a button and an image component into memory images and checks single
// pixels or pixel counts, with no window opened. The menu item is drawn by the look and feel
// straight into a cleared image, while the components are sized first and then rendered by
// snapshot::of. Unpainted pixels stay at alpha 0, which is how the tests tell that nothing was
// drawn there.
const juce::Colour red(0xffff0000);

TEST(PopupMenuPictureItem, IsDrawnAsPictureWithOutlineWhenTicked)
{
    QuorvelLookAndFeel lookAndFeel;
    juce::DrawableImage icon;
    icon.setImage(snapshot::blank(40, 40, red));
    const juce::Rectangle<int> area(0, 0, 100, 40);
    const juce::Colour outline(0xffdff8ff), highlight(0xff364258);

    // Each call starts from a new transparent image, so no result carries over. The fixed flags
    // describe an active item that is neither a separator nor a submenu.
    auto draw = [&](bool highlighted, bool ticked, const juce::String& text)
    {
        auto image = snapshot::blank(100, 40);
        juce::Graphics g(image);
        lookAndFeel.drawPopupMenuItem(g, area, false, true, highlighted, ticked, false, text, {}, &icon,
                                      nullptr);
        return image;
    };

    const auto ticked = draw(false, true, {});
    EXPECT_TRUE(snapshot::near(ticked.getPixelAt(1, 20), outline, 0))
        << snapshot::hex(ticked.getPixelAt(1, 20));
    EXPECT_TRUE(snapshot::near(ticked.getPixelAt(2, 20), outline, 0));
    EXPECT_EQ(ticked.getPixelAt(10, 20).getAlpha(), 0) << "no fill while not highlighted";
    // The 40 x 40 icon shrinks to 32 x 32 in the 40 pixel high item and covers rows 4 to 35, so
    // row 3 is still clear.
    EXPECT_EQ(ticked.getPixelAt(50, 20), red) << "the picture, reduced to fit, in the middle";
    EXPECT_EQ(ticked.getPixelAt(50, 3).getAlpha(), 0) << "the picture keeps 4 pixels off the edges";

    const auto highlighted = draw(true, false, {});
    EXPECT_TRUE(snapshot::near(highlighted.getPixelAt(10, 20), highlight, 0));
    EXPECT_EQ(highlighted.getPixelAt(0, 20).getAlpha(), 0) << "the highlight is inset by one pixel";

    const auto withText = draw(false, true, "HVB-8");
    EXPECT_FALSE(snapshot::near(withText.getPixelAt(1, 20), outline, 0))
        << "items with text are the framework's";
}

TEST(QVTransparentButton, DrawsOnlyItsTextInTheStateColour)
{
    const juce::Colour off(0xffd4ecf3), on(0xfff7aa67);
    QVTransparentButton button;
    button.setButtonText("Drive");
    button.setColour(juce::TextButton::textColourOffId, off);
    button.setColour(juce::TextButton::textColourOnId, on);
    button.setSize(100, 20);

    const auto normal = snapshot::of(button);
    EXPECT_EQ(normal.getPixelAt(1, 1).getAlpha(), 0) << "no background";
    // Tolerance 0 counts only fully covered glyph pixels, since antialiased edges have a lower
    // alpha. The exact number depends on the font, hence a lower bound.
    EXPECT_GT(snapshot::count(normal, normal.getBounds(), off, 0), 5);
    EXPECT_EQ(snapshot::count(normal, normal.getBounds(), on, 0), 0);

    button.setToggleState(true, juce::dontSendNotification);
    const auto toggled = snapshot::of(button);
    EXPECT_GT(snapshot::count(toggled, toggled.getBounds(), on, 0), 5);

    button.setEnabled(false);
    const auto disabled = snapshot::of(button);
    // Glyph edges are fainter than their cores, so the highest alpha stands for the text's
    // opacity: half of 255 is about 128.
    int strongest = 0;
    for (int y = 0; y < disabled.getHeight(); ++y)
        for (int x = 0; x < disabled.getWidth(); ++x)
            strongest = juce::jmax(strongest, (int)disabled.getPixelAt(x, y).getAlpha());
    EXPECT_NEAR(strongest, 128, 2) << "half opacity while disabled";
}

TEST(QVImageComponent, FitsItsImageCentredKeepingProportions)
{
    QVImageComponent picture("model");
    picture.setSize(40, 40);
    EXPECT_EQ(snapshot::count(snapshot::of(picture), {0, 0, 40, 40}, juce::Colours::transparentBlack, 0),
              1600);

    // The scale is the smaller of 40/20 and 40/10, so 20 x 10 becomes 40 x 20 and fills rows 10 to
    // 29.
    picture.setImage(snapshot::blank(20, 10, red));
    const auto image = snapshot::of(picture);
    EXPECT_EQ(image.getPixelAt(20, 20), red);
    EXPECT_EQ(image.getPixelAt(20, 5).getAlpha(), 0) << "above the centred 40 x 20 band";
    EXPECT_EQ(image.getPixelAt(20, 34).getAlpha(), 0) << "below it";
    EXPECT_EQ(image.getPixelAt(1, 20), red) << "scaled up to the full width";
}
} // namespace
