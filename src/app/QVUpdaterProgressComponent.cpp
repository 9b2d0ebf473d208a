// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/QVUpdaterProgressComponent.h"

#include "app/AppFont.h"
#include "app/MessageThreadHandOff.h"
#include "app/QVDialogComponent.h"
#include "device/QV.h"

#include <thread>

QVUpdaterProgressComponent::QVUpdaterProgressComponent()
    : okButton(TRANS("OK")), statusText(TRANS("Downloading..."))
{
    prepareForHandOff(*this);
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
    // The notices' own window, so that it takes its turn with them on the screen.
    QVDialogComponent::launchWindow(content, TRANS("Firmware Updater"), 352, 124);
}

void QVUpdaterProgressComponent::firmwareUpdateProgress(int stage, float value)
{
    handOffToMessageThread(this, [stage, value](QVUpdaterProgressComponent& dialog)
                           { dialog.applyStage(stage, value); });
}

void QVUpdaterProgressComponent::applyStage(int stage, float value)
{
    // Each notification travels on a thread of its own, so the last write progress may
    // arrive after the end; the end stays.
    if (progress == 2.0f &&
        (stage == QuorvelDeviceDelegate::firmwareStarting || stage == QuorvelDeviceDelegate::firmwareWriting))
        return;
    switch (stage)
    {
    case QuorvelDeviceDelegate::firmwareWriting:
        statusText = TRANS("Updating...");
        progress = value * 0.9f;
        break;
    case QuorvelDeviceDelegate::firmwareDone:
        statusText = TRANS("Complete! Please restart the device.");
        progress = 2.0f;
        break;
    case QuorvelDeviceDelegate::firmwareFailed:
        statusText = TRANS("Error updating device firmware.");
        progress = 2.0f;
        break;
    default:
        break;
    }
    okButton.setVisible(progress == 2.0f);
    repaint();
}

void QVUpdaterProgressComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff1c2026));
    g.setFont(getAppFont(15.0f, juce::Font::bold));
    g.setColour(juce::Colour(0xffd4ecf3));
    juce::GlyphArrangement text;
    text.addJustifiedText(g.getCurrentFont(), statusText, 8.0f, 32.0f, (float)getWidth() - 16.0f,
                          juce::Justification::horizontallyCentred);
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

void QVUpdaterProgressComponent::buttonClicked(juce::Button* button)
{
    if (button != &okButton)
        return;
    auto* window = findParentComponentOfClass<juce::DialogWindow>();
    if (window == nullptr)
        return;
    // Also a pedal that restarted and connected again meanwhile is released: the user
    // restarts it, as the text asks, and its return connects it afresh.
    std::thread([] { QV::getInstance().disconnect(); }).detach();
    window->exitModalState(1);
}
