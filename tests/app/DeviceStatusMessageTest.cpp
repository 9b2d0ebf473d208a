// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/DeviceStatusMessage.h"
#include "AppTestEnvironment.h"
#include "app/LoadingIndicatorComponent.h"
#include "support/PumpUntil.h"

#include <gtest/gtest.h>

namespace
{
// Checks the device status message and the loading indicator by painting them into images and
// counting pixels. For the status message, one helper draws a given state over a flat colour and
// the other counts what differs from that colour, area by area. The thresholds only tell clearly
// painted from nearly empty, so the exact shape of the glyphs doesn't matter. The indicator tests
// instead switch visibility while running the message loop, then look at a snapshot.
const juce::Colour background(0xff1c2026);

juce::Image paintStatus(int width, int height, int state)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    g.fillAll(background);
    drawDeviceStatusMessage(g, width, height, state);
    return image;
}

/** Pixels in the area that differ from the background. */
int paintedPixels(const juce::Image& image, juce::Rectangle<int> area)
{
    // Clipping keeps the loops inside the image; an area wholly outside it counts as 0.
    area = area.getIntersection(image.getBounds());
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt(x, y) != background)
                ++count;
    return count;
}
} // namespace

TEST(DeviceStatusMessage, PaintsHeadlineHelpLinesAndIconByState)
{
    AppTestEnvironment environment;
    // With middle = 301 the icon covers y 251 to 349, so the block ends where belowBlock starts,
    // at 351.
    const int width = 1280, height = 602, middle = height / 2;
    // Column 720 centred: left 280, texts from 400.
    const juce::Rectangle<int> headline(400, middle - 40, 880, 38), help(400, middle, 880, 45),
        icon(280, middle - 50, 99, 99), leftOfColumn(0, 0, 280, height),
        belowBlock(0, middle + 50, width, 250), aboveBlock(0, 0, width, middle - 50);

    struct Case
    {
        int state;
        bool headline, helpAndIcon;
        bool waitingForLists = false; ///< the program's own wait: no cable advice
    };
    // States 0 and 4 show everything, 1, 6 and 7 the headline alone, and the others nothing.
    // Waiting takes help and icon from 0 and 4 but doesn't make the blank state 3 paint.
    const Case cases[] = {{0, true, true},        {4, true, true},        {1, true, false},
                          {6, true, false},       {7, true, false},       {2, false, false},
                          {3, false, false},      {5, false, false},      {8, false, false},
                          {-1, false, false},     {0, true, false, true}, {4, true, true, true},
                          {1, true, false, true}, {3, false, false, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.state) + (c.waitingForLists ? " waiting" : ""));
        setWaitingForServerLists(c.waitingForLists);
        const auto image = paintStatus(width, height, c.state);
        // The flag outlives the paint call, so it is reset before the checks and can't leak into a
        // later case or test.
        setWaitingForServerLists(false);
        // Both sides are booleans: an area expected to be empty still passes with up to 200 stray
        // pixels.
        EXPECT_EQ(paintedPixels(image, headline) > 200, c.headline);
        EXPECT_EQ(paintedPixels(image, help) > 200, c.helpAndIcon);
        EXPECT_EQ(paintedPixels(image, icon) > 1000, c.helpAndIcon);
        EXPECT_EQ(paintedPixels(image, leftOfColumn), 0);
        EXPECT_EQ(paintedPixels(image, belowBlock), 0);
        EXPECT_EQ(paintedPixels(image, aboveBlock), 0);
        // Closes that tolerance for blank states, where not one pixel may change.
        if (!c.headline)
            EXPECT_EQ(paintedPixels(image, image.getBounds()), 0);
    }

    // The headline's colour is the status grey.
    const auto image = paintStatus(width, height, 1);
    // Only exact matches count, which leaves out glyph edges blended with the background.
    int grey = 0;
    for (int y = headline.getY(); y < headline.getBottom(); ++y)
        for (int x = headline.getX(); x < headline.getRight(); ++x)
            grey += image.getPixelAt(x, y) == juce::Colour(0xffa6a6a6) ? 1 : 0;
    EXPECT_GT(grey, 100);
}

TEST(DeviceStatusMessage, NarrowPageUsesItsWholeWidthAsTheColumn)
{
    AppTestEnvironment environment;
    // 600 is narrower than the 720 column, so the column starts at x 0; with the middle at 200,
    // the icon's top is 150 and the headline's 160.
    const auto image = paintStatus(600, 400, 0);
    EXPECT_GT(paintedPixels(image, {0, 150, 99, 99}), 1000);   // icon at the left edge
    EXPECT_EQ(paintedPixels(image, {100, 150, 20, 100}), 0);   // gap before the texts
    EXPECT_GT(paintedPixels(image, {120, 160, 480, 38}), 200); // headline from x 120
}

TEST(LoadingIndicator, SpinsOnlyWhileVisibleAndResumesWhereItStopped)
{
    LoadingIndicatorComponent indicator;
    indicator.setBounds(0, 0, 100, 100);
    EXPECT_FALSE(indicator.isSpinning());

    indicator.setVisible(true);
    EXPECT_TRUE(indicator.isSpinning());
    // Waiting for a clearly non-zero angle means a reset to 0 on hiding or showing would fail the
    // comparisons below.
    EXPECT_TRUE(pumpUntil([&indicator] { return indicator.getAngle() >= 0.25f; })) << indicator.getAngle();

    indicator.setVisible(false);
    EXPECT_FALSE(indicator.isSpinning());
    const float stoppedAt = indicator.getAngle();
    // Gives a timer that was left running the time to move the angle.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(150);
    EXPECT_EQ(indicator.getAngle(), stoppedAt);

    indicator.setVisible(true);
    EXPECT_TRUE(indicator.isSpinning());
    // Read before the message loop runs again, so no tick can come between.
    EXPECT_EQ(indicator.getAngle(), stoppedAt);
}

TEST(LoadingIndicator, PaintsAShortGreyArcAndNothingWhenTooSmall)
{
    // Counts every pixel that isn't fully transparent, whatever its colour.
    auto grey = [](const juce::Image& image)
    {
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                count += image.getPixelAt(x, y).getAlpha() > 0 ? 1 : 0;
        return count;
    };
    LoadingIndicatorComponent indicator;
    indicator.setBounds(0, 0, 100, 100);
    const auto arc = indicator.createComponentSnapshot(indicator.getLocalBounds());
    // A 0.1 rad arc of radius 45 stroked 8 wide: about 4.5 x 8 pixels, near the top.
    EXPECT_GT(grey(arc), 15);
    EXPECT_LT(grey(arc), 120);
    // The circle's top is at y = 50 - 45 = 5 and the arc runs about 4.5 pixels to the right of x
    // 50, so (51, 5) is inside it; (50, 95) is the opposite point.
    EXPECT_GT(arc.getPixelAt(51, 5).getAlpha(), 0);
    EXPECT_EQ(arc.getPixelAt(50, 95).getAlpha(), 0);

    indicator.setBounds(0, 0, 10, 10);
    EXPECT_EQ(grey(indicator.createComponentSnapshot(indicator.getLocalBounds())), 0);
}
