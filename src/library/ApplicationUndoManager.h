// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>

/** The one undo manager of the library pages: it keeps only the newest transaction.

    Its history belongs to the pedal that was connected when it was recorded: it is
    cleared whenever the device leaves the connected state, so an Undo can never write
    one pedal's patches into another. */
juce::UndoManager* getApplicationUndoManager();

/** A number that changes every time the device leaves the connected state. Device
    actions note it when they run and do nothing on undo once it has changed. */
uint64_t getDeviceSession();
