// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Runs a question of the library pages modally in the program's own dialog window: dark
    background, a 24-pixel title bar of ours, not resizable, no close button, Escape closes.
    Takes ownership of content and returns what the content ended the modal state with
    (1 changed, 0 cancelled). */
int runModalQuestionWindow(juce::Component* content, const juce::String& title, int width, int height);
