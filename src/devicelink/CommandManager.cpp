// SPDX-License-Identifier: GPL-3.0-or-later
#include "devicelink/CommandManager.h"

#include "devicelink/DebugLog.h"
#include "devicelink/NoAnswerError.h"
#include "devicelink/Timing.h"

#include <chrono>
#include <stdexcept>

CommandManager::CommandManager() : worker([this] { processQueue(); }) {}

CommandManager::~CommandManager()
{
    stopFlag = true;
    // Waking the idle worker only shortens the shutdown; it stops before the next request.
    queueCondition.notify_all();
    if (worker.joinable())
        worker.join();
    // What never went out ends here, so that nobody waits on it for ever.
    std::lock_guard<std::mutex> guard(queueLock);
    for (uint8_t i = readIndex.load(); i != writeIndex; ++i)
        queue[i].setResult(CommandState::Error);
}

void CommandManager::addCommand(const Command& command)
{
    commands.push_back(command);
    watchSignals();
}

void CommandManager::addListenerCommand(const Command& command)
{
    listenerCommands.push_back(command);
    watchSignals();
}

void CommandManager::watchSignals()
{
    // Growing a list copies its commands, and copies start without an observer.
    const auto observer = [this](Command& command) { commandSignalled(command); };
    for (auto& command : commands)
        command.setSignalObserver(observer);
    for (auto& command : listenerCommands)
        command.setSignalObserver(observer);
}

Command* CommandManager::findCommand(uint64_t id)
{
    for (auto& command : commands)
        if (command.id == id)
            return &command;
    for (auto& command : listenerCommands)
        if (command.id == id)
            return &command;
    return nullptr;
}

int CommandManager::getPendingCount() const
{
    std::lock_guard<std::mutex> guard(queueLock);
    return static_cast<uint8_t>(writeIndex - readIndex.load());
}

void CommandManager::enqueue(CommandRequest request)
{
    const uint64_t commandId = request.commandId;
    if (findCommand(request.commandId) == nullptr)
    {
        const std::string text = "ERROR enqueuing: unknown command - " + std::to_string(request.commandId);
        reportError(text);
        throw std::runtime_error(text);
    }

    bool notify = false;
    std::shared_ptr<RequestCompletion> superseded;
    bool refused = false;
    {
        std::lock_guard<std::mutex> guard(queueLock);
        const uint8_t newest = static_cast<uint8_t>(writeIndex - 1);
        if (writeIndex != readIndex.load() && collapses(queue[newest], request))
        {
            // The waiting request of the same run is superseded now, not when the worker
            // reaches it: a long burst then holds one slot instead of filling the ring,
            // and the newest value is never the one turned away.
            superseded = std::move(queue[newest].completion);
            queue[newest] = std::move(request);
        }
        else
        {
            if (static_cast<uint8_t>(writeIndex + 1) == readIndex.load() && !dropOldestSuperseded(request))
                refused = true;
            else
            {
                queue[writeIndex] = std::move(request);
                writeIndex = static_cast<uint8_t>(writeIndex + 1);
            }
        }
        if (refused)
            superseded = std::move(request.completion);
        // Set under the lock so a worker that just found the ring empty cannot miss it.
        int expected = 0;
        notify = wakeFlag.compare_exchange_strong(expected, 1);
    }
    if (superseded != nullptr)
        superseded->finish(refused ? CommandState::Error : CommandState::Completed);
    if (refused)
    {
        // Nothing in the ring may give way: every waiting request is one of its own.
        reportError("ERROR enqueuing: command queue full - " + std::to_string(commandId));
        return;
    }
    if (notify)
        queueCondition.notify_all();
}

bool CommandManager::collapses(const CommandRequest& waiting, const CommandRequest& next)
{
    return !waiting.noCoalesce && !next.noCoalesce && waiting.commandId == next.commandId &&
           waiting.coalesceKey == next.coalesceKey;
}

bool CommandManager::dropOldestSuperseded(const CommandRequest& arriving)
{
    // A waiting request is superseded when a later one, in the ring or arriving, collapses
    // with it: its values would be overwritten before they mattered.
    const uint8_t first = readIndex.load();
    for (uint8_t i = first; i != writeIndex; ++i)
    {
        bool superseded = collapses(queue[i], arriving);
        for (uint8_t j = static_cast<uint8_t>(i + 1); j != writeIndex && !superseded; ++j)
            superseded = collapses(queue[i], queue[j]);
        if (!superseded)
            continue;
        queue[i].setResult(CommandState::Completed);
        // Close the gap so the order of everything else stays as it was queued.
        for (uint8_t k = i; static_cast<uint8_t>(k + 1) != writeIndex; ++k)
            queue[k] = std::move(queue[static_cast<uint8_t>(k + 1)]);
        writeIndex = static_cast<uint8_t>(writeIndex - 1);
        queue[writeIndex] = CommandRequest();
        return true;
    }
    return false;
}

Command* CommandManager::executeAndWait(CommandRequest request)
{
    // A caller that waits reads this execution's replies afterwards, so its request must
    // really run: collapsing it into a later one would hand back someone else's reply.
    CommandRequest queued = request;
    queued.noCoalesce = true;
    enqueue(queued);

    Command* command = findCommand(request.commandId);
    const CommandState result = request.waitForResult();
    if (result == CommandState::Completed)
        return command;

    // This execution's own end: the shared command may already be in another one's.
    const std::string text = "ERROR executing command : " + command->name + " - " + getStateName(result);
    reportError(text);
    // Any end but an error is the time running out: the caller's wait, or the worker's.
    if (result != CommandState::Error)
        throw NoAnswerError(text);
    throw CommandFailure(text);
}

bool CommandManager::waitUntilIdle(std::chrono::microseconds limit)
{
    std::unique_lock<std::mutex> guard(queueLock);
    return restingCondition.wait_for(
        guard, limit, [this] { return workerResting && readIndex.load() == writeIndex && steps.empty(); });
}

void CommandManager::failCurrentCommand()
{
    if (auto* command = current.load())
        command->fail();
}

void CommandManager::abandonCurrentCommand()
{
    if (auto* command = current.load())
    {
        // Marked before the end: the worker, released by it, must find the mark.
        if (command->state.load() == CommandState::Processing)
            repliesOwed = true;
        command->giveUp();
    }
}

bool CommandManager::drainOwedReplies(const Command& next)
{
    // A fence that is itself the next request serves as its own fence (execute() lifts
    // the mark once it has had its answer).
    if (!repliesOwed.load() || fenceCommandId == 0 || next.id == fenceCommandId)
        return true;
    Command* fence = findCommand(fenceCommandId);
    if (fence == nullptr)
        return true;
    // The peer answers in order: once a fence's reply is in, so is every late reply of
    // the execution given up, and none of them matches the fence. A fence without its
    // answer proves nothing, and the owed replies may still be on their way.
    for (int attempt = 0; attempt < fenceAttempts && !stopFlag.load(); ++attempt)
    {
        CommandRequest request(fenceCommandId, "");
        request.timeoutMs = quorvel::scaledMs(fenceTimeoutMs);
        execute(*fence, request);
        if (fence->state.load() == CommandState::Completed)
        {
            repliesOwed = false;
            return true;
        }
        debugLog("No answer to the fence after an abandoned command: %s",
                 getStateName(fence->state.load()).c_str());
    }
    return false;
}

void CommandManager::processQueue()
{
    while (!stopFlag.load())
    {
        CommandRequest request;
        std::deque<juce::MidiMessage> batch;
        bool collapse = false;
        {
            std::unique_lock<std::mutex> guard(queueLock);
            if (!steps.empty())
                batch.swap(steps);
            else if (readIndex.load() == writeIndex)
            {
                workerResting = true;
                restingCondition.notify_all();
                queueCondition.wait_for(
                    guard, std::chrono::milliseconds(quorvel::scaledMs(idleSliceMs)),
                    [this] { return wakeFlag.load() == 1 || stopFlag.load() || !steps.empty(); });
                workerResting = false;
                wakeFlag = 0;
                continue;
            }
            else
            {
                const uint8_t index = readIndex.load();
                // Moving out lets the slot drop its share of the request's data at once.
                request = std::move(queue[index]);
                queue[index].completion.reset();
                const uint8_t next = static_cast<uint8_t>(index + 1);
                readIndex = next;
                collapse = !request.noCoalesce && next != writeIndex &&
                           queue[next].commandId == request.commandId &&
                           queue[next].coalesceKey == request.coalesceKey;
            }
        }

        if (!batch.empty())
        {
            // Follow-ups of listener commands, which run outside any execution.
            sendSteps(batch);
            continue;
        }

        if (collapse)
        {
            request.setResult(CommandState::Completed);
            continue;
        }

        Command* command = findCommand(request.commandId);
        if (command == nullptr)
        {
            request.setResult(CommandState::Error);
            continue;
        }
        if (!drainOwedReplies(*command))
        {
            request.setResult(CommandState::Timeout);
            continue;
        }
        execute(*command, request);
        if (command->id == fenceCommandId && command->state.load() == CommandState::Completed)
            repliesOwed = false;
    }

    std::deque<juce::MidiMessage> rest;
    {
        std::lock_guard<std::mutex> guard(queueLock);
        rest.swap(steps);
    }
    sendSteps(rest);
}

void CommandManager::execute(Command& command, CommandRequest& request)
{
    // From here on its caller waits for the answer; one that has given up gets nothing sent.
    if (request.completion != nullptr && !request.completion->markSent())
        return;
    {
        std::lock_guard<std::mutex> guard(queueLock);
        executing = &command;
        executingSignalled = false;
        workerSending = true;
        executingCompletion = request.completion;
    }

    std::vector<juce::MidiMessage> messages;
    {
        std::lock_guard<std::mutex> guard(stepLock);
        // No MidiMessage is move-assigned here: the framework's move assignment leaks
        // the heap bytes of a long message it overwrites.
        const auto first = command.begin(request);
        if (!Command::isEmptyMessage(first))
        {
            messages.push_back(first);
            // Not stepwise: every request goes out back to back, the handler preparing each.
            while (!command.stepwise)
            {
                bool isLast = false;
                const auto next = command.nextRequest(isLast);
                if (Command::isEmptyMessage(next))
                    break;
                messages.push_back(next);
            }
        }
        // Published only once begun, so a failCurrentCommand() cannot be undone by begin().
        current = &command;
    }
    for (const auto& message : messages)
        sendToDelegates(message);

    // Null once the caller has heard the end from the thread that signalled it.
    const auto completion = waitForEnd(request.timeoutMs);
    // The signal, if it came, has been seen: this only turns a missing one into Timeout.
    const CommandState result = command.waitForCompletion(0);
    {
        // After this no reply is offered to the execution that has just ended.
        std::lock_guard<std::mutex> guard(stepLock);
        current = nullptr;
    }
    if (completion != nullptr)
        completion->finish(result);
}

std::shared_ptr<RequestCompletion> CommandManager::waitForEnd(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> guard(queueLock);
    for (;;)
    {
        // Messages first: a follow-up handed over just before the end still belongs to it.
        if (!steps.empty())
        {
            std::deque<juce::MidiMessage> batch;
            batch.swap(steps);
            workerSending = true;
            guard.unlock();
            sendSteps(batch);
            guard.lock();
            continue;
        }
        workerSending = false;
        if (executingSignalled)
            break;
        if (stepCondition.wait_until(guard, deadline) == std::cv_status::timeout && steps.empty() &&
            !executingSignalled)
            break;
    }
    executing = nullptr;
    std::shared_ptr<RequestCompletion> completion;
    completion.swap(executingCompletion);
    return completion;
}

void CommandManager::commandSignalled(Command& command)
{
    std::shared_ptr<RequestCompletion> completion;
    {
        std::lock_guard<std::mutex> guard(queueLock);
        if (&command != executing)
            return;
        executingSignalled = true;
        if (!workerSending && steps.empty())
            completion.swap(executingCompletion);
    }
    // The caller first: it is the one on the critical path, the worker only tidies up.
    if (completion != nullptr)
        completion->finish(command.state.load());
    stepCondition.notify_one();
}

void CommandManager::sendToDelegates(const juce::MidiMessage& message)
{
    call([&message](CommandDelegate*& delegate) { delegate->sendMidiMessage(message); });
}

void CommandManager::sendSteps(std::deque<juce::MidiMessage>& batch)
{
    for (const auto& message : batch)
    {
        try
        {
            sendToDelegates(message);
        }
        catch (const std::exception& e)
        {
            debugLog("sending failed: %s", e.what());
        }
    }
    batch.clear();
}

void CommandManager::handToWorker(const juce::MidiMessage& message)
{
    {
        std::lock_guard<std::mutex> guard(queueLock);
        steps.push_back(message);
    }
    // Only one of the two has a waiter: the worker idles on the first and executes on the second.
    queueCondition.notify_one();
    stepCondition.notify_one();
}

void CommandManager::handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage& message)
{
    if (message.getRawDataSize() > 0 && message.getRawData()[0] == 0xF8)
        return;

    bool matched = false;
    std::string currentName;
    {
        std::lock_guard<std::mutex> guard(stepLock);
        auto* command = current.load();
        if (command != nullptr)
            currentName = command->name;
        // An execution that has ended takes nothing more: a message of the pedal's own that
        // arrives before the worker lets it go would otherwise move its reply index and
        // leave its caller without the reply it had.
        if (command != nullptr && command->state.load() == CommandState::Processing)
        {
            bool finished = false;
            if (command->processResponse(message, finished))
            {
                matched = true;
                if (!finished && command->stepwise)
                {
                    bool isLast = false;
                    const auto next = command->nextRequest(isLast);
                    if (!Command::isEmptyMessage(next))
                        handToWorker(next);
                    // Handed over first, so the worker sends it before it lets the command go.
                    if (isLast && command->hasMoreSteps())
                        command->complete();
                }
            }
        }
        if (!matched)
        {
            for (auto& listener : listenerCommands)
            {
                bool finished = false;
                if (!listener.processResponse(message, finished))
                    continue;
                matched = true;
                if (!finished && listener.stepwise)
                {
                    bool isLast = false;
                    const auto next = listener.nextRequest(isLast);
                    if (!Command::isEmptyMessage(next))
                        handToWorker(next);
                }
                break;
            }
        }
    }

    if (!matched)
        logUnmatched(message, currentName);
}

void CommandManager::logUnmatched(const juce::MidiMessage& message, const std::string& commandName)
{
    if (message.isSysEx())
    {
        const int length = message.getSysExDataSize();
        if (length > 16)
            debugLog("Undefined sysEx MIDI message processing cmd <%s>: %d bytes", commandName.c_str(),
                     length);
        else
            debugLog("Undefined sysEx MIDI message processing cmd <%s>: %s", commandName.c_str(),
                     message.getDescription().toRawUTF8());
        return;
    }
    const int first = message.getRawDataSize() > 0 ? message.getRawData()[0] : 0;
    debugLog("Received undefined MIDI message: %s\n\tisProgramChange: %d, isMeta: %d, isController: %d",
             message.getDescription().toRawUTF8(), (first & 0xF0) == 0xC0 ? 1 : 0, first == 0xFF ? 1 : 0,
             (first & 0xF0) == 0xB0 ? 1 : 0);
}
