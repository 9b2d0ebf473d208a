// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/MtImageButton.h"
#include "app/QVDialogComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

/** The content of the "Device Settings" dialog (535 x 475): the pedal's tuner settings
    (output while tuning, reference pitch, tuner type, drop tuning) and USB audio settings
    (monitor balance, recording gain, loopback). It shows the device's cached values as
    they were when it was built and sends every change at once with
    QV::setGlobalSetting; it does not follow changes made on the pedal meanwhile. After
    each change it reads the pedal's settings back on the device's worker: a value the
    pedal refused is replaced by the pedal's own, and the user is told once; so is a
    change while no pedal is connected, which is not sent, a change that no pedal
    answered (it went with the change), which the device's cache does not keep, and a
    change the pedal took whose read-back did not come, which is kept. */
class DeviceSettingsComponent : public juce::Component,
                                public juce::ComboBox::Listener,
                                public juce::Slider::Listener,
                                public juce::Button::Listener,
                                public juce::TextEditor::Listener
{
public:
    DeviceSettingsComponent();
    ~DeviceSettingsComponent() override;

    void paint(juce::Graphics&) override;
    void resized() override;

    void comboBoxChanged(juce::ComboBox*) override;
    void sliderValueChanged(juce::Slider*) override;
    void sliderDragEnded(juce::Slider*) override;
    void buttonClicked(juce::Button*) override;

    /** Refills the flat list for a chromatic (one item) or another tuner type (four) and
        selects its first item without notification. */
    void fillFlatList(bool chromatic);

    /** How long one read-back of the pedal's settings may take. */
    static int readBackLimitMs();

    /** The controls, for the dialog's tests. */
    juce::ToggleButton& getBypassButton() { return bypassButton; }
    juce::ToggleButton& getMuteButton() { return muteButton; }
    juce::ComboBox& getCalibrationBox() { return calibrationBox; }
    juce::ComboBox& getTypeBox() { return typeBox; }
    juce::ComboBox& getFlatBox() { return flatBox; }
    juce::Slider& getMonitorBalanceSlider() { return monitorBalance; }
    juce::Slider& getRecordingGainSlider() { return recordingGain; }
    MtImageButton& getLoopbackButton() { return loopbackButton; }

private:
    void setUpLabel(juce::Label& label, const juce::String& text, float height,
                    juce::Justification justification);
    void sendSliderValue(juce::Slider* slider);
    /** Sends one setting and queues its read-back. */
    void send(int type, int value);
    /** Shows the device's cached value of one setting in its control, without sending;
        building: the first fill, which fills the flat list whatever it holds. */
    void showStoredValue(int type, bool building);
    /** What is known of a change that a read-back did not find on the pedal. */
    enum class SettingOutcome
    {
        refused,      ///< the read-back came with the pedal's own value
        takenUnread,  ///< the pedal echoed the change; no read-back came
        unanswered,   ///< neither the change nor the read-back was answered
        notConnected, ///< the pedal went with the change
    };
    /** On the message thread: shows the device's value of the setting read-back `check`
        looked for and tells the outcome once. */
    void settingNotConfirmed(int type, int check, SettingOutcome outcome);
    /** Opens the notice unless one is open already, so that a burst of failures tells once. */
    void tellOnce(const juce::String& message);

    juce::Label tunerSection, outputSoundLabel, calibrationLabel, typeLabel, flatLabel;
    juce::ToggleButton bypassButton, muteButton;
    juce::ComboBox calibrationBox, typeBox, flatBox;
    juce::Label usbAudioSection, monitorBalanceLabel, recordingGainLabel, loopbackLabel;
    juce::Slider monitorBalance, recordingGain;
    juce::Label directLabel, fiftyLabel, dawLabel, minusSixLabel, zeroLabel, plusSixLabel;
    MtImageButton loopbackButton;

    /** Per setting, the number of the newest read-back (message thread only). */
    std::map<int, int> latestCheck;
    /** Per setting, the value the pedal was last seen to hold: filled when the dialog is
        built, then read and written only by the read-backs, one at a time on the device's
        worker, which may outlive the dialog. */
    std::shared_ptr<std::map<int, int>> confirmedValues = std::make_shared<std::map<int, int>>();
    /** The notice while it is open, so that a burst of failures tells once. */
    juce::Component::SafePointer<QVDialogComponent> refusalNotice;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DeviceSettingsComponent)
};
