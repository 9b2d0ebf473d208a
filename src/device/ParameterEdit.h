// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

/** The values of one queued parameter edit. They travel inside the request (as its
    parameter text) instead of in the shared command, so every message the worker builds
    carries the values of its own request, and only a run of edits of one target
    (unit, parameter, window position) collapses to its newest value. */
struct ParameterEdit
{
    uint8_t select = 0xFF; ///< first position of the footswitch window, 0xFF: not sent
    uint8_t unit = 0;
    uint8_t param = 0;
    int32_t value = 0;

    bool hasSelect() const { return select != 0xFF; }

    /** The request's parameter text. */
    std::string encode() const;
    /** False, edit unchanged, when the text is not an encoded edit. */
    static bool decode(const std::string& text, ParameterEdit& edit);
    /** The request's coalesce key: the target without the value. */
    std::string key() const;
};
