// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SystemOpener.h"

#include <juce_events/juce_events.h>

#include <filesystem>
#include <memory>
#include <thread>

namespace
{
// Vets a target, passes it to xdg-open and waits for the result on a detached thread. The thread
// shares ownership of the process object, which therefore outlives the call to open.
constexpr int reapLimitMs = 60000;

bool isWebAddress(const juce::String& target)
{
    const bool web = target.startsWithIgnoreCase("http://") || target.startsWithIgnoreCase("https://");
    if (!web)
        return false;
    for (auto c : target)
        if (c <= ' ' || c == 0x7f)
            return false;
    return juce::URL(target).getDomain().isNotEmpty();
}
} // namespace

namespace SystemOpener
{
bool isOpenable(const juce::String& target)
{
    if (isWebAddress(target))
        return true;
    // isAbsolutePath also accepts a leading "~", which the file check below would not expand, so a
    // slash is required as well.
    if (!juce::File::isAbsolutePath(target) || !target.startsWithChar('/'))
        return false;
    // With an error code the check returns false for a path that cannot be examined, instead of
    // throwing.
    std::error_code error;
    return std::filesystem::is_regular_file(target.toStdString(), error);
}

bool open(const juce::String& target, std::function<void()> onFailed)
{
    if (!isOpenable(target))
        return false;
    auto process = std::make_shared<juce::ChildProcess>();
    if (!process->start(juce::StringArray{"xdg-open", target}, 0))
        return false;
    std::thread(
        [process, onFailed = std::move(onFailed)]
        {
            // Still running at the limit: a viewer that stays is one that opened it.
            if (process->waitForProcessToFinish(reapLimitMs) && process->getExitCode() != 0 && onFailed)
                juce::MessageManager::callAsync(onFailed);
        })
        .detach();
    return true;
}
} // namespace SystemOpener
