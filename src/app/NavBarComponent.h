// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/MtImageButton.h"
#include "app/QVImageComponent.h"
#include "device/QuorvelDeviceDelegate.h"
#include "online/ConnectionListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <string>
#include <vector>

/** The strip at the top of the main window: the page tabs, the connected model's
    picture, "Eject" and "Reload", the emulator pedal's "Emulation" menu and the server
    status, plus the notices about the internet connection and new versions.

    A change message tells the listener (the page container) that the selected tab
    changed. Device and server notifications are handed to the message thread without
    waiting; the notifying thread never blocks here. */
class NavBarComponent : public juce::Component,
                        public juce::ChangeBroadcaster,
                        public juce::Button::Listener,
                        public ConnectionListener,
                        public QuorvelDeviceDelegate
{
public:
    enum class Tab
    {
        effect,
        patch,
        editor,
        news,
        ir
    };

    /** Registers with the server connection and the device (creating both). */
    NavBarComponent();
    ~NavBarComponent() override;

    /** Leaves the server's and the device's listener lists; safe to call twice. */
    void releaseListeners();

    /** The selected tab: tested in the order patch, editor, news, IR; otherwise effect. */
    Tab getSelectedTab() const;
    MtImageButton& getTabButton(Tab tab);

    void resized() override;
    void paint(juce::Graphics&) override;
    void buttonClicked(juce::Button*) override;

    // ConnectionListener
    void serverStatusChanged(ServerStatus status) override;
    void appVersionsReceived() override;
    void firmwareVersionsReceived() override;

    // QuorvelDeviceDelegate
    void deviceStateChanged() override;
    void deviceVersionReceived() override;

    /** Follows the device: tabs, buttons, model picture (message thread). */
    void updateForDeviceState();
    /** Shows the status picture and, when offline, the "No Connection" notice. */
    void updateServerStatus(ServerStatus status);

    /** The emulation menu: one item per available model with a cached picture, id = its
        1-based place among the available models. Empty unless the emulator pedal is
        connected and its emulated model is listed. Remembers the models it offered. */
    juce::PopupMenu buildEmulationMenu();
    /** Why the emulation menu has no items, in the user's words. */
    juce::String whyNoEmulationMenu() const;
    /** Opens the emulation menu, or tells why it cannot be opened. */
    void showEmulationMenu();
    /** The result of the menu built last: starts the change to the model that item
        offered, whatever the list holds by now. */
    void emulationMenuItemChosen(int id);

    /** The new-version notice, when the setting allows it and the server lists a newer
        version than this program's. */
    void checkApplicationVersion();
    /** The firmware notice, when the setting allows it and the server lists newer
        firmware for the connected model that it does not install itself. */
    void checkFirmwareVersion();

    /** This program's version. */
    static juce::String getProgramVersion();

    MtImageButton ejectButton{"Eject"}, reloadButton{"Reload"}, emulationButton{"Emulation"};
    QVImageComponent modelPicture{"Model"}, serverStatusPicture{"Server Status"};

protected:
    /** Starts the device's emulation change (on the device's own thread). */
    virtual void startEmulationChange(int modelId);
    /** Shows a notice in the framework's asynchronous message box (message thread). */
    virtual void showNotice(const juce::String& message);
    /** Shows the "No Connection" dialog (message thread). */
    virtual void showNoConnectionDialog();

private:
    void selectTab(Tab tab, juce::NotificationType notification);
    void layoutTabs();
    void showModelPicture(const juce::Image& picture);
    void updateModelPicture(const std::string& address, bool emulator);

    MtImageButton effectTab{"Effect"}, editorTab{"Editor"}, patchTab{"Patch"}, newsTab{"News"}, irTab{"IR"};
    std::vector<uint32_t> offeredModels; ///< model ids of the last emulation menu, by item id - 1
    std::string pictureAddress;          ///< the address of the picture shown or being fetched
    bool listening = false;
    bool ejectedByUser = false; ///< "Eject" was clicked and "Reload" not yet
    juce::Component::SafePointer<juce::Component> noConnectionNotice; ///< while it is open

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(NavBarComponent)
};
