// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's minimum size holds for the real X window when something outside the
// program makes it smaller (here xdotool, as a window manager or a user's tool would).
#include "AppTestEnvironment.h"
#include "ContainerFixture.h"
#include "app/MainWindow.h"
#include "app/QuorvelApplication.h"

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

/** The X window's width and height as the X server reports them (0 when it cannot say). */
std::pair<int, int> xWindowSize(juce::uint64 id)
{
    juce::ChildProcess query;
    if (!query.start(juce::StringArray{"xdotool", "getwindowgeometry", "--shell", juce::String(id)}))
        return {0, 0};
    juce::StringArray lines;
    lines.addLines(query.readAllProcessOutput());
    const auto value = [&](const char* key)
    {
        for (const auto& line : lines)
            if (line.startsWith(key))
                return line.fromFirstOccurrenceOf("=", false, false).getIntValue();
        return 0;
    };
    return {value("WIDTH="), value("HEIGHT=")};
}
} // namespace

TEST(MainWindowSize, MinimumHoldsWhenTheWindowIsMadeSmallerFromOutside)
{
    AppTestEnvironment environment;
    QuorvelApplication app;
    app.initialise({});
    auto* window = findMainWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->getPeer(), nullptr);
    const auto id = (juce::uint64)(juce::pointer_sized_uint)window->getPeer()->getNativeHandle();
    pumpFor(200);

    juce::ChildProcess resize;
    ASSERT_TRUE(resize.start(juce::StringArray{"xdotool", "windowsize", juce::String(id), "800", "500"}));
    resize.waitForProcessToFinish(10000);
    // The program sees the smaller size first, then grows back.
    EXPECT_TRUE(pumpUntil(
        [&]
        {
            const auto size = xWindowSize(id);
            return size.first >= MainWindow::minimumWidth && size.second >= MainWindow::minimumHeight &&
                   window->getWidth() >= MainWindow::minimumWidth &&
                   window->getHeight() >= MainWindow::minimumHeight;
        },
        20000))
        << "X window " << xWindowSize(id).first << " x " << xWindowSize(id).second << ", component "
        << window->getWidth() << " x " << window->getHeight();

    app.shutdown();
}
