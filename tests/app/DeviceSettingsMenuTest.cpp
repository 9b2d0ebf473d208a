// SPDX-License-Identifier: GPL-3.0-or-later
// "Device Settings..." in the main window's Edit menu: offered for the emulator pedal
// only, and picked there it opens the "Device Settings" dialog with the content the page
// set makes (the program's entry hands in the editor's settings component; a stand-in
// here, as this floor knows no editor). Closing the window stops the device for good,
// so this runs in a process of its own, as every test here does.
#include "ContainerFixture.h"
#include "app/MainWindow.h"
#include "library/PeerMouseAndMenus.h"

namespace
{
/** Stands in for the editor's settings component. */
struct SettingsStandIn : juce::Component
{
};

class DeviceSettingsMenuTest : public ContainerTest
{
protected:
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpFor(50);
        window.reset();
        device().deviceVersion.modelId = 0;
        ContainerTest::TearDown();
    }

    void makeWindow()
    {
        // The model set by hand has no firmware version: the server's list, in at a time
        // of its own, would open the new-firmware notice over the menu.
        appSettings().setValue("notifyNewFirmware", false);
        appSettings().setValue("notifyNewApp", false);
        window = std::make_unique<MainWindow>("KEST Quorvel",
                                              []
                                              {
                                                  QVPageSet pages;
                                                  pages.makeDeviceSettings = []
                                                  { return std::make_unique<SettingsStandIn>(); };
                                                  return pages;
                                              });
        pumpFor(100);
    }

    static bool editMenuOffersDeviceSettings(MainWindow& window)
    {
        auto menu = window.getMenuForIndex(1, "Edit");
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
            if (it.getItem().text == "Device Settings...")
                return true;
        return false;
    }

    /** What is open instead, when the dialog is not. */
    static std::string windowsOnTheDesktop()
    {
        std::string names = "windows open:";
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            names += " \"" + desktop.getComponent(i)->getName().toStdString() + "\"";
        return names;
    }
    static juce::DialogWindow* openDeviceSettings()
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* dialog = dynamic_cast<juce::DialogWindow*>(desktop.getComponent(i)))
                if (dynamic_cast<SettingsStandIn*>(dialog->getContentComponent()) != nullptr)
                    return dialog;
        return nullptr;
    }

    std::unique_ptr<MainWindow> window;
};
} // namespace

TEST_F(DeviceSettingsMenuTest, EditMenuOpensTheDialogForTheEmulatorPedalOnly)
{
    serve({});
    device().deviceVersion.modelId = 0x6E001A00; // a guitar pedal
    makeWindow();
    EXPECT_FALSE(editMenuOffersDeviceSettings(*window));

    device().deviceVersion.modelId = QV::emulatorModelId;
    ASSERT_TRUE(editMenuOffersDeviceSettings(*window));
    auto* bar = window->getMenuBarComponent();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(window->getMenuBarNames()[1], "Edit");
    dynamic_cast<juce::MenuBarComponent*>(bar)->showMenu(1);
    ASSERT_TRUE(pumpUntil([] { return findOpenMenu() != nullptr; }));
    // Undo is greyed (no undo manager): Preferences..., then Device Settings...
    ASSERT_TRUE(pickFromMenu(2));

    ASSERT_TRUE(pumpUntil([] { return openDeviceSettings() != nullptr; })) << windowsOnTheDesktop();
    auto* dialog = openDeviceSettings();
    EXPECT_EQ(dialog->getName(), "Device Settings");
    EXPECT_EQ(dialog->getContentComponent()->getWidth(), 535);
    EXPECT_EQ(dialog->getContentComponent()->getHeight(), 475);
    EXPECT_TRUE(dialog->isShowing());
}
