// SPDX-License-Identifier: GPL-3.0-or-later
// The pedal's firmware installer: a firmware file written into the file system is taken
// in and the end announced with "Updater Done"; then the pedal restarts on the new
// firmware, so its ports go and come back.
#include "devicelink/DebugLog.h"
#include "devicelink/Timing.h"
#include "simpedal/SimulatedPedal.h"

#include <chrono>

namespace quorvel::simpedal
{
namespace
{
bool isFirmwareFileName(const std::string& name)
{
    if (name.size() <= 4)
        return false;
    std::string ending = name.substr(name.size() - 4);
    for (char& c : ending)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return ending == ".KUF";
}
} // namespace

void SimulatedPedal::finishFirmwareFile(const std::string& name)
{
    const auto it = files.find(name);
    // Every closed firmware file is taken in, whole or not: what the pedal does with a
    // closed file is its own affair, so the program must never close one that is not whole.
    if (!isFirmwareFileName(name) || it == files.end() || it->second.empty())
        return;
    ++firmwareUpdateCount;
    debugLog("Simulated pedal: firmware %s (%zu bytes) installed", name.c_str(), it->second.size());
    auto done = deviceHeader(0x64);
    done.push_back(0x2F);
    done.push_back(0xF7);
    announcements.push_back(done);

    // One restart at a time; a finished restart's thread has nothing left to do.
    if (restarting)
        return;
    if (restartThread.joinable())
        restartThread.join();
    restarting = true;
    restartThread = std::thread([this] { restartAfterUpdate(); });
}

void SimulatedPedal::restartAfterUpdate()
{
    const auto pause = [this](int ms)
    {
        std::unique_lock<std::mutex> lock(mutex);
        restartWake.wait_for(lock, std::chrono::milliseconds(quorvel::scaledMs(ms)),
                             [this] { return stopping; });
        return !stopping;
    };
    int delayMs, durationMs;
    {
        std::lock_guard<std::mutex> lock(mutex);
        delayMs = config.restartDelayMs;
        durationMs = config.restartDurationMs;
    }
    // "Updater Done" goes out before the ports do, however late the pedal answers.
    waitUntilIdle(600000);
    if (!pause(delayMs))
        return;
    vanishPorts();
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!config.updatedFirmwareVersion.empty())
            config.firmwareVersion = config.systemVersion = config.updatedFirmwareVersion;
        audioEnabled = true;
        uiLocked = false;
    }
    debugLog("Simulated pedal: restarting on firmware %s", getConfig().firmwareVersion.c_str());
    if (!pause(durationMs))
        return;
    restorePorts();
    std::lock_guard<std::mutex> lock(mutex);
    ++restartCount;
    restarting = false;
}

int SimulatedPedal::getRestartCount() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return restartCount;
}

int SimulatedPedal::getFirmwareUpdateCount() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return firmwareUpdateCount;
}
} // namespace quorvel::simpedal
