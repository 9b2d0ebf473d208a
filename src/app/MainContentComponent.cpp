// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MainContentComponent.h"

#include "app/AboutComponent.h"
#include "app/AppFolders.h"
#include "app/AppProperties.h"
#include "app/DeviceStatusMessage.h"
#include "app/MessageThreadHandOff.h"
#include "app/ModalWindowLauncher.h"
#include "app/QVDialogComponent.h"
#include "app/QVUpdaterProgressComponent.h"
#include "app/SettingsComponent.h"
#include "app/SystemOpener.h"
#include "device/QV.h"
#include "devicelink/DebugLog.h"
#include "online/ServerConnection.h"

#include <stdexcept>

using namespace AppCommandIds;

namespace
{
constexpr int navBarHeight = 98;

/** A page for a place the program's entry left empty. */
class EmptyPage : public QVPage
{
};

/** What failed in the connect, and what to do, in the user's words; empty when the
    cause is not known. The pedal's own status follows where it refused with one. */
juce::String describeConnectFailure(const ConnectFailure& failure)
{
    juce::String text;
    switch (failure.step)
    {
    case ConnectFailure::Step::noAnswer:
        text = TRANS("The pedal did not answer. Unplug it, wait a moment and plug it in again.");
        break;
    case ConnectFailure::Step::remoteRefused:
        text = TRANS("The pedal did not let the program take control. Leave the pedal's menus or restart "
                     "the pedal, then plug it in again.");
        break;
    case ConnectFailure::Step::readingPedal:
        text = TRANS("The pedal's patches, settings or effects could not be read. Unplug the pedal and plug "
                     "it in again.");
        break;
    case ConnectFailure::Step::emulatedModel:
        text = TRANS("The data of the model the pedal emulates is not available. Check the internet "
                     "connection, then plug the pedal in again.");
        break;
    case ConnectFailure::Step::firmwareNotStarted:
        text = TRANS("The pedal needs a firmware update that could not be started. Check the internet "
                     "connection and start the program again.");
        break;
    case ConnectFailure::Step::none:
        return {};
    }
    if (!failure.pedalStatus.empty())
        text << "\n" << TRANS("The pedal reports:") << " " << juce::String(failure.pedalStatus);
    return text;
}

/** How "ALL Initialize" ended, in the user's words; empty when it was done. */
juce::String describeRestoreOutcome(const RestoreOutcome& outcome)
{
    juce::String text;
    switch (outcome.kind)
    {
    case RestoreOutcome::Kind::done:
        return {};
    case RestoreOutcome::Kind::notRestored:
        text = TRANS("The pedal did not restore its default settings and patches: nothing was changed.");
        if (!outcome.pedalStatus.empty())
            text << "\n" << TRANS("The pedal reports:") << " " << juce::String(outcome.pedalStatus);
        break;
    case RestoreOutcome::Kind::unconfirmed:
        text = TRANS("The pedal did not confirm that it restored its default settings and patches, so it may "
                     "have restored them. Its patches show what it holds once it is connected again.");
        break;
    case RestoreOutcome::Kind::notReadBack:
        text = TRANS("The pedal restored its default settings and patches, but they could not be read back. "
                     "They show once the pedal is connected again.");
        break;
    }
    if (outcome.soundLeftOff)
        text << "\n" << TRANS("The pedal's sound could not be switched back on: restart the pedal.");
    return text;
}

void launchSettingsWindow(juce::Component* content, const juce::String& title, int width, int height)
{
    ModalWindowLauncher::Options options;
    options.title = title;
    options.width = width;
    options.height = height;
    options.withCloseButton = true;
    ModalWindowLauncher::launchAsync(content, std::move(options));
}

/** Hands a document to the desktop's viewer. The menu item does nothing visible by itself:
    where no viewer starts, or the one started ends without showing it, the user is told
    where the document is, or else cannot tell a failure from a slow viewer. Told only
    while the window that asked is there. */
void openOrTell(juce::Component& asker, const juce::String& target, const juce::String& problem)
{
    const auto tell = [problem, target, safe = juce::Component::SafePointer<juce::Component>(&asker)]
    {
        if (safe != nullptr)
            QVDialogComponent::launch(new QVDialogComponent(problem + "\n" + target, true),
                                      TRANS("KEST Quorvel"), 164);
    };
    if (!SystemOpener::open(target, tell))
        tell();
}
} // namespace

MainContentComponent::MainContentComponent(QVPageFactory makePages)
{
    prepareForHandOff(*this);
    if (makePages)
        pages = makePages();
    for (auto* page :
         {&pages.effectPage, &pages.patchPage, &pages.editorPage, &pages.newsPage, &pages.irPage})
        if (*page == nullptr)
            *page = std::make_unique<EmptyPage>();

    addAndMakeVisible(navBar);
    addAndMakeVisible(*pages.effectPage);
    shownPage = pages.effectPage.get();
    navBar.addChangeListener(this);
    setSize(1280, 700);

    getApplicationCommandManager().registerAllCommandsForTarget(this);

    setWaitingForServerLists(true);
    listening = true;
    auto& connection = ServerConnection::getInstance();
    connection.addListener(this);
    connection.start();
    QV::getInstance().addListener(this);
}

MainContentComponent::~MainContentComponent()
{
    // Nobody may still be listening while the threads below are waited for: a listener
    // that hands work to this (message) thread would keep them from ending.
    releaseListeners();
    setWaitingForServerLists(false);
    navBar.removeChangeListener(this);
    QV::getInstance().stop();
    ServerConnection::getInstance().stop();
}

void MainContentComponent::releaseListeners()
{
    if (!listening)
        return;
    listening = false;
    QV::getInstance().removeListener(this);
    ServerConnection::getInstance().removeListener(this);
    navBar.releaseListeners();
    for (auto* page : {pages.effectPage.get(), pages.patchPage.get(), pages.editorPage.get(),
                       pages.newsPage.get(), pages.irPage.get()})
        page->releaseListeners();
}

QVPage& MainContentComponent::getPage(NavBarComponent::Tab tab)
{
    switch (tab)
    {
    case NavBarComponent::Tab::patch:
        return *pages.patchPage;
    case NavBarComponent::Tab::editor:
        return *pages.editorPage;
    case NavBarComponent::Tab::news:
        return *pages.newsPage;
    case NavBarComponent::Tab::ir:
        return *pages.irPage;
    case NavBarComponent::Tab::effect:
        break;
    }
    return *pages.effectPage;
}

//==============================================================================
void MainContentComponent::resized()
{
    navBar.setBounds(0, 0, getWidth(), navBarHeight);
    for (auto* page : {pages.effectPage.get(), pages.patchPage.get(), pages.editorPage.get(),
                       pages.newsPage.get(), pages.irPage.get()})
        page->setBounds(0, navBarHeight, getWidth(), getHeight() - navBarHeight);
}

void MainContentComponent::paint(juce::Graphics& g)
{
    g.fillAll(getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId));
    g.setColour(juce::Colours::white);
    g.setFont(juce::Font(16.0f));
    g.drawText("Quorvel 3", getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
void MainContentComponent::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source != &navBar)
        return;
    showPage(navBar.getSelectedTab());
}

void MainContentComponent::notifyScreen(int screen)
{
    auto& device = QV::getInstance();
    try
    {
        device.notifyAppScreenChange(screen);
    }
    catch (const std::exception& e)
    {
        // The page is shown all the same; the pedal hears of the next one.
        device.reportError(e.what());
        debugLog("Screen change %d: %s", screen, e.what());
    }
}

void MainContentComponent::switchPedalToPage(int screen, bool editing, bool selectAfterConnect)
{
    const int n = ++pageSwitches;
    if (editing)
        pages.editorPage->showPreparing(true);
    // Each step waits for the pedal (the first edit mode up to 30 s): the window goes on
    // meanwhile. Enter and leave run on one thread in order, so a switch away before
    // edit mode is in leaves it only after it is in, never half way.
    juce::Component::SafePointer<MainContentComponent> self(this);
    QV::getInstance().runInOrder(
        [self, n, screen, editing, selectAfterConnect]
        {
            auto& device = QV::getInstance();
            if (screen != 0)
                notifyScreen(screen);
            if (!editing)
            {
                if (device.isConnected())
                    device.leaveEditMode();
                return;
            }
            if (device.isConnected())
                device.enterEditMode();
            juce::MessageManager::callAsync(
                [self, n, selectAfterConnect]
                {
                    if (auto* content = self.getComponent())
                        content->editModeEntered(n, selectAfterConnect);
                });
        });
}

void MainContentComponent::editModeEntered(int n, bool selectAfterConnect)
{
    if (n != pageSwitches || shownPage != pages.editorPage.get())
        return; // another page was shown since; its own switch took the busy state down
    pages.editorPage->showPreparing(false);
    if (selectAfterConnect)
        pages.editorPage->selectEditingPatchRow();
    else
        pages.editorPage->reselectEditingPatchRow();
    pages.editorPage->repaint();
}

void MainContentComponent::showPage(NavBarComponent::Tab tab)
{
    for (auto* page : {pages.effectPage.get(), pages.patchPage.get(), pages.editorPage.get(),
                       pages.newsPage.get(), pages.irPage.get()})
    {
        page->setVisible(false);
        removeChildComponent(page);
    }
    QVPage& page = getPage(tab);
    addAndMakeVisible(page);
    shownPage = &page;
    if (loadingIndicator.getParentComponent() == this)
        loadingIndicator.toFront(false);

    const bool connected = QV::getInstance().isConnected();
    int screen = 0;
    bool editing = false;
    switch (tab)
    {
    case NavBarComponent::Tab::effect:
        screen = 8;
        break;
    case NavBarComponent::Tab::patch:
        screen = 9;
        break;
    case NavBarComponent::Tab::editor:
        editing = connected;
        break;
    case NavBarComponent::Tab::news:
        break;
    case NavBarComponent::Tab::ir:
        screen = 11;
        break;
    }

    if (connected)
        switchPedalToPage(screen, editing, false);
    else
        ++pageSwitches;
    if (!editing)
    {
        pages.editorPage->showPreparing(false);
        pages.editorPage->clearEditingPatchRow();
    }
    getApplicationCommandManager().commandStatusChanged();
}

//==============================================================================
juce::ApplicationCommandTarget* MainContentComponent::getNextCommandTarget()
{
    return findFirstTargetParentComponent();
}

void MainContentComponent::getAllCommands(juce::Array<juce::CommandID>& commands)
{
    commands.addArray({cmdAbout, cmdPreferences, cmdManual, cmdDeviceSettings, cmdUpdateHistory,
                       cmdAllInitialize, cmdUndo});
}

void MainContentComponent::getCommandInfo(juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    const juce::String category = "General";
    const bool emulator = QV::getInstance().deviceVersion.modelId == QV::emulatorModelId;
    switch (commandID)
    {
    case cmdAbout:
        result.setInfo(TRANS("About"), "Shows about box", category, 0);
        break;
    case cmdPreferences:
        result.setInfo(TRANS("Preferences..."), "Shows the settings window", category, 0);
        result.addDefaultKeypress(',', juce::ModifierKeys::commandModifier);
        break;
    case cmdManual:
    {
        auto* app = juce::JUCEApplicationBase::getInstance();
        const juce::String name = app != nullptr ? app->getApplicationName() : juce::String("KEST Quorvel");
        result.setInfo(name + " " + TRANS("Manual"), "Shows help docs", category, 0);
        result.addDefaultKeypress('h', juce::ModifierKeys::commandModifier);
        break;
    }
    case cmdDeviceSettings:
        result.setInfo(TRANS("Device Settings..."), "Shows the device settings window", category, 0);
        result.setActive(emulator);
        break;
    case cmdUpdateHistory:
        result.setInfo(TRANS("Update History"), "Shows app update info", category, 0);
        break;
    case cmdAllInitialize:
        result.setInfo(TRANS("ALL Initialize..."), "Initialize device settings", category, 0);
        result.setActive(emulator);
        break;
    case cmdUndo:
        result.setInfo(TRANS("Undo"), "Undo action", category, 0);
        result.addDefaultKeypress('z', juce::ModifierKeys::commandModifier);
        result.setActive(shownPage == pages.patchPage.get() && pages.undoManager != nullptr &&
                         pages.undoManager->canUndo());
        break;
    default:
        break;
    }
}

bool MainContentComponent::perform(const InvocationInfo& info)
{
    switch (info.commandID)
    {
    case cmdAbout:
    {
        ModalWindowLauncher::Options options;
        options.title = TRANS("About");
        options.width = 700;
        options.height = 400;
        options.background = juce::Colour(0xffd3d3d3);
        options.nativeTitleBar = true;
        options.withCloseButton = true;
        ModalWindowLauncher::launchAsync(new AboutComponent(), std::move(options));
        return true;
    }
    case cmdPreferences:
        showPreferencesDialog();
        return true;
    case cmdManual:
    {
        auto* settings = getAppProperties().getUserSettings();
        const juce::String language = settings != nullptr ? settings->getValue("language", "en") : "en";
        const juce::File manual{juce::String(getManualPath(language.toStdString()))};
        if (!manual.existsAsFile())
            QVDialogComponent::launch(
                new QVDialogComponent(TRANS("No manual is installed. It is looked for here:") + "\n" +
                                          manual.getFullPathName(),
                                      true),
                TRANS("KEST Quorvel"), 164);
        else
            openOrTell(*this, manual.getFullPathName(), TRANS("The manual could not be opened:"));
        return true;
    }
    case cmdDeviceSettings:
        showDeviceSettingsDialog();
        return true;
    case cmdUpdateHistory:
    {
        auto* settings = getAppProperties().getUserSettings();
        const juce::String language = settings != nullptr ? settings->getValue("language", "en") : "en";
        // The documents lie on the maker's download server, below the same base as the
        // lists and archives (which ends in "archive/QUORVEL/").
        juce::String address(ServerConnection::getInstance().getDownloadBase());
        if (!address.endsWithChar('/'))
            address << '/';
        address << (language == "en" ? "EffectUpateHistory/Effect_Update_History_EN.pdf"
                                     : "EffectUpateHistory/Effect_Update_History_JP.pdf");
        openOrTell(*this, address,
                   TRANS("The update history could not be opened: no web browser took it. It is "
                         "here:"));
        return true;
    }
    case cmdAllInitialize:
        juce::AlertWindow::showOkCancelBox(
            juce::MessageBoxIconType::NoIcon, TRANS("ALL Initialize?"),
            TRANS("Are you sure you want to restore default settings and patches on this device?"), {}, {},
            nullptr,
            juce::ModalCallbackFunction::create(
                [self = juce::Component::SafePointer<MainContentComponent>(this)](int result)
                {
                    if (result == 0)
                        return;
                    QV::getInstance().startAllInitialize(
                        [self](RestoreOutcome outcome)
                        {
                            juce::MessageManager::callAsync(
                                [self, outcome]
                                {
                                    const juce::String told = describeRestoreOutcome(outcome);
                                    if (self != nullptr && told.isNotEmpty())
                                        self->showMessageDialog(told, TRANS("ALL Initialize"), 204);
                                });
                        });
                }));
        return true;
    case cmdUndo:
        if (pages.undo)
            pages.undo();
        else if (pages.undoManager != nullptr)
            pages.undoManager->undo();
        return true;
    default:
        return false;
    }
}

void MainContentComponent::showPreferencesDialog()
{
    launchSettingsWindow(new SettingsComponent(), TRANS("Preferences"), 535, 350);
}

void MainContentComponent::showDeviceSettingsDialog()
{
    if (!pages.makeDeviceSettings)
        return;
    auto content = pages.makeDeviceSettings();
    if (content == nullptr)
        return;
    launchSettingsWindow(content.release(), TRANS("Device Settings"), 535, 475);
}

//==============================================================================
void MainContentComponent::deviceStateChanged()
{
    // The state is read when the work runs, so a quickly following change wins.
    handOffToMessageThread(this, [](MainContentComponent& content)
                           { content.handleDeviceState(QV::getInstance().getState()); });
}

void MainContentComponent::effectsChanged()
{
    handOffToMessageThread(this, [](MainContentComponent& content) { content.repaint(); });
}

void MainContentComponent::effectsUpdated(std::vector<EffectUpdateInfo> updated)
{
    int height = 124;
    const juce::String message = makeUpdatedEffectsMessage(updated, height);
    showMessageDialog(message, TRANS("Updated Effects"), height);
}

void MainContentComponent::effectStorageChecked(bool hasSpace)
{
    if (!hasSpace)
        showMessageDialog(
            TRANS("The effect storage space on the device is full.Please delete effects from the device "
                  "to make more space available."),
            TRANS("Error"), 124);
}

void MainContentComponent::serverStatusChanged(ServerStatus status)
{
    if (deviceStartRequested.load())
        return;
    const bool waiting = status == ServerStatusUnknown || status == ServerStatusLoading;
    if (waiting != isWaitingForServerLists())
    {
        setWaitingForServerLists(waiting);
        // The notifications travel on threads of their own: the effect list may have
        // arrived meanwhile, and its start ends the wait for good.
        if (deviceStartRequested.load())
            setWaitingForServerLists(false);
        handOffToMessageThread(this, [](MainContentComponent& content) { content.repaint(); });
    }
}

void MainContentComponent::effectListReceived()
{
    // The device's start waits for the message thread; this thread must not.
    if (deviceStartRequested.exchange(true))
        return;
    setWaitingForServerLists(false);
    handOffToMessageThread(this,
                           [](MainContentComponent& content)
                           {
                               QV::getInstance().start();
                               content.repaint();
                           });
}

void MainContentComponent::getLanguage(std::string& language)
{
    auto* settings = getAppProperties().getUserSettings();
    language =
        settings != nullptr ? settings->getValue("language", "<nonexist>").toStdString() : "<nonexist>";
}

juce::String MainContentComponent::makeUpdatedEffectsMessage(const std::vector<EffectUpdateInfo>& entries,
                                                             int& height)
{
    std::vector<EffectUpdateInfo> updated;
    juce::StringArray noRoom, notDownloaded, removed, unlisted;
    for (const auto& entry : entries)
    {
        if (entry.outcome == EffectUpdateInfo::Outcome::noRoom)
            noRoom.add(juce::String(entry.name));
        else if (entry.outcome == EffectUpdateInfo::Outcome::notDownloaded)
            notDownloaded.add(juce::String(entry.name));
        else if (entry.outcome == EffectUpdateInfo::Outcome::removed)
            removed.add(juce::String(entry.name));
        else if (entry.outcome == EffectUpdateInfo::Outcome::unlisted)
            unlisted.add(juce::String(entry.name));
        else
            updated.push_back(entry);
    }

    juce::String message;
    const int count = static_cast<int>(updated.size());
    height = 124;
    // A run in which nothing went through is not told as "0 ... updated" next to the
    // effects that were not.
    if (count > 10 || (count == 0 && noRoom.isEmpty() && notDownloaded.isEmpty() && removed.isEmpty() &&
                       unlisted.isEmpty()))
    {
        message = juce::String(count) + " " + TRANS("Effects were successfully updated.");
    }
    else if (count > 0)
    {
        for (const auto& entry : updated)
            message << juce::String(entry.name) << ": version " << juce::String(entry.oldVersion) << " to "
                    << juce::String(entry.newVersion) << "\n\n";
        height = count < 3 ? 124 : 40 * count + 44;
    }

    // Each group: its heading and its names on one line, after a blank line.
    const auto addGroup = [&message, &height](const juce::String& heading, const juce::StringArray& names)
    {
        if (names.isEmpty())
            return;
        if (message.isNotEmpty())
        {
            if (!message.endsWith("\n\n"))
                message << "\n\n";
            height += 80;
        }
        else
        {
            height = 164; // the heading wraps
        }
        message << heading << "\n" << names.joinIntoString(", ");
    };
    addGroup(TRANS("Not updated, for lack of room on the device (the installed version stays):"), noRoom);
    addGroup(TRANS("Not updated, the new version could not be downloaded or read (the installed version "
                   "stays):"),
             notDownloaded);
    addGroup(TRANS("Could not be written and is no longer on the device:"), removed);
    addGroup(TRANS("Written to the device, but the device's effect list could not be written, so the device "
                   "does not offer it:"),
             unlisted);
    return message;
}

juce::String MainContentComponent::makeEmulationFailureMessage(const EmulationFailure& failure)
{
    if (failure.pedalNotReady)
        return TRANS("The emulated model was not changed: the pedal was not connected. Wait until it is "
                     "connected, then change the model again.");
    if (failure.partWayModel.empty())
        return TRANS("The emulated model could not be changed:") + "\n" + juce::String(failure.cause);
    // The pedal has switched: it must not read as a change that left everything as it was.
    juce::String message = TRANS("The change of the emulated model stopped part way:") + "\n" +
                           juce::String(failure.cause) + "\n\n" +
                           TRANS("The pedal now emulates %1, but not all of its patches were written.")
                               .replace("%1", juce::String(failure.partWayModel));
    if (failure.previousBackedUp)
        message << " "
                << TRANS("Changing back to %1 restores its patches from the backup.")
                       .replace("%1", juce::String(failure.previousModel));
    return message;
}

void MainContentComponent::showMessageDialog(const juce::String& message, const juce::String& title,
                                             int height)
{
    handOffToMessageThread(this,
                           [message, title, height](MainContentComponent&)
                           {
                               // What this message replaces (the busy notice of an effect
                               // update) goes; a failure told earlier stays to be read.
                               QVDialogComponent::closeAllButNoticesToRead();
                               QVDialogComponent::launch(new QVDialogComponent(message, true), title, height);
                           });
}

//==============================================================================
void MainContentComponent::handleDeviceState(int state)
{
    if (loadingIndicator.isVisible() && state != DeviceState::Connecting)
    {
        loadingIndicator.setVisible(false);
        removeChildComponent(&loadingIndicator);
    }

    auto& device = QV::getInstance();
    // The updater's own dialog tells how a firmware update ended; a connect that goes on
    // after a failed one and fails is told like any other.
    if (state == DeviceState::Connected)
        connectedSinceFound = true;
    if (state == DeviceState::NoDevice || state == DeviceState::Disconnected ||
        state == DeviceState::PortsGone)
        connectedSinceFound = false;
    if (state == DeviceState::Connected || state == DeviceState::Disconnected ||
        state == DeviceState::PortsGone)
        connectFailureShown = false;
    // A failed emulation change is told as such, whatever state is read by now: the pedal
    // was connected, so "could not be connected" would hide that the change failed. The
    // reconnect that follows is not told again.
    const EmulationFailure emulationFailure = device.takeEmulationFailureReport();
    if (!emulationFailure.cause.empty())
    {
        connectFailureShown = true;
        // A change that stopped part way has more to tell.
        showMessageDialog(makeEmulationFailureMessage(emulationFailure), TRANS("KEST Quorvel"),
                          emulationFailure.partWayModel.empty() ? 244 : 324);
    }
    switch (state)
    {
    case DeviceState::Connecting:
    {
        const double width = getWidth();
        const int x = static_cast<int>((width - juce::jmin(width, 720.0)) * 0.25);
        const int y = static_cast<int>(getHeight() * 0.5 - 50.0);
        loadingIndicator.setBounds(x, y, 100, 100);
        addAndMakeVisible(loadingIndicator);
        loadingIndicator.toFront(false);
        break;
    }
    case DeviceState::UpdatingEffects:
        QVDialogComponent::launch(new QVDialogComponent(TRANS("Updating Effects..."), false),
                                  TRANS("KEST Quorvel"), 124);
        break;
    case DeviceState::Connected:
        // The port check's next attempt connected the pedal: the failure told is over.
        if (auto* notice = connectFailureNotice.getComponent())
            if (auto* window = notice->findParentComponentOfClass<juce::DialogWindow>())
                window->exitModalState(0);
        connectFailureNotice = nullptr;
        if (shownPage == pages.editorPage.get())
        {
            switchPedalToPage(0, true, true);
            pages.editorPage->repaint();
        }
        pages.effectPage->repaint();
        getApplicationCommandManager().commandStatusChanged();
        break;
    case DeviceState::Disconnected:
        // Whatever asked about the pedal goes with it; a failure told (such as a paste
        // the unplug cut short) stays until it is read.
        QVDialogComponent::closeAllButNoticesToRead();
        getApplicationCommandManager().commandStatusChanged();
        break;
    case DeviceState::Error:
        debugLog("State changed to <Error>: %s!", device.getLastError().c_str());
        // A pedal that answered but could not be connected would otherwise look like no
        // pedal at all; the port check tries it again and again, so it is said once.
        // Only a failure whose cause is known is told: a notice without a reason helps nobody.
        if (!connectedSinceFound && !connectFailureShown)
        {
            const juce::String reason = describeConnectFailure(device.getConnectFailure());
            if (reason.isNotEmpty())
            {
                connectFailureShown = true;
                QVDialogComponent::closeAllButNoticesToRead();
                auto* notice = new QVDialogComponent(
                    TRANS("The device was found but could not be connected:") + "\n" + reason, true);
                connectFailureNotice = notice;
                QVDialogComponent::launch(notice, TRANS("KEST Quorvel"), 204);
            }
        }
        break;
    case DeviceState::RestoringDefaults:
        pages.effectPage->repaint();
        pages.patchPage->repaint();
        pages.editorPage->repaint();
        break;
    case DeviceState::UpdatingFirmware:
        // State notifications may come twice for one change (each reads the state when
        // it runs): one update has one updater.
        if (QVUpdaterProgressComponent::findOpen() == nullptr)
            QVUpdaterProgressComponent::launch(new QVUpdaterProgressComponent());
        break;
    default:
        break;
    }
}
