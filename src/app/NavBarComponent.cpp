// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/NavBarComponent.h"

#include "app/AppFont.h"
#include "app/AppProperties.h"
#include "app/DottedVersion.h"
#include "app/EmbeddedImage.h"
#include "app/MessageThreadHandOff.h"
#include "app/ModelPictureLoader.h"
#include "app/QVDialogComponent.h"
#include "device/QV.h"
#include "online/EmulatableModelList.h"
#include "online/KdlModel.h"
#include "online/ListCache.h"
#include "online/LocalFolders.h"
#include "online/ServerConnection.h"

#include <thread>

namespace
{
// The side of a tab button and its distance from the bar's top edge. layoutTabs() moves the tabs
// in steps of 112, so a gap of 40 pixels stays between neighbours, and its centring numbers depend
// on this size.
constexpr int tabSize = 72;
constexpr int tabY = 24;

// Reads a yes/no setting that counts as on until it is stored as off: a missing settings file and
// a missing key both give true, so a fresh installation shows the notices.
bool readSwitch(const char* key)
{
    auto* settings = getAppProperties().getUserSettings();
    return settings == nullptr || settings->getBoolValue(key, true);
}
} // namespace

// Sets up the children before registering as a listener, because a notification may come as soon
// as the bar is in the lists. Apart from the four standard tabs and the status picture everything
// starts hidden; updateForDeviceState() shows the rest to suit the device.
NavBarComponent::NavBarComponent()
{
    prepareForHandOff(*this);
    modelPicture.setBounds(32, 8, 255, 87);
    addChildComponent(modelPicture);
    addAndMakeVisible(serverStatusPicture);

    const auto setUp = [this](MtImageButton& button, const char* images, juce::Rectangle<int> bounds)
    {
        setEmbeddedButtonImages(button, images);
        // The component's name, given where the member is declared, is also the key of the
        // translation, so renaming a button changes the text that is looked up.
        button.setButtonText(TRANS(button.getName()));
        button.setBounds(bounds);
        button.addListener(this);
        addChildComponent(button);
    };
    // "Eject" and "Reload" share one place. They are not visible together, since
    // updateForDeviceState() shows the first only with a connection and the second only without
    // one.
    setUp(ejectButton, "Eject_BTN", {292, 46, 14, 14});
    setUp(reloadButton, "Reconnect_BTN", {292, 46, 14, 14});
    setUp(emulationButton, "Device_Selector_BTN", {166, 12, 80, 19});
    // These two stay toggled on after a click and have to be set back in code. The tabs do not
    // toggle themselves, which buttonClicked() relies on to see whether a tab was already
    // selected.
    ejectButton.setClickingTogglesState(true);
    reloadButton.setClickingTogglesState(true);

    // The tabs all start at x = 0; layoutTabs() spreads them out once the bar has a width.
    setUp(effectTab, "Nav_Effect_BTN", {0, tabY, tabSize, tabSize});
    effectTab.setToggleState(true, juce::dontSendNotification);
    setUp(patchTab, "Nav_Patch_BTN", {0, tabY, tabSize, tabSize});
    setUp(editorTab, "Nav_Editor_BTN", {0, tabY, tabSize, tabSize});
    setUp(newsTab, "Nav_News_BTN", {0, tabY, tabSize, tabSize});
    setUp(irTab, "Nav_IR_BTN", {0, tabY, tabSize, tabSize});
    for (auto* tab : {&effectTab, &patchTab, &editorTab, &newsTab})
        tab->setVisible(true);

    listening = true;
    ServerConnection::getInstance().addListener(this);
    QV::getInstance().addListener(this);
}

NavBarComponent::~NavBarComponent()
{
    // Both objects hold a pointer to this bar, so it has to leave their lists before it is
    // destroyed.
    releaseListeners();
}

void NavBarComponent::releaseListeners()
{
    // The flag makes a second call do nothing, as when the destructor follows an earlier explicit
    // release.
    if (!listening)
        return;
    listening = false;
    ServerConnection::getInstance().removeListener(this);
    QV::getInstance().removeListener(this);
}

//==============================================================================
NavBarComponent::Tab NavBarComponent::getSelectedTab() const
{
    // The buttons' toggle states are the only record of the selection; there is no separate
    // variable to keep in step with them.
    if (patchTab.getToggleState())
        return Tab::patch;
    if (editorTab.getToggleState())
        return Tab::editor;
    if (newsTab.getToggleState())
        return Tab::news;
    if (irTab.getToggleState())
        return Tab::ir;
    return Tab::effect;
}

MtImageButton& NavBarComponent::getTabButton(Tab tab)
{
    switch (tab)
    {
    case Tab::patch:
        return patchTab;
    case Tab::editor:
        return editorTab;
    case Tab::news:
        return newsTab;
    case Tab::ir:
        return irTab;
    case Tab::effect:
        break;
    }
    return effectTab;
}

// Sets all five toggle states without notification first, so exactly one tab is on by the time a
// listener asks getSelectedTab().
void NavBarComponent::selectTab(Tab tab, juce::NotificationType notification)
{
    for (auto candidate : {Tab::effect, Tab::patch, Tab::editor, Tab::news, Tab::ir})
        getTabButton(candidate).setToggleState(candidate == tab, juce::dontSendNotification);
    // The synchronous form has the listener change the page before this returns; the other kinds
    // post a message that is delivered later.
    if (notification == juce::sendNotificationSync)
        sendSynchronousChangeMessage();
    else if (notification != juce::dontSendNotification)
        sendChangeMessage();
}

//==============================================================================
void NavBarComponent::layoutTabs()
{
    // Half the width of the whole row, so that it stands centred: four tabs take 3 * 112 + 72 =
    // 408 pixels, half of it 204, and five take 4 * 112 + 72 = 520, half of it 260. In a bar 1000
    // wide, five tabs start at 240 and end at 760. A change of the step or the tab size needs both
    // numbers worked out again.
    const bool withIr = irTab.isVisible();
    int x = getWidth() / 2 - (withIr ? 260 : 204);
    effectTab.setTopLeftPosition(x, tabY);
    patchTab.setTopLeftPosition(x + 112, tabY);
    x += 224;
    if (withIr)
    {
        // The IR tab goes between "Patch" and "Editor" and pushes the last two one step to the
        // right.
        irTab.setTopLeftPosition(x, tabY);
        x += 112;
    }
    editorTab.setTopLeftPosition(x, tabY);
    newsTab.setTopLeftPosition(x + 112, tabY);
}

void NavBarComponent::resized()
{
    layoutTabs();
    serverStatusPicture.setBounds(getWidth() - 46, 60, 30, 20);
}

void NavBarComponent::paint(juce::Graphics& g)
{
    const auto background = getEmbeddedImage("NavBar_BG.png");
    if (background.isValid())
    {
        // An image fill repeats, so the picture, drawn at half its pixel size, covers a bar of
        // whatever width.
        g.setFillType(juce::FillType(background, juce::AffineTransform::scale(0.5f)));
        g.fillRect(getLocalBounds());
    }
    const auto logo = getEmbeddedImage("NavBar_Logo.png");
    if (logo.isValid())
        g.drawImage(logo,
                    juce::Rectangle<float>((float)getWidth() - 137.0f, 30.0f, (float)logo.getWidth() * 0.5f,
                                           (float)logo.getHeight() * 0.5f));
}

//==============================================================================
void NavBarComponent::buttonClicked(juce::Button* button)
{
    if (button == &ejectButton)
    {
        // Disabled at once, so a second click cannot start another disconnect;
        // updateForDeviceState() enables it again with the next connection.
        ejectButton.setEnabled(false);
        ejectedByUser = true;
        // The last click on "Reload" left it disabled and toggled on. This is the one place that
        // undoes both; updateForDeviceState() changes only its visibility.
        reloadButton.setEnabled(true);
        reloadButton.setToggleState(false, juce::dontSendNotification);
        // Runs apart from the message thread, so the window keeps responding until disconnect()
        // returns. The lambda captures nothing of the bar, which may be gone by then.
        std::thread([] { QV::getInstance().disconnect(); }).detach();
        return;
    }
    if (button == &reloadButton)
    {
        reloadButton.setEnabled(false);
        // With the flag cleared, the next device update hides "Reload", whether or not the reset
        // brings the pedal back.
        ejectedByUser = false;
        std::thread([] { QV::getInstance().reset(); }).detach();
        return;
    }
    if (button == &emulationButton)
    {
        showEmulationMenu();
        return;
    }
    // The toggle state is still the one from before the click, so a click on the selected tab
    // sends no change message.
    for (auto tab : {Tab::effect, Tab::patch, Tab::editor, Tab::news, Tab::ir})
        if (button == &getTabButton(tab) && !button->getToggleState())
            selectTab(tab, juce::sendNotificationAsync);
}

//==============================================================================
void NavBarComponent::serverStatusChanged(ServerStatus status)
{
    // The status is copied into the hand-off because the notifying thread does not wait. The other
    // four notifications carry no data: their handlers read the state of the device or the server
    // when they run.
    handOffToMessageThread(this, [status](NavBarComponent& bar) { bar.updateServerStatus(status); });
}

void NavBarComponent::appVersionsReceived()
{
    handOffToMessageThread(this, [](NavBarComponent& bar) { bar.checkApplicationVersion(); });
}

void NavBarComponent::firmwareVersionsReceived()
{
    // The firmware check needs the server's list and the device's own version, which can arrive in
    // either order. Both arrivals start it, and it ends quietly while one of them is missing.
    handOffToMessageThread(this, [](NavBarComponent& bar) { bar.checkFirmwareVersion(); });
}

void NavBarComponent::deviceStateChanged()
{
    handOffToMessageThread(this, [](NavBarComponent& bar) { bar.updateForDeviceState(); });
}

void NavBarComponent::deviceVersionReceived()
{
    handOffToMessageThread(this, [](NavBarComponent& bar) { bar.checkFirmwareVersion(); });
}

//==============================================================================
void NavBarComponent::updateServerStatus(ServerStatus status)
{
    const auto picture = getEmbeddedImage(status == ServerStatusOnline ? "Server_Connection_BTN_ON.png"
                                                                       : "Server_Connection_BTN_OFF.png");
    // Without a pedal the notice comes on whichever page is open. With a pedal connected it comes
    // only on the news page, and elsewhere the picture alone tells of the loss. A status that is
    // neither online nor offline shows the "off" picture without a notice.
    if (status == ServerStatusOffline && (!QV::getInstance().isConnected() || newsTab.getToggleState()))
        showNoConnectionDialog();
    serverStatusPicture.setImage(picture);
}

void NavBarComponent::showNoConnectionDialog()
{
    // Once while it is open: one loss of the server can be told twice (the answer to the
    // bar's registration and the connection's own word race at the start), and a second
    // notice waiting behind the first would come back in its place at its "OK".
    if (noConnectionNotice != nullptr)
        return;
    auto* notice = new QVDialogComponent(
        TRANS("Please connect to the internet to see new patches and effects, receive updates and news."),
        true);
    // Remembered before the launch, so a dialog that is held back for later also counts as open.
    // The safe pointer turns null by itself when the dialog is deleted, which allows the next
    // notice.
    noConnectionNotice = notice;
    QVDialogComponent::launch(notice, TRANS("No Connection"), 124);
}

void NavBarComponent::showNotice(const juce::String& message)
{
    juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::NoIcon, TRANS("KEST Quorvel"), message);
}

juce::String NavBarComponent::getProgramVersion()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        return app->getApplicationVersion();
    // Used when no application object exists, so the version check still has something to compare.
    return "7.2.0.124";
}

void NavBarComponent::checkApplicationVersion()
{
    if (!readSwitch("notifyNewApp"))
        return;
    const AppVersionRecord record = ServerConnection::getInstance().getAppVersion();
    // A result below zero is taken to mean that this program is older than the listed one; equal
    // versions give no notice.
    if (compareDottedVersions(getProgramVersion(), juce::String(record.appVersionWin)) < 0)
        showNotice(TRANS("A new version of Quorvel is available on our web site."));
}

void NavBarComponent::checkFirmwareVersion()
{
    if (!readSwitch("notifyNewFirmware"))
        return;
    auto& device = QV::getInstance();
    // A copy, so the model id that is looked up and the version that is compared come from one
    // record.
    const FirmwareVersionRecord own = device.deviceVersion;
    if (own.modelId == 0)
        return;
    const FirmwareVersionRecord listed = ServerConnection::getInstance().getFirmwareVersion(own.modelId);
    // The returned id is compared as well, so a record that does not belong to this model ends the
    // check. An entry without a version gives nothing to compare, and one marked with update gets
    // no notice.
    if (listed.modelId != own.modelId || listed.modelVersion.empty() || listed.update)
        return;
    if (compareDottedVersions(juce::String(own.modelVersion), juce::String(listed.modelVersion)) < 0)
        showNotice(TRANS("New firmware is available for your device."));
}

//==============================================================================
void NavBarComponent::showModelPicture(const juce::Image& picture)
{
    // A picture that is missing or could not be decoded leaves the present one in place.
    if (picture.isValid())
        modelPicture.setImage(picture);
}

void NavBarComponent::updateModelPicture(const std::string& address, bool emulator)
{
    if (emulator)
    {
        // The emulation list keeps its models' pictures in the cache.
        const std::string name = getLastPathComponent(address);
        juce::MemoryBlock bytes;
        if (isPlainCacheName(name) && loadCachedFile(name, bytes))
            showModelPicture(ModelPictureLoader::decode(bytes));
        return;
    }
    // The cached copy at once, the server's when it arrives.
    showModelPicture(ModelPictureLoader::loadCached(address));
    // This runs at each device update, but an address is fetched only once in a row. Disconnecting
    // clears the remembered address, so the next connection asks the server again.
    if (pictureAddress == address)
        return;
    pictureAddress = address;
    juce::Component::SafePointer<NavBarComponent> safe(this);
    // The answer may come late, so it is used only if the bar still exists, a device is connected
    // and the address is still the wanted one. If the bar asked for A and then for B, the picture
    // of A finds B's address here and is dropped.
    ModelPictureLoader::fetchAsync(address,
                                   [safe, address](juce::Image picture)
                                   {
                                       auto* self = safe.getComponent();
                                       if (self != nullptr && self->pictureAddress == address &&
                                           QV::getInstance().isConnected())
                                           self->showModelPicture(picture);
                                   });
}

// Works everything out from the device's present state and not from what changed, so several
// notifications handled one after the other end in the same display as the last one alone.
void NavBarComponent::updateForDeviceState()
{
    auto& device = QV::getInstance();
    const bool connected = device.isConnected();
    const int state = device.getState();
    const bool emulator = device.deviceVersion.modelId == QV::emulatorModelId;

    // Null without a connection and for a model that is not in the list; the "Patch" and "Editor"
    // tabs then keep the enabled state they had.
    const KdlModel* entry = connected ? device.findModelListEntry() : nullptr;
    if (!connected)
        pictureAddress.clear();
    if (entry != nullptr && !entry->jpegImage.empty())
    {
        updateModelPicture(entry->jpegImage, emulator);

        // The editor page also needs the complete effect list, while the patch page depends on the
        // model's entry alone.
        const bool resolved = device.effectListComplete;
        // One missing condition of the three is enough to leave either page. triggerClick() posts
        // the click, so the change to "Effect" goes through buttonClicked() after this update has
        // finished.
        if ((!entry->patch || !entry->editor || !resolved) &&
            (patchTab.getToggleState() || editorTab.getToggleState()))
            effectTab.triggerClick();
        patchTab.setEnabled(entry->patch);
        editorTab.setEnabled(entry->editor && resolved);
    }

    // Only the user's own eject offers "Reload": "Eject" is also disabled whenever no
    // pedal is connected (a pulled cable, a firmware update), and then the device
    // reconnects by itself.
    if (connected)
        ejectedByUser = false;
    reloadButton.setVisible(!connected && ejectedByUser && state != DeviceState::NoDevice &&
                            state != DeviceState::Connecting);

    // The user's click left the button toggled on; it has to look unpressed when it is shown
    // again.
    ejectButton.setToggleState(false, juce::dontSendNotification);
    ejectButton.setEnabled(connected);
    ejectButton.setVisible(connected);
    modelPicture.setVisible(connected);

    // Shown for a connected emulator pedal and hidden without a connection. Another connected
    // model leaves the button as it was.
    if (emulator || !connected)
        emulationButton.setVisible(connected);

    const bool withIr = connected && device.kdlCompatibility.getGeneration() >= 2;
    // Only a real change moves the tabs, since a fifth tab shifts the whole row.
    if (irTab.isVisible() != withIr)
    {
        irTab.setVisible(withIr);
        layoutTabs();
    }
}

//==============================================================================
juce::PopupMenu NavBarComponent::buildEmulationMenu()
{
    juce::PopupMenu menu;
    // Cleared before the early return, so an empty menu leaves no models of an earlier one to
    // choose from.
    offeredModels.clear();
    auto& device = QV::getInstance();
    auto& list = EmulatableModelList::getInstance();
    if (device.deviceVersion.modelId != QV::emulatorModelId ||
        list.findEmulatableModelById(static_cast<uint32_t>(device.emulatedModelId)) == nullptr)
        return menu;

    const auto models = list.getEmulatableModels();
    for (size_t i = 0; i < models.size(); ++i)
    {
        // Stored before the picture is looked for, so a model that is skipped still takes its
        // place. If the second of three models has no cached picture, the menu has the ids 1 and
        // 3, and id 3 still finds the third model at index 2.
        offeredModels.push_back(models[i]->modelId);
        const std::string name = getLastPathComponent(models[i]->jpegImage);
        juce::MemoryBlock bytes;
        if (!isPlainCacheName(name) || !loadCachedFile(name, bytes))
            continue;
        const auto picture = ModelPictureLoader::decode(bytes);
        if (!picture.isValid())
            continue;
        juce::PopupMenu::Item item;
        // Counted from 1, because a pop-up menu gives 0 when it is closed without a choice.
        item.itemID = static_cast<int>(i) + 1;
        item.image = std::make_unique<juce::DrawableImage>(picture);
        item.isTicked = models[i]->modelId == static_cast<uint32_t>(device.emulatedModelId);
        menu.addItem(std::move(item));
    }
    return menu;
}

juce::String NavBarComponent::whyNoEmulationMenu() const
{
    // The order of the tests matters, as each message supposes that the earlier causes are ruled
    // out. An empty list would also fail the search for the emulated model, so it is tested first;
    // what remains at the end is a menu without pictures.
    auto& device = QV::getInstance();
    auto& list = EmulatableModelList::getInstance();
    if (device.deviceVersion.modelId != QV::emulatorModelId)
        return TRANS("The connected device cannot emulate other models.");
    if (list.getEmulatableModels().empty())
        return TRANS(
            "The list of models this device can emulate has not been read from the server yet. Please "
            "check the internet connection and try again in a moment.");
    if (list.findEmulatableModelById(static_cast<uint32_t>(device.emulatedModelId)) == nullptr)
        return TRANS("The device has not told yet which model it emulates. Please try again in a moment.");
    return TRANS("The pictures of the models this device can emulate have not been downloaded yet. Please "
                 "check the internet connection and try again in a moment.");
}

void NavBarComponent::showEmulationMenu()
{
    auto menu = buildEmulationMenu();
    if (menu.getNumItems() == 0)
    {
        // A click that opens nothing reads as a choice made: the user would go on editing
        // for the model they did not mean to.
        showNotice(whyNoEmulationMenu());
        return;
    }
    // A pop-up menu closes itself at once while the program does not count as the active
    // one, which is the case without a window manager once a notice has closed and the
    // keyboard went to the root window: the click on the button is the user's wish for it.
    if (!juce::Process::isForegroundProcess())
        if (auto* peer = getPeer())
            peer->grabFocus();
    // The menu is answered later, when the bar may already be gone; the choice is then dropped.
    juce::Component::SafePointer<NavBarComponent> safe(this);
    menu.showMenuAsync(
        juce::PopupMenu::Options().withTargetComponent(&emulationButton).withStandardItemHeight(64),
        [safe](int id)
        {
            if (auto* self = safe.getComponent())
                self->emulationMenuItemChosen(id);
        });
}

void NavBarComponent::emulationMenuItemChosen(int id)
{
    // The list may have been read again while the menu was open: the item stands for
    // the model it showed, not for whatever now has its place.
    if (id <= 0 || id > static_cast<int>(offeredModels.size()))
        return;
    const uint32_t modelId = offeredModels[static_cast<size_t>(id) - 1];
    // The effect page is opened synchronously, so the listener has left the old page before the
    // device is told to change its model.
    if (!effectTab.getToggleState())
        selectTab(Tab::effect, juce::sendNotificationSync);
    startEmulationChange(static_cast<int>(modelId));
}

void NavBarComponent::startEmulationChange(int modelId)
{
    QV::getInstance().startEmulationChange(modelId, true);
}
