// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

/** Effect categories (the top byte of an effect id) that have placement rules of their own. */
namespace EffectCategory
{
constexpr uint32_t reserved = 0x04;
constexpr uint32_t category0B = 0x0B;
constexpr uint32_t category1A = 0x1A;
constexpr uint32_t category1E = 0x1E;
constexpr uint32_t category1F = 0x1F;
} // namespace EffectCategory
