// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Records a file that an operation created; undo deletes it. */
class DummyFileCreateUndoAction : public juce::UndoableAction
{
public:
    explicit DummyFileCreateUndoAction(juce::File createdFile);

    bool perform() override;
    bool undo() override;

private:
    juce::File file;
};
