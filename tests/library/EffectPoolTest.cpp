// SPDX-License-Identifier: GPL-3.0-or-later
// The effect pool, its info panel and the properties dialog against the simulated pedal
// and the content server.
#include "EffectPageFixture.h"
#include "app/AppProperties.h"
#include "app/QVDialogComponent.h"
#include "library/EffectListComponent.h"
#include "library/EffectPageComponent.h"
#include "library/EffectPoolComponent.h"
#include "library/EffectPoolInfoComponent.h"
#include "library/EffectPoolItem.h"
#include "library/EffectPropertiesComponent.h"

using namespace effectpage;

namespace
{
EffectPoolItem* findGroup(EffectPoolComponent& pool, const juce::String& name)
{
    auto* root = pool.getTreeView().getRootItem();
    for (int i = 0; root != nullptr && i < root->getNumSubItems(); ++i)
        if (auto* item = dynamic_cast<EffectPoolItem*>(root->getSubItem(i)); item->getTree()["name"] == name)
            return item;
    return nullptr;
}

/** Opens the group and returns its item of this effect. */
EffectPoolItem* findEffect(EffectPoolComponent& pool, const juce::String& group, uint32_t id)
{
    auto* groupItem = findGroup(pool, group);
    if (groupItem == nullptr)
        return nullptr;
    groupItem->setOpen(true);
    for (int i = 0; i < groupItem->getNumSubItems(); ++i)
        if (auto* item = dynamic_cast<EffectPoolItem*>(groupItem->getSubItem(i));
            static_cast<uint32_t>(static_cast<int>(item->getTree()["id"])) == id)
            return item;
    return nullptr;
}

juce::DialogWindow* modalDialog()
{
    return dynamic_cast<juce::DialogWindow*>(juce::Component::getCurrentlyModalComponent());
}

struct Ticker : juce::Timer
{
    int ticks = 0;
    void timerCallback() override { ++ticks; }
};
} // namespace

TEST_F(EffectPageTest, PoolTreeGroupsTheModelsEffectsAndTheInfoPanelFollowsEachState)
{
    EffectPageComponent page;
    page.setSize(1280, 660);
    auto& pool = page.getPool();
    connectEffectPedal();
    ASSERT_TRUE(pumpUntil([&] { return pool.getRootTree().isValid(); }));

    // Groups by category name, ordered by the category of their first effect by name;
    // MOD holds effects of categories 5, 7 and 9.
    juce::StringArray groups;
    for (const auto& group : pool.getRootTree())
        groups.add(group["name"].toString() + ":" + group["id"].toString());
    EXPECT_EQ(groups.joinIntoString(" "), "DYNAMICS:1 DRIVE:2 MOD:5 DELAY:8 REVERB:11 IR:27");
    EXPECT_EQ(pool.getRootTree()["name"].toString(), juce::String(static_cast<juce::int64>(guitarId)));

    // "NEW" (the only yellow of closed groups) follows a group with an effect not on the
    // pedal: MOD and IR; DELAY's effect is only deleted.
    auto& view = pool.getTreeView();
    const auto image = view.createComponentSnapshot(view.getLocalBounds());
    for (int row = 0; row < 6; ++row)
    {
        int yellow = 0;
        for (int y = row * 26; y < row * 26 + 26; ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                yellow += image.getPixelAt(x, y) == juce::Colour(0xfff4d75a) ? 1 : 0;
        EXPECT_EQ(yellow > 0, row == 2 || row == 5) << groups[row];
    }

    auto& info = pool.getInfo();
    struct Case
    {
        const char* group;
        uint32_t id;
        const char* title;
        const char* flag; ///< the one state property, or none
        bool buttonEnabled;
    };
    const Case cases[] = {
        {"DYNAMICS", compId, "Comp [DYNAMICS]", nullptr, false},
        {"MOD", chorusId, "Chorus [MOD]", "new", true},
        {"DELAY", delayId, "Delay [DELAY]", "deleted", true},
        {"MOD", oldChorusId, "Oldcho [MOD]", "incompatible", false},
    };
    for (const auto& c : cases)
    {
        auto* item = findEffect(pool, c.group, c.id);
        ASSERT_NE(item, nullptr) << c.title;
        item->setSelected(true, true);
        EXPECT_EQ(info.getTitle(), c.title);
        EXPECT_TRUE(info.getLoadButton().isVisible()) << c.title;
        EXPECT_EQ(info.getLoadButton().isEnabled(), c.buttonEnabled) << c.title;
        EXPECT_TRUE(info.getDescriptionLabel().isVisible());
        for (const char* flag : {"new", "deleted", "incompatible"})
            EXPECT_EQ(item->getTree().hasProperty(flag), c.flag != nullptr && juce::String(flag) == c.flag)
                << c.title << " " << flag;
    }
    EXPECT_EQ(info.getVersionLabel().getText(), "1.00");
    EXPECT_EQ(info.getDescriptionLabel().getText(), "OLDCHO effect");

    // A group clears the panel.
    findGroup(pool, "DYNAMICS")->setSelected(true, true);
    EXPECT_EQ(info.getTitle(), "Effect Info");
    EXPECT_FALSE(info.getLoadButton().isVisible());
    EXPECT_FALSE(info.getDescriptionLabel().isVisible());
    EXPECT_FALSE(info.getVersionLabel().isVisible());

    // Delete takes the selection out of the tree, not off the pedal.
    findEffect(pool, "DYNAMICS", compId)->setSelected(true, true);
    EXPECT_TRUE(pool.keyPressed(juce::KeyPress(juce::KeyPress::deleteKey)));
    EXPECT_EQ(findEffect(pool, "DYNAMICS", compId), nullptr);
    EXPECT_TRUE(pedal->hasFile("COMPE.KD2"));

    // Disconnected: nothing in the tree or the panel.
    device().disconnect();
    ASSERT_TRUE(pumpUntil([&] { return !pool.getRootTree().isValid(); }));
    EXPECT_EQ(info.getTitle(), "Effect Info");
}

TEST_F(EffectPageTest, PoolLoadUploadsModuleAndIconOffTheMessageThreadBehindTheBusyNotice)
{
    EffectPageComponent page;
    page.setSize(1280, 660);
    auto& pool = page.getPool();
    auto& list = page.getList();
    connectEffectPedal();
    ASSERT_TRUE(pumpUntil([&] { return pool.getRootTree().isValid() && list.getNumRows() > 0; }));
    ASSERT_FALSE(pedal->hasFile("CHORUSE.KD2"));

    auto* chorus = findEffect(pool, "MOD", chorusId);
    ASSERT_NE(chorus, nullptr);
    chorus->setSelected(true, true);
    // A group in the selection is skipped.
    findGroup(pool, "REVERB")->setSelected(true, false);

    // Each reply of the pedal later, so the upload takes a while (seconds) however the
    // machine is loaded.
    pedal->setReplyDelayMs(100);
    Ticker ticker;
    ticker.startTimer(10);
    juce::Component source;
    list.itemDropped({juce::var("EffectPoolItem"), &source, {10, 100}});

    // The drop returned before the pedal had the module, with the notice up.
    EXPECT_FALSE(pedal->hasFile("CHORUSE.KD2"));
    EXPECT_TRUE(pool.isLoading());
    auto* notice = modalDialog();
    ASSERT_NE(notice, nullptr);
    EXPECT_NE(dynamic_cast<QVDialogComponent*>(notice->getContentComponent()), nullptr);
    const int ticksBefore = ticker.ticks;

    ASSERT_TRUE(pumpUntil([&] { return !pool.isLoading(); }, 60000));
    // The message loop ran all along: the window painted while the files went out.
    EXPECT_GT(ticker.ticks - ticksBefore, 5);
    EXPECT_EQ(pedal->getFile("CHORUSE.KD2"), served("CHORUSE"));
    EXPECT_EQ(pedal->getFile("CHORUSE.KIC"), servedIcon("CHORUSE"));
    ASSERT_TRUE(pumpUntil(
        [&]
        {
            for (const auto& row : list.getRows())
                if (row.effectId == chorusId)
                    return row.state == EffectRecord::onDevice;
            return false;
        }));
    EXPECT_FALSE(findEffect(pool, "MOD", chorusId)->getTree().hasProperty("new"));
    ASSERT_TRUE(pumpUntil([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
    pedal->setReplyDelayMs(0);
}

TEST_F(EffectPageTest, PoolLoadOntoAFullOrVanishedPedalTellsWhatWasNotLoadedOnce)
{
    EffectPageComponent page;
    page.setSize(1280, 660);
    auto& pool = page.getPool();
    connectEffectPedal();
    ASSERT_TRUE(pumpUntil([&] { return pool.getRootTree().isValid(); }));
    const auto notices = []
    {
        juce::StringArray messages;
        auto& modals = *juce::ModalComponentManager::getInstance();
        for (int i = 0; i < modals.getNumModalComponents(); ++i)
            if (auto* window = dynamic_cast<juce::DialogWindow*>(modals.getModalComponent(i)))
                if (auto* dialog = dynamic_cast<QVDialogComponent*>(window->getContentComponent()))
                    messages.add(dialog->getMessage());
        return messages;
    };
    const auto load = [&]
    {
        auto* chorus = findEffect(pool, "MOD", chorusId);
        ASSERT_NE(chorus, nullptr);
        chorus->setSelected(true, true);
        pool.loadSelectedToDevice();
        ASSERT_TRUE(pool.isLoading());
    };

    struct Case
    {
        const char* what;
        const char* told;
        const char* outcome = "The effect was not loaded";
    };
    // The pedal goes, stops answering while its ports stay, or the program disconnects from
    // it while its ports stay: either way it is gone, not full. Gone as the list that names
    // the written module goes out, the module may be on it once it is back.
    for (const auto& c :
         {Case{"full", "Its memory may be full"}, Case{"silent", "The device was disconnected."},
          Case{"vanished", "The device was disconnected."},
          Case{"cut at its list", "The device was disconnected.", "may be on the device: check"},
          Case{"disconnected", "The device was disconnected."}})
    {
        const juce::String what(c.what);
        if (what == "full")
        {
            pedal->setFileSystemFull(true);
            load();
        }
        else if (what == "cut at its list")
        {
            // Plugged in again after it vanished; unplugged at the list's removal, and back
            // only once the notice is checked.
            pedal->restorePorts();
            ASSERT_TRUE(pumpUntil([] { return device().getState() == DeviceState::Connected; }, 60000))
                << device().getLastError();
            ASSERT_TRUE(pumpUntil([&] { return pool.getRootTree().isValid(); }));
            ASSERT_TRUE(settleDeviceNotifications());
            auto listRemoval = SimulatedPedal::fileSystemRequest(0x24);
            listRemoval.insert(listRemoval.end(), {'F', 'L', 'S', 'T'});
            pedal->addFault({listRemoval, SimulatedPedal::FaultKind::unplug, 600000, 1});
            load();
        }
        else
        {
            if (what == "disconnected")
            {
                // Plugged in again after it vanished.
                pedal->restorePorts();
                ASSERT_TRUE(pumpUntil([] { return device().getState() == DeviceState::Connected; }, 60000))
                    << device().getLastError();
                ASSERT_TRUE(pumpUntil([&] { return pool.getRootTree().isValid(); }));
                ASSERT_TRUE(settleDeviceNotifications());
            }
            pedal->setFileSystemFull(false);
            pedal->setReplyDelayMs(100); // the upload takes a while; the pedal goes meanwhile
            const auto heardBefore = pedal->getReceivedMessages().size();
            load();
            ASSERT_TRUE(pumpUntil([&] { return pedal->getReceivedMessages().size() > heardBefore; }, 10000));
            if (what == "silent")
                pedal->addFault({{}, SimulatedPedal::FaultKind::noReply, 0, -1});
            else if (what == "vanished")
                pedal->vanishPorts();
            else
                device().disconnect();
        }
        ASSERT_TRUE(pumpUntil([&] { return !pool.isLoading(); }, 60000)) << c.what;
        ASSERT_TRUE(pumpUntil([&] { return notices().size() == 1 && notices()[0].contains(c.told); }, 10000))
            << c.what << ": " << notices().joinIntoString(" | ");
        EXPECT_TRUE(notices()[0].contains(c.outcome)) << notices()[0];
        pump(300);
        EXPECT_EQ(notices().size(), 1) << c.what;
        if (what == "full")
            EXPECT_FALSE(pedal->hasFile("CHORUSE.KD2"));
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pump(100);
        pedal->clearFaults(); // the silent pedal answers again
    }
    pedal->setReplyDelayMs(0);
}

TEST_F(EffectPageTest, LoadButtonLabelKeepsToTheBarsBodyInEveryLanguage)
{
    const juce::File translations(QUORVEL_SOURCE_DIR "/resources/Localization/strings.trans");
    ASSERT_TRUE(translations.existsAsFile());
    for (const juce::String language : {"en", "ja"})
    {
        configureAppProperties();
        getAppProperties().getUserSettings()->setValue("language", language);
        juce::LocalisedStrings::setCurrentMappings(
            language == "ja" ? new juce::LocalisedStrings(translations, false) : nullptr);
        EffectPoolInfoComponent info(nullptr);
        info.setSize(300, 188);
        info.setVisible(true);
        auto& button = info.getLoadButton();
        auto& label = info.getLoadLabel();
        EXPECT_EQ(label.getText(), juce::translate("Load to Device")) << language;

        // What the label adds to the panel lies in the bar's body, clear of the arrow head
        // (the first 24 of the picture's 254 pixels, 12 on screen).
        const auto withText = info.createComponentSnapshot(info.getLocalBounds());
        label.setVisible(false);
        const auto withoutText = info.createComponentSnapshot(info.getLocalBounds());
        label.setVisible(true);
        const auto body = button.getBounds().withTrimmedLeft(12);
        int inked = 0, outside = 0;
        for (int y = 0; y < withText.getHeight(); ++y)
            for (int x = 0; x < withText.getWidth(); ++x)
                if (withText.getPixelAt(x, y) != withoutText.getPixelAt(x, y))
                    ++(body.contains(x, y) ? inked : outside);
        EXPECT_GT(inked, 40) << language;
        EXPECT_EQ(outside, 0) << language;

        // A click on the text still reaches the button.
        EXPECT_EQ(info.getComponentAt(label.getBounds().getCentre() + button.getPosition()), &button)
            << language;
    }
    getAppProperties().getUserSettings()->setValue("language", "en");
    juce::LocalisedStrings::setCurrentMappings(nullptr);
}

TEST_F(EffectPageTest, PropertiesShowTheModulesParametersWithRowsSizedByTheLongestExplanation)
{
    EffectPageComponent page;
    page.setSize(1280, 660);
    auto& list = page.getList();
    connectEffectPedal();
    ASSERT_TRUE(pumpUntil([&] { return list.getNumRows() > 0; }));

    // 150 bytes: two lines of 21 pixels; 151: three.
    struct Case
    {
        uint32_t id;
        const char* name;
        int rowHeight;
    };
    for (const auto& c : {Case{long150Id, "Long150", 42}, Case{long151Id, "Long151", 63}})
    {
        EffectPropertiesComponent properties(c.id);
        properties.setSize(535, 337);
        EXPECT_EQ(properties.getNameLabel().getText(), c.name);
        EXPECT_EQ(properties.getParameterList().getRowHeight(), c.rowHeight) << c.name;
        EXPECT_EQ(properties.getParameterList().getBounds(), juce::Rectangle<int>(73, 116, 428, 168));
        EXPECT_EQ(properties.getNumRows(), 2);
        EXPECT_TRUE(properties.getIcon().isVisible());
        EXPECT_EQ(properties.getIcon().getRight(), 124);
    }
    EXPECT_EQ(EffectPropertiesComponent::rowHeightFor(0), 21);
    EffectPropertiesComponent gone(0x0B0000FF);
    EXPECT_EQ(gone.getNumRows(), 0);
    EXPECT_TRUE(gone.getNameLabel().getText().isEmpty());

    // A double-click on the Fav cell opens nothing; on any other cell the dialog, which
    // its OK button closes.
    auto* rowComponent = list.getComponentForRowNumber(0);
    ASSERT_NE(rowComponent, nullptr);
    auto doubleClick = [&](int columnId)
    {
        const auto cell = list.getCellPosition(columnId, 0, false);
        const juce::Point<float> at(static_cast<float>(cell.getCentreX()), 20.0f);
        const auto now = juce::Time::getCurrentTime();
        rowComponent->mouseDoubleClick(juce::MouseEvent(
            juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys::leftButtonModifier,
            1.0f, 0.0f, 0.0f, 0.0f, 0.0f, rowComponent, rowComponent, now, at, now, 2, false));
    };
    doubleClick(6);
    pump(200);
    EXPECT_EQ(modalDialog(), nullptr);
    doubleClick(4);
    auto* window = modalDialog();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getName(), "Effect Properties");
    EXPECT_EQ(window->getTitleBarHeight(), 24);
    auto* content = dynamic_cast<EffectPropertiesComponent*>(window->getContentComponent());
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->getNameLabel().getText(), juce::String(list.getRows()[0].name));
    content->getOkButton().triggerClick();
    ASSERT_TRUE(pumpUntil([] { return modalDialog() == nullptr; }));

    // Escape closes it too, with no close button on its title bar.
    doubleClick(2);
    window = modalDialog();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getCloseButton(), nullptr);
    ASSERT_NE(window->getPeer(), nullptr);
    window->getPeer()->handleKeyPress(juce::KeyPress(juce::KeyPress::escapeKey));
    ASSERT_TRUE(pumpUntil([] { return modalDialog() == nullptr; }));
}
