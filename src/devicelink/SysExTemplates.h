// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "devicelink/SysExMessage.h"

#include <array>

/** Number of message patterns in the pedal's protocol. */
constexpr size_t sysExTemplateCount = 96;

/** The protocol's constant message patterns, by number. Built once before main runs;
    commands copy from it and reply handlers compare against it, nobody fills or
    matches an entry in place. */
extern const std::array<SysExMessage, sysExTemplateCount> SysExTemplates;

/** True when the message has the pattern of template index (its wildcards set apart). */
inline bool isTemplate(const SysExMessage& message, size_t index)
{
    return message.hasSamePattern(SysExTemplates[index]);
}
