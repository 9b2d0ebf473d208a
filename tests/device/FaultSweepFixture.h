// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One pedal operation run with one fault at one of its exchanges (the requests the pedal
// receives, counted from the operation's start), then compared: what the program told
// against what the simulated pedal holds once everything has settled, and whether all the
// pedal held before, beside the operation's own target, is still there.

#include "QVTestFixture.h"

#include <string>
#include <vector>

namespace sweep
{
/** What the program told of an operation. */
struct Told
{
    enum Kind
    {
        success,
        failure,
        unknown ///< it said it could not tell whether the pedal took it
    };
    Kind kind = success;
    std::string text; ///< the cause, as told
    /** Told that the pedal went during it, by the outcome's kind; false where the program
        tells only a text. */
    bool pedalGone = false;

    std::string describe() const
    {
        const char* names[] = {"success", "failure", "unknown"};
        return std::string(names[kind]) + (pedalGone ? ", the pedal gone" : "") +
               (text.empty() ? "" : " (" + text + ")");
    }
};

enum class Fault
{
    none,
    answerLost, ///< carried out, its answer lost
    answerLate, ///< carried out, answered past the program's limit for it
    refused,    ///< an error status in place of the answer
    unplugged,  ///< the cable pulled as it arrives, plugged back 2 s later (scaled)
    replugged   ///< the cable pulled as it arrives and plugged back before the port check looks
};

inline const char* faultName(Fault fault)
{
    switch (fault)
    {
    case Fault::none:
        return "NoFault";
    case Fault::answerLost:
        return "AnswerLost";
    case Fault::answerLate:
        return "AnswerLate";
    case Fault::refused:
        return "Refused";
    case Fault::unplugged:
        return "Unplugged";
    case Fault::replugged:
        return "Replugged";
    }
    return "?";
}

/** The texts by which the program says it cannot tell whether the pedal took a step, for
    the operations whose outcome is still only a text (the patch batch, the restore, the
    emulation change, the effect install and delete). */
inline bool toldAsUnknown(const std::string& text)
{
    for (const char* mark : {"did not confirm", "may have", "it may", "may hold", "might", "not known",
                             "cannot tell", "could not tell", "check"})
        if (text.find(mark) != std::string::npos)
            return true;
    return false;
}
} // namespace sweep
