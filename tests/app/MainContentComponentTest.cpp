// SPDX-License-Identifier: GPL-3.0-or-later
// The page container: commands, device states, tab switching and its notifications.
#include "ContainerFixture.h"

#include "FakeOpener.h"

#include "SnapshotPixels.h"
#include "app/AboutComponent.h"
#include "app/DeviceStatusMessage.h"
#include "app/QVDialogComponent.h"
#include "app/QuorvelLookAndFeel.h"
#include "devicelink/SysExTemplates.h"
#include "online/ListCache.h"

#include <future>
#include <thread>

namespace
{
using Tab = NavBarComponent::Tab;

juce::ApplicationCommandInfo infoOf(MainContentComponent& content, juce::CommandID id)
{
    juce::ApplicationCommandInfo info(id);
    content.getCommandInfo(id, info);
    return info;
}

bool isActive(MainContentComponent& content, juce::CommandID id)
{
    return (infoOf(content, id).flags & juce::ApplicationCommandInfo::isDisabled) == 0;
}

/** Clicks a tab as the user does and lets the container switch. */
void clickTab(MainContentComponent& content, Tab tab)
{
    content.getNavBar().getTabButton(tab).triggerClick();
    pumpUntil([&] { return content.getShownPage() == &content.getPage(tab); }, 10000);
}

const std::vector<uint8_t> enterAsync = SimulatedPedal::deviceRequest(0x52);
} // namespace

TEST_F(ContainerTest, CommandsFollowTheConnectedModel)
{
    serve({});
    makeContainer();
    juce::Array<juce::CommandID> ids;
    content->getAllCommands(ids);
    EXPECT_EQ(ids, juce::Array<juce::CommandID>({0x2100, 0x2101, 0x2102, 0x2103, 0x2104, 0x2105, 0x3100}));

    const auto prefs = infoOf(*content, AppCommandIds::cmdPreferences);
    EXPECT_EQ(prefs.shortName, "Preferences...");
    EXPECT_EQ(prefs.categoryName, "General");
    ASSERT_EQ(prefs.defaultKeypresses.size(), 1);
    EXPECT_EQ(prefs.defaultKeypresses[0], juce::KeyPress(',', juce::ModifierKeys::commandModifier, 0));
    EXPECT_EQ(infoOf(*content, AppCommandIds::cmdManual).defaultKeypresses[0].getKeyCode(), 'h');
    EXPECT_EQ(infoOf(*content, AppCommandIds::cmdUndo).defaultKeypresses[0].getKeyCode(), 'z');

    struct Case
    {
        uint32_t modelId;
        bool deviceCommands;
    };
    for (const auto& c : {Case{0, false}, Case{0x6E001A00, false}, Case{QV::emulatorModelId, true}})
    {
        device().deviceVersion.modelId = c.modelId;
        EXPECT_EQ(isActive(*content, AppCommandIds::cmdDeviceSettings), c.deviceCommands) << c.modelId;
        EXPECT_EQ(isActive(*content, AppCommandIds::cmdAllInitialize), c.deviceCommands) << c.modelId;
        EXPECT_TRUE(isActive(*content, AppCommandIds::cmdAbout));
        EXPECT_TRUE(isActive(*content, AppCommandIds::cmdPreferences));
    }
    device().deviceVersion.modelId = 0;
    EXPECT_FALSE(isActive(*content, AppCommandIds::cmdUndo)); // no undo manager, effect page shown
    EXPECT_FALSE(content->perform(juce::ApplicationCommandTarget::InvocationInfo(0x2200)));
}

TEST_F(ContainerTest, UpdateHistoryOpensTheDocumentOfTheLanguageOnTheDownloadServer)
{
    serve({});
    makeContainer();
    FakeOpener opener;
    struct Case
    {
        const char* language;
        const char* document;
    };
    const Case cases[] = {{"en", "Effect_Update_History_EN.pdf"},
                          {"ja", "Effect_Update_History_JP.pdf"},
                          {"EN", "Effect_Update_History_JP.pdf"},
                          {"de", "Effect_Update_History_JP.pdf"}};
    int opened = 0;
    for (const auto& c : cases)
    {
        appSettings().setValue("language", c.language);
        ASSERT_TRUE(content->perform(
            juce::ApplicationCommandTarget::InvocationInfo(AppCommandIds::cmdUpdateHistory)));
        const auto arguments = opener.waitForArguments(++opened);
        ASSERT_EQ(arguments.size(), opened);
        EXPECT_EQ(arguments[opened - 1],
                  juce::String(server->downloadBase()) + "EffectUpateHistory/" + c.document)
            << c.language;
    }
}

TEST(UpdatedEffectsMessage, HeightsAndTexts)
{
    const auto entries = [](int count)
    {
        std::vector<EffectUpdateInfo> list;
        for (int i = 0; i < count; ++i)
            list.push_back({"FX" + std::to_string(i), "1.00", "1.10"});
        return list;
    };
    struct Case
    {
        int count, height;
    };
    for (const auto& c :
         {Case{0, 124}, Case{1, 124}, Case{2, 124}, Case{3, 164}, Case{5, 244}, Case{10, 444}, Case{11, 124}})
    {
        int height = 0;
        const auto message = MainContentComponent::makeUpdatedEffectsMessage(entries(c.count), height);
        EXPECT_EQ(height, c.height) << c.count;
        if (c.count == 0 || c.count > 10)
            EXPECT_EQ(message, juce::String(c.count) + " Effects were successfully updated.");
        else
            EXPECT_TRUE(message.startsWith("FX0: version 1.00 to 1.10\n\n")) << message;
    }
}

// Modules that were not replaced are named apart from those that were, and a run in
// which none went through is not told as "0 ... updated".
TEST(UpdatedEffectsMessage, NamesTheEffectsThatWereNotUpdated)
{
    using Outcome = EffectUpdateInfo::Outcome;
    int height = 0;
    auto message = MainContentComponent::makeUpdatedEffectsMessage(
        {{"Drive", "1.00", "1.10", Outcome::noRoom}, {"Hall", "1.00", "1.20", Outcome::noRoom}}, height);
    EXPECT_EQ(message,
              "Not updated, for lack of room on the device (the installed version stays):\nDrive, Hall");
    EXPECT_EQ(height, 164);

    message = MainContentComponent::makeUpdatedEffectsMessage(
        {{"Comp", "1.00", "1.10"}, {"Drive", "1.00", "1.10", Outcome::removed}}, height);
    EXPECT_EQ(message, "Comp: version 1.00 to 1.10\n\n"
                       "Could not be written and is no longer on the device:\nDrive");
    EXPECT_EQ(height, 204);

    // On the pedal, but not in its list: not told as updated.
    message = MainContentComponent::makeUpdatedEffectsMessage(
        {{"Delay", "0.90", "1.0.10", Outcome::unlisted}}, height);
    EXPECT_EQ(message,
              "Written to the device, but the device's effect list could not be written, so the device "
              "does not offer it:\nDelay");

    // Its new version never arrived whole: the pedal keeps the old one.
    message = MainContentComponent::makeUpdatedEffectsMessage(
        {{"Comp", "1.00", "1.10"}, {"Drive", "1.00", "1.10", Outcome::notDownloaded}}, height);
    EXPECT_EQ(message, "Comp: version 1.00 to 1.10\n\n"
                       "Not updated, the new version could not be downloaded or read (the installed version "
                       "stays):\nDrive");
}

// A failed emulation change is told as how far it got: one that changed nothing, or one
// that left the pedal on the new model with its patches incomplete.
TEST(EmulationFailureMessage, TellsAChangeThatStoppedPartWay)
{
    EmulationFailure failure;
    failure.cause = "Emulation Model Send timed out!";
    failure.previousModel = "QV-G9";
    EXPECT_EQ(MainContentComponent::makeEmulationFailureMessage(failure),
              "The emulated model could not be changed:\nEmulation Model Send timed out!");

    failure.cause = "the pedal was disconnected while patch 0-2 was written";
    failure.partWayModel = "QV-B11";
    failure.previousBackedUp = true;
    EXPECT_EQ(MainContentComponent::makeEmulationFailureMessage(failure),
              "The change of the emulated model stopped part way:\n"
              "the pedal was disconnected while patch 0-2 was written\n\n"
              "The pedal now emulates QV-B11, but not all of its patches were written. "
              "Changing back to QV-G9 restores its patches from the backup.");
}

// The About box takes a native title bar; on a desktop without a window manager nothing
// frames it, so its content must cover the window and draw its own edge. The preferences
// get the look and feel's title bar and outline.
TEST_F(ContainerTest, AboutAndPreferencesCoverTheirWindowsAndShowAnEdge)
{
    if (juce::JUCEApplicationBase::createInstance == nullptr)
        GTEST_SKIP() << "the test main does not let this process open windows";
    QuorvelLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
    serve({});
    makeContainer();
    const juce::Colour edge(0xff364250), aboutWindowBackground(0xffd3d3d3);

    struct Case
    {
        juce::CommandID command;
        int contentWidth, contentHeight;
    };
    for (const auto& c :
         {Case{AppCommandIds::cmdAbout, 700, 400}, Case{AppCommandIds::cmdPreferences, 535, 350}})
    {
        ASSERT_TRUE(content->perform(juce::ApplicationCommandTarget::InvocationInfo(c.command)));
        auto* window = dynamic_cast<juce::DialogWindow*>(
            juce::ModalComponentManager::getInstance()->getModalComponent(0));
        ASSERT_NE(window, nullptr) << c.command;
        juce::Component::SafePointer<juce::Component> dialog(window);
        auto* inner = window->getContentComponent();
        ASSERT_NE(inner, nullptr);
        EXPECT_EQ(inner->getWidth(), c.contentWidth) << c.command;
        EXPECT_EQ(inner->getHeight(), c.contentHeight) << c.command;

        const auto image = window->createComponentSnapshot(window->getLocalBounds(), true, 1.0f);
        const int w = image.getWidth(), h = image.getHeight();
        EXPECT_EQ(snapshot::count(image, {0, 0, w, h}, aboutWindowBackground, 0), 0)
            << c.command << ": no part of the window is left uncovered";
        EXPECT_EQ(snapshot::count(image, {0, h - 1, w, 1}, edge, 0), w) << c.command;
        EXPECT_EQ(snapshot::count(image, {0, 0, 1, h}, edge, 0), h) << c.command;
        EXPECT_EQ(snapshot::count(image, {w - 1, 0, 1, h}, edge, 0), h) << c.command;

        if (auto* about = dynamic_cast<AboutComponent*>(inner))
        {
            EXPECT_EQ(window->getWidth(), 700);
            EXPECT_EQ(window->getHeight(), 400);
            EXPECT_EQ(about->legalNotice.getBounds(), juce::Rectangle<int>(16, 368, 400, 16));
            EXPECT_GT(snapshot::count(image, about->legalNotice.getBounds(), juce::Colours::white, 40), 20)
                << "the legal notice is drawn in white on the dark splash";
        }
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        EXPECT_TRUE(pumpUntil([&] { return dialog == nullptr; }));
    }
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}

TEST_F(ContainerTest, SpinnerSitsLeftOfTheMiddleWhileConnecting)
{
    serve({});
    makeContainer();
    auto& spinner = content->getLoadingIndicator();
    content->handleDeviceState(DeviceState::Connecting);
    EXPECT_EQ(spinner.getParentComponent(), content.get());
    EXPECT_EQ(spinner.getBounds(), juce::Rectangle<int>(140, 300, 100, 100));
    content->setSize(600, 500);
    content->handleDeviceState(DeviceState::Connecting);
    EXPECT_EQ(spinner.getBounds(), juce::Rectangle<int>(0, 200, 100, 100));
    content->handleDeviceState(DeviceState::NoDevice);
    EXPECT_EQ(spinner.getParentComponent(), nullptr);
    EXPECT_FALSE(spinner.isVisible());
}

// A tab tells the pedal which screen is shown (the newer pedal: "Enter Async mode") and
// leaves edit mode; the editor enters it and reselects its row.
TEST_F(ContainerTest, TabSwitchSendsTheScreenAndLeavesEditMode)
{
    connectGuitarPedal();
    EXPECT_EQ(content->getShownPage(), &content->getPage(Tab::effect));
    EXPECT_EQ(content->getPage(Tab::patch).getParentComponent(), nullptr);

    clickTab(*content, Tab::editor);
    ASSERT_TRUE(pumpUntil([this] { return editorPage->reselected.load() == 1; }, 30000));
    EXPECT_TRUE(device().editMode);

    pedal->clearReceivedMessages();
    clickTab(*content, Tab::patch);
    EXPECT_TRUE(pumpUntil([this] { return pedal->countReceived(enterAsync) == 1; }, 10000));
    EXPECT_TRUE(device().waitForOrderedJobs(10000));
    EXPECT_FALSE(device().editMode);
    EXPECT_EQ(editorPage->cleared.load(), 1);
    EXPECT_FALSE(content->getPage(Tab::editor).isVisible());
    EXPECT_EQ(content->getPage(Tab::editor).getBounds(), juce::Rectangle<int>(0, 98, 1280, 602));

    pedal->clearReceivedMessages();
    clickTab(*content, Tab::news);
    EXPECT_TRUE(device().waitForOrderedJobs(10000));
    EXPECT_EQ(pedal->countReceived(enterAsync), 0);
    clickTab(*content, Tab::ir);
    EXPECT_TRUE(pumpUntil([this] { return pedal->countReceived(enterAsync) == 1; }, 10000));
}

// A pedal that refuses the screen change leaves an error behind, not an exception that
// escapes the click; the page is shown and the bar keeps working.
TEST_F(ContainerTest, RefusedScreenChangeIsReportedAndThePageStaysUsable)
{
    connectGuitarPedal();
    device().clearErrors();
    pedal->addFault({enterAsync, SimulatedPedal::FaultKind::errorStatus, 1, -1});
    clickTab(*content, Tab::patch);
    EXPECT_EQ(content->getShownPage(), &content->getPage(Tab::patch));
    EXPECT_TRUE(device().waitForOrderedJobs(10000));
    std::vector<std::string> errors;
    device().getErrors(errors);
    EXPECT_FALSE(errors.empty());
    pedal->clearFaults();
    clickTab(*content, Tab::effect);
    EXPECT_EQ(content->getShownPage(), &content->getPage(Tab::effect));
}

// Device and server threads hand their work to the message thread and go on at once.
TEST_F(ContainerTest, NotificationsNeverWaitForTheMessageThread)
{
    serve({});
    makeContainer();
    auto notifier = std::async(std::launch::async,
                               [this]
                               {
                                   content->deviceStateChanged();
                                   content->effectsChanged();
                                   content->effectsUpdated({{"A", "1", "2"}});
                                   content->effectStorageChecked(false);
                                   std::string language;
                                   content->getLanguage(language);
                                   return language;
                               });
    // The message loop does not run while this thread waits.
    ASSERT_EQ(notifier.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(notifier.get(), "<nonexist>");
    pumpFor(100);
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    pumpFor(100);
}

// Quitting while the server connection's threads keep notifying: every listener is gone
// before the container waits for them, so the destruction ends.
TEST_F(ContainerTest, DestructionWhileServerThreadsNotifyEnds)
{
    serve({});
    makeContainer();
    std::atomic<bool> stop{false};
    std::thread noise(
        [&]
        {
            // Notifications without anything to show, so no dialog piles up meanwhile.
            while (!stop)
            {
                ServerConnection::getInstance().call(
                    [](ConnectionListener*& listener)
                    {
                        std::string language;
                        listener->getLanguage(language);
                        listener->serverStatusChanged(ServerStatusLoading);
                    });
                device().callAsync([](QuorvelDeviceDelegate*& listener) { listener->effectsChanged(); });
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    pumpFor(200);
    auto started = std::chrono::steady_clock::now();
    content.reset();
    const auto took = std::chrono::steady_clock::now() - started;
    stop = true;
    noise.join();
    EXPECT_LT(took, std::chrono::seconds(20));
    EXPECT_TRUE(ServerConnection::getInstance().getListeners().empty());
    EXPECT_TRUE(device().getListeners().empty());
}

namespace
{
/** The open dialogs of the program's own kind whose message contains the text. */
std::vector<QVDialogComponent*> openMessages(const juce::String& text)
{
    std::vector<QVDialogComponent*> found;
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* window = dynamic_cast<juce::DialogWindow*>(juce::TopLevelWindow::getTopLevelWindow(i)))
            if (auto* message = dynamic_cast<QVDialogComponent*>(window->getContentComponent()))
                if (message->getMessage().contains(text))
                    found.push_back(message);
    return found;
}
} // namespace

// A pedal that answers but refuses a step of the connect: the user is told once that it
// was found and could not be connected, with the device's text, however often the port
// check tries again; a pedal that connects after all is told nothing.
TEST_F(ContainerTest, FoundPedalThatCannotConnectIsToldOnce)
{
    if (juce::JUCEApplicationBase::createInstance == nullptr)
        GTEST_SKIP() << "the test main does not let this process open windows";
    serve({});
    attachPedal(SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar));
    pedal->addFault({SimulatedPedal::deviceRequest(0x50), SimulatedPedal::FaultKind::errorStatus, 13, -1});
    const auto mark = device().getStateHistory().mark();
    makeContainer();

    const juce::String told = "could not be connected";
    ASSERT_TRUE(pumpUntil([&] { return !openMessages(told).empty(); }, 60000));
    juce::Component::SafePointer<juce::Component> first(openMessages(told).front());
    // In the user's words what failed and what to do, the pedal's own status after it.
    const auto message = openMessages(told).front()->getMessage();
    EXPECT_TRUE(message.contains("did not let the program take control")) << message;
    EXPECT_TRUE(message.contains("plug it in again")) << message;
    EXPECT_TRUE(message.contains("Not PC MODE")) << message;
    EXPECT_FALSE(message.contains("ERROR")) << message;
    // The port check tries again at once: the error state may be over already.
    EXPECT_TRUE(storedSince(mark, DeviceState::Error));

    // Two more attempts: still the one dialog; closed, none comes back.
    const int attempts = pedal->countReceived(SimulatedPedal::identityRequest());
    ASSERT_TRUE(
        pumpUntil([&] { return pedal->countReceived(SimulatedPedal::identityRequest()) >= attempts + 2; }));
    pumpFor(300);
    EXPECT_NE(first.getComponent(), nullptr);
    EXPECT_EQ(openMessages(told).size(), 1u);
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    const int later = pedal->countReceived(SimulatedPedal::identityRequest());
    ASSERT_TRUE(
        pumpUntil([&] { return pedal->countReceived(SimulatedPedal::identityRequest()) >= later + 2; }));
    pumpFor(300);
    EXPECT_TRUE(openMessages(told).empty());

    // The pedal answers again and connects: no further word.
    pedal->clearFaults();
    ASSERT_TRUE(pumpUntil([] { return device().isConnected(); }));
    pumpFor(300);
    EXPECT_TRUE(openMessages(told).empty());
}

// A connect refused once and connected by the port check's next attempt: the notice that
// it could not be connected goes once the pedal is connected.
TEST_F(ContainerTest, ConnectFailureNoticeGoesWhenTheRetryConnects)
{
    if (juce::JUCEApplicationBase::createInstance == nullptr)
        GTEST_SKIP() << "the test main does not let this process open windows";
    serve({});
    attachPedal(SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar));
    pedal->addFault({SimulatedPedal::deviceRequest(0x50), SimulatedPedal::FaultKind::errorStatus, 13, 1});
    makeContainer();
    const juce::String told = "could not be connected";
    ASSERT_TRUE(pumpUntil([&] { return !openMessages(told).empty(); }, 60000));
    ASSERT_TRUE(pumpUntil([] { return device().isConnected(); }, 60000));
    EXPECT_TRUE(pumpUntil([&] { return openMessages(told).empty(); }, 10000));
}

// A firmware update that fails (its archive cannot be downloaded), then a connect that
// fails at a later step: the window tells that the pedal was found but could not be
// connected; the update's own state is not a connected pedal.
TEST_F(ContainerTest, ConnectThatFailsAfterAFailedFirmwareUpdateIsTold)
{
    if (juce::JUCEApplicationBase::createInstance == nullptr)
        GTEST_SKIP() << "the test main does not let this process open windows";
    ServedContent served;
    served.firmwareVersion = "2.20";
    served.firmwareUpdate = true;
    serve(served); // no archive to download
    attachPedal(SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar));
    pedal->addFault({SimulatedPedal::deviceRequest(0x50), SimulatedPedal::FaultKind::errorStatus, 13, -1});
    const auto mark = device().getStateHistory().mark();
    makeContainer();
    const juce::String told = "could not be connected";
    ASSERT_TRUE(pumpUntil([&] { return !openMessages(told).empty(); }, 60000))
        << ::testing::PrintToString(device().getStateHistory().since(mark));
    EXPECT_TRUE(storedSince(mark, DeviceState::UpdatingFirmware));
    EXPECT_TRUE(openMessages(told).front()->getMessage().contains("did not let the program take control"));
}

// "ALL Initialize" asked as the user asks it, its outcome told once by the window in the
// program's dialog: nothing for a restore done; that nothing changed where the pedal said
// no; that it may have restored them where its answer did not come; that they were
// restored but not read back where reading them failed.
TEST_F(ContainerTest, AllInitializeTellsHowItEnded)
{
    if (juce::JUCEApplicationBase::createInstance == nullptr)
        GTEST_SKIP() << "the test main does not let this process open windows";
    struct Case
    {
        const char* what;
        std::vector<uint8_t> request;
        SimulatedPedal::FaultKind fault;
        const char* told; ///< empty: no dialog
    };
    const auto restore = SimulatedPedal::deviceRequest(0x5A);
    const auto patchInfo = SimulatedPedal::deviceRequest(0x44);
    connectGuitarPedal();
    auto* modal = juce::ModalComponentManager::getInstance();
    for (const auto& c :
         {Case{"done", {}, SimulatedPedal::FaultKind::noReply, ""},
          Case{"refused", restore, SimulatedPedal::FaultKind::errorStatus, "nothing was changed"},
          Case{"unanswered", restore, SimulatedPedal::FaultKind::noReply, "so it may have restored them"},
          Case{"not read back", patchInfo, SimulatedPedal::FaultKind::noReply, "could not be read back"}})
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(
            pumpUntil([] { return device().isConnected() && !device().isPortChangeRunning(); }, 60000));
        if (!c.request.empty())
            pedal->addFault({c.request, c.fault, 13, 1});
        const auto mark = device().getStateHistory().mark();
        ASSERT_TRUE(content->perform(
            juce::ApplicationCommandTarget::InvocationInfo(AppCommandIds::cmdAllInitialize)));
        juce::AlertWindow* question = nullptr;
        ASSERT_TRUE(pumpUntil(
            [&]
            {
                question = modal->getNumModalComponents() > 0
                               ? dynamic_cast<juce::AlertWindow*>(modal->getModalComponent(0))
                               : nullptr;
                return question != nullptr;
            },
            10000));
        question->triggerButtonClick(TRANS("OK"));
        const auto ended = [mark]
        {
            const auto states = device().getStateHistory().since(mark);
            const auto restoring = std::find(states.begin(), states.end(), DeviceState::RestoringDefaults);
            return restoring != states.end() && std::find_if(restoring + 1, states.end(),
                                                             [](int s) {
                                                                 return s == DeviceState::Connected ||
                                                                        s == DeviceState::Error;
                                                             }) != states.end();
        };
        ASSERT_TRUE(pumpUntil(ended, 60000));
        if (std::string(c.told).empty())
        {
            pumpFor(500); // a dialog would open now
            EXPECT_EQ(modal->getNumModalComponents(), 0);
            continue;
        }
        ASSERT_TRUE(pumpUntil([&] { return !openMessages(c.told).empty(); }, 10000));
        pumpFor(300); // a second one would open now
        EXPECT_EQ(openMessages(c.told).size(), 1u);
        EXPECT_EQ(modal->getNumModalComponents(), 1);
        modal->cancelAllModalComponents();
        ASSERT_TRUE(pumpUntil([&] { return modal->getNumModalComponents() == 0; }, 10000));
    }
}

// A failed connect whose cause is not known opens no notice: "could not be connected"
// without a reason helps nobody.
TEST_F(ContainerTest, ConnectFailureWithoutACauseOpensNoNotice)
{
    if (juce::JUCEApplicationBase::createInstance == nullptr)
        GTEST_SKIP() << "the test main does not let this process open windows";
    connectGuitarPedal();
    ASSERT_EQ(device().getConnectFailure().step, ConnectFailure::Step::none);
    for (int state : {DeviceState::NoDevice, DeviceState::Error})
    {
        device().setState(state);
        content->deviceStateChanged();
        ASSERT_TRUE(drainMessageThread());
    }
    pumpFor(200);
    EXPECT_TRUE(openMessages("could not be connected").empty());
}

// While the server's effect-module list stalls, the device has not started to look for a
// pedal: the status is the program's own wait, not the advice to check the cable; once the
// list is in, the pedal connects and the wait is over.
TEST_F(ContainerTest, StatusWaitsForTheServerListsBeforeBlamingTheCable)
{
    serve({});
    ASSERT_TRUE(server->control("stall?path=/download/AllKDL7_2.lst&seconds=3"));
    attachPedal(SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar));
    const int waits = countServerListWaits();
    const auto mark = device().getStateHistory().mark();
    makeContainer();
    EXPECT_GT(countServerListWaits(), waits);
    // The device stored no state (it did not look for a pedal) while the wait was on; a
    // wait already over by now tells nothing here.
    const auto states = device().getStateHistory().since(mark);
    if (isWaitingForServerLists())
        EXPECT_TRUE(states.empty()) << ::testing::PrintToString(states);
    ASSERT_TRUE(pumpUntil([] { return device().isConnected(); }, 60000));
    EXPECT_FALSE(isWaitingForServerLists());
}

// "Undo" is on only while the patch page is shown and the undo manager has something to
// take back.
TEST_F(ContainerTest, UndoFollowsThePatchPageAndTheUndoManager)
{
    serve({});
    juce::UndoManager undoManager;
    content = std::make_unique<MainContentComponent>(
        [&]
        {
            QVPageSet pages;
            pages.undoManager = &undoManager;
            return pages;
        });
    struct Swap : juce::UndoableAction
    {
        bool perform() override { return true; }
        bool undo() override { return true; }
    };
    struct Case
    {
        Tab tab;
        bool somethingToUndo, active;
    };
    for (const auto& c :
         {Case{Tab::effect, true, false}, Case{Tab::patch, false, false}, Case{Tab::patch, true, true},
          Case{Tab::editor, true, false}, Case{Tab::news, true, false}})
    {
        undoManager.clearUndoHistory();
        if (c.somethingToUndo)
        {
            undoManager.beginNewTransaction();
            undoManager.perform(new Swap());
        }
        clickTab(*content, c.tab);
        EXPECT_EQ(isActive(*content, AppCommandIds::cmdUndo), c.active)
            << static_cast<int>(c.tab) << " " << c.somethingToUndo;
    }
    // Carried out, it takes the transaction back.
    ASSERT_TRUE(content->perform(juce::ApplicationCommandTarget::InvocationInfo(AppCommandIds::cmdUndo)));
    EXPECT_FALSE(undoManager.canUndo());
    content.reset();
}

// State 2 opens the busy notice without a button; state 4 closes it and every other modal
// dialog but a failure told before, which stays until it is read; "ALL Initialize"
// answered with Cancel asks nothing of the pedal.
TEST_F(ContainerTest, BusyNoticeClosedOnDisconnectAndCancelledInitializeSendsNothing)
{
    if (juce::JUCEApplicationBase::createInstance == nullptr)
        GTEST_SKIP() << "the test main does not let this process open windows";
    connectGuitarPedal();
    auto* modal = juce::ModalComponentManager::getInstance();

    QVDialogComponent::launch(new QVDialogComponent("The clip could not be pasted into the patch.", true),
                              "KEST Quorvel", 124);
    // The notice opens in the call: what is open now is what it opened.
    content->handleDeviceState(DeviceState::UpdatingEffects);
    ASSERT_EQ(openMessages("Updating Effects...").size(), 1u);
    juce::Component::SafePointer<QVDialogComponent> notice(openMessages("Updating Effects...").front());
    for (auto* child : notice->getChildren())
        EXPECT_FALSE(child->isVisible()) << "the busy notice has no button";
    content->handleDeviceState(DeviceState::Disconnected);
    EXPECT_TRUE(pumpUntil([&] { return notice == nullptr; }, 10000));
    EXPECT_EQ(modal->getNumModalComponents(), 1);
    EXPECT_EQ(openMessages("could not be pasted").size(), 1u) << "the failure told stays";

    // The "Updated Effects" message replaces the busy notice of the update, not the failure.
    content->handleDeviceState(DeviceState::UpdatingEffects);
    notice = openMessages("Updating Effects...").front();
    content->effectsUpdated({{"A", "1", "2"}});
    EXPECT_TRUE(pumpUntil([&] { return notice == nullptr; }, 10000));
    EXPECT_EQ(openMessages("A: version 1 to 2").size(), 1u);
    EXPECT_EQ(openMessages("could not be pasted").size(), 1u);
    modal->cancelAllModalComponents();
    EXPECT_TRUE(pumpUntil([&] { return modal->getNumModalComponents() == 0; }, 10000));

    ASSERT_TRUE(
        content->perform(juce::ApplicationCommandTarget::InvocationInfo(AppCommandIds::cmdAllInitialize)));
    juce::AlertWindow* question = nullptr;
    ASSERT_TRUE(pumpUntil(
        [&]
        {
            question = modal->getNumModalComponents() > 0
                           ? dynamic_cast<juce::AlertWindow*>(modal->getModalComponent(0))
                           : nullptr;
            return question != nullptr;
        },
        10000));
    pedal->clearReceivedMessages();
    const auto mark = device().getStateHistory().mark();
    juce::Component::SafePointer<juce::Component> asked(question);
    question->triggerButtonClick(TRANS("Cancel"));
    ASSERT_TRUE(pumpUntil([&] { return asked == nullptr; }, 10000));
    // A restore would start on a thread of its own at once and take a few milliseconds:
    // given far longer, the record shows none.
    pumpFor(1500);
    EXPECT_TRUE(device().getStateHistory().since(mark).empty())
        << ::testing::PrintToString(device().getStateHistory().since(mark));
    EXPECT_EQ(pedal->countReceived({}), 0);
}

// A list that stalls ends at its no-progress time-out; the lists of an earlier run then
// serve, the pedal connects, and the wait is over.
TEST_F(ContainerTest, StalledListEndsAtItsTimeOutAndTheCachedListsServe)
{
    serve({});
    for (const char* name :
         {"AppVersion.lst", "ModelVersion7_2.lst", "QuorvelMIDIPortName7.json", "AllKDL7_2.lst"})
        saveCachedText(name, root.getChildFile(name).loadFileAsString());
    ServerConnection::getInstance().setRequestDeadline(1500);
    ASSERT_TRUE(server->control("stall?path=/download/AllKDL7_2.lst&seconds=60"));
    attachPedal(SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar));
    const int waits = countServerListWaits();
    makeContainer();
    EXPECT_GT(countServerListWaits(), waits);
    ASSERT_TRUE(pumpUntil([] { return device().isConnected(); }, 60000)) << device().getLastError();
    EXPECT_FALSE(isWaitingForServerLists());
    ASSERT_TRUE(server->control("reset"));
}
