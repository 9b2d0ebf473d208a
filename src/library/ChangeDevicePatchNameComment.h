// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/PatchRenameOutcome.h"
#include "library/ApplicationUndoManager.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <functional>

/** Swaps a device patch's name and comment with the ones held here and writes it; the
    write's outcome goes to onResult (on the device's worker), once per perform or undo
    that wrote. */
class ChangeDevicePatchNameComment : public juce::UndoableAction
{
public:
    using ResultHandler = std::function<void(const PatchRenameOutcome&)>;

    ChangeDevicePatchNameComment(int patchIndex, juce::String name, juce::String comment, bool nameOnly,
                                 ResultHandler onResult = {});

    bool perform() override;
    bool undo() override;

private:
    bool swap();

    int patchIndex;
    juce::String name;
    juce::String comment;
    bool nameOnly;
    ResultHandler onResult;
    DeviceStepSession session;
};
