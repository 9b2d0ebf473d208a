// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "library/ApplicationUndoManager.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>

/** Swaps a device patch's name and comment with the ones held here and writes it. */
class ChangeDevicePatchNameComment : public juce::UndoableAction
{
public:
    ChangeDevicePatchNameComment(int patchIndex, juce::String name, juce::String comment, bool nameOnly);

    bool perform() override;
    bool undo() override;

private:
    bool swap();

    int patchIndex;
    juce::String name;
    juce::String comment;
    bool nameOnly;
    DeviceStepSession session;
};
