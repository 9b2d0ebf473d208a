// SPDX-License-Identifier: GPL-3.0-or-later
// A framework message box opened while the main window is being built (a page that tells
// something as it is made) stands above the main window once it is on the screen, alone
// and with the keyboard, and its own button closes it: the window that came up over it
// does not hide it. Closing the window stops the device for good, so this runs in a
// process of its own, as every test here does.
#include "ContainerFixture.h"
#include "app/MainWindow.h"

namespace
{
/** The screen's top-level windows, top first, as the window system stacks them. */
std::vector<juce::uint64> stackingOrder()
{
    juce::ChildProcess lister;
    std::vector<juce::uint64> windows;
    if (!lister.start("xwininfo -root -children"))
        return windows;
    for (const auto& line : juce::StringArray::fromLines(lister.readAllProcessOutput()))
        if (const auto trimmed = line.trim(); trimmed.startsWith("0x"))
            windows.push_back(
                static_cast<juce::uint64>(trimmed.upToFirstOccurrenceOf(" ", false, false).getHexValue64()));
    return windows;
}

/** True when a's window lies above b's on the screen. */
bool liesAbove(juce::Component& a, juce::Component& b)
{
    if (a.getPeer() == nullptr || b.getPeer() == nullptr)
        return false;
    const auto order = stackingOrder();
    const auto find = [&order](juce::Component& c)
    {
        const auto id = static_cast<juce::uint64>(
            reinterpret_cast<juce::pointer_sized_uint>(c.getPeer()->getNativeHandle()));
        return std::find(order.begin(), order.end(), id);
    };
    const auto above = find(a), below = find(b);
    return above != order.end() && below != order.end() && above < below;
}

juce::AlertWindow* openMessageBox()
{
    return dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
}
} // namespace

TEST_F(ContainerTest, AMessageBoxOpenedWhileTheMainWindowIsBuiltIsInFrontOfIt)
{
    appSettings().setValue("notifyNewFirmware", false);
    appSettings().setValue("notifyNewApp", false);
    auto window = std::make_unique<MainWindow>("KEST Quorvel",
                                               []
                                               {
                                                   juce::AlertWindow::showMessageBoxAsync(
                                                       juce::MessageBoxIconType::NoIcon, "KEST Quorvel",
                                                       "Told while the window is built.");
                                                   return QVPageSet();
                                               });
    juce::Component::SafePointer<juce::AlertWindow> box(openMessageBox());
    ASSERT_NE(box, nullptr) << "the message box did not open";
    ASSERT_TRUE(pumpUntil(
        [&]
        {
            return box != nullptr && box->isShowing() && window->isShowing() && box->getPeer() != nullptr &&
                   box->getPeer()->isFocused() && liesAbove(*box, *window);
        },
        10000))
        << "the message box lies under the main window, or has not the keyboard: "
        << (box == nullptr     ? "gone"
            : box->isShowing() ? "showing"
                               : "not showing")
        << ", "
        << (box != nullptr && box->getPeer() != nullptr && box->getPeer()->isFocused() ? "focused"
                                                                                       : "unfocused")
        << ", " << (box != nullptr && liesAbove(*box, *window) ? "above" : "not above");
    pumpFor(300);
    EXPECT_TRUE(box != nullptr && liesAbove(*box, *window)) << "it stays in front";

    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    pumpFor(50);
    window.reset();
}
