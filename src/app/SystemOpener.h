// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Opening documents with the desktop's default handler.

    Runs "xdg-open" with the target as its one argument (never through a shell), and
    only for an existing regular file given by an absolute path or for an http or https
    address; anything else is refused without starting a process. The child is reaped
    on a thread of its own, so the caller never waits. */
namespace SystemOpener
{
/** True when the target would be handed to the handler. */
bool isOpenable(const juce::String& target);

/** Starts the handler for the target; false when it was refused or could not start.
    onFailed, when given, runs later on the message thread if the handler ends with a
    failure within a minute (no program to show the target, or none that took it): the
    handler starts even on a desktop with no viewer at all, so only its end tells. */
bool open(const juce::String& target, std::function<void()> onFailed = {});
} // namespace SystemOpener
