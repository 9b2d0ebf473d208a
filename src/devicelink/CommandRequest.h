// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "devicelink/CommandState.h"
#include "devicelink/RequestCompletion.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

/** One order to execute a device command: which command, how long it may take and the
    values of its first request.

    Copies share one completion, so whoever queued a request can wait on its own copy
    while the queue works on another. The bytes of a file to write are shared
    too: a caller that gives up waiting may drop its copy while the request still waits
    in the queue.
*/
class CommandRequest
{
public:
    CommandRequest();
    CommandRequest(uint64_t commandId, std::string parameter);

    /** Waits for the final state: for as long as the request waits in the queue, and
        then up to timeoutMs once it has gone out, with a small margin so
        that the queue's own verdict at its limit is the one heard. Timeout when it does
        not come in time. Throws std::future_error on a request without completion. */
    CommandState waitForResult();

    /** Sets the final state; later calls (and calls on a request without completion) do
        nothing. */
    void setResult(CommandState state);

    /** Id of the command to execute. */
    uint64_t commandId = 0;
    /** A number for the handler (a transfer's total size, a patch number). */
    int32_t size = 0;
    /** How long the execution may take, in milliseconds. */
    int32_t timeoutMs = 5000;
    /** Characters that fill the wildcards of a request pattern. */
    std::string parameter;
    /** Bytes of a file to write, for the file-system handler. */
    std::shared_ptr<const juce::MemoryBlock> dataBlock;
    /** Bytes that fill the wildcards; for a variable-length pattern the rest is appended. */
    std::vector<uint8_t> data;
    /** Bytes that fill the wildcards when parameter and data are empty (further
        wildcards get 0). */
    uint8_t rawParams[10] = {};
    /** The execution starts from fresh per-execution values. */
    bool resetParams = true;
    /** The step the execution starts at (its first request and the reply expected for
        it), for finishing a sequence that an earlier execution left half done. */
    int32_t firstStep = 0;
    /** The queue must not skip this request for a newer one of the same command. */
    bool noCoalesce = false;
    /** A run collapses only over requests whose keys are equal too, so edits of two
        different targets through one command never swallow each other. */
    std::string coalesceKey;
    /** One live parameter edit: the first position of the pedal's footswitch window
        (0xFF: not sent first), the unit, the parameter and its value. */
    struct ParameterEdit
    {
        uint8_t select = 0xFF;
        uint8_t unit = 0;
        uint8_t param = 0;
        int32_t value = 0;
    };
    /** The edit this request carries, for the handler that builds the messages from it,
        so that every message carries the values of its own request. */
    std::optional<ParameterEdit> parameterEdit;
    /** Receives the final state of this execution; shared by every copy. */
    std::shared_ptr<RequestCompletion> completion;
};
