// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/QVUpdaterProgressComponent.h"

#include "app/AppFont.h"
#include "app/MessageThreadHandOff.h"
#include "app/QVDialogComponent.h"
#include "device/QV.h"

#include <cmath>
#include <thread>

QVUpdaterProgressComponent::QVUpdaterProgressComponent()
    : okButton(TRANS("OK")), statusText(TRANS("Downloading..."))
{
    prepareForHandOff(*this);
    // The keyboard stays here while the "OK" is hidden, so the keys reach it once it shows.
    setWantsKeyboardFocus(true);
    okButton.addListener(this);
    addChildComponent(okButton);

    auto& device = QV::getInstance();
    device.addListener(this);
    // Registered first, then caught up: a stage reported in between arrives twice,
    // which does no harm as each stage sets absolute values.
    int stage = -1;
    float last = 0.0f;
    device.getLastFirmwareProgress(stage, last);
    applyStage(stage, last);
}

QVUpdaterProgressComponent::~QVUpdaterProgressComponent()
{
    QV::getInstance().removeListener(this);
}

void QVUpdaterProgressComponent::launch(QVUpdaterProgressComponent* content)
{
    content->setSize(352, 124);
    content->fitHeightToText(); // a failure caught up with at construction
    // The notices' own window, so that it takes its turn with them on the screen.
    QVDialogComponent::launchWindow(content, TRANS("Firmware Updater"), 352, content->getHeight());
}

void QVUpdaterProgressComponent::firmwareUpdateProgress(int stage, float value)
{
    handOffToMessageThread(this, [stage, value](QVUpdaterProgressComponent& dialog)
                           { dialog.applyStage(stage, value); });
}

juce::String QVUpdaterProgressComponent::describeFailure(FirmwareFailure failure, bool fileLeft)
{
    juce::String cause;
    switch (failure)
    {
    case FirmwareFailure::download:
        cause = TRANS("The download of the firmware stopped.");
        break;
    case FirmwareFailure::damagedArchive:
        cause = TRANS("The downloaded firmware archive is damaged.");
        break;
    case FirmwareFailure::noUpdateFile:
        cause = TRANS("The firmware archive holds no update file.");
        break;
    case FirmwareFailure::localFile:
        cause = TRANS("The firmware file could not be stored or read on this computer.");
        break;
    case FirmwareFailure::pedalStopped:
        cause = TRANS("The pedal stopped taking the firmware data.");
        break;
    case FirmwareFailure::noRoom:
        cause = TRANS("The pedal has no room for the firmware file.");
        break;
    case FirmwareFailure::unplugged:
        cause = TRANS("The pedal was unplugged during the update.");
        break;
    case FirmwareFailure::pedalRefused:
        cause = TRANS("The pedal did not take the update.");
        break;
    case FirmwareFailure::unconfirmed:
        // The whole file went over: only the pedal knows whether it installed it.
        return TRANS("The pedal did not confirm that it stored the firmware.") + "\n" +
               TRANS("The update may have been installed: the firmware version the pedal reports when it is "
                     "connected next tells. Start the program again to retry the update if it was not.");
    case FirmwareFailure::unpluggedAtEnd:
        return TRANS("The pedal was unplugged at the end of the update.") + "\n" +
               TRANS(
                   "The update may have been installed: plug the pedal in again, and the firmware version it "
                   "reports once connected tells. Start the program again to retry the update if it was "
                   "not.");
    case FirmwareFailure::none:
        return {};
    }
    // Nothing was installed in any of these: the pedal can be used as it is.
    const juce::String advice =
        failure == FirmwareFailure::unplugged
            ? TRANS("The pedal keeps its present firmware; plug it in again to use it. Start the program "
                    "again to retry the update.")
            : TRANS("The pedal keeps its present firmware and can be used. Start the program again to retry "
                    "the update.");
    // The file was never closed, so the pedal does not install it; it only takes room.
    const juce::String leftOver =
        fileLeft
            ? "\n" + TRANS("The unfinished firmware file stays on the pedal until the pedal is connected "
                           "next, which removes it.")
            : juce::String();
    return cause + "\n" + advice + leftOver;
}

void QVUpdaterProgressComponent::applyStage(int stage, float value)
{
    // Each notification travels on a thread of its own, so the last write progress may
    // arrive after the end; the end stays. The pedal's "Updater Done" is the end whenever
    // it comes: nothing after it replaces it. A failure, once told, is the end too, unless
    // the pedal had the whole file and left the outcome open: its "Updater Done" then tells it.
    if (progress == 2.0f && !failed)
        return;
    if (failed)
    {
        const FirmwareFailure failure = QV::getInstance().getFirmwareFailure();
        const bool outcomeOpen =
            failure == FirmwareFailure::unconfirmed || failure == FirmwareFailure::unpluggedAtEnd;
        // A failure told again says what it left on the pedal once the pedal answered.
        if (stage != QuorvelDeviceDelegate::firmwareFailed &&
            (stage != QuorvelDeviceDelegate::firmwareDone || !outcomeOpen))
            return;
        failed = false;
    }
    switch (stage)
    {
    case QuorvelDeviceDelegate::firmwareWriting:
        statusText = TRANS("Updating...");
        progress = value * 0.9f;
        break;
    case QuorvelDeviceDelegate::firmwareDone:
        statusText = TRANS("Complete! Please restart the device.");
        progress = 2.0f;
        fitHeightToText();
        break;
    case QuorvelDeviceDelegate::firmwareFailed:
    {
        failed = true;
        statusText = TRANS("Error updating device firmware.");
        auto& device = QV::getInstance();
        const juce::String why = describeFailure(device.getFirmwareFailure(), device.isFirmwareFileLeft());
        if (why.isNotEmpty())
            statusText << "\n" << why;
        progress = 2.0f;
        fitHeightToText();
        break;
    }
    default:
        break;
    }
    okButton.setVisible(progress == 2.0f);
    repaint();
}

void QVUpdaterProgressComponent::layOutText(juce::GlyphArrangement& text) const
{
    text.addJustifiedText(getAppFont(15.0f, juce::Font::bold), statusText, 8.0f, 32.0f,
                          (float)getWidth() - 16.0f, juce::Justification::horizontallyCentred);
}

void QVUpdaterProgressComponent::fitHeightToText()
{
    if (getWidth() <= 0)
        return;
    juce::GlyphArrangement text;
    layOutText(text);
    // The text, a gap, and the row of the "OK" button below it.
    const int needed = juce::jmax(124, (int)std::ceil(text.getBoundingBox(0, -1, true).getBottom()) + 8 + 42);
    if (needed == getHeight())
        return;
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->setContentComponentSize(getWidth(), needed);
    else
        setSize(getWidth(), needed);
}

QVUpdaterProgressComponent* QVUpdaterProgressComponent::findOpen()
{
    auto contentOf = [](juce::Component* component) -> QVUpdaterProgressComponent*
    {
        if (auto* window = dynamic_cast<juce::DialogWindow*>(component))
            return dynamic_cast<QVUpdaterProgressComponent*>(window->getContentComponent());
        return nullptr;
    };
    // A modal window that waits for its turn behind a newer one is off the desktop.
    auto* modal = juce::ModalComponentManager::getInstance();
    for (int i = 0; i < modal->getNumModalComponents(); ++i)
        if (auto* updater = contentOf(modal->getModalComponent(i)))
            return updater;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* updater = contentOf(desktop.getComponent(i)))
            return updater;
    return nullptr;
}

void QVUpdaterProgressComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff1c2026));
    g.setColour(juce::Colour(0xffd4ecf3));
    juce::GlyphArrangement text;
    layOutText(text);
    text.draw(g);

    if (progress >= 0.0f && progress <= 1.0f)
    {
        const int bar = getWidth() - 64;
        const int done = static_cast<int>((float)bar * progress);
        g.setColour(juce::Colour(0xff2191af));
        g.fillRect(32, 75, done, 16);
        g.setColour(juce::Colour(0xff1e6186));
        g.fillRect(32 + done, 75, static_cast<int>((1.0f - progress) * (float)bar), 16);
    }
}

void QVUpdaterProgressComponent::resized()
{
    okButton.setBounds((getWidth() - 44) / 2, getHeight() - 42, 44, 26);
}

bool QVUpdaterProgressComponent::keyPressed(const juce::KeyPress& key)
{
    // Its "OK", once shown, is pressed from the keyboard as a notice's is.
    if (okButton.isVisible() && QVDialogComponent::isOkKey(key))
    {
        okButton.triggerClick();
        return true;
    }
    return false;
}

void QVUpdaterProgressComponent::buttonClicked(juce::Button* button)
{
    if (button != &okButton)
        return;
    auto* window = findParentComponentOfClass<juce::DialogWindow>();
    if (window == nullptr)
        return;
    // After an update, also a pedal that restarted and connected again meanwhile is
    // released: the user restarts it, as the text asks, and its return connects it
    // afresh. After a failure the pedal keeps its firmware and stays in use.
    if (!failed)
        std::thread([] { QV::getInstance().disconnect(); }).detach();
    window->exitModalState(1);
}
