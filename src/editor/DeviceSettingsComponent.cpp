// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/DeviceSettingsComponent.h"

#include "app/AppFont.h"
#include "app/EmbeddedImage.h"
#include "app/QVDialogComponent.h"
#include "device/QV.h"

#include <algorithm>

namespace
{
// Shows the device's global settings and sends every change the user makes. The control callbacks
// turn a control's state into a setting number and value for send; the result returns to
// settingChanged on the message thread, which falls back on showStoredValue unless the change was
// confirmed. Stored values are put into the controls without notification, so that showing them
// sends nothing. The flat list is the exception: refilling it leads to a later comboBoxChanged
// that sends whatever flat item is selected by then.
constexpr juce::uint32 background = 0xff1c2026;
constexpr juce::uint32 textColour = 0xffd4ecf3;
// Buttons with the same parent and the same nonzero group number exclude one another, so Bypass
// and Mute must share this one.
constexpr int outputRadioGroup = 1234;
// The calibration list uses the frequency itself as item id, while the setting holds the offset
// from this value: 440 Hz has id 440 and is sent as 5.
constexpr int firstCalibrationId = 435;
constexpr int lastCalibrationId = 445;

// The global settings this dialog shows.
constexpr int calibrationSetting = 12;
constexpr int typeSetting = 13;
constexpr int flatSetting = 14;
constexpr int outputSetting = 16;
constexpr int monitorBalanceSetting = 17;
constexpr int recordingGainSetting = 18;
constexpr int loopbackSetting = 19;

// Item ids in the type and flat lists are the setting's value plus 1, because a combo box uses id
// 0 for "nothing selected". Type value 0 therefore has id 1.
constexpr int chromaticId = 1;

QV& device()
{
    return QV::getInstance();
}

juce::String notConnectedText()
{
    return TRANS("The device is not connected, so the setting was not changed. The dialog shows the "
                 "device's last value.");
}
} // namespace

DeviceSettingsComponent::DeviceSettingsComponent() : loopbackButton("loopback")
{
    const auto left = juce::Justification::centredLeft;
    const auto right = juce::Justification::centredRight;
    const auto centre = juce::Justification::centred;
    setUpLabel(tunerSection, TRANS("TUNER"), 17.0f, left);
    setUpLabel(outputSoundLabel, TRANS("OUTPUT SOUND"), 15.0f, right);
    setUpLabel(calibrationLabel, TRANS("CALIBRATION"), 15.0f, right);
    setUpLabel(typeLabel, TRANS("TYPE"), 15.0f, right);
    setUpLabel(flatLabel, TRANS("FLAT"), 15.0f, right);
    setUpLabel(usbAudioSection, TRANS("USB AUDIO"), 17.0f, left);
    setUpLabel(monitorBalanceLabel, TRANS("MONITOR BALANCE"), 15.0f, right);
    setUpLabel(recordingGainLabel, TRANS("RECORDING GAIN"), 15.0f, right);
    setUpLabel(loopbackLabel, TRANS("LOOPBACK"), 15.0f, right);
    setUpLabel(directLabel, TRANS("DIRECT"), 13.0f, centre);
    setUpLabel(fiftyLabel, TRANS("50"), 13.0f, centre);
    setUpLabel(dawLabel, TRANS("DAW"), 13.0f, centre);
    setUpLabel(minusSixLabel, TRANS("-6 dB"), 13.0f, centre);
    setUpLabel(zeroLabel, TRANS("0 dB"), 13.0f, centre);
    setUpLabel(plusSixLabel, TRANS("+6 dB"), 13.0f, centre);

    bypassButton.setButtonText(TRANS("Bypass"));
    muteButton.setButtonText(TRANS("Mute"));
    for (auto* button : {&bypassButton, &muteButton})
    {
        button->setRadioGroupId(outputRadioGroup, juce::dontSendNotification);
        button->setClickingTogglesState(true);
        button->setColour(juce::ToggleButton::textColourId, juce::Colour(textColour));
        button->addListener(this);
        addAndMakeVisible(button);
    }

    calibrationBox.setName("Calibration Dropdown");
    typeBox.setName("Type Dropdown");
    flatBox.setName("Flat Dropdown");
    for (auto* box : {&calibrationBox, &typeBox, &flatBox})
    {
        box->setEditableText(false);
        box->setJustificationType(juce::Justification::centredLeft);
        box->setColour(juce::ComboBox::backgroundColourId, juce::Colour(background));
        box->setColour(juce::ComboBox::textColourId, juce::Colour(textColour));
        box->setColour(juce::ComboBox::arrowColourId, juce::Colour(textColour));
        box->addListener(this);
        addAndMakeVisible(box);
    }
    for (int id = firstCalibrationId; id <= lastCalibrationId; ++id)
        calibrationBox.addItem(juce::String(id) + " Hz", id);
    // The instrument kind is read here once, so the list does not change while the dialog exists.
    // The order of the names matters, since an item's place gives the value that is sent.
    const juce::StringArray types =
        device().getInstrumentKind() == 0
            ? juce::StringArray{"CHROMATIC", "GUITAR", "OPEN A", "OPEN D", "OPEN E", "OPEN G", "DADGAD"}
            : juce::StringArray{"CHROMATIC", "BASS"};
    // "GUITAR" at index 1 gets id 2, and comboBoxChanged sends it as 1.
    for (int i = 0; i < types.size(); ++i)
        typeBox.addItem(TRANS(types[i]), i + 1);

    monitorBalance.setSliderStyle(juce::Slider::LinearHorizontal);
    monitorBalance.setRange(0.0, 100.0, 1.0);
    recordingGain.setSliderStyle(juce::Slider::LinearBar);
    // The setting counts steps from 0 to 12 beneath a scale labelled -6 dB to +6 dB, so the middle
    // step, 6, stands at 0 dB.
    recordingGain.setRange(0.0, 12.0, 1.0);
    for (auto* slider : {&monitorBalance, &recordingGain})
    {
        slider->setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
        slider->setColour(juce::Slider::backgroundColourId, juce::Colour(background));
        slider->setColour(juce::Slider::thumbColourId, juce::Colour(textColour));
        slider->addListener(this);
        addAndMakeVisible(slider);
    }

    const auto unticked = getEmbeddedImage("Prefs_Checkbox_OFF.png");
    const auto ticked = getEmbeddedImage("Prefs_Checkbox_ON.png");
    loopbackButton.setImages(unticked, unticked, ticked, ticked);
    loopbackButton.setClickingTogglesState(true);
    loopbackButton.addListener(this);
    addAndMakeVisible(loopbackButton);

    // The stored values, shown without sending anything back.
    for (int type : {outputSetting, calibrationSetting, typeSetting, flatSetting, monitorBalanceSetting,
                     recordingGainSetting, loopbackSetting})
        showStoredValue(type, true);
}

void DeviceSettingsComponent::showStoredValue(int type, bool building)
{
    const auto setting = [](int number) { return static_cast<int>(device().getGlobalSetting(number)); };
    switch (type)
    {
    // A value other than 1 shows as Bypass. Switching one button on switches the other off through
    // the radio group, so neither has to be cleared here.
    case outputSetting:
        (setting(outputSetting) == 1 ? muteButton : bypassButton)
            .setToggleState(true, juce::dontSendNotification);
        break;
    case calibrationSetting:
        calibrationBox.setSelectedId(setting(calibrationSetting) + firstCalibrationId,
                                     juce::dontSendNotification);
        break;
    case typeSetting:
    {
        const int value = setting(typeSetting);
        // For these instruments the list has two items, so a nonzero type is shown as the second.
        // A stored 4 would otherwise ask for id 5, which the list does not hold.
        if (device().getInstrumentKind() != 0 && value != 0)
            typeBox.setSelectedId(2, juce::dontSendNotification);
        else
            typeBox.setSelectedId(value + 1, juce::dontSendNotification);
        // Building, the flat list is always filled (and its notification sends the flat
        // setting once); afterwards only when the shown type needs the other list.
        const bool chromatic = value == 0;
        // The number of items tells which list is shown, as only the chromatic one has a single
        // item. With type 2 and one item in the list, chromatic is false and the comparison true,
        // so the list is refilled.
        if (building || chromatic != (flatBox.getNumItems() == 1))
            fillFlatList(chromatic);
        // A refill has just selected the first item, so the stored value is selected again before
        // the pending notification reads the list. While building, this is left to the flat
        // setting's own turn, which must therefore come after the type's in the constructor's
        // loop.
        if (!building)
            flatBox.setSelectedId(setting(flatSetting) + 1, juce::dontSendNotification);
        break;
    }
    case flatSetting:
        flatBox.setSelectedId(setting(flatSetting) + 1, juce::dontSendNotification);
        break;
    case monitorBalanceSetting:
        monitorBalance.setValue(setting(monitorBalanceSetting), juce::dontSendNotification);
        break;
    case recordingGainSetting:
        recordingGain.setValue(setting(recordingGainSetting), juce::dontSendNotification);
        break;
    case loopbackSetting:
        loopbackButton.setToggleState(setting(loopbackSetting) != 0, juce::dontSendNotification);
        break;
    default:
        break;
    }
}

void DeviceSettingsComponent::send(int type, int value)
{
    // Counted up before the request goes out, so that a late result can be told from the newest
    // one. Two quick changes of one setting get 1 and 2; when the result of the first arrives, the
    // map holds 2 and settingChanged drops it. A setting not sent before starts from the map's
    // default of 0.
    const int check = ++latestCheck[type];
    // The result may arrive after the dialog was closed, so the callbacks hold a pointer that
    // turns null when the component is deleted.
    juce::Component::SafePointer<DeviceSettingsComponent> self(this);
    device().changeGlobalSetting(static_cast<uint8_t>(type), value,
                                 [self, type, check](SettingChangeOutcome outcome)
                                 {
                                     // settingChanged touches controls and latestCheck, so it is
                                     // posted to the message thread whatever thread the device
                                     // reports on. The null test belongs inside the posted call,
                                     // because the dialog can still close while that call waits.
                                     juce::MessageManager::callAsync(
                                         [self, type, check, outcome]
                                         {
                                             if (self != nullptr)
                                                 self->settingChanged(type, check, outcome);
                                         });
                                 });
}

void DeviceSettingsComponent::settingChanged(int type, int check, const SettingChangeOutcome& result)
{
    // A newer change of this setting was sent meanwhile; its own result decides.
    if (check != latestCheck[type])
        return;
    // A confirmed change needs no redraw, since the control still shows what the user chose.
    if (result.outcome.ok() && result.readBack)
        return;
    // Done before the notice opens, so that the control already shows the value the message speaks
    // of.
    showStoredValue(type, false);
    switch (result.outcome.kind)
    {
    case PedalOutcome::Kind::done:
        tellOnce(TRANS("The device took the setting, but did not answer when its settings were read "
                       "back. The dialog shows the value it took."));
        break;
    case PedalOutcome::Kind::refused:
        tellOnce(TRANS("The device did not accept the setting. The dialog shows the device's value."));
        break;
    case PedalOutcome::Kind::notAnswered:
        tellOnce(TRANS("The device did not answer, so it is not known whether it took the setting. The "
                       "dialog shows the device's last known value; the device itself shows what it holds."));
        break;
    case PedalOutcome::Kind::pedalGone:
        tellOnce(notConnectedText());
        break;
    }
}

void DeviceSettingsComponent::tellOnce(const juce::String& message)
{
    // The pointer turns null once the notice is deleted, and the next failure can then open a new
    // one. A message that comes while a notice is open is dropped, not queued, even if it tells of
    // another setting or outcome.
    if (refusalNotice != nullptr)
        return;
    auto* notice = new QVDialogComponent(message, true);
    // Stored before the launch, so that a failure handled while launch is still running finds the
    // notice.
    refusalNotice = notice;
    QVDialogComponent::launch(notice, TRANS("Device Settings"), 124);
}

DeviceSettingsComponent::~DeviceSettingsComponent() = default;

void DeviceSettingsComponent::setUpLabel(juce::Label& label, const juce::String& text, float height,
                                         juce::Justification justification)
{
    label.setText(text, juce::dontSendNotification);
    label.setFont(getAppFont(height, juce::Font::plain));
    label.setJustificationType(justification);
    label.setEditable(false);
    label.setColour(juce::Label::textColourId, juce::Colour(textColour));
    label.setColour(juce::Label::backgroundWhenEditingColourId, juce::Colours::transparentBlack);
    addAndMakeVisible(label);
}

void DeviceSettingsComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(background));
}

void DeviceSettingsComponent::resized()
{
    tunerSection.setBounds(44, 35, 200, 20);
    outputSoundLabel.setBounds(78, 80, 120, 20);
    bypassButton.setBounds(218, 78, 160, 22);
    muteButton.setBounds(338, 78, 160, 22);
    calibrationLabel.setBounds(78, 125, 120, 20);
    calibrationBox.setBounds(218, 125, 140, 24);
    typeLabel.setBounds(78, 170, 120, 20);
    typeBox.setBounds(218, 170, 140, 24);
    flatLabel.setBounds(78, 215, 120, 20);
    flatBox.setBounds(218, 215, 140, 24);
    usbAudioSection.setBounds(44, 255, 200, 20);
    monitorBalanceLabel.setBounds(64, 300, 134, 18);
    monitorBalance.setBounds(218, 298, 180, 24);
    // The three captions divide the slider's width: 70 + 40 + 70 makes 180, starting at the same
    // 218. The recording gain's captions below follow the same scheme, so moving or resizing a
    // slider means moving its captions too.
    directLabel.setBounds(218, 325, 70, 16);
    fiftyLabel.setBounds(288, 325, 40, 16);
    dawLabel.setBounds(328, 325, 70, 16);
    recordingGainLabel.setBounds(64, 355, 134, 18);
    recordingGain.setBounds(218, 353, 180, 24);
    minusSixLabel.setBounds(218, 380, 70, 16);
    zeroLabel.setBounds(288, 380, 40, 16);
    plusSixLabel.setBounds(328, 380, 70, 16);
    loopbackLabel.setBounds(64, 410, 134, 18);
    loopbackButton.setBounds(218, 410, 18, 18);
}

void DeviceSettingsComponent::fillFlatList(bool chromatic)
{
    // Clearing a list that shows a selection notifies later, once the caller has chosen
    // the item to show, so that item is sent to the pedal. A list that shows nothing yet
    // (the first fill) would stay silent: it is notified the same way.
    const bool clearingNotifies = flatBox.getSelectedId() != 0;
    // The notification has to be asynchronous. A synchronous one would reach comboBoxChanged while
    // nothing is selected, be ignored there, and no flat value would be sent.
    flatBox.clear(juce::sendNotificationAsync);
    if (chromatic)
        flatBox.addItem(TRANS("----"), 1);
    else
        flatBox.addItemList({TRANS("b x0"), TRANS("b x1"), TRANS("b x2"), TRANS("b x3")}, 1);
    // This is a default that the caller may replace before the notification arrives.
    // showStoredValue puts the stored value in its place; comboBoxChanged leaves it, so a switch
    // from CHROMATIC to GUITAR later sends flat value 0.
    flatBox.setSelectedId(1, juce::dontSendNotification);
    if (!clearingNotifies)
    {
        juce::Component::SafePointer<DeviceSettingsComponent> self(this);
        juce::MessageManager::callAsync(
            [self]
            {
                if (self != nullptr)
                    self->comboBoxChanged(&self->flatBox);
            });
    }
}

// Turns item ids back into setting values. An empty flat selection has id 0 and is skipped, as it
// would otherwise be sent as -1.
void DeviceSettingsComponent::comboBoxChanged(juce::ComboBox* box)
{
    if (box == &calibrationBox)
        send(calibrationSetting, calibrationBox.getSelectedId() - firstCalibrationId);
    else if (box == &typeBox)
    {
        // The type is sent before the list is refilled, and the refill's flat value goes out in a
        // later message, so the device gets the type first.
        send(typeSetting, typeBox.getSelectedId() - 1);
        const bool chromatic = typeBox.getSelectedId() == chromaticId;
        const int flatItems = flatBox.getNumItems();
        // A change between two types that are not chromatic keeps the list and the flat item
        // chosen in it: going from GUITAR to OPEN A sends the type alone.
        if ((chromatic && flatItems > 1) || (!chromatic && flatItems == 1))
            fillFlatList(chromatic);
    }
    else if (box == &flatBox && flatBox.getSelectedId() != 0)
        send(flatSetting, flatBox.getSelectedId() - 1);
}

void DeviceSettingsComponent::buttonClicked(juce::Button* button)
{
    // Switching a radio button on also reports a click for the one it switches off. Testing the
    // toggle state lets just the button that is now on send its value: a click on Mute sends 1,
    // and the click reported for Bypass sends nothing.
    if (button == &bypassButton && bypassButton.getToggleState())
        send(outputSetting, 0);
    else if (button == &muteButton && muteButton.getToggleState())
        send(outputSetting, 1);
    else if (button == &loopbackButton)
        send(loopbackSetting, loopbackButton.getToggleState() ? 1 : 0);
}

void DeviceSettingsComponent::sliderValueChanged(juce::Slider* slider)
{
    sendSliderValue(slider);
}

// Sends the final value once more, even if the drag already sent it. The repeat gets a newer
// number in latestCheck, so its result is the one that decides what is shown.
void DeviceSettingsComponent::sliderDragEnded(juce::Slider* slider)
{
    sendSliderValue(slider);
}

void DeviceSettingsComponent::sendSliderValue(juce::Slider* slider)
{
    // Both sliders have a step of 1.0, so the value is whole and the cast loses nothing.
    const int value = static_cast<int>(slider->getValue());
    if (slider == &monitorBalance)
        send(monitorBalanceSetting, value);
    else if (slider == &recordingGain)
        send(recordingGainSetting, value);
}
