// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/AppCommandManager.h"
#include "app/LoadingIndicatorComponent.h"
#include "app/NavBarComponent.h"
#include "app/QVPageSet.h"
#include "device/EffectUpdateInfo.h"
#include "device/EmulationFailure.h"
#include "device/QuorvelDeviceDelegate.h"
#include "online/ConnectionListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <vector>

/** The content of the main window: the navigation bar over one page at a time.

    It switches the pages by tab and tells the device which page is shown, carries out
    the application commands of the menus and keys, follows the device's state (busy
    indicator, notices, the firmware dialog) and starts the device once the server's
    effect-module list is complete. Notifications from the device and the server are
    handed to the message thread without making their threads wait. */
class MainContentComponent : public juce::Component,
                             public juce::ChangeListener,
                             public juce::ApplicationCommandTarget,
                             public QuorvelDeviceDelegate,
                             public ConnectionListener
{
public:
    /** Builds the bar, then the pages through makePages, registers the commands and
        starts the server connection. */
    explicit MainContentComponent(QVPageFactory makePages);
    ~MainContentComponent() override;

    NavBarComponent& getNavBar() { return navBar; }
    /** The page of a tab. */
    QVPage& getPage(NavBarComponent::Tab tab);
    /** The page shown now. */
    QVPage* getShownPage() const { return shownPage; }
    LoadingIndicatorComponent& getLoadingIndicator() { return loadingIndicator; }

    // juce::Component
    void resized() override;
    void paint(juce::Graphics&) override;

    // juce::ChangeListener: the bar's tab changed.
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

    // juce::ApplicationCommandTarget
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands(juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo(juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform(const InvocationInfo& info) override;

    // QuorvelDeviceDelegate
    void deviceStateChanged() override;
    void effectsChanged() override;
    void effectsUpdated(std::vector<EffectUpdateInfo> updated) override;
    void effectStorageChecked(bool hasSpace) override;

    // ConnectionListener
    /** Only for the device status: while the lists load and the device has not started,
        no pedal can have been found yet. */
    void serverStatusChanged(ServerStatus status) override;
    void effectListReceived() override;
    void getLanguage(std::string& language) override;

    /** Reacts to a device state (message thread). */
    void handleDeviceState(int state);

    /** The "Updated Effects" text for these entries, and the dialog height it needs. */
    static juce::String makeUpdatedEffectsMessage(const std::vector<EffectUpdateInfo>& updated, int& height);
    /** The text that tells how a failed emulation change ended. */
    static juce::String makeEmulationFailureMessage(const EmulationFailure& failure);

    /** Cancels every modal component and shows the message with an "OK" button. From
        another thread it is handed to the message thread (without waiting). */
    void showMessageDialog(const juce::String& message, const juce::String& title, int height);

    void showPreferencesDialog();
    void showDeviceSettingsDialog();

private:
    void showPage(NavBarComponent::Tab tab);
    /** Tells the device which screen is shown; a pedal that does not answer leaves an
        entry in the device's error list, never an exception in the caller. */
    static void notifyScreen(int screen);
    /** Brings the pedal to the shown page on the device's worker, after its earlier pedal
        work and every earlier switch: the screen notice (0: none), then edit mode entered
        (editing) or left. */
    void switchPedalToPage(int screen, bool editing, bool selectAfterConnect);
    /** On the message thread once edit mode was entered for page switch number n. */
    void editModeEntered(int n, bool selectAfterConnect);
    void releaseListeners();

    NavBarComponent navBar;
    QVPageSet pages;
    LoadingIndicatorComponent loadingIndicator;
    QVPage* shownPage = nullptr;
    /** Counts page switches, so a late end of edit mode entered for an earlier switch
        changes nothing on the page shown now. Message thread. */
    int pageSwitches = 0;
    std::atomic<bool> deviceStartRequested{false};
    bool listening = false;
    /** The pedal found last was connected at some time (a later error is not its connect's). */
    bool connectedSinceFound = false;
    /** Its failed connect was told; the port check's further attempts are not. */
    bool connectFailureShown = false;
    /** That notice while it is open: a connect that succeeds after all closes it. */
    juce::Component::SafePointer<juce::Component> connectFailureNotice;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainContentComponent)
};
