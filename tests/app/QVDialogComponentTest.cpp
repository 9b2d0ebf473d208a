// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/QVDialogComponent.h"
#include "SnapshotPixels.h"
#include "app/QVUpdaterProgressComponent.h"
#include "app/QuorvelLookAndFeel.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace
{
juce::DialogWindow* dialogHolding(juce::Component* content)
{
    return content != nullptr ? content->findParentComponentOfClass<juce::DialogWindow>() : nullptr;
}

juce::Button* okButtonOf(juce::Component& dialog)
{
    for (auto* child : dialog.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*>(child))
            return button;
    return nullptr;
}

// A window opened in a plain test process ends it under Xvfb (BadAtom); the test main
// makes the process count as an application, which makes windows safe.
#define SKIP_UNLESS_WINDOWS_ARE_SAFE()                                                                       \
    if (juce::JUCEApplicationBase::createInstance == nullptr)                                                \
    GTEST_SKIP() << "the test main does not let this process open windows"

bool runUntil(const std::function<bool()>& done, int timeoutMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;
    while (!done() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    return done();
}

TEST(QVDialogComponent, NoticeOpensModalAndOkClosesIt)
{
    SKIP_UNLESS_WINDOWS_ARE_SAFE();
    auto* notice = new QVDialogComponent("Invalid IR data.", true);
    juce::Component::SafePointer<juce::Component> content(notice);
    QVDialogComponent::launch(notice, "Error", 124);

    auto* window = dialogHolding(content);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getName(), "Error");
    EXPECT_EQ(content->getWidth(), 352);
    EXPECT_EQ(content->getHeight(), 124);
    EXPECT_EQ(window->getTitleBarHeight(), 24);
    EXPECT_FALSE(window->isUsingNativeTitleBar());
    EXPECT_FALSE(window->isResizable());
    ASSERT_NE(window->getCloseButton(), nullptr);
    EXPECT_FALSE(window->getCloseButton()->isVisible()) << "only OK or Escape close it";
    EXPECT_TRUE(runUntil([&] { return window->isCurrentlyModal(); }));

    auto* ok = okButtonOf(*content);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->getBounds(), juce::Rectangle<int>(154, 82, 44, 26));
    ok->triggerClick();
    EXPECT_TRUE(runUntil([&] { return content == nullptr; })) << "OK deletes the window and the notice";
}

TEST(QVDialogComponent, BusyNoticeHasNoButtonAndEscapeClosesIt)
{
    SKIP_UNLESS_WINDOWS_ARE_SAFE();
    auto* notice = new QVDialogComponent("Importing IRs...", false);
    juce::Component::SafePointer<juce::Component> content(notice);
    QVDialogComponent::launch(notice, "KEST Quorvel", 124);
    EXPECT_EQ(okButtonOf(*content), nullptr);

    auto* window = dialogHolding(content);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(static_cast<juce::Component*>(window)->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_TRUE(runUntil([&] { return content == nullptr; }));
}

TEST(QVDialogComponent, OkClosesOnlyItsOwnWindow)
{
    SKIP_UNLESS_WINDOWS_ARE_SAFE();
    auto* first = new QVDialogComponent("first", true);
    auto* second = new QVDialogComponent("second", true);
    juce::Component::SafePointer<juce::Component> firstContent(first), secondContent(second);
    QVDialogComponent::launch(first, "One", 124);
    QVDialogComponent::launch(second, "Two", 124);
    // Opened together, the second stands below and right of the first: neither hides the other.
    ASSERT_NE(dialogHolding(firstContent), nullptr);
    ASSERT_NE(dialogHolding(secondContent), nullptr);
    const auto offset =
        dialogHolding(secondContent)->getPosition() - dialogHolding(firstContent)->getPosition();
    EXPECT_GE(offset.x, 23);
    EXPECT_GE(offset.y, 23) << "the first one's title bar stays in sight";

    okButtonOf(*firstContent)->triggerClick();
    EXPECT_TRUE(runUntil([&] { return firstContent == nullptr; }));
    EXPECT_NE(secondContent, nullptr);
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    EXPECT_TRUE(runUntil([&] { return secondContent == nullptr; })) << "busy notices close by cancelling";
}

TEST(QVDialogComponent, EveryDialogWindowHasAnEdgeOfItsOwn)
{
    SKIP_UNLESS_WINDOWS_ARE_SAFE();
    QuorvelLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
    const juce::Colour edge(0xff364250), background(0xff1c2026);

    const std::pair<const char*, std::function<juce::Component*()>> launchers[] = {
        {"notice",
         []
         {
             auto* notice = new QVDialogComponent("No Device Found", true);
             QVDialogComponent::launch(notice, "KEST Quorvel", 124);
             return notice;
         }},
        {"firmware updater",
         []
         {
             auto* progress = new QVUpdaterProgressComponent();
             QVUpdaterProgressComponent::launch(progress);
             return progress;
         }},
    };
    for (const auto& [name, launch] : launchers)
    {
        juce::Component::SafePointer<juce::Component> content(launch());
        auto* window = dialogHolding(content);
        ASSERT_NE(window, nullptr) << name;
        const auto image = window->createComponentSnapshot(window->getLocalBounds(), true, 1.0f);
        const int w = image.getWidth(), h = image.getHeight();
        const int perimeter = 2 * (w + h) - 4;
        const int onEdge = snapshot::count(image, {0, 0, w, 1}, edge, 0) +
                           snapshot::count(image, {0, h - 1, w, 1}, edge, 0) +
                           snapshot::count(image, {0, 1, 1, h - 2}, edge, 0) +
                           snapshot::count(image, {w - 1, 1, 1, h - 2}, edge, 0);
        EXPECT_EQ(onEdge, perimeter) << name << ": the outline runs all round";
        EXPECT_TRUE(snapshot::near(image.getPixelAt(1, h - 2), background, 0))
            << name << ": the content starts inside the outline";

        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        EXPECT_TRUE(runUntil([&] { return content == nullptr; })) << name;
    }
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}

TEST(QVDialogComponent, LongMessageWrapsInsideTheMarginsAndRunsUnderTheButton)
{
    QVDialogComponent notice(
        "Please connect to the internet to see new patches and effects, receive updates and "
        "news. Please connect to the internet to see new patches and effects, receive updates and "
        "news. And once more, to be longer than the dialog is high.",
        true);
    notice.setSize(352, 124);
    const auto image = snapshot::of(notice);
    const juce::Colour text(0xffd4ecf3), background(0xff1c2026);
    EXPECT_TRUE(snapshot::near(image.getPixelAt(2, 2), background, 0));
    EXPECT_EQ(snapshot::count(image, {0, 0, 352, 16}, text, 60), 0) << "the first baseline is at y 32";
    EXPECT_EQ(snapshot::count(image, {0, 0, 7, 124}, text, 60), 0) << "left margin";
    EXPECT_EQ(snapshot::count(image, {345, 0, 7, 124}, text, 60), 0) << "right margin";
    EXPECT_GT(snapshot::count(image, {8, 84, 140, 40}, text, 60), 5)
        << "lines below the button's top are drawn";
}
} // namespace
