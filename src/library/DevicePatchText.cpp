// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/DevicePatchText.h"

#include "device/QV.h"

namespace DevicePatchText
{
// Answers patch queries with copies, so no caller holds a reference into the device's list.
juce::String numberText(int index)
{
    return juce::String(QV::getInstance().getPatchNumberText(index));
}

juce::String name(int index)
{
    auto& device = QV::getInstance();
    std::lock_guard<std::mutex> guard(device.patchLock);
    // Checked under the same lock as the read, since the list could change between the two.
    if (index < 0 || static_cast<size_t>(index) >= device.patches.size())
        return {};
    return juce::String::fromUTF8(device.patches[static_cast<size_t>(index)].name.c_str()).trimEnd();
}

int count()
{
    auto& device = QV::getInstance();
    std::lock_guard<std::mutex> guard(device.patchLock);
    return static_cast<int>(device.patches.size());
}
} // namespace DevicePatchText
