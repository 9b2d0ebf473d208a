// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "devicelink/Command.h"
#include "devicelink/CommandManager.h"
#include "devicelink/CommandRequest.h"
#include "devicelink/ErrorReporter.h"

/** Runs a request through the queue, waits for it and checks the general status reply
    that ends it. Returns the command, whose reply patterns hold the captured replies.

    Throws a CommandFailure when the command does not complete (the queue's text, in the
    queue's error list; a NoAnswerError when its time ran out) or when it completed
    without capturing a reply, and a PedalRefusedError when the last reply's status code
    is not 0; the last two texts also go into errors (the device's list). */
Command* executeAndCheck(CommandManager& manager, CommandRequest request, ErrorReporter& errors);
