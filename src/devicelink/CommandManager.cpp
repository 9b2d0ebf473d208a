// SPDX-License-Identifier: GPL-3.0-or-later
#include "devicelink/CommandManager.h"

#include "devicelink/DebugLog.h"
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
    std::unique_lock<std::mutex> guard(senderLock);
    sendersDone.wait(guard, [this] { return runningSenders == 0; });
}

void CommandManager::addCommand(const Command& command)
{
    commands.push_back(command);
}

void CommandManager::addListenerCommand(const Command& command)
{
    listenerCommands.push_back(command);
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
    if (findCommand(request.commandId) == nullptr)
    {
        const std::string text = "ERROR enqueuing: unknown command - " + std::to_string(request.commandId);
        reportError(text);
        throw std::runtime_error(text);
    }

    bool notify = false;
    {
        std::lock_guard<std::mutex> guard(queueLock);
        const uint8_t next = static_cast<uint8_t>(writeIndex + 1);
        if (next == readIndex.load())
            return; // full: dropped, the caller's wait (if any) runs out
        queue[writeIndex] = std::move(request);
        writeIndex = next;
        // Set under the lock so a worker that just found the ring empty cannot miss it.
        int expected = 0;
        notify = wakeFlag.compare_exchange_strong(expected, 1);
    }
    if (notify)
        queueCondition.notify_all();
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

    const std::string text = "ERROR executing command : " + command->name + " - " + command->getStateName();
    reportError(text);
    throw std::runtime_error(text);
}

void CommandManager::failCurrentCommand()
{
    if (auto* command = current.load())
        command->fail();
}

void CommandManager::processQueue()
{
    while (!stopFlag.load())
    {
        CommandRequest request;
        bool collapse = false;
        {
            std::unique_lock<std::mutex> guard(queueLock);
            if (readIndex.load() == writeIndex)
            {
                queueCondition.wait_for(guard, std::chrono::milliseconds(quorvel::scaledMs(idleSliceMs)),
                                        [this] { return wakeFlag.load() == 1 || stopFlag.load(); });
                wakeFlag = 0;
                continue;
            }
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

        if (collapse)
        {
            request.setResult(CommandState::Completed);
            continue;
        }

        Command* command = findCommand(request.commandId);
        if (command == nullptr)
            continue;
        execute(*command, request);
    }
}

void CommandManager::execute(Command& command, CommandRequest& request)
{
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

    const CommandState result = command.waitForCompletion(request.timeoutMs);
    {
        // After this no reply is offered to the execution that has just ended.
        std::lock_guard<std::mutex> guard(stepLock);
        current = nullptr;
    }
    request.setResult(result);
}

void CommandManager::sendToDelegates(const juce::MidiMessage& message)
{
    call([&message](CommandDelegate*& delegate) { delegate->sendMidiMessage(message); });
}

void CommandManager::sendFromNewThread(juce::MidiMessage message)
{
    {
        std::lock_guard<std::mutex> guard(senderLock);
        ++runningSenders;
    }
    std::thread(
        [this, message]
        {
            try
            {
                sendToDelegates(message);
            }
            catch (const std::exception& e)
            {
                debugLog("sending failed: %s", e.what());
            }
            std::lock_guard<std::mutex> guard(senderLock);
            --runningSenders;
            sendersDone.notify_all();
        })
        .detach();
}

void CommandManager::handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage& message)
{
    if (message.getRawDataSize() > 0 && message.getRawData()[0] == 0xF8)
        return;

    juce::MidiMessage toSend; // assigned at most once (see execute)
    bool haveMessage = false;
    bool matched = false;
    std::string currentName;
    {
        std::lock_guard<std::mutex> guard(stepLock);
        if (auto* command = current.load())
        {
            currentName = command->name;
            bool finished = false;
            if (command->processResponse(message, finished))
            {
                matched = true;
                if (!finished && command->stepwise)
                {
                    bool isLast = false;
                    toSend = command->nextRequest(isLast);
                    haveMessage = !Command::isEmptyMessage(toSend);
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
                    toSend = listener.nextRequest(isLast);
                    haveMessage = !Command::isEmptyMessage(toSend);
                }
                break;
            }
        }
    }

    if (haveMessage)
        sendFromNewThread(toSend);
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
