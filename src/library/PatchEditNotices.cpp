// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/PatchEditNotices.h"

namespace
{
// Turns the outcome of a save or a rename on the pedal into the text the user reads, or into an
// empty string when there is nothing to tell. Each public function picks a sentence by the
// outcome's kind and fills in the patch after translation, so one translated sentence serves for
// different patches. Where the pedal refused, its own status text is added in brackets, if it gave
// one.
juce::String refusal(const PedalOutcome& outcome)
{
    return outcome.pedalStatus.empty() ? juce::String()
                                       : " (" + juce::String::fromUTF8(outcome.pedalStatus.c_str()) + ")";
}
} // namespace

juce::String PatchEditNotices::saveChanges(const EditStoreOutcome& outcome, const juce::String& patch)
{
    using Kind = PedalOutcome::Kind;
    switch (outcome.store.kind)
    {
    case Kind::done:
        // A finished store can still need a notice: readBack tells whether the patch was also read
        // again afterwards.
        if (outcome.readBack)
            return {};
        return TRANS(
                   "The changes were saved to patch %1, but the pedal's patch could not be read back "
                   "afterwards: the editor may not show what the pedal plays. Select the patch again to read "
                   "it.")
            .replace("%1", patch);
    case Kind::refused:
        // No space stands between %1 and %2, because refusal brings its own. Patch "0-3" with the
        // status "busy" gives "patch 0-3 (busy).", and without a status "patch 0-3.".
        return TRANS("The pedal refused to save the changes to patch %1%2. They are still in the editor, and "
                     "the "
                     "patch on the pedal is as it was.")
            .replace("%1", patch)
            .replace("%2", refusal(outcome.store));
    case Kind::notAnswered:
        return TRANS("The pedal did not confirm that it saved the changes to patch %1. They are still in the "
                     "editor; look at patch %1 on the pedal to see whether it holds them.")
            .replace("%1", patch);
    case Kind::pedalGone:
        return TRANS("The pedal was disconnected while the changes were saved to patch %1. Once it is "
                     "connected "
                     "again, look at patch %1 to see whether it holds them.")
            .replace("%1", patch);
    }
    return {};
}

juce::String PatchEditNotices::rename(const PatchRenameOutcome& outcome, const juce::String& patch)
{
    using Kind = PedalOutcome::Kind;
    juce::String text;
    switch (outcome.write.kind)
    {
    case Kind::done:
        break;
    case Kind::refused:
        text =
            TRANS("The pedal refused the new name of patch %1%2. The list shows the patch as the pedal holds "
                  "it.")
                .replace("%1", patch)
                .replace("%2", refusal(outcome.write));
        break;
    case Kind::notAnswered:
        text =
            TRANS(
                "The pedal did not confirm the new name of patch %1. The list shows what the pedal answered "
                "when it was asked again; look at the patch on the pedal to be sure.")
                .replace("%1", patch);
        break;
    case Kind::pedalGone:
        text =
            TRANS(
                "The pedal was disconnected while patch %1 was renamed. Once it is connected again, the list "
                "shows which name it holds.")
                .replace("%1", patch);
        break;
    }
    // The sound is reported apart from the name, so this line can appear alone after a successful
    // rename or below the text of a failed one. A pedal that is gone is left out, as it cannot
    // confirm anything.
    if (!outcome.unmute.ok() && outcome.unmute.kind != Kind::pedalGone)
        text
            << (text.isEmpty() ? "" : "\n")
            << TRANS(
                   "The pedal did not confirm that its sound is back on: if it stays silent, turn it off and "
                   "on.");
    return text;
}

juce::String PatchEditNotices::editorRename(const PedalOutcome& outcome, const juce::String& patch)
{
    using Kind = PedalOutcome::Kind;
    switch (outcome.kind)
    {
    case Kind::done:
        return {};
    case Kind::refused:
        return TRANS("The pedal refused a character of the new name of patch %1%2. The name shows what the "
                     "pedal "
                     "holds.")
            .replace("%1", patch)
            .replace("%2", refusal(outcome));
    case Kind::notAnswered:
        // The name goes out one character at a time, so an interrupted rename can leave new
        // characters at the front and old ones behind; hence "only part of it" here and below.
        return TRANS("The pedal did not confirm the new name of patch %1, so it may hold only part of it. "
                     "Look at "
                     "the name on the pedal.")
            .replace("%1", patch);
    case Kind::pedalGone:
        return TRANS("The pedal was disconnected while patch %1 was renamed, so it may hold only part of the "
                     "new "
                     "name.")
            .replace("%1", patch);
    }
    return {};
}
