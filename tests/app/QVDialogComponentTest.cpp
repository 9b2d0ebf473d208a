// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/QVDialogComponent.h"
#include "OtherProgramWindow.h"
#include "SnapshotPixels.h"
#include "app/AppFont.h"
#include "app/MenuChoice.h"
#include "app/ModalWindowStack.h"
#include "app/QVUpdaterProgressComponent.h"
#include "app/QuorvelLookAndFeel.h"
#include "app/SettingsComponent.h"
#include "library/ModalQuestionWindow.h"
#include "support/PumpUntil.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <utility>
#include <vector>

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
    EXPECT_TRUE(window->getCloseButton() == nullptr || !window->getCloseButton()->isVisible())
        << "only OK or Escape close it";
    EXPECT_TRUE(pumpUntil([&] { return window->isCurrentlyModal(); }));

    auto* ok = okButtonOf(*content);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->getBounds(), juce::Rectangle<int>(154, 82, 44, 26));
    ok->triggerClick();
    EXPECT_TRUE(pumpUntil([&] { return content == nullptr; })) << "OK deletes the window and the notice";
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
    EXPECT_TRUE(pumpUntil([&] { return content == nullptr; }));
}

/** The program's modal windows that a user can see, newest first. */
std::vector<juce::Component*> modalWindowsOnScreen()
{
    std::vector<juce::Component*> shown;
    auto* manager = juce::ModalComponentManager::getInstance();
    for (int i = 0; i < manager->getNumModalComponents(); ++i)
        if (auto* window = dynamic_cast<juce::TopLevelWindow*>(manager->getModalComponent(i)))
            if (window->isShowing())
                shown.push_back(window);
    return shown;
}

/** True when the window holding this component is the only modal window on the screen
    and the one that takes input. */
bool standsAlone(juce::Component* inside)
{
    if (inside == nullptr)
        return false;
    auto* window = inside->getTopLevelComponent();
    const auto shown = modalWindowsOnScreen();
    return shown.size() == 1 && shown.front() == window &&
           juce::Component::getCurrentlyModalComponent() == window;
}

/** A press and release of the left button in the middle of the component, delivered as
    the window system delivers it: through the window's peer, where a window that is
    blocked by a newer modal one does not take it. False when it is not on the screen. */
bool clickAsAUser(juce::Component& target)
{
    auto* peer = target.getPeer();
    if (peer == nullptr || !target.isShowing())
        return false;
    const auto at = peer->globalToLocal(target.getScreenBounds().getCentre().toFloat());
    const auto time = juce::Time::currentTimeMillis();
    for (const auto& [mods, when] : {std::pair(juce::ModifierKeys::leftButtonModifier, time),
                                     std::pair(juce::ModifierKeys::noModifiers, time + 20)})
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(mods),
                               juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation, when);
    return true;
}

/** A dialog of a kind the program opens, and its own button that closes it. */
struct OpenedDialog
{
    juce::Component::SafePointer<juce::Component> content;
    std::function<juce::Button*()> closingButton;
};

/** A window in the place of the program's main window, shown and brought to the front. */
struct MainWindowOnScreen : juce::DocumentWindow
{
    MainWindowOnScreen() : juce::DocumentWindow("KEST Quorvel", juce::Colours::black, 0)
    {
        setBounds(100, 100, 800, 600);
        setVisible(true);
        toFront(true);
    }

    bool hasKeyboard() { return getPeer() != nullptr && getPeer()->isFocused(); }
};

OpenedDialog openNotice(const juce::String& text, bool withOk = true)
{
    auto* notice = new QVDialogComponent(text, withOk);
    QVDialogComponent::launch(notice, "KEST Quorvel", 124);
    return {notice, [notice = juce::Component::SafePointer<juce::Component>(notice)]
            { return notice != nullptr ? okButtonOf(*notice) : nullptr; }};
}

juce::AlertWindow* newestMessageBox()
{
    return dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
}

/** A question of the library pages' kind: its content ends the modal loop with "OK". */
class Question : public juce::Component
{
public:
    Question()
    {
        addAndMakeVisible(ok);
        ok.onClick = [this]
        {
            if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
                window->exitModalState(1);
        };
    }
    void resized() override { ok.setBounds(154, 82, 44, 26); }
    juce::TextButton ok{"OK"};
};

// Whatever opens over a notice stands alone on the screen with the input, however it was
// opened; a click into the blocked main window (the framework then restacks the modal
// windows) changes nothing; closed by its own button, it gives the screen back to the
// notice, which its own button closes.
TEST(QVDialogComponent, OneDialogOnTheScreenAtATimeNewestInFrontEachClosedByItsOwnButton)
{
    SKIP_UNLESS_WINDOWS_ARE_SAFE();
    const std::pair<const char*, std::function<OpenedDialog()>> laterDialogs[] = {
        {"a second notice", [] { return openNotice("The IR pool could not be read."); }},
        {"the firmware updater",
         []
         {
             auto* progress = new QVUpdaterProgressComponent();
             QVUpdaterProgressComponent::launch(progress);
             // A failed update shows its "OK".
             std::thread([progress]
                         { progress->firmwareUpdateProgress(QuorvelDeviceDelegate::firmwareFailed, 0); })
                 .join();
             pumpUntil([progress] { return progress->getOkButton().isVisible(); });
             return OpenedDialog{progress,
                                 [progress = juce::Component::SafePointer<QVUpdaterProgressComponent>(
                                      progress)]() -> juce::Button*
                                 { return progress != nullptr ? &progress->getOkButton() : nullptr; }};
         }},
        {"a message box",
         []
         {
             juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::NoIcon, "KEST Quorvel",
                                                    "New firmware is available for your device.");
             auto* box = newestMessageBox();
             return OpenedDialog{box, [box = juce::Component::SafePointer<juce::AlertWindow>(box)]
                                 { return box != nullptr ? okButtonOf(*box) : nullptr; }};
         }},
    };
    for (const auto& [name, open] : laterDialogs)
    {
        SCOPED_TRACE(name);
        auto first = openNotice("The clip list could not be read.");
        ASSERT_TRUE(pumpUntil([&] { return standsAlone(first.content); }));

        auto later = open();
        ASSERT_NE(later.content, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return standsAlone(later.content); })) << "the newest is alone in front";
        juce::ModalComponentManager::getInstance()->bringModalComponentsToFront(true);
        pumpUntil([] { return false; }, 200);
        EXPECT_TRUE(standsAlone(later.content)) << "a click on the main window changes nothing";

        ASSERT_NE(later.closingButton(), nullptr);
        ASSERT_TRUE(clickAsAUser(*later.closingButton()));
        ASSERT_TRUE(pumpUntil([&] { return later.content == nullptr && standsAlone(first.content); }))
            << "closed by its own button, it gives the screen back to the notice behind";
        ASSERT_TRUE(clickAsAUser(*first.closingButton()));
        EXPECT_TRUE(pumpUntil([&] { return first.content == nullptr && modalWindowsOnScreen().empty(); }));
        EXPECT_EQ(ModalWindowStack::getNumWaiting(), 0);
    }
}

// A notice's "OK" is its default button: it has the keyboard when the notice comes, and
// Return or Space, delivered as the window system delivers them, press it. Once the last
// notice has gone the program's window beneath has the keyboard again (here, as on a
// screen without a window manager, nobody else gives it back), so its shortcuts work.
TEST(QVDialogComponent, OkHasTheKeyboardReturnAndSpacePressItAndTheWindowBeneathGetsTheKeyboardBack)
{
    SKIP_UNLESS_WINDOWS_ARE_SAFE();
    MainWindowOnScreen main;
    ASSERT_TRUE(pumpUntil([&] { return main.hasKeyboard(); }));

    for (const int key : {juce::KeyPress::returnKey, juce::KeyPress::spaceKey})
    {
        SCOPED_TRACE(key == juce::KeyPress::returnKey ? "Return" : "Space");
        auto notice = openNotice("The clip list could not be read.");
        auto* ok = notice.closingButton();
        ASSERT_NE(ok, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return ok->hasKeyboardFocus(false); })) << "the OK has the keyboard";
        notice.content->getPeer()->handleKeyPress(juce::KeyPress(key));
        ASSERT_TRUE(pumpUntil([&] { return notice.content == nullptr; })) << "the key pressed the OK";
        EXPECT_TRUE(pumpUntil([&] { return main.hasKeyboard(); }))
            << "the window beneath has the keyboard back";
    }
}

// A message box with one button is a notice too: Space presses its button, as it presses a
// notice's "OK"; a question's buttons are answers, and Space picks none of them.
TEST(QVDialogComponent, SpacePressesAMessageBoxsOnlyButtonAndAnswersNoQuestion)
{
    SKIP_UNLESS_WINDOWS_ARE_SAFE();
    QuorvelLookAndFeel lookAndFeel;
    auto* previous = &juce::LookAndFeel::getDefaultLookAndFeel();
    juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
    MainWindowOnScreen main;
    ASSERT_TRUE(pumpUntil([&] { return main.hasKeyboard(); }));

    int answer = -1;
    for (const bool question : {false, true})
    {
        SCOPED_TRACE(question ? "question" : "notice");
        if (question)
            juce::AlertWindow::showOkCancelBox(
                juce::MessageBoxIconType::NoIcon, "ALL Initialize?", "Sure?", {}, {}, nullptr,
                juce::ModalCallbackFunction::create([&](int r) { answer = r; }));
        else
            juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::NoIcon, "KEST Quorvel",
                                                   "The list could not be read.");
        juce::AlertWindow* box = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (box = newestMessageBox()) != nullptr && standsAlone(box); }));
        juce::Component::SafePointer<juce::AlertWindow> shown(box);
        ASSERT_TRUE(pumpUntil([&] { return box->getPeer() != nullptr && box->getPeer()->isFocused(); }));
        box->getPeer()->handleKeyPress(juce::KeyPress(juce::KeyPress::spaceKey));
        if (!question)
        {
            EXPECT_TRUE(pumpUntil([&] { return shown == nullptr; })) << "Space pressed its button";
            continue;
        }
        pumpUntil([] { return false; }, 300);
        ASSERT_NE(shown, nullptr) << "Space answered the question";
        EXPECT_EQ(answer, -1);
        shown->exitModalState(0);
        ASSERT_TRUE(pumpUntil([&] { return shown == nullptr; }));
    }
    juce::LookAndFeel::setDefaultLookAndFeel(previous);
}

// While the user types in another program the notices that come, and the one that comes
// back when the notice over it goes, leave the keyboard there, all the time the stack
// would go on asking for it; once the user comes back to the program the notice's OK has
// the keyboard.
TEST(QVDialogComponent, NoticesLeaveTheKeyboardWithAnotherProgramUntilTheUserComesBack)
{
    SKIP_UNLESS_WINDOWS_ARE_SAFE();
    MainWindowOnScreen main;
    ASSERT_TRUE(pumpUntil([&] { return main.hasKeyboard(); }));
    OtherProgramWindow other;
    ASSERT_TRUE(other.isOpen());
    other.takeKeyboard();
    ASSERT_TRUE(pumpUntil([&] { return other.hasKeyboard() && !ModalWindowStack::programIsActive(); }));

    // The stack asks for about a second; the watch runs longer than that.
    bool keptThroughout = true;
    const auto watchKeyboard = [&](const std::function<bool()>& until)
    {
        const auto end = juce::Time::getMillisecondCounter() + 1500;
        pumpUntil(
            [&]
            {
                keptThroughout = keptThroughout && other.hasKeyboard();
                return !keptThroughout || (juce::Time::getMillisecondCounter() > end && until());
            },
            10000);
    };
    auto older = openNotice("The clip list could not be read.");
    keptThroughout = keptThroughout && other.hasKeyboard();
    watchKeyboard([&] { return standsAlone(older.content); });
    EXPECT_TRUE(keptThroughout) << "a notice that came took the keyboard";

    keptThroughout = true;
    auto newer = openNotice("No Connection");
    keptThroughout = keptThroughout && other.hasKeyboard();
    ASSERT_TRUE(pumpUntil([&] { return standsAlone(newer.content); }));
    dialogHolding(newer.content)->exitModalState(0);
    watchKeyboard([&] { return standsAlone(older.content); });
    EXPECT_TRUE(keptThroughout) << "the notice that came back took the keyboard";
    ASSERT_TRUE(standsAlone(older.content));

    other.giveKeyboardTo(main.getWindowHandle());
    auto* ok = older.closingButton();
    ASSERT_NE(ok, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return ok->hasKeyboardFocus(false); }))
        << "back in the program, the OK has it";
    older.content->getPeer()->handleKeyPress(juce::KeyPress(juce::KeyPress::returnKey));
    ASSERT_TRUE(pumpUntil([&] { return older.content == nullptr; }));
    EXPECT_TRUE(pumpUntil([&] { return main.hasKeyboard(); }));
}

// A notice waiting behind the language's restart message survives the language change and
// a change of the look and feel, and is back, answerable, when the message is answered.
TEST(QVDialogComponent, AWaitingNoticeOutlastsALanguageAndALookAndFeelChange)
{
    SKIP_UNLESS_WINDOWS_ARE_SAFE();
    auto waiting = openNotice("The clip list could not be read.");
    ASSERT_TRUE(pumpUntil([&] { return standsAlone(waiting.content); }));

    // As choosing a language in Preferences does.
    juce::LocalisedStrings::setCurrentMappings(
        new juce::LocalisedStrings("language: Test\n\"OK\" = \"Okay\"\n", false));
    useTypefacesOfTheLanguage();
    showLanguageRestartNotice();
    juce::AlertWindow* restart = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (restart = newestMessageBox()) != nullptr && standsAlone(restart); }));
    juce::Component::SafePointer<juce::AlertWindow> box(restart);
    EXPECT_EQ(ModalWindowStack::getNumWaiting(), 1);

    auto* programLook = &juce::LookAndFeel::getDefaultLookAndFeel();
    QuorvelLookAndFeel otherLook;
    juce::LookAndFeel::setDefaultLookAndFeel(&otherLook);
    ASSERT_TRUE(pumpUntil([&] { return standsAlone(box); }));
    EXPECT_NE(waiting.content, nullptr) << "the waiting notice went";

    ASSERT_TRUE(clickAsAUser(*okButtonOf(*box)));
    ASSERT_TRUE(pumpUntil([&] { return box == nullptr && standsAlone(waiting.content); }))
        << "the waiting notice is back once the message is answered";
    ASSERT_TRUE(clickAsAUser(*waiting.closingButton()));
    EXPECT_TRUE(pumpUntil([&] { return waiting.content == nullptr && modalWindowsOnScreen().empty(); }));

    juce::LookAndFeel::setDefaultLookAndFeel(programLook);
    juce::LocalisedStrings::setCurrentMappings(nullptr);
    useTypefacesOfTheLanguage();
}

// Dialogs end in whatever order their causes go: a busy notice closed by the code that
// opened it, behind a notice to read or in front of it, leaves the notice to read alone
// on the screen, and nothing that went comes back.
TEST(QVDialogComponent, DialogsClosedByCodeInAnyOrderLeaveTheRestReadable)
{
    SKIP_UNLESS_WINDOWS_ARE_SAFE();
    for (const bool busyFirst : {true, false})
    {
        SCOPED_TRACE(busyFirst ? "busy notice behind" : "busy notice in front");
        OpenedDialog busy, toRead;
        if (busyFirst)
        {
            busy = openNotice("Importing IRs...", false);
            toRead = openNotice("Invalid IR data.");
        }
        else
        {
            toRead = openNotice("Invalid IR data.");
            busy = openNotice("Importing IRs...", false);
        }
        ASSERT_TRUE(pumpUntil([&] { return modalWindowsOnScreen().size() == 1; }));
        QVDialogComponent::closeAllButNoticesToRead();
        ASSERT_TRUE(pumpUntil([&] { return busy.content == nullptr && standsAlone(toRead.content); }));
        pumpUntil([] { return false; }, 200);
        EXPECT_TRUE(standsAlone(toRead.content));
        EXPECT_EQ(ModalWindowStack::getNumWaiting(), 0);
        ASSERT_TRUE(clickAsAUser(*toRead.closingButton()));
        EXPECT_TRUE(pumpUntil([&] { return toRead.content == nullptr; }));
    }
}

// A question asked while a notice is open, and a failure told while the question is
// open: each stands alone in turn, the question's modal loop is answered with its own
// button, and the notice is back after it.
TEST(QVDialogComponent, QuestionInAModalLoopTakesItsTurnWithTheNotices)
{
    SKIP_UNLESS_WINDOWS_ARE_SAFE();
    auto notice = openNotice("2 patch files listed in the patch pool are missing.");
    ASSERT_TRUE(pumpUntil([&] { return standsAlone(notice.content); }));

    auto* question = new Question();
    juce::Component::SafePointer<Question> asked(question);
    bool questionStoodAlone = false, failureStoodAlone = false, questionCameBack = false;
    juce::MessageManager::callAsync(
        [&]
        {
            questionStoodAlone = pumpUntil([&] { return standsAlone(asked); });
            auto failure = openNotice("The device was disconnected.");
            failureStoodAlone = pumpUntil([&] { return standsAlone(failure.content); });
            if (failure.content != nullptr)
                clickAsAUser(*failure.closingButton());
            questionCameBack = pumpUntil([&] { return failure.content == nullptr && standsAlone(asked); });
            if (asked != nullptr)
                clickAsAUser(asked->ok);
        });
    EXPECT_EQ(runModalQuestionWindow(question, "Save Changes", 352, 124), 1) << "answered by its own OK";
    EXPECT_TRUE(questionStoodAlone);
    EXPECT_TRUE(failureStoodAlone);
    EXPECT_TRUE(questionCameBack);

    ASSERT_TRUE(pumpUntil([&] { return standsAlone(notice.content); }));
    ASSERT_TRUE(clickAsAUser(*notice.closingButton()));
    EXPECT_TRUE(pumpUntil([&] { return notice.content == nullptr; }));
}

// Notices held while the main window is built open at its end, one on the screen, the
// newest in front; a menu (a modal component that is not a window) over a notice leaves it
// where it is.
TEST(QVDialogComponent, HeldNoticesOpenOneAtATimeAndAMenuLeavesTheNoticeBeneath)
{
    SKIP_UNLESS_WINDOWS_ARE_SAFE();
    QVDialogComponent::holdLaunches();
    auto older = openNotice("The clip list could not be read.");
    auto newer = openNotice("No Connection");
    pumpUntil([] { return false; }, 100);
    EXPECT_TRUE(modalWindowsOnScreen().empty()) << "nothing opens while held";
    QVDialogComponent::releaseHeldLaunches();
    ASSERT_TRUE(pumpUntil([&] { return standsAlone(newer.content); }));

    juce::Component menu;
    menu.setBounds(10, 10, 80, 60);
    menu.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    menu.enterModalState(false);
    pumpUntil([] { return false; }, 200);
    EXPECT_TRUE(newer.content != nullptr && newer.content->isShowing())
        << "the notice stays beneath the menu";
    menu.exitModalState(0);
    menu.removeFromDesktop();

    ASSERT_TRUE(pumpUntil([&] { return standsAlone(newer.content); }));
    ASSERT_TRUE(clickAsAUser(*newer.closingButton()));
    ASSERT_TRUE(pumpUntil([&] { return standsAlone(older.content); }));
    ASSERT_TRUE(clickAsAUser(*older.closingButton()));
    EXPECT_TRUE(pumpUntil([&] { return older.content == nullptr && modalWindowsOnScreen().empty(); }));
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
        EXPECT_TRUE(pumpUntil([&] { return content == nullptr; })) << name;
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

namespace
{
/** A key pressed as the window system delivers it: to the window that holds the keyboard on
    the screen. False when none of the program's windows holds it. */
bool pressKeyAsAUser(int key)
{
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        if (auto* peer = juce::ComponentPeer::getPeer(i); peer->isFocused())
            return peer->handleKeyPress(juce::KeyPress(key)), true;
    return false;
}

/** A control of the main window's that keeps the keyboard until a menu opens over it. */
struct FocusableRow : juce::Component
{
    FocusableRow() { setWantsKeyboardFocus(true); }
    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colours::darkgrey);
        painted.add(g.getClipBounds());
    }
    juce::RectangleList<int> painted;
};
} // namespace

// A notice opened by a pop-up menu's choice has the keyboard when it shows, the first Return
// presses its "OK", and the main window has painted again where the menu stood.
TEST(QVDialogComponent, ANoticeOpenedByAMenuChoiceTakesTheFirstReturn)
{
    SKIP_UNLESS_WINDOWS_ARE_SAFE();
    juce::DocumentWindow main("KEST Quorvel", juce::Colours::black, 0);
    FocusableRow row;
    row.setSize(800, 600);
    main.setContentNonOwned(&row, true);
    main.setBounds(100, 100, 800, 600);
    main.setVisible(true);
    main.toFront(true);
    ASSERT_TRUE(pumpUntil([&] { return main.getPeer() != nullptr && main.getPeer()->isFocused(); }));
    row.grabKeyboardFocus();
    ASSERT_TRUE(pumpUntil([&] { return row.hasKeyboardFocus(false); }));
    // The user was in another program a moment ago: the main window keeps the row as what
    // takes the keyboard when the window gets it again.
    OtherProgramWindow other;
    ASSERT_TRUE(other.isOpen());
    other.takeKeyboard();
    ASSERT_TRUE(pumpUntil([&] { return !main.getPeer()->isFocused(); }));
    other.giveKeyboardTo(main.getWindowHandle());
    ASSERT_TRUE(pumpUntil([&] { return main.getPeer()->isFocused() && row.hasKeyboardFocus(false); }));

    juce::Component::SafePointer<juce::Component> notice;
    juce::PopupMenu menu;
    menu.addItem(1, "Delete");
    menu.addItem(2, "Undo");
    MenuChoice::showAsync(menu, juce::PopupMenu::Options().withTargetScreenArea({300, 300, 10, 10}),
                          [&notice](int result)
                          {
                              if (result != 1)
                                  return;
                              auto* content = new QVDialogComponent("The patch could not be deleted.", true);
                              notice = content;
                              QVDialogComponent::launch(content, "KEST Quorvel", 124);
                          });
    juce::Component::SafePointer<juce::Component> menuWindow;
    ASSERT_TRUE(pumpUntil(
        [&]
        {
            menuWindow = juce::Component::getCurrentlyModalComponent();
            return menuWindow != nullptr && menuWindow->isShowing();
        }));
    // Where the menu stands over the main window, and nothing painted there since.
    const auto menuArea =
        row.getLocalArea(nullptr, menuWindow->getScreenBounds()).getIntersection(row.getLocalBounds());
    ASSERT_FALSE(menuArea.isEmpty());
    drainMessageThread();
    row.painted.clear();

    ASSERT_TRUE(pressKeyAsAUser(juce::KeyPress::downKey));
    ASSERT_TRUE(pressKeyAsAUser(juce::KeyPress::returnKey)) << "the menu's choice";
    ASSERT_TRUE(pumpUntil([&] { return standsAlone(notice) && menuWindow == nullptr; }))
        << "the notice alone on the screen, the menu gone";
    EXPECT_TRUE(pumpUntil([&] { return row.painted.containsRectangle(menuArea); }))
        << "where the menu stood is painted again";
    ASSERT_TRUE(pumpUntil([&] { return okButtonOf(*notice)->hasKeyboardFocus(false); }));

    // The framework's menu, when its end comes late, hands the keyboard back to what had it
    // before the menu, after the notice came and past the second in which the stack asks for
    // the keyboard for a new window: the notice takes it back.
    pumpUntil([] { return false; }, 1500);
    row.grabKeyboardFocus();
    ASSERT_TRUE(pumpUntil([&] { return okButtonOf(*notice)->hasKeyboardFocus(false); }))
        << "the keyboard went back to the notice";
    ASSERT_TRUE(pressKeyAsAUser(juce::KeyPress::returnKey));
    EXPECT_TRUE(pumpUntil([&] { return notice == nullptr; })) << "the first Return pressed the OK";
    if (notice != nullptr)
        dialogHolding(notice)->exitModalState(0);
    ASSERT_TRUE(pumpUntil([&] { return notice == nullptr; }));
}
