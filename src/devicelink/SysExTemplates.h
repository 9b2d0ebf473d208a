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
