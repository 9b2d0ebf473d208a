// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/EditStoreOutcome.h"
#include "device/PatchRenameOutcome.h"

#include <juce_core/juce_core.h>

/** What the user reads of how a "Save Changes" or a rename ended; empty when it went as
    asked and there is nothing to tell. patch is the pedal's text for the patch ("0-3"). */
namespace PatchEditNotices
{
juce::String saveChanges(const EditStoreOutcome& outcome, const juce::String& patch);
juce::String rename(const PatchRenameOutcome& outcome, const juce::String& patch);
/** A name sent into the editor's patch character by character. */
juce::String editorRename(const PedalOutcome& outcome, const juce::String& patch);
} // namespace PatchEditNotices
