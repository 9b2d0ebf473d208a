// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/EffectRecord.h"

#include "devicelink/DebugLog.h"
#include "online/VersionNumber.h"

#include <thread>

namespace
{
// Answers name and version questions about a record and runs its download. Callers install the
// fetch callbacks, which are shared by all records and guarded by one mutex. Starting a download
// marks the record queued and launches a thread; that thread claims the record through the atomic
// loadState, copies the callbacks, runs them and stores the final state.
std::mutex& hooksMutex()
{
    static std::mutex m;
    return m;
}

EffectRecord::DownloadHooks& hooks()
{
    static EffectRecord::DownloadHooks h;
    return h;
}

// The pedal's effect list stores version texts in 4 bytes.
constexpr size_t deviceVersionLength = 4;

// A fixed set, independent of the locale; std::isspace would be undefined for UTF-8 bytes that are
// negative as char.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
} // namespace

std::string EffectRecord::baseNameOf(const std::string& text)
{
    const auto dot = text.rfind('.');
    return dot == std::string::npos ? text : text.substr(0, dot);
}

std::string EffectRecord::getBaseName(std::string given) const
{
    return baseNameOf(given.empty() ? fileName : given);
}

std::string EffectRecord::getModuleFileName() const
{
    return getBaseName() + ".KD2";
}

std::string EffectRecord::getName(bool trim) const
{
    std::string result = name.empty() ? getBaseName() : name;
    if (!trim)
        return result;
    // A name of white space only ends with begin equal to end and gives an empty text.
    size_t begin = 0, end = result.size();
    while (begin < end && isSpace(result[begin]))
        ++begin;
    while (end > begin && isSpace(result[end - 1]))
        --end;
    return result.substr(begin, end - begin);
}

bool EffectRecord::matchesVersion(uint64_t otherVersion) const
{
    if (otherVersion == 0 || version == otherVersion)
        return true;
    // A record with text "1.10.2" also matches the number made from "1.10".
    if (versionText.size() > deviceVersionLength)
        return versionToNumber(juce::String(versionText.substr(0, deviceVersionLength))) == otherVersion;
    return false;
}

bool EffectRecord::isNewerThanDeviceVersion(const std::string& deviceVersionText) const
{
    const auto deviceNumber = versionToNumber(juce::String(deviceVersionText));
    if (versionText.empty())
        return version > deviceNumber;
    // Compare like with like: both texts as the pedal would store them.
    const auto ownCut = versionToNumber(juce::String(versionText.substr(0, deviceVersionLength)));
    const auto deviceCut = versionToNumber(
        juce::String(deviceVersionText.substr(0, std::min(deviceVersionText.size(), deviceVersionLength))));
    // Own text "1.10.2" against the pedal's "1.10" compares equal, so it does not count as newer.
    return ownCut > deviceCut;
}

void EffectRecord::setDownloadHooks(DownloadHooks newHooks)
{
    std::lock_guard<std::mutex> lock(hooksMutex());
    hooks() = std::move(newHooks);
}

void EffectRecord::downloadAsync()
{
    // Only an unrequested record becomes queued. The thread starts in any case, but returns at
    // once unless it finds the state queued. It holds a bare this and is never joined, so the
    // record must outlive it.
    int expected = notRequested;
    loadState.compare_exchange_strong(expected, queued);
    std::thread([this] { runDownload(); }).detach();
}

void EffectRecord::runDownload()
{
    int expected = queued;
    if (!loadState.compare_exchange_strong(expected, downloading))
        return;

    // Working on a copy keeps the mutex free during a long fetch, and hooks installed meanwhile do
    // not affect this run.
    DownloadHooks current;
    {
        std::lock_guard<std::mutex> lock(hooksMutex());
        current = hooks();
    }

    bool ok = false;
    try
    {
        if (current.fetchModule)
            ok = current.fetchModule(this);
        else
            debugLog("No module fetcher for %s", fileName.c_str());

        // Runs after the module fetch, which may have filled in the generation and id tested here.
        // Its result is ignored, but an exception from it makes the whole download fail.
        if (current.fetchSvgIcon && (compatibility.getGeneration() >= 2 || (effectId >> 24) == 0x1B))
            current.fetchSvgIcon(this);
    }
    catch (const std::exception& e)
    {
        debugLog("Download of %s failed: %s", fileName.c_str(), e.what());
        ok = false;
    }
    catch (...)
    {
        ok = false;
    }
    loadState = ok ? loaded : failed;
}
