// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/DummyFileCreateUndoAction.h"

DummyFileCreateUndoAction::DummyFileCreateUndoAction(juce::File createdFile) : file(std::move(createdFile)) {}

bool DummyFileCreateUndoAction::perform()
{
    return true;
}

bool DummyFileCreateUndoAction::undo()
{
    if (file.existsAsFile())
        file.deleteFile();
    return true;
}
