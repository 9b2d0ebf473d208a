// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <exception>
#include <string>

/** How one action the user took on the pedal ended, handed to the page that started it,
    which words it. One shape for every action, so that a page acts on the kind and never
    on a text; the device layer builds no sentence for the user. */
struct PedalOutcome
{
    enum class Kind
    {
        done,        ///< the pedal confirmed it
        refused,     ///< the pedal answered no: it did not carry it out
        notAnswered, ///< no answer in time: whether the pedal carried it out is not known
        pedalGone    ///< the pedal went during it: what it holds is known once it is back
    };

    Kind kind = Kind::done;
    /** The pedal's own status text for a refusal ("Error: Illegal patch number"). */
    std::string pedalStatus;

    bool ok() const { return kind == Kind::done; }
    /** Whether the pedal may hold the change although it was not confirmed. */
    bool outcomeUnknown() const { return kind == Kind::notAnswered || kind == Kind::pedalGone; }

    static PedalOutcome done() { return {}; }
    static PedalOutcome of(Kind kind, std::string status = {}) { return {kind, std::move(status)}; }
    /** The outcome a request's failure stands for; pedalGone when the failure says the
        ports went or the caller knows they have (QV::outcomeOf passes its own check). */
    static PedalOutcome fromFailure(const std::exception& failure, bool portsGone);
};
