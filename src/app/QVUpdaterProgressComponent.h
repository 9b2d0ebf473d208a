// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/QVNoticeToRead.h"
#include "device/FirmwareFailure.h"
#include "device/QuorvelDeviceDelegate.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The content of the "Firmware Updater" dialog: a status line, a progress bar while
    the update file is written and an "OK" button once the update finished or failed.

    It follows the device's firmware-progress notifications. Since it is opened only
    after the update has started, it first takes over the last stage the device
    reported, so an update that already failed still shows its "OK" button.

    Once it tells how the update ended it waits for its "OK", also while the pedal
    restarts and connects again: after an update "OK" releases the pedal, which the user
    then restarts. A failure tells its cause and what to do, grows the dialog to fit, and
    stays: nothing reported after it turns it into a success, and its "OK" leaves the
    pedal (which keeps its firmware) connected. */
class QVUpdaterProgressComponent : public juce::Component,
                                   public QuorvelDeviceDelegate,
                                   public juce::Button::Listener,
                                   public QVNoticeToRead
{
public:
    QVUpdaterProgressComponent();
    ~QVUpdaterProgressComponent() override;

    /** Opens the component (the window owns it) in a modal dialog, asynchronously. */
    static void launch(QVUpdaterProgressComponent* content);
    /** The updater whose window is open, or null (message thread): one update has one. */
    static QVUpdaterProgressComponent* findOpen();
    /** The cause and the advice told with a failed update; empty for none. fileLeft: the
        update's unfinished file is still on the pedal. */
    static juce::String describeFailure(FirmwareFailure failure, bool fileLeft = false);

    /** From a device thread: handed to the message thread without waiting. */
    void firmwareUpdateProgress(int stage, float progress) override;

    /** Applies one stage (message thread). */
    void applyStage(int stage, float progress);

    void paint(juce::Graphics&) override;
    void resized() override;
    bool keyPressed(const juce::KeyPress&) override;
    /** "OK": disconnects the device, then closes the dialog. */
    void buttonClicked(juce::Button*) override;
    /** True once the update finished or failed. */
    bool tellsResultToRead() const override { return progress == 2.0f; }

    const juce::String& getStatusText() const { return statusText; }
    float getProgress() const { return progress; }
    juce::TextButton& getOkButton() { return okButton; }

private:
    void layOutText(juce::GlyphArrangement& text) const;
    /** Grows the dialog (and its window) so the text and "OK" below it fit. */
    void fitHeightToText();

    juce::TextButton okButton;
    juce::String statusText;
    float progress = -1.0f;
    bool failed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QVUpdaterProgressComponent)
};
