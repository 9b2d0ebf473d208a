// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <juce_core/juce_core.h>

/** Values a command's handler keeps while one execution runs; the handlers give them
    their meaning, the engine only resets them. */
struct CommandScratch
{
    std::string text;
    int32_t number = 0;
    int32_t progress = 0;
    std::array<uint8_t, 6> bytes{};
    juce::MemoryBlock buffer;
    /** Where received file data is appended; not owned. */
    juce::File* file = nullptr;
};
