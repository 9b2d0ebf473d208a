// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/MtImageButton.h"
#include "app/QVDialogComponent.h"
#include "device/SettingChangeOutcome.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

/** The content of the "Device Settings" dialog (535 x 475): the pedal's tuner settings
    (output while tuning, reference pitch, tuner type, drop tuning) and USB audio settings
    (monitor balance, recording gain, loopback). It shows the device's cached values as
    they were when it was built and sends every change at once with
    QV::changeGlobalSetting; it does not follow changes made on the pedal meanwhile. What
    the device found the pedal to hold after a change is shown: a value the pedal refused
    gives way to the pedal's own, and the user is told once; so is a change while no pedal
    is connected, which is not sent, a change that no pedal answered, which the device's
    cache does not keep, and a change the pedal took whose read-back did not come. */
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
    /** Changes one setting through the device, which tells what the pedal then holds. */
    void send(int type, int value);
    /** Shows the device's cached value of one setting in its control, without sending;
        building: the first fill, which fills the flat list whatever it holds. */
    void showStoredValue(int type, bool building);
    /** On the message thread: unless a newer change of the setting was sent, shows the
        device's value of it and tells an outcome other than a change read back once. */
    void settingChanged(int type, int check, const SettingChangeOutcome& result);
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
    /** The notice while it is open, so that a burst of failures tells once. */
    juce::Component::SafePointer<QVDialogComponent> refusalNotice;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DeviceSettingsComponent)
};
