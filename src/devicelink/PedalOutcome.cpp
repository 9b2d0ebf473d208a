// SPDX-License-Identifier: GPL-3.0-or-later
#include "devicelink/PedalOutcome.h"

#include "devicelink/NoAnswerError.h"
#include "devicelink/PedalGoneError.h"
#include "devicelink/PedalRefusedError.h"

PedalOutcome PedalOutcome::fromFailure(const std::exception& failure, bool portsGone)
{
    // The ports going wins over what the cut request ended as: a refusal or a time-out
    // met while the cable was pulled says nothing about what the pedal did.
    if (portsGone || dynamic_cast<const PedalGoneError*>(&failure) != nullptr)
        return of(Kind::pedalGone);
    if (auto* refusal = dynamic_cast<const PedalRefusedError*>(&failure))
        return of(Kind::refused, refusal->getStatusText());
    return of(Kind::notAnswered);
}
