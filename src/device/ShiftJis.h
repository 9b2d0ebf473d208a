// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

/** Converts text between code page 932 (the pedal's Japanese texts) and UTF-8.

    With toUtf8 true the text is read as code page 932 and returned as UTF-8; with
    toUtf8 false the other way round. An empty text gives an empty text. A character
    that has no counterpart (or a broken byte sequence) becomes one '?', so the rest of
    the text survives; when the converter itself is unavailable the whole result is "?". */
std::string convertShiftJisToUtf8(const std::string& text, bool toUtf8);
