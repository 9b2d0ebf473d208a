// SPDX-License-Identifier: GPL-3.0-or-later
// The pedal's firmware installer: a firmware file written into the file system is taken
// in and the end announced with "Updater Done".
#include "devicelink/DebugLog.h"
#include "simpedal/SimulatedPedal.h"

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

void SimulatedPedal::finishFirmwareFile(const std::string& name, Replies& replies)
{
    const auto it = files.find(name);
    // A write that ran out of room leaves a file the installer does not take.
    if (!isFirmwareFileName(name) || it == files.end() || it->second.empty() || fileSystemFull)
        return;
    ++firmwareUpdateCount;
    debugLog("Simulated pedal: firmware %s (%zu bytes) installed", name.c_str(), it->second.size());
    auto done = deviceHeader(0x64);
    done.push_back(0x2F);
    done.push_back(0xF7);
    replies.push_back(done);
}

int SimulatedPedal::getFirmwareUpdateCount() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return firmwareUpdateCount;
}
} // namespace quorvel::simpedal
