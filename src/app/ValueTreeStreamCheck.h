// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

/** True when the bytes begin with one value tree in the framework's binary stream form
    whose every count and size fits the bytes that follow it, nested at most 32 deep.

    The framework's reader trusts the counts it reads: a property count of two thousand
    million on a cut file spins for minutes, and deep nesting exhausts the stack. Files
    the user keeps are therefore checked with this before they are read. */
bool isWellFormedValueTreeStream(const void* data, size_t size);
