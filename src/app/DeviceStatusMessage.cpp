// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/DeviceStatusMessage.h"

#include "app/AppFont.h"
#include "app/EmbeddedImage.h"
#include "device/DeviceState.h"

#include <atomic>

namespace
{
// Paints the status block and keeps the flag that turns state 0 from a missing pedal into a wait.
// The flag and the wait counter are atomics, so other threads may set or read them while the
// message thread paints. The state picks the headline first; the advice and the icon follow only
// where that headline reports a missing pedal.
const juce::Colour statusTextColour(0xffa6a6a6);
std::atomic<bool> waitingForServerLists{false};
std::atomic<int> serverListWaits{0};
} // namespace

void setWaitingForServerLists(bool waiting)
{
    // The exchange returns the old value, so only a change from false to true counts: setting true
    // twice adds one wait.
    if (!waitingForServerLists.exchange(waiting) && waiting)
        ++serverListWaits;
}

int countServerListWaits()
{
    return serverListWaits.load();
}

bool isWaitingForServerLists()
{
    return waitingForServerLists.load();
}

juce::Image getDeviceStatusAlertIcon()
{
    return getEmbeddedImage("Status_Alert_Icon.png");
}

void drawDeviceStatusMessage(juce::Graphics& g, int width, int height, int deviceState)
{
    // At width 1280 the column is 720, left is 280, the texts start at 400 and have 880 pixels up
    // to the right edge.
    const int column = juce::jmin(width, 720);
    const int left = (width - column) / 2;
    const int textX = left + 120;
    const int textWidth = width - textX;
    const int middle = height / 2;

    const char* headline = nullptr;
    switch (deviceState)
    {
    case DeviceState::NoDevice:
        headline = isWaitingForServerLists() ? "Loading..." : "No Device Found";
        break;
    case DeviceState::Disconnected:
        headline = "No Device Found";
        break;
    case DeviceState::Connecting:
        headline = "Device Found, Loading...";
        break;
    case DeviceState::Error:
        headline = "Error";
        break;
    case DeviceState::RestoringDefaults:
        headline = "ALL Initialize, Processing...";
        break;
    default:
        // Leaves before anything is drawn, so headline is never null below.
        return;
    }

    g.setFont(getAppFont(32.0f, juce::Font::bold));
    g.setColour(statusTextColour);
    g.drawText(juce::translate(headline), textX, middle - 40, textWidth, 60, juce::Justification::topLeft,
               true);

    if ((deviceState != DeviceState::NoDevice && deviceState != DeviceState::Disconnected) ||
        (deviceState == DeviceState::NoDevice && isWaitingForServerLists()))
        return;

    g.setFont(getAppFont(16.0f, juce::Font::bold));
    g.drawText(
        juce::translate("1. Please check that a compatible KEST device is connected to this computer via USB "
                        "cable."),
        textX, middle, textWidth, 20, juce::Justification::topLeft, true);
    g.drawText(juce::translate("2. Please turn the KEST device OFF and then ON"), textX, middle + 25,
               textWidth, 20, juce::Justification::topLeft, true);

    // At half size the 198 pixel icon takes 99, which fits the 120 pixels left of the texts.
    g.drawImageTransformed(getDeviceStatusAlertIcon(),
                           juce::AffineTransform::scale(0.5f).translated((float)left, (float)(middle - 50)));
}
