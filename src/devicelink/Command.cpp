// SPDX-License-Identifier: GPL-3.0-or-later
#include "devicelink/Command.h"

#include "devicelink/DebugLog.h"

#include <algorithm>
#include <chrono>

// Steps one protocol command through its patterns and tells a waiting thread when it has ended.
// begin() builds the first message, nextRequest() the later ones, and processResponse() moves
// responseIndex as replies match; complete(), fail() and giveUp() set the final state and release
// waitForCompletion(). Each execution has a fresh promise guarded by signalLock, while the indices
// have no lock here, so the caller must serialise the stepping.
Command::Command(std::string commandName, uint64_t commandId, Handler commandHandler)
    : id(commandId), handler(std::move(commandHandler)), name(std::move(commandName))
{
    renewSignal();
}

Command::Command(std::string commandName, uint64_t commandId, std::vector<SysExMessage> requestPatterns,
                 std::vector<SysExMessage> responsePatterns, Handler commandHandler)
    : Command(std::move(commandName), commandId, std::move(commandHandler))
{
    requests = std::move(requestPatterns);
    responses = std::move(responsePatterns);
    // With no reply to trigger the next request, the command cannot be stepwise.
    if (responses.empty())
    {
        noResponse = true;
        stepwise = false;
    }
}

Command::Command(std::string commandName, uint64_t commandId, const SysExMessage& requestPattern,
                 const SysExMessage& responsePattern, Handler commandHandler)
    : Command(std::move(commandName), commandId, std::move(commandHandler))
{
    requests.push_back(requestPattern);
    responses.push_back(responsePattern);
}

Command::Command(std::string commandName, uint64_t commandId, const SysExMessage& requestPattern,
                 Handler commandHandler)
    : Command(std::move(commandName), commandId, std::move(commandHandler))
{
    requests.push_back(requestPattern);
    noResponse = true;
    stepwise = false;
}

// The mutex and promise cannot be copied, hence the new signal. startEdit and the recorded errors
// are not carried over either.
Command::Command(const Command& other)
    : ErrorReporter(), loopIndex(other.loopIndex), sendIndex(other.sendIndex),
      responseIndex(other.responseIndex), request(other.request), id(other.id), requests(other.requests),
      responses(other.responses), state(other.state.load()), handler(other.handler), name(other.name),
      noResponse(other.noResponse), stepwise(other.stepwise)
{
    renewSignal();
}

juce::MidiMessage Command::emptyMessage()
{
    // Any valid address will do for no bytes; the framework copies from it even then.
    static const juce::uint8 noBytes = 0;
    return juce::MidiMessage::createSysExMessage(&noBytes, 0);
}

bool Command::isEmptyMessage(const juce::MidiMessage& message)
{
    const int size = message.getRawDataSize();
    if (size <= 0)
        return true;
    const auto* data = message.getRawData();
    return size == 2 && data[0] == 0xF0 && data[1] == 0xF7;
}

// Takes the first source that is filled: data, then parameter, then the whole rawParams array.
// sendIndex moves on before the message is built; outside the patterns it stays put and the result
// is the empty message.
juce::MidiMessage Command::buildRequest(const CommandRequest& source)
{
    if (sendIndex < 0 || static_cast<size_t>(sendIndex) >= requests.size())
        return emptyMessage();
    auto& pattern = requests[static_cast<size_t>(sendIndex)];
    ++sendIndex;
    if (!source.data.empty())
        return pattern.buildFromData(source.data);
    if (!source.parameter.empty())
        return pattern.buildFromString(source.parameter);
    return pattern.buildFromBytes(source.rawParams, sizeof(source.rawParams));
}

bool Command::callHandler(bool isReply)
{
    if (!handler)
        return false;
    try
    {
        return handler(*this, isReply);
    }
    catch (const std::exception&)
    {
        reportException(std::current_exception());
        return false;
    }
}

juce::MidiMessage Command::begin(const CommandRequest& source)
{
    // Three requests give a last step of 2, so a firstStep of 5 becomes 2. The max() keeps the
    // bound at 0 for a listener command, as std::clamp needs an upper bound no lower than the
    // lower one.
    const auto lastStep = static_cast<int32_t>(std::max(requests.size(), size_t{1})) - 1;
    sendIndex = std::clamp(source.firstStep, 0, lastStep);
    responseIndex = sendIndex;
    if (source.resetParams)
    {
        scratch = CommandScratch();
        scratch.number = source.size;
    }
    startEdit = source.parameterEdit;
    state = CommandState::Processing;
    renewSignal();
    // A handler that returns true has filled the command's own request; otherwise the caller's
    // values are sent.
    if (!stepwise && callHandler(false))
        return buildRequest(request);
    return buildRequest(source);
}

juce::MidiMessage Command::nextRequest(bool& isLast)
{
    isLast = false;
    if (sendIndex >= 0 && static_cast<size_t>(sendIndex) < requests.size())
    {
        // Worked out before the handler runs, so a handler that moves sendIndex does not change
        // it.
        isLast = static_cast<size_t>(sendIndex) + 1 == requests.size();
        if (!stepwise)
            callHandler(false);
        return buildRequest(request);
    }
    // Completion comes on the call after the last request: with two requests, begin() sends the
    // first, one call here the second, and the next call completes.
    if (noResponse)
        complete();
    return emptyMessage();
}

bool Command::hasMoreSteps() const
{
    if (noResponse)
        return true;
    // Compares pattern counts, not progress: three requests with two replies means the last
    // request goes unanswered, so the last reply must not end the execution.
    if (stepwise)
        return requests.size() > responses.size();
    return responseIndex >= 0 && static_cast<size_t>(responseIndex) < responses.size();
}

bool Command::processResponse(const juce::MidiMessage& message, bool& finished)
{
    finished = false;
    if (responses.empty())
        return false;
    const auto last = static_cast<int32_t>(responses.size()) - 1;
    if (responseIndex > last)
        responseIndex = last;
    if (responseIndex < 0)
        responseIndex = 0;

    if (matchResponse(message, finished, false) || finished)
        return true;

    // The expected reply did not match, so the loop's first reply is tried. With loopIndex 1 and
    // responseIndex 2, a message matching pattern 1 leaves the index at 2 again; if it does not
    // match, the old index is restored.
    if (loopIndex < 0 || loopIndex > last)
        return false;

    const int32_t previous = responseIndex;
    responseIndex = loopIndex;
    if (!matchResponse(message, finished, true))
    {
        responseIndex = previous;
        return false;
    }
    // matchResponse() does not complete while looping, so the end is checked here, after the
    // handler has had its chance to move the indices.
    if (static_cast<size_t>(responseIndex) >= responses.size() &&
        static_cast<size_t>(sendIndex) >= requests.size() && !hasMoreSteps())
    {
        finished = true;
        complete();
    }
    return true;
}

bool Command::matchResponse(const juce::MidiMessage& message, bool& finished, bool looping)
{
    if (responseIndex < 0 || static_cast<size_t>(responseIndex) >= responses.size())
        return false;
    if (!responses[static_cast<size_t>(responseIndex)].matchAndCapture(message))
        return false;
    // Advanced before the handler is called, so that an index the handler sets is kept.
    ++responseIndex;
    if (static_cast<size_t>(responseIndex) < responses.size() || hasMoreSteps() || looping)
        callHandler(true);
    else
    {
        finished = true;
        complete();
    }
    return true;
}

void Command::complete()
{
    const CommandState previous = state.exchange(CommandState::Completed);
    callHandler(true);
    // The state is read again because the handler may have turned it into Error; fail() sets the
    // signal itself.
    if ((previous == CommandState::Processing || responses.empty()) && state.load() != CommandState::Error)
        setSignal();
}

void Command::fail()
{
    // Stored before the signal, so that the released waiter and the observer read the final state.
    state = CommandState::Error;
    setSignal();
}

void Command::giveUp()
{
    state = CommandState::Timeout;
    setSignal();
}

CommandState Command::waitForCompletion(int timeoutMs)
{
    std::shared_future<int> current;
    {
        std::lock_guard<std::mutex> guard(signalLock);
        // Waiting on a copy leaves the lock free for setSignal(). A time-out of 0 only checks
        // whether the signal has come.
        current = signal;
    }
    if (!current.valid())
    {
        const std::future_error error(std::future_errc::no_state);
        debugLog("Future Error: %s", error.what());
        state = CommandState::Error;
        return state.load();
    }
    try
    {
        if (current.wait_for(std::chrono::milliseconds(timeoutMs)) != std::future_status::ready)
        {
            // A signal that arrives while we give up wins: the execution did end in time.
            std::lock_guard<std::mutex> guard(signalLock);
            if (!signalSet)
                state = CommandState::Timeout;
        }
    }
    catch (const std::future_error& error)
    {
        debugLog("Future Error: %s", error.what());
        state = CommandState::Error;
    }
    return state.load();
}

std::string Command::getStateName() const
{
    return ::getStateName(state.load());
}

void Command::renewSignal()
{
    std::lock_guard<std::mutex> guard(signalLock);
    // Replacing a promise that was never set breaks it: a thread still waiting on the old future
    // gets a future_error, which waitForCompletion() turns into Error.
    promise = std::promise<int>();
    signal = promise.get_future().share();
    signalSet = false;
}

void Command::setSignal()
{
    {
        std::lock_guard<std::mutex> guard(signalLock);
        // A second set_value() would throw, so only the first end of an execution sets the signal
        // and calls the observer.
        if (signalSet)
            return;
        signalSet = true;
        promise.set_value(1);
    }
    if (signalObserver)
        signalObserver(*this);
}

void Command::setSignalObserver(std::function<void(Command&)> observer)
{
    // Stored and read without a lock, so it must not be replaced while an execution may signal.
    signalObserver = std::move(observer);
}
