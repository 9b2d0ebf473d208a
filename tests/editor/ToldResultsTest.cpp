// SPDX-License-Identifier: GPL-3.0-or-later
// Which dialogs the pedal's comings and goings close: every dialog that tells a result or
// a failure waits for its "OK" through the notifications of a connect, a disconnect and a
// new message; questions, pickers, menus and busy notices go with them.
#include "app/ContainerFixture.h"

#include "app/QVDialogComponent.h"
#include "app/QVUpdaterProgressComponent.h"
#include "editor/EditorPageComponent.h"

#include <thread>

namespace
{
using Opened = juce::Component::SafePointer<juce::Component>;

/** The modal component opened last (the top of the modal stack). */
Opened topModal()
{
    // Index 0 is the front of JUCE's modal stack, so this has to be read before another dialog
    // opens. With nothing modal the result is a null pointer. The SafePointer turns null once the
    // component is deleted, and the tests tell a closed dialog from an open one by that.
    auto* modal = juce::ModalComponentManager::getInstance();
    return modal->getNumModalComponents() > 0 ? modal->getModalComponent(0) : nullptr;
}

/** A question's answer that nobody waits for: with a callback it runs asynchronously. */
juce::ModalComponentManager::Callback* asked()
{
    // The caller hands this object to the box, which owns it from then on, so each box needs a
    // fresh one.
    return juce::ModalCallbackFunction::create([](int) {});
}

/** Opens one dialog as the program opens it and returns its modal component. */
using Opener = std::function<Opened(MainContentComponent&)>;

// Brings the updater's window to a given stage without running an update: the stage goes straight
// into the dialog inside the window. The window is returned, not its content, because the window
// is the modal component.
Opened openUpdaterAt(int stage, float progress)
{
    QVUpdaterProgressComponent::launch(new QVUpdaterProgressComponent());
    auto opened = topModal();
    // The launch wraps the component in a window, so the dialog is reached through the window's
    // content. If either cast fails, no stage is applied and the caller still gets whatever is on
    // top.
    auto* window = dynamic_cast<juce::DialogWindow*>(opened.getComponent());
    if (window != nullptr)
        if (auto* dialog = dynamic_cast<QVUpdaterProgressComponent*>(window->getContentComponent()))
            dialog->applyStage(stage, progress);
    return opened;
}

// One dialog to try: the name appears in the failure trace, and the opener returns the modal
// component to watch, or null if none came up.
struct Row
{
    const char* name;
    Opener open;
};

// Every dialog of the program that tells a result or a failure.
const Row toldResults[] = {
    {"notice with OK (library, clipboard, IR, news, no connection, start-up findings)",
     [](MainContentComponent&)
     {
         QVDialogComponent::launch(
             new QVDialogComponent("The clip could not be pasted into the patch.", true), "KEST Quorvel",
             124);
         return topModal();
     }},
    {"page container's message (updated effects, storage full, failed connect)",
     [](MainContentComponent& content)
     {
         content.showMessageDialog("DRIVE: version 1 to 2\n\n", "Updated Effects", 124);
         // Draining first lets a window that is opened by a posted message reach the modal stack
         // before topModal reads it.
         drainMessageThread();
         return topModal();
     }},
    {"firmware update complete",
     [](MainContentComponent&) { return openUpdaterAt(QuorvelDeviceDelegate::firmwareDone, 0.0f); }},
    {"firmware update failed",
     [](MainContentComponent&) { return openUpdaterAt(QuorvelDeviceDelegate::firmwareFailed, 0.0f); }},
    {"one-button message box (new version, new firmware)",
     [](MainContentComponent&)
     {
         juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::NoIcon, "KEST Quorvel",
                                                "A new version is available.");
         return topModal();
     }},
};

// What the pedal's events close.
const Row goWithTheEvent[] = {
    {"busy notice",
     [](MainContentComponent&)
     {
         QVDialogComponent::launch(new QVDialogComponent("Importing IRs...", false), "KEST Quorvel", 124);
         return topModal();
     }},
    {"firmware update still running",
     [](MainContentComponent&) { return openUpdaterAt(QuorvelDeviceDelegate::firmwareWriting, 0.5f); }},
    {"question",
     [](MainContentComponent&)
     {
         juce::AlertWindow::showOkCancelBox(juce::MessageBoxIconType::NoIcon, "ALL Initialize?",
                                            "Are you sure?", {}, {}, nullptr, asked());
         return topModal();
     }},
    {"picker",
     [](MainContentComponent&)
     {
         auto* picker = new juce::Component();
         picker->setSize(300, 200);
         juce::DialogWindow::LaunchOptions options;
         // The window takes ownership of the picker and deletes it when it closes, so the raw
         // pointer must not be used after that.
         options.content.setOwned(picker);
         options.dialogTitle = "Effects";
         options.launchAsync();
         return topModal();
     }},
    {"menu",
     [](MainContentComponent&)
     {
         juce::PopupMenu menu;
         menu.addItem(1, "Delete");
         menu.showMenuAsync(juce::PopupMenu::Options());
         // The menu is polled for, since it may not be modal at once. If it never shows within the
         // time limit, the null pointer returned here fails the test's check that something
         // opened.
         Opened shown;
         pumpUntil(
             [&]
             {
                 shown = topModal();
                 return shown != nullptr;
             },
             10000);
         return shown;
     }},
};

class ToldResultsTest : public ContainerTest
{
protected:
    void SetUp() override
    {
        ContainerTest::SetUp();
        // GTEST_SKIP returns from here before the editor page exists, and the test body does not
        // run. TearDown still does, so it has to cope with an empty editor pointer.
        if (juce::JUCEApplicationBase::createInstance == nullptr)
            GTEST_SKIP() << "the test main does not let this process open windows";
        appSettings();
        // The pedal is connected before the editor page is built, so the connect's own
        // notifications come before any dialog that a test opens.
        connectGuitarPedal();
        editor = std::make_unique<EditorPageComponent>();
    }

    void TearDown() override
    {
        // Cancelling only starts the closing; the windows leave the stack as messages are handled.
        // Pumping until it is empty keeps a dialog from outliving the editor page and the
        // fixture's content.
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpUntil([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; },
                  10000);
        editor.reset();
        ContainerTest::TearDown();
    }

    /** The events, each delivered the way it comes: the editor page's connect
        notifications from a device thread, the container's disconnect and message. */
    std::vector<std::pair<std::string, std::function<void()>>> events()
    {
        std::vector<std::pair<std::string, std::function<void()>>> list;
        for (int what :
             {QuorvelDeviceDelegate::globalSetting10To80Changed, QuorvelDeviceDelegate::selectedPatchReloaded,
              QuorvelDeviceDelegate::allDisplayParamsRefreshed})
            list.emplace_back("connect notification " + std::to_string(what),
                              [this, what]
                              {
                                  // The join guarantees that the call has returned before the
                                  // drain starts, so whatever it posted is already queued. The
                                  // test's thread is blocked meanwhile, so deviceDataChanged must
                                  // not wait for the message thread here, or both would hang.
                                  std::thread([this, what] { editor->deviceDataChanged(what); }).join();
                                  drainMessageThread();
                              });
        // Nothing is drained here; the test does its own draining or pumping after each delivery.
        list.emplace_back("disconnect", [this] { content->handleDeviceState(DeviceState::Disconnected); });
        list.emplace_back("new message",
                          [this]
                          {
                              content->showMessageDialog("Another message", "KEST Quorvel", 124);
                              drainMessageThread();
                          });
        return list;
    }

    // Built in SetUp after the connect and released in TearDown before the fixture's own clean-up.
    // The event functions reach it through the fixture, so they are valid only while the test
    // runs.
    std::unique_ptr<EditorPageComponent> editor;
};
} // namespace

// Runs each of the five events against each of the ten dialogs, fifty combinations, with a freshly
// opened dialog each time.
TEST_F(ToldResultsTest, ResultsWaitForTheirOkWhileQuestionsPickersMenusAndBusyNoticesGo)
{
    auto* modal = juce::ModalComponentManager::getInstance();
    // The flag tells which outcome is expected: true for a dialog that must stay, false for one
    // that must go. The pointers refer to the constant tables above, which outlive the test.
    std::vector<std::pair<const Row*, bool>> rows;
    for (const auto& row : toldResults)
        rows.emplace_back(&row, true);
    for (const auto& row : goWithTheEvent)
        rows.emplace_back(&row, false);
    for (auto& [event, deliver] : events())
        for (const auto& [row, told] : rows)
        {
            SCOPED_TRACE(event + ": " + row->name);
            // The dialog is followed by its own pointer rather than by the number of modal
            // components, because the "new message" event opens a dialog too and would upset a
            // count.
            const Opened opened = row->open(*content);
            ASSERT_NE(opened, nullptr);
            deliver();
            if (told)
            {
                ASSERT_TRUE(drainMessageThread()); // a window closed meanwhile is deleted by now
                EXPECT_NE(opened, nullptr) << "a told result stays until its OK";
            }
            else
                EXPECT_TRUE(pumpUntil([&] { return opened == nullptr; }, 10000)) << "it goes with the event";
            // Leaves an empty stack for the next combination. A leftover dialog could otherwise be
            // taken by topModal for the one just opened.
            modal->cancelAllModalComponents();
            ASSERT_TRUE(pumpUntil([&] { return modal->getNumModalComponents() == 0; }, 10000));
        }
}

// The pedal connecting again, as it comes: a question asked while it was away goes, a
// one-button notice stays to be read.
TEST_F(ToldResultsTest, AConnectClosesAQuestionAndLeavesAOneButtonNotice)
{
    auto* modal = juce::ModalComponentManager::getInstance();
    // The dialogs below must be opened while the pedal is away, and the drain lets the effects of
    // this disconnect pass first, so that they cannot close a dialog meant for the connect.
    device().disconnect();
    ASSERT_TRUE(pumpUntil([] { return device().getState() == DeviceState::Disconnected; }));
    ASSERT_TRUE(drainMessageThread());

    juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::NoIcon, "KEST Quorvel",
                                           "Changing language requires application restart to take affect");
    // Taken before the question opens, since topModal would return the question afterwards.
    const Opened notice = topModal();
    juce::AlertWindow::showOkCancelBox(juce::MessageBoxIconType::NoIcon, "KEST Quorvel",
                                       "Delete the effect from the device?", {}, {}, nullptr, asked());
    const Opened question = topModal();
    ASSERT_NE(notice, nullptr);
    ASSERT_NE(question, nullptr);
    ASSERT_NE(notice, question);

    // The mark is set before the reset so that only states stored later count. Set afterwards, it
    // could miss a quick connect and the wait would run out.
    const auto mark = device().getStateHistory().mark();
    device().reset(); // the port check connects it again
    ASSERT_TRUE(pumpUntil([&] { return storedSince(mark, DeviceState::Connected); }, 60000))
        << device().getLastError();
    EXPECT_TRUE(pumpUntil([&] { return question == nullptr; }, 30000)) << "the connect closes the question";
    // The question may be gone while other messages of the connect are still queued; the notice is
    // judged only after those have run.
    ASSERT_TRUE(drainMessageThread());
    EXPECT_NE(notice, nullptr) << "the notice waits for its OK";
    // The notice alone is left, so the connect has not put a dialog of its own on the stack
    // either.
    EXPECT_EQ(modal->getNumModalComponents(), 1);
}
