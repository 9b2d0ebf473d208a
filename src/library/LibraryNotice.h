// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/QVDialogComponent.h"

/** Tells the user something that went wrong, once, in the program's own dialog with
    "OK". Callable from any thread: the dialog opens on the message thread. */
void showLibraryNotice(const juce::String& message);

/** Opens a busy notice (no button) for work that runs elsewhere; its text may be changed
    for progress while it is open. */
juce::Component::SafePointer<QVDialogComponent> openBusyNotice(const juce::String& message);

/** Closes that notice, when it is still open; only that one (another dialog may be up). */
void closeBusyNotice(juce::Component::SafePointer<QVDialogComponent>& notice);
