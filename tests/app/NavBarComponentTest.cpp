// SPDX-License-Identifier: GPL-3.0-or-later
// The navigation bar: tab layout, eject and reload, the emulation menu and the notices.
#include "ContainerFixture.h"

#include "SnapshotPixels.h"
#include "app/AppProperties.h"
#include "app/DottedVersion.h"
#include "app/ModelPictureLoader.h"
#include "app/NavBarComponent.h"
#include "app/SettingsComponent.h"
#include "online/EmulatableModelList.h"
#include "online/KdlModel.h"
#include "online/ListCache.h"

#include <functional>
#include <thread>
#include <vector>

namespace
{
std::vector<int> tabXs(NavBarComponent& bar, std::initializer_list<NavBarComponent::Tab> tabs)
{
    std::vector<int> xs;
    for (auto tab : tabs)
        xs.push_back(bar.getTabButton(tab).getX());
    return xs;
}

/** Records the notices and emulation changes instead of showing or starting them. */
struct QuietNavBar : NavBarComponent
{
    std::vector<juce::String> notices;
    std::vector<int> emulationTargets;
    void showNotice(const juce::String& message) override { notices.push_back(message); }
    void showNoConnectionDialog() override {}
    void startEmulationChange(int modelId) override { emulationTargets.push_back(modelId); }
};

using Tab = NavBarComponent::Tab;
} // namespace

TEST(NavBarLayout, TabsWithoutDeviceLeaveTheIrTabOut)
{
    NavBarComponent bar;
    bar.setBounds(0, 0, 1280, 98);
    EXPECT_FALSE(bar.getTabButton(Tab::ir).isVisible());
    EXPECT_EQ(tabXs(bar, {Tab::effect, Tab::patch, Tab::editor, Tab::news}),
              (std::vector<int>{436, 548, 660, 772}));
    EXPECT_EQ(bar.getTabButton(Tab::effect).getBounds(), juce::Rectangle<int>(436, 24, 72, 72));
    EXPECT_EQ(bar.serverStatusPicture.getBounds(), juce::Rectangle<int>(1234, 60, 30, 20));
    EXPECT_EQ(bar.getSelectedTab(), Tab::effect);
}

TEST_F(ContainerTest, ConnectedNewerPedalGetsTheIrTabBetweenPatchAndEditor)
{
    connectGuitarPedal();
    auto& bar = content->getNavBar();
    ASSERT_TRUE(pumpUntil([&] { return bar.getTabButton(Tab::ir).isVisible(); }));
    EXPECT_EQ(tabXs(bar, {Tab::effect, Tab::patch, Tab::ir, Tab::editor, Tab::news}),
              (std::vector<int>{380, 492, 604, 716, 828}));
    EXPECT_TRUE(bar.ejectButton.isVisible());
    EXPECT_TRUE(bar.modelPicture.isVisible());
    EXPECT_FALSE(bar.reloadButton.isVisible());
}

// The content server's fixtures hold a picture for each simulated model, at twice the
// size of the bar's picture box; the connected model's picture arrives from there.
TEST_F(ContainerTest, ConnectedModelShowsItsPictureFromTheContentServer)
{
    const auto images = juce::File(QUORVEL_SOURCE_DIR).getChildFile("tools/content/images");
    for (const char* model : {"QV-G11", "QV-B11", "HVB-8", "QV-G9"})
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE(images.getChildFile(juce::String(model) + ".jpg").loadFileAsData(bytes)) << model;
        const auto picture = ModelPictureLoader::decode(bytes);
        EXPECT_EQ(picture.getBounds(), juce::Rectangle<int>(0, 0, 510, 174)) << model;
    }
    ASSERT_TRUE(images.copyDirectoryTo(root.getChildFile("images")));

    connectGuitarPedal();
    auto& bar = content->getNavBar();
    ASSERT_TRUE(pumpUntil([&] { return bar.modelPicture.getImage().isValid(); }, 20000));
    EXPECT_TRUE(bar.modelPicture.isVisible());
    EXPECT_EQ(bar.modelPicture.getBounds(), juce::Rectangle<int>(32, 8, 255, 87));
    const auto shot = snapshot::of(bar);
    // The model's accent line along the pedal's front, in the focus colour.
    EXPECT_GT(snapshot::count(shot, bar.modelPicture.getBounds(), juce::Colour(0xfff7aa67), 40), 100);
}

// The user's eject leaves the pedal alone until "Reload", which connects it again.
TEST_F(ContainerTest, EjectThenReloadReconnects)
{
    connectGuitarPedal();
    auto& bar = content->getNavBar();
    bar.ejectButton.triggerClick();
    ASSERT_TRUE(pumpUntil([] { return device().getState() == DeviceState::Disconnected; }));
    ASSERT_TRUE(pumpUntil([&] { return bar.reloadButton.isVisible(); }));
    EXPECT_FALSE(bar.ejectButton.isVisible());
    pumpFor(500); // several port checks: an ejected pedal stays disconnected
    EXPECT_EQ(device().getState(), DeviceState::Disconnected);

    bar.reloadButton.triggerClick();
    ASSERT_TRUE(pumpUntil([] { return device().isConnected(); }));
    ASSERT_TRUE(pumpUntil([&] { return bar.ejectButton.isVisible() && bar.ejectButton.isEnabled(); }));
    EXPECT_FALSE(bar.reloadButton.isVisible());
}

// A pulled cable is no eject: "Reload" stays hidden and the pedal connects again by itself.
TEST_F(ContainerTest, PulledCableOffersNoReload)
{
    connectGuitarPedal();
    auto& bar = content->getNavBar();
    pedal->vanishPorts();
    ASSERT_TRUE(pumpUntil([] { return !device().isConnected(); }));
    pumpFor(500);
    bar.updateForDeviceState(); // as a further notification without a connection would
    EXPECT_FALSE(bar.reloadButton.isVisible());
    EXPECT_FALSE(bar.ejectButton.isVisible());
    pedal->restorePorts();
    ASSERT_TRUE(pumpUntil([] { return device().isConnected(); }));
    ASSERT_TRUE(pumpUntil([&] { return bar.ejectButton.isVisible(); }));
    EXPECT_FALSE(bar.reloadButton.isVisible());
}

//==============================================================================
namespace
{
class EmulationMenu : public ::testing::Test
{
protected:
    void SetUp() override
    {
        device().deviceVersion.modelId = QV::emulatorModelId;
        device().emulatedModelId = 0x6E001900;
        pictureOf("G9.jpg");
        pictureOf("B11.jpg");
        listModels({{0x6E000C00, "G9.jpg"}, {0x6E001A00, "G11.jpg"}, {0x6E001900, "B11.jpg"}});
    }
    void TearDown() override { device().deviceVersion.modelId = 0; }

    static QV& device() { return QV::getInstance(); }
    /** An open pop-up menu is modal. */
    static int modalsOpen() { return juce::ModalComponentManager::getInstance()->getNumModalComponents(); }

    static void pictureOf(const std::string& name)
    {
        juce::Image picture(juce::Image::RGB, 8, 8, true);
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream(picture, out);
        saveCachedFile(name, out.getMemoryBlock());
    }

    static void listModels(const std::vector<std::pair<uint32_t, std::string>>& models)
    {
        std::string text = "{\"models\":[";
        for (size_t i = 0; i < models.size(); ++i)
        {
            char id[16];
            std::snprintf(id, sizeof id, "%08X", static_cast<unsigned>(models[i].first));
            text += std::string(i > 0 ? "," : "") + "{\"modelId\":\"" + id + "\",\"modelName\":\"M" +
                    std::to_string(i) + "\",\"jpegImage\":\"http://127.0.0.1/download/HVB/" +
                    models[i].second + "\"}";
        }
        EmulatableModelList::getInstance().parseEmulatableModelList(juce::String(text + "]}"));
    }

    static std::vector<std::pair<int, bool>> items(juce::PopupMenu& menu)
    {
        std::vector<std::pair<int, bool>> result;
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
            result.emplace_back(it.getItem().itemID, it.getItem().isTicked);
        return result;
    }
};
} // namespace

// A model without a cached picture has no item and its id goes to no other; the emulated
// model is ticked; an item stands for the model it showed even after the list was read again.
TEST_F(EmulationMenu, ItemIdsFollowTheListAndTheChoiceKeepsItsModel)
{
    QuietNavBar bar;
    auto menu = bar.buildEmulationMenu();
    EXPECT_EQ(items(menu), (std::vector<std::pair<int, bool>>{{1, false}, {3, true}}));

    listModels({{0x6E001900, "B11.jpg"}, {0x6E000C00, "G9.jpg"}}); // read again, new order, one model less
    bar.emulationMenuItemChosen(3);
    bar.emulationMenuItemChosen(0);
    bar.emulationMenuItemChosen(4);
    EXPECT_EQ(bar.emulationTargets, (std::vector<int>{0x6E001900}));
}

TEST_F(EmulationMenu, NoMenuWhenTheEmulatedModelIsNotListedOrThePedalIsNoEmulator)
{
    QuietNavBar bar;
    device().emulatedModelId = 0x6E00AA00;
    EXPECT_EQ(bar.buildEmulationMenu().getNumItems(), 0);
    device().emulatedModelId = 0x6E001900;
    device().deviceVersion.modelId = 0x6E001A00;
    EXPECT_EQ(bar.buildEmulationMenu().getNumItems(), 0);
}

// A click that cannot open the menu says why, once: nothing opens silently.
TEST_F(EmulationMenu, AClickThatCannotOpenTheMenuTellsWhy)
{
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        const char* told;
    };
    const std::vector<Case> cases{
        {"list not read", [] { listModels({}); }, "has not been read from the server yet"},
        {"emulated model not told", [] { device().emulatedModelId = 0; }, "has not told yet which model"},
        {"no picture downloaded",
         [] {
             listModels({{0x6E001A00, "G11.jpg"}, {0x6E001900, "B12.jpg"}});
         },
         "have not been downloaded yet"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetUp();
        c.arrange();
        QuietNavBar bar;
        bar.emulationButton.triggerClick();
        ASSERT_TRUE(pumpUntil([&] { return !bar.notices.empty(); }));
        EXPECT_EQ(bar.notices.size(), 1u);
        EXPECT_TRUE(bar.notices.front().contains(c.told)) << bar.notices.front();
        EXPECT_EQ(modalsOpen(), 0);
    }
}

// Without a window manager the keyboard can lie with the root window (after a notice
// closed), and the program does not count as the active one: the menu a click opens must
// still stay open and take the user's choice.
TEST_F(EmulationMenu, TheMenuStaysOpenWhileTheProgramDoesNotCountAsActive)
{
    QuietNavBar bar;
    bar.setBounds(0, 0, 1280, 98);
    bar.emulationButton.setVisible(true);
    bar.addToDesktop(0);
    bar.setVisible(true);

    // Under ctest each test has a process and a screen of its own, where no window has had
    // the keyboard yet: the state after a notice closed and the keyboard went to the root.
    if (juce::Process::isForegroundProcess())
        GTEST_SKIP() << "a window of this process has had the keyboard: run this test alone";

    bar.emulationButton.triggerClick();
    ASSERT_TRUE(pumpUntil([] { return modalsOpen() > 0; }));
    const auto opened = juce::Time::getMillisecondCounter();
    // The menu's own timer decides within a few of its rounds whether it stays; the choice is
    // made by keyboard once the menu takes a release of the mouse as one (after 250 ms).
    ASSERT_TRUE(pumpUntil(
        [&]
        {
            if (modalsOpen() == 0)
                return true;
            if (juce::Time::getMillisecondCounter() < opened + 300)
                return false;
            if (auto* menu = juce::Component::getCurrentlyModalComponent())
            {
                menu->keyPressed(juce::KeyPress(juce::KeyPress::downKey));
                menu->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
            }
            return true;
        }));
    ASSERT_TRUE(pumpUntil([&] { return modalsOpen() == 0; }));
    pumpUntil([&] { return !bar.emulationTargets.empty(); }, 2000);
    EXPECT_EQ(bar.emulationTargets, (std::vector<int>{0x6E000C00}))
        << "the menu closed by itself before the user could choose";
    EXPECT_TRUE(bar.notices.empty());
    bar.removeFromDesktop();
}

//==============================================================================
TEST(DottedVersion, ComparesFieldByField)
{
    struct Case
    {
        const char *a, *b;
        int sign;
    };
    for (const auto& c : {Case{"7.2.0.124", "7.2.0.130", -1}, Case{"7.2.0.124", "7.2.0.124", 0},
                          Case{"7.2.1.0", "7.2.0.124", 1}, Case{"7.2", "7.2.0.0", 0}, Case{"1.10", "1.9", 1},
                          Case{"", "1.0", -1}, Case{"2.10", "2.2", 1}})
    {
        const int result = compareDottedVersions(c.a, c.b);
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " vs " << c.b;
    }
}

namespace
{
void listApplicationVersion(const std::string& version)
{
    ServerConnection::getInstance().parseAppVersionList(
        juce::String(
            "{\"apps\":[{\"appName\":\"Other\",\"appVersionWin\":\"99.0\"},{\"appName\":\"Brenvick\","
            "\"appVersionMac\":\"1\",\"appVersionWin\":\"" +
            version + "\"}]}"),
        false);
}
} // namespace

TEST(NewVersionNotice, ShownForANewerVersionOnly)
{
    QuietNavBar bar;
    struct Case
    {
        const char* listed;
        size_t notices;
    };
    size_t expected = 0;
    for (const auto& c :
         {Case{"7.2.0.130", 1}, Case{"7.2.0.124", 0}, Case{"7.2.1.0", 1}, Case{"7.1.99.999", 0}})
    {
        listApplicationVersion(c.listed);
        bar.checkApplicationVersion();
        expected += c.notices;
        EXPECT_EQ(bar.notices.size(), expected) << c.listed;
    }
    appSettings().setValue("notifyNewApp", "0");
    listApplicationVersion("8.0");
    bar.checkApplicationVersion();
    EXPECT_EQ(bar.notices.size(), expected);
    appSettings().removeValue("notifyNewApp");
}

TEST(FirmwareNotice, ShownForNewerFirmwareThatThePedalDoesNotInstallItself)
{
    QuietNavBar bar;
    auto& device = QV::getInstance();
    device.deviceVersion.modelId = 0x6E001A00;
    device.deviceVersion.modelVersion = "2.0.150";
    struct Case
    {
        const char* listed;
        bool update;
        size_t notices;
    };
    size_t expected = 0;
    for (const auto& c : {Case{"2.0.150", false, 0}, Case{"2.0.99", false, 0}, Case{"2.1.0", true, 0},
                          Case{"2.1.0", false, 1}, Case{"2.0.151", false, 1}})
    {
        ServerConnection::getInstance().parseModelVersionList(
            juce::String("{\"models\":[{\"modelId\":\"6E001A00\",\"modelVersion\":\"") + c.listed +
                "\",\"update\":" + (c.update ? "true" : "false") + "}]}",
            false);
        bar.checkFirmwareVersion();
        expected += c.notices;
        EXPECT_EQ(bar.notices.size(), expected) << c.listed;
    }
    appSettings().setValue("notifyNewFirmware", "0");
    bar.checkFirmwareVersion();
    EXPECT_EQ(bar.notices.size(), expected);
    device.deviceVersion = {};
}

// Server and device threads hand their work over and go on, even while the message
// thread is busy (here: blocked on waiting for them).
TEST(NavBarNotifications, NeverWaitForTheMessageThread)
{
    QuietNavBar bar;
    std::atomic<bool> done{false};
    std::thread notifier(
        [&]
        {
            bar.serverStatusChanged(ServerStatusOffline);
            bar.deviceStateChanged();
            bar.appVersionsReceived();
            bar.firmwareVersionsReceived();
            bar.deviceVersionReceived();
            done = true;
        });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5)); // no message loop runs meanwhile
    EXPECT_TRUE(done.load());
    if (!done)
        pumpUntil([&] { return done.load(); });
    notifier.join();
    pumpFor(50);
}

// A notice switch that the settings file does not hold reads as on, in the bar's notices
// and in the preferences dialog alike.
TEST(NoticeSwitches, AbsentKeysReadAsOn)
{
    auto& settings = appSettings();
    settings.removeValue("notifyNewApp");
    settings.removeValue("notifyNewFirmware");
    QuietNavBar bar;
    auto& device = QV::getInstance();
    device.deviceVersion.modelId = 0x6E001A00;
    device.deviceVersion.modelVersion = "2.0.150";
    listApplicationVersion("8.0");
    ServerConnection::getInstance().parseModelVersionList(
        "{\"models\":[{\"modelId\":\"6E001A00\",\"modelVersion\":\"2.1.0\",\"update\":false}]}", false);
    bar.checkApplicationVersion();
    bar.checkFirmwareVersion();
    EXPECT_EQ(bar.notices.size(), 2u);

    SettingsComponent prefs;
    EXPECT_TRUE(prefs.newVersionSwitch.getToggleState());
    EXPECT_TRUE(prefs.firmwareSwitch.getToggleState());
    device.deviceVersion = {};
}

namespace
{
juce::DialogWindow* findDialogTitled(const juce::String& title)
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* dialog = dynamic_cast<juce::DialogWindow*>(juce::TopLevelWindow::getTopLevelWindow(i)))
            if (dialog->getName() == title)
                return dialog;
    return nullptr;
}
} // namespace

// The real "No Connection" dialog: offline, and either no pedal connected or the news tab
// on; never while online.
TEST_F(ContainerTest, NoConnectionDialogWhenOfflineWithoutPedalOrOnTheNews)
{
    if (juce::JUCEApplicationBase::createInstance == nullptr)
        GTEST_SKIP() << "the test main does not let this process open windows";
    connectGuitarPedal();
    auto& bar = content->getNavBar();
    const auto noConnection = [] { return findDialogTitled("No Connection") != nullptr; };
    const auto closeAll = []
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpUntil([] { return findDialogTitled("No Connection") == nullptr; }, 5000);
    };
    struct Case
    {
        const char* name;
        ServerStatus status;
        Tab tab;
        bool dialog;
    };
    for (const auto& c : {Case{"connected, effect tab", ServerStatusOffline, Tab::effect, false},
                          Case{"connected, news tab", ServerStatusOffline, Tab::news, true},
                          Case{"online, news tab", ServerStatusOnline, Tab::news, false},
                          Case{"error, news tab", ServerStatusError, Tab::news, false}})
    {
        SCOPED_TRACE(c.name);
        bar.getTabButton(c.tab).triggerClick();
        pumpUntil([&] { return bar.getTabButton(c.tab).getToggleState(); }, 5000);
        bar.updateServerStatus(c.status);
        EXPECT_EQ(pumpUntil(noConnection, c.dialog ? 5000 : 500), c.dialog);
        closeAll();
    }

    bar.getTabButton(Tab::effect).triggerClick();
    pedal->vanishPorts();
    ASSERT_TRUE(pumpUntil([] { return !device().isConnected(); }));
    bar.updateServerStatus(ServerStatusOffline);
    EXPECT_TRUE(pumpUntil(noConnection)) << "no pedal";
    closeAll();

    // Told twice from the connection's thread, as the answer to the bar's registration and
    // the connection's own word can race at the start: one notice, and its "OK" leaves none.
    std::thread(
        [&bar]
        {
            bar.serverStatusChanged(ServerStatusOffline);
            bar.serverStatusChanged(ServerStatusOffline);
        })
        .join();
    ASSERT_TRUE(pumpUntil(noConnection));
    ASSERT_TRUE(drainMessageThread());
    // Waiting off the screen, a second would still be a window of the program's.
    int shown = 0;
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        shown += juce::TopLevelWindow::getTopLevelWindow(i)->getName() == "No Connection" ? 1 : 0;
    EXPECT_EQ(shown, 1);
    juce::Component::SafePointer<juce::Component> first(findDialogTitled("No Connection"));
    first->exitModalState(1);
    ASSERT_TRUE(pumpUntil([&] { return first == nullptr; }));
    EXPECT_FALSE(noConnection()) << "a second notice came back in its place";
    bar.updateServerStatus(ServerStatusOffline);
    EXPECT_TRUE(pumpUntil(noConnection)) << "told again once the first was read";
    closeAll();
}

// The editor and patch tabs follow the model list's entry and whether the effect list
// was resolved; the IR tab shows from generation 2 on.
TEST_F(ContainerTest, TabsFollowTheModelEntryTheEffectListAndTheGeneration)
{
    connectGuitarPedal();
    auto& bar = content->getNavBar();
    auto* entry = device().findModelListEntry();
    ASSERT_NE(entry, nullptr);
    const bool savedPatch = entry->patch, savedEditor = entry->editor;
    const auto savedCompatibility = device().kdlCompatibility;
    struct Case
    {
        bool patch, editor, resolved;
        int generation;
        bool patchTab, editorTab, irTab;
    };
    const Case cases[] = {
        {true, true, true, 3, true, true, true},    {false, true, true, 3, false, true, true},
        {true, false, true, 1, true, false, false}, {true, true, false, 2, true, false, true},
        {true, true, true, 1, true, true, false},   {true, true, true, 0, true, true, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.patch << c.editor << c.resolved << " generation " << c.generation);
        entry->patch = c.patch;
        entry->editor = c.editor;
        device().effectListComplete = c.resolved;
        device().kdlCompatibility.generationMask = c.generation > 0 ? 1u << c.generation : 0u;
        bar.updateForDeviceState();
        EXPECT_EQ(bar.getTabButton(Tab::patch).isEnabled(), c.patchTab);
        EXPECT_EQ(bar.getTabButton(Tab::editor).isEnabled(), c.editorTab);
        EXPECT_EQ(bar.getTabButton(Tab::ir).isVisible(), c.irTab);
    }
    entry->patch = savedPatch;
    entry->editor = savedEditor;
    device().effectListComplete = true;
    device().kdlCompatibility = savedCompatibility;
}
