// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Records a file that an operation created. Undo takes the file out of its folder into
    the pools' trash folder, and redo puts it back, so a redone addition lists a file that
    is there; the trash goes when the pools close, and the file with it. A file that
    cannot be moved to the trash stays in its place; a redo that cannot bring its file
    back fails (and says so), so no row returns without its file. While the file is in the
    trash the action holds it there (holdTrashFile). */
class DummyFileCreateUndoAction : public juce::UndoableAction
{
public:
    explicit DummyFileCreateUndoAction(juce::File createdFile);
    ~DummyFileCreateUndoAction() override;

    bool perform() override;
    bool undo() override;

private:
    juce::File file;
    /** Where undo put the file; invalid while it is in its place. */
    juce::File keptAside;
};
