// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>

/** The one undo manager of the library pages: it keeps only the newest transaction.

    Its history outlives a disconnect, so a pool-only change (a deleted group) can still
    be undone. A step that writes to the pedal belongs to the connection it was made on:
    it notes getDeviceSession when performed and, on undo or redo under another
    connection, writes nothing and calls skippedStaleDeviceStep, so one pedal's patches
    never go into another.

    The framework's manager forgets its whole history when one step cannot be undone, and
    with it the trash files of the steps it held. Here such a step stays: its undo changes
    nothing, calls keepCurrentStep and returns true, and undo puts the transaction back
    (by performing it again, which such a step must take as a no-op while it is still
    done). Undo must therefore be called through this type, not through juce::UndoManager. */
class ApplicationUndoManager : public juce::UndoManager
{
public:
    using juce::UndoManager::UndoManager;

    /** Undoes the newest transaction; one whose step could not be undone stays undoable. */
    bool undo();
    /** From a step's undo that changed nothing: its transaction stays where it was. */
    void keepCurrentStep() { stepKept = true; }

private:
    bool stepKept = false;
};

ApplicationUndoManager* getApplicationUndoManager();

/** A number that changes every time the device leaves the connected state. */
uint64_t getDeviceSession();

/** A device step of an earlier connection did nothing: the user is told once (several
    such steps of one undo give one notice). Any thread. */
void skippedStaleDeviceStep();

/** The connection a device step belongs to: the first perform notes it; every later
    perform or undo may write only while that connection lasts. */
class DeviceStepSession
{
public:
    /** True when the step may write to the pedal now. Otherwise the step does nothing and
        the user is told (skippedStaleDeviceStep). */
    bool mayWrite();

private:
    uint64_t session = 0;
    bool noted = false;
};
