// SPDX-License-Identifier: GPL-3.0-or-later
// The device settings dialog against the simulated pedal: what it shows of the device's
// cached settings, and what the pedal holds after each control was used.
#include "ClipTunerPedal.h"
#include "editor/DeviceSettingsComponent.h"

#include <chrono>
#include <map>
#include <vector>

class DeviceSettingsTest : public ClipTunerTest
{
protected:
    /** The cached settings the dialog starts from (they are not sent by setting them). */
    static void cache(const std::map<int, int>& values)
    {
        for (const auto& [type, value] : values)
            ASSERT_TRUE(device().storeGlobalSetting(type, value)) << type;
    }

    /** Settings the pedal holds and the device has cached alike. */
    void holdAndCache(const std::map<int, int>& values)
    {
        for (const auto& [type, value] : values)
            pedal->setGlobalSetting(type, value);
        cache(values);
    }

    /** The one notice open is the one that tells a change did not reach the pedal. */
    void expectOneNotConnectedNotice()
    {
        ASSERT_EQ(modalCount(), 1);
        auto* window = dynamic_cast<juce::DialogWindow*>(
            juce::ModalComponentManager::getInstance()->getModalComponent(0));
        ASSERT_NE(window, nullptr);
        auto* notice = dynamic_cast<QVDialogComponent*>(window->getContentComponent());
        ASSERT_NE(notice, nullptr);
        EXPECT_EQ(notice->getMessage(),
                  "The device is not connected, so the setting was not changed. The dialog "
                  "shows the device's last value.");
    }

    /** Messages the pedal received that change global setting `type`. */
    int settingMessages(int type) const
    {
        const uint8_t command = device().isNewerProtocol() ? 0x20 : 0x03;
        return pedal->countReceived({0x7D, 0x00, 0x6E, 0x64, command, 0x00, device().getPatchCommonUnit(),
                                     static_cast<uint8_t>(type)});
    }

    bool pedalHolds(int type, int value)
    {
        EXPECT_EQ(device().getState(), DeviceState::Connected);
        return pumpUntil(
            [&]
            {
                const auto settings = pedal->getGlobalSettings();
                const auto it = settings.find(type);
                return it != settings.end() && it->second == value;
            },
            10000);
    }

    static juce::StringArray items(juce::ComboBox& box)
    {
        juce::StringArray texts;
        for (int i = 0; i < box.getNumItems(); ++i)
            texts.add(box.getItemText(i));
        return texts;
    }
};

TEST_F(DeviceSettingsTest, ShowsTheCachedSettingsWithoutSendingThem)
{
    device().instrumentKind = 1;
    cache({{16, 1}, {12, 3}, {13, 2}, {14, 1}, {17, 40}, {18, 9}, {19, 1}});
    DeviceSettingsComponent dialog;
    dialog.setSize(535, 475);
    EXPECT_TRUE(dialog.getMuteButton().getToggleState());
    EXPECT_FALSE(dialog.getBypassButton().getToggleState());
    EXPECT_EQ(dialog.getCalibrationBox().getText(), "438 Hz");
    EXPECT_EQ(dialog.getCalibrationBox().getNumItems(), 11);
    EXPECT_EQ(items(dialog.getTypeBox()), juce::StringArray({"CHROMATIC", "BASS"}));
    EXPECT_EQ(dialog.getTypeBox().getText(), "BASS");
    EXPECT_EQ(items(dialog.getFlatBox()), juce::StringArray({"b x0", "b x1", "b x2", "b x3"}));
    EXPECT_EQ(dialog.getFlatBox().getText(), "b x1");
    EXPECT_EQ(dialog.getMonitorBalanceSlider().getValue(), 40.0);
    EXPECT_EQ(dialog.getRecordingGainSlider().getValue(), 9.0);
    EXPECT_TRUE(dialog.getLoopbackButton().getToggleState());
    device().instrumentKind = 0;
    DeviceSettingsComponent guitar;
    EXPECT_EQ(guitar.getTypeBox().getNumItems(), 7);
    EXPECT_EQ(guitar.getTypeBox().getText(), "OPEN A");
}

TEST_F(DeviceSettingsTest, OpeningSendsTheFlatSettingOnceWithTheShownSelection)
{
    connectPedal();
    struct Case
    {
        int type, flat;
        juce::String shown;
    };
    for (const auto& c : {Case{1, 2, "b x2"}, Case{0, 0, "----"}})
    {
        cache({{13, c.type}, {14, c.flat}});
        pedal->setGlobalSetting(14, 9);
        pedal->clearReceivedMessages();
        DeviceSettingsComponent dialog;
        EXPECT_EQ(dialog.getFlatBox().getText(), c.shown);
        EXPECT_TRUE(pedalHolds(14, c.flat)) << "type " << c.type;
        pump(300);
        EXPECT_EQ(settingMessages(14), 1) << "type " << c.type;
        for (int other : {12, 13, 16, 17, 18, 19})
            EXPECT_EQ(settingMessages(other), 0) << other;
    }
}

TEST_F(DeviceSettingsTest, ChangingTheTypeToOrFromChromaticRebuildsTheFlatList)
{
    connectPedal();
    cache({{13, 0}, {14, 0}});
    pedal->clearReceivedMessages();
    DeviceSettingsComponent dialog;
    // The opening's own flat setting is in before the pedal's is changed under it.
    ASSERT_TRUE(pumpUntil([&] { return settingMessages(14) == 1; }, 10000));
    ASSERT_TRUE(settleDeviceNotifications());
    auto& type = dialog.getTypeBox();
    auto& flat = dialog.getFlatBox();

    pedal->setGlobalSetting(14, 9);
    type.setSelectedId(2, juce::sendNotificationAsync); // GUITAR
    EXPECT_TRUE(pedalHolds(13, 1));
    EXPECT_TRUE(pedalHolds(14, 0));
    EXPECT_EQ(items(flat), juce::StringArray({"b x0", "b x1", "b x2", "b x3"}));
    EXPECT_EQ(flat.getSelectedId(), 1);

    // Between two string types the list and its selection stay; nothing is sent for it.
    flat.setSelectedId(3, juce::sendNotificationAsync);
    EXPECT_TRUE(pedalHolds(14, 2));
    pedal->clearReceivedMessages();
    type.setSelectedId(5, juce::sendNotificationAsync); // OPEN E
    EXPECT_TRUE(pedalHolds(13, 4));
    pump(300);
    EXPECT_EQ(settingMessages(14), 0);
    EXPECT_EQ(flat.getSelectedId(), 3);

    type.setSelectedId(1, juce::sendNotificationAsync); // CHROMATIC
    EXPECT_TRUE(pedalHolds(13, 0));
    EXPECT_TRUE(pumpUntil([&] { return settingMessages(14) >= 1; }, 10000));
    EXPECT_TRUE(pumpUntil([&] { return items(flat) == juce::StringArray({"----"}); }, 10000))
        << items(flat).joinIntoString(", ");
    pump(300); // a second send would come now
    EXPECT_EQ(settingMessages(14), 1);
    EXPECT_TRUE(pedalHolds(14, 0));
}

TEST_F(DeviceSettingsTest, EachControlSendsTheSettingThePedalThenHolds)
{
    connectPedal();
    cache({{12, 0}, {13, 1}, {14, 0}, {16, 0}, {17, 50}, {18, 6}, {19, 0}});
    DeviceSettingsComponent dialog;
    dialog.setSize(535, 475);
    // The opening's flat setting is in before the controls are used.
    ASSERT_TRUE(pedalHolds(14, 0));
    ASSERT_TRUE(settleDeviceNotifications());

    dialog.getMuteButton().triggerClick();
    EXPECT_TRUE(pedalHolds(16, 1));
    dialog.getBypassButton().triggerClick();
    EXPECT_TRUE(pedalHolds(16, 0));
    // The button that is already on sends its value again.
    pedal->setGlobalSetting(16, 7);
    dialog.getBypassButton().triggerClick();
    EXPECT_TRUE(pedalHolds(16, 0));
    EXPECT_TRUE(dialog.getBypassButton().getToggleState());

    dialog.getCalibrationBox().setSelectedId(440, juce::sendNotificationAsync);
    EXPECT_TRUE(pedalHolds(12, 5));
    dialog.getFlatBox().setSelectedId(4, juce::sendNotificationAsync);
    EXPECT_TRUE(pedalHolds(14, 3));

    dialog.getMonitorBalanceSlider().setValue(73.0, juce::sendNotificationSync);
    EXPECT_TRUE(pedalHolds(17, 73));
    dialog.getRecordingGainSlider().setValue(12.0, juce::sendNotificationSync);
    EXPECT_TRUE(pedalHolds(18, 12));

    dialog.getLoopbackButton().triggerClick();
    EXPECT_TRUE(pedalHolds(19, 1));
    dialog.getLoopbackButton().triggerClick();
    EXPECT_TRUE(pedalHolds(19, 0));
    EXPECT_FALSE(dialog.getLoopbackButton().getToggleState());

    for (const auto& [type, value] :
         std::map<int, int>{{12, 5}, {14, 3}, {16, 0}, {17, 73}, {18, 12}, {19, 0}})
        EXPECT_EQ(device().getGlobalSetting(type), value) << type;
    // Every value was taken: the pedal's read-back tells nothing.
    pump(300);
    EXPECT_EQ(modalCount(), 0);
}

TEST_F(DeviceSettingsTest, TunerTypesAreTranslatedAndThePedalsOwnTypeIsListed)
{
    connectPedal();
    // What the pedal reports for its tuner type is one of the dialog's items.
    {
        DeviceSettingsComponent dialog;
        EXPECT_EQ(dialog.getTypeBox().getText(), "CHROMATIC");
    }

    const juce::File translations(QUORVEL_SOURCE_DIR "/resources/Localization/strings.trans");
    ASSERT_TRUE(translations.existsAsFile());
    juce::LocalisedStrings::setCurrentMappings(new juce::LocalisedStrings(translations, false));
    struct Case
    {
        int kind;
        juce::StringArray english;
    };
    for (const auto& c : {Case{0, {"CHROMATIC", "GUITAR", "OPEN A", "OPEN D", "OPEN E", "OPEN G", "DADGAD"}},
                          Case{1, {"CHROMATIC", "BASS"}}})
    {
        device().instrumentKind = c.kind;
        DeviceSettingsComponent dialog;
        juce::StringArray expected;
        for (const auto& text : c.english)
            expected.add(juce::translate(text));
        EXPECT_EQ(items(dialog.getTypeBox()), expected) << "kind " << c.kind;
        EXPECT_EQ(dialog.getTypeBox().getItemText(0),
                  juce::String::fromUTF8(
                      "\xe3\x82\xaf\xe3\x83\xad\xe3\x83\x9e\xe3\x83\x81\xe3\x83\x83\xe3\x82\xaf"));
    }
    device().instrumentKind = 0;
    juce::LocalisedStrings::setCurrentMappings(nullptr);
}

TEST_F(DeviceSettingsTest, AValueThePedalRefusesGivesWayToThePedalsOwnAndIsToldOnce)
{
    connectPedal();
    cache({{12, 0}, {13, 1}, {14, 0}, {17, 50}});
    pedal->setGlobalSetting(12, 0);
    pedal->setGlobalSetting(17, 50);
    DeviceSettingsComponent dialog;
    dialog.setSize(535, 475);
    pump(300);
    ASSERT_EQ(modalCount(), 0);

    // The pedal answers changes of the calibration and the monitor balance with an error
    // and keeps its values.
    const uint8_t command = device().isNewerProtocol() ? 0x20 : 0x03;
    for (uint8_t type : {uint8_t{12}, uint8_t{17}})
        pedal->addFault({{0x7D, 0x00, 0x6E, 0x64, command, 0x00, device().getPatchCommonUnit(), type},
                         SimulatedPedal::FaultKind::errorStatus,
                         1,
                         -1});
    // The refused change waits out its time-out (5 s) before the read-back behind it runs.
    dialog.getCalibrationBox().setSelectedId(440, juce::sendNotificationAsync);
    EXPECT_TRUE(pumpUntil([&] { return dialog.getCalibrationBox().getSelectedId() == 435; }, 30000))
        << dialog.getCalibrationBox().getText();
    EXPECT_EQ(device().getGlobalSetting(12), 0);
    EXPECT_TRUE(pumpUntil([] { return modalCount() == 1; }, 10000));

    // A burst of refused values while the notice is up: the slider shows the pedal's
    // value again and nothing more is opened.
    for (double value : {60.0, 70.0, 80.0})
        dialog.getMonitorBalanceSlider().setValue(value, juce::sendNotificationSync);
    EXPECT_TRUE(pumpUntil([&] { return dialog.getMonitorBalanceSlider().getValue() == 50.0; }, 30000))
        << dialog.getMonitorBalanceSlider().getValue();
    pump(300);
    EXPECT_EQ(modalCount(), 1);
    EXPECT_EQ(pedal->getGlobalSettings()[17], 50);

    // Taken values stay as chosen, and an accepted change after the notice tells nothing.
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    // The refused burst has been answered before the pedal takes values again.
    ASSERT_TRUE(settleDeviceNotifications());
    ASSERT_TRUE(pumpUntil([] { return modalCount() == 0; }, 10000));
    pedal->clearFaults();
    dialog.getCalibrationBox().setSelectedId(441, juce::sendNotificationAsync);
    EXPECT_TRUE(pedalHolds(12, 6));
    pump(300);
    EXPECT_EQ(dialog.getCalibrationBox().getSelectedId(), 441);
    EXPECT_EQ(modalCount(), 0);
}

// With the pedal gone a change reaches nobody: the dialog says so once, shows the pedal's
// last value again, and the device keeps that value.
TEST_F(DeviceSettingsTest, AChangeWhileThePedalIsGoneIsToldAndTheLastValueStays)
{
    connectPedal();
    // The pedal holds them too: a read of its settings still under way changes nothing.
    const std::map<int, int> last{{12, 2}, {13, 1}, {14, 0}, {17, 50}, {19, 0}};
    holdAndCache(last);
    DeviceSettingsComponent dialog;
    dialog.setSize(535, 475);
    pump(300);
    ASSERT_EQ(modalCount(), 0);
    pedal->vanishPorts();
    ASSERT_TRUE(pumpUntil([] { return device().getState() != DeviceState::Connected; }, 30000));

    dialog.getCalibrationBox().setSelectedId(440, juce::sendNotificationSync);
    dialog.getMonitorBalanceSlider().setValue(80.0, juce::sendNotificationSync);
    dialog.getLoopbackButton().triggerClick();
    dialog.getTypeBox().setSelectedId(1, juce::sendNotificationSync); // CHROMATIC
    EXPECT_TRUE(pumpUntil(
        [&]
        {
            return modalCount() >= 1 && dialog.getCalibrationBox().getSelectedId() == 437 &&
                   dialog.getMonitorBalanceSlider().getValue() == 50.0 &&
                   !dialog.getLoopbackButton().getToggleState() && dialog.getTypeBox().getSelectedId() == 2;
        },
        30000));
    pump(300); // a second notice would come now
    EXPECT_EQ(dialog.getCalibrationBox().getSelectedId(), 437);
    EXPECT_EQ(dialog.getMonitorBalanceSlider().getValue(), 50.0);
    EXPECT_FALSE(dialog.getLoopbackButton().getToggleState());
    EXPECT_EQ(dialog.getTypeBox().getSelectedId(), 2);
    EXPECT_EQ(items(dialog.getFlatBox()), juce::StringArray({"b x0", "b x1", "b x2", "b x3"}));
    for (const auto& [type, value] : last)
        EXPECT_EQ(device().getGlobalSetting(type), value) << type;
    expectOneNotConnectedNotice();
}

// The pedal goes in the moment of a change, before the port check has seen it: the change
// is sent to nobody. The device keeps the value the pedal holds, the dialog shows it again,
// and says so once for the two changes.
TEST_F(DeviceSettingsTest, AChangeAsThePedalGoesIsNotKeptAndIsToldOnce)
{
    connectPedal();
    const std::map<int, int> held{{12, 2}, {13, 1}, {14, 0}, {17, 50}};
    holdAndCache(held);
    DeviceSettingsComponent dialog;
    dialog.setSize(535, 475);
    pump(300);
    ASSERT_EQ(modalCount(), 0);

    pedal->vanishPorts();
    ASSERT_TRUE(device().isConnected()) << "the port check has not looked yet";
    dialog.getCalibrationBox().setSelectedId(440, juce::sendNotificationSync);
    dialog.getMonitorBalanceSlider().setValue(80.0, juce::sendNotificationSync);

    EXPECT_TRUE(pumpUntil(
        [&]
        {
            return dialog.getCalibrationBox().getSelectedId() == 437 &&
                   dialog.getMonitorBalanceSlider().getValue() == 50.0;
        },
        30000))
        << dialog.getCalibrationBox().getText() << ", " << dialog.getMonitorBalanceSlider().getValue();
    EXPECT_EQ(device().getGlobalSetting(12), 2);
    EXPECT_EQ(device().getGlobalSetting(17), 50);
    EXPECT_TRUE(pumpUntil([] { return modalCount() >= 1; }, 30000));
    pump(300); // a second notice would come now
    expectOneNotConnectedNotice();
}

// The pedal takes a change (it echoes it), but the settings read back after it do not
// come: the dialog and the device keep the value the pedal took, and what is known is
// told once. A read-back that comes on the second asking tells nothing.
TEST_F(DeviceSettingsTest, AChangeThePedalTookIsKeptWhenTheReadBackDoesNotCome)
{
    connectPedal();
    holdAndCache({{12, 0}, {13, 1}, {14, 0}, {17, 50}});
    DeviceSettingsComponent dialog;
    dialog.setSize(535, 475);
    ASSERT_TRUE(pedalHolds(14, 0));
    ASSERT_TRUE(device().getCommandManager().waitUntilIdle(std::chrono::seconds(10)));
    const std::vector<uint8_t> readBack{0x7D, 0x00, 0x6E, 0x64, 0x0A};
    const juce::String taken = "The device took the setting, but did not answer when its settings were read "
                               "back. The dialog shows the value it took.";
    struct Case
    {
        const char* what;
        SimulatedPedal::Fault fault;
        int calibrationId;
        juce::String told; // empty: nothing to tell
    };
    // The pedal answers in order: the second read-back's answer comes after the late one,
    // past the limit of both.
    const int late = 2 * QV::globalSettingReadBackLimitMs() + 1000;
    const Case cases[] = {
        {"one read-back lost", {readBack, SimulatedPedal::FaultKind::replyLost, 0, 1, 0}, 440, {}},
        {"every read-back lost", {readBack, SimulatedPedal::FaultKind::replyLost, 0, 2, 0}, 442, taken},
        {"read-back late", {readBack, SimulatedPedal::FaultKind::delay, late, 1, 0}, 441, taken},
        {"answered again", {}, 443, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        pedal->waitUntilIdle(30000);
        pedal->clearFaults();
        if (!c.fault.prefix.empty())
            pedal->addFault(c.fault);
        const int before = pedal->countReceived(readBack);
        dialog.getCalibrationBox().setSelectedId(c.calibrationId, juce::sendNotificationAsync);
        EXPECT_TRUE(pedalHolds(12, c.calibrationId - 435));
        // The read-backs asked, and the job that asked them has told what it knew.
        EXPECT_TRUE(pumpUntil([&] { return pedal->countReceived(readBack) > before; }, 30000));
        EXPECT_TRUE(pumpUntil([&] { return device().waitForOrderedJobs(0); }, 30000));
        pump(50);
        if (c.told.isEmpty())
            EXPECT_EQ(modalCount(), 0);
        else
        {
            ASSERT_TRUE(pumpUntil([] { return modalCount() == 1; }, 10000));
            EXPECT_EQ(dialog.getCalibrationBox().getSelectedId(), c.calibrationId);
            auto* window = dynamic_cast<juce::DialogWindow*>(
                juce::ModalComponentManager::getInstance()->getModalComponent(0));
            ASSERT_NE(window, nullptr);
            auto* notice = dynamic_cast<QVDialogComponent*>(window->getContentComponent());
            ASSERT_NE(notice, nullptr);
            EXPECT_EQ(notice->getMessage(), c.told);
            juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
            pump(50);
        }
        EXPECT_EQ(dialog.getCalibrationBox().getSelectedId(), c.calibrationId);
        EXPECT_EQ(device().getGlobalSetting(12), c.calibrationId - 435);
    }
}
