// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

/** Paints the device's status into the empty area of a page while no pedal is
    connected: a headline by state ("No Device Found" for 0 and 4, "Device Found,
    Loading..." for 1, "Error" for 6, "ALL Initialize, Processing..." for 7) and, for 0
    and 4, two help lines and the alert icon left of them. Nothing for any other state.
    The block is centred in a column of at most 720 pixels; its texts start 120 pixels
    into the column and run to the right edge. Message thread only. */
void drawDeviceStatusMessage(juce::Graphics& g, int width, int height, int deviceState);

/** While set, state 0 is the program's own wait (the device starts looking for a pedal
    only once the server's lists, or the cached ones, are in): the headline is
    "Loading..." without the cable advice. The page container sets it; any thread. */
void setWaitingForServerLists(bool waiting);
bool isWaitingForServerLists();
/** How often the wait began: a wait may be over before anyone looks at it. */
int countServerListWaits();

/** The alert icon (198 x 198, drawn at half size), decoded once. */
juce::Image getDeviceStatusAlertIcon();
