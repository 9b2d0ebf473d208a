// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "devicelink/CommandRequest.h"
#include "devicelink/CommandScratch.h"
#include "devicelink/CommandState.h"
#include "devicelink/ErrorReporter.h"
#include "devicelink/SysExMessage.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

/** One named command of the pedal's protocol and the state of its current execution.

    A command sends its request patterns in order and matches the pedal's replies against
    its reply patterns in order. A stepwise command sends its next request only after a
    reply; one that is not stepwise sends all of them at once. A command without reply
    patterns ends once its last request has gone out; a command with reply patterns but
    no request (a listener command) is advanced by messages the pedal sends by itself.

    The handler hears about every step: with false just before a request of a command
    that is not stepwise is built (returning true when it has filled `request` for it),
    and with true after each reply that did not end the execution and once more when it
    has completed. It may move sendIndex, responseIndex and state to repeat or skip steps;
    the engine reads them afresh after each call. A std::exception from the handler is
    recorded in this command's error list and counts as false.

    Only the command queue starts executions, one at a time. The queue serialises the
    stepping; `state` may be read from any thread.
*/
class Command : public ErrorReporter
{
public:
    using Handler = std::function<bool(Command&, bool)>;

    Command(std::string name, uint64_t id, Handler handler);
    Command(std::string name, uint64_t id, std::vector<SysExMessage> requests,
            std::vector<SysExMessage> responses, Handler handler);
    Command(std::string name, uint64_t id, const SysExMessage& request, const SysExMessage& response,
            Handler handler);
    Command(std::string name, uint64_t id, const SysExMessage& request, Handler handler);

    /** Copies the definition and the current state; the copy starts with its own signal,
        empty scratch values, counter 0 and option false. */
    Command(const Command& other);
    Command& operator=(const Command&) = delete;
    ~Command() override = default;

    virtual bool isEnabled() const { return true; }

    /** Starts an execution and returns its first message. */
    juce::MidiMessage begin(const CommandRequest& request);

    /** The next request of a running execution, built from `request`; isLast tells
        whether it is the last one. When none is left a command without replies completes
        and the result is the empty message. */
    juce::MidiMessage nextRequest(bool& isLast);

    /** Offers an incoming message; true when it matched one of the reply patterns.
        finished tells whether that ended the execution. */
    virtual bool processResponse(const juce::MidiMessage& message, bool& finished);

    /** Ends the execution as Completed and calls the handler. */
    virtual void complete();

    /** Ends the execution as Error. */
    virtual void fail();

    /** Ends the execution as Timeout: its answer was waited for no longer, though the peer
        may still send it. */
    void giveUp();

    /** Whether the execution goes on after the current reply. */
    bool hasMoreSteps() const;

    bool callHandler(bool isReply);

    /** Waits up to timeoutMs for the end of the current execution; Timeout when it does
        not come. Returns the state. */
    CommandState waitForCompletion(int timeoutMs);

    std::string getStateName() const;

    /** Called on the signalling thread each time an execution's completion signal is set,
        after it is set and with no lock of the command held. The queue sets it once,
        before the first execution; copies start without one. */
    void setSignalObserver(std::function<void(Command&)> observer);

    /** The message that stands for "nothing to send" (F0 F7). */
    static juce::MidiMessage emptyMessage();

    /** True for F0 F7 and for a message without bytes. */
    static bool isEmptyMessage(const juce::MidiMessage& message);

    //==============================================================================
    /** Reply index at which matching may restart a loop; -1 for none. */
    int32_t loopIndex = -1;
    /** Index of the next request pattern to send. */
    int32_t sendIndex = 0;
    /** Index of the next reply pattern expected. */
    int32_t responseIndex = 0;
    /** The command's own request: filled by the device before queuing and by the handler
        for the next step. */
    CommandRequest request;
    /** The parameter edit of the request that started the current execution, for
        handlers whose values travel with each request. */
    std::optional<CommandRequest::ParameterEdit> startEdit;
    CommandScratch scratch;
    /** A count the device code and the handler keep across executions. */
    int32_t counter = 0;
    /** A switch the device code sets before queuing and the handler reads. */
    bool option = false;
    uint64_t id = 0;
    std::vector<SysExMessage> requests;
    /** Each holds the last reply it captured. */
    std::vector<SysExMessage> responses;
    std::atomic<CommandState> state{CommandState::Idle};
    Handler handler;
    std::string name;
    /** No reply ends it: it completes once its last request has gone out. */
    bool noResponse = false;
    /** The next request goes out only after a reply. */
    bool stepwise = true;

private:
    juce::MidiMessage buildRequest(const CommandRequest& source);
    bool matchResponse(const juce::MidiMessage& message, bool& finished, bool looping);
    void renewSignal();
    void setSignal();

    // The completion signal of the current execution; set at most once.
    std::mutex signalLock;
    std::promise<int> promise;
    std::shared_future<int> signal;
    bool signalSet = false;
    std::function<void(Command&)> signalObserver;
};
