// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "devicelink/Command.h"
#include "devicelink/CommandDelegate.h"
#include "devicelink/CommandRequest.h"
#include "devicelink/ErrorReporter.h"
#include "devicelink/ThreadSafeBroadcaster.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <juce_audio_devices/juce_audio_devices.h>

/** Runs the pedal's commands one at a time.

    Requests wait in a ring of 256 slots (at most 255 waiting). A request that collapses
    with the newest waiting one takes its place at once; one that finds the ring full makes
    room by dropping the oldest waiting request that a later one supersedes, and is refused
    (its completion set to Error) only when none does. One worker thread takes them in order, starts the
   command, sends its first message(s) to the registered CommandDelegates and waits for the execution to end
   or time out. Incoming MIDI goes first to the command being executed, then to the listener commands. The
   next request of a stepwise sequence is built on the MIDI input thread and handed to the worker, which sends
   it, so the input callback returns at once and every message of a command is on the wire before the next
    command's first one. The caller waiting for a command hears its end straight from
    the thread that ended it, once the worker has nothing of it left to send. Its wait for
    the answer starts when the request goes out (see RequestCompletion): a request never
    goes out after its caller has stopped waiting.

    A run of directly consecutive requests for one command and one coalesce key collapses
    to the last: the earlier ones complete as Completed without being sent, so repeated edits send only
    the newest values. A request with noCoalesce set, and any request a caller waits for
    through executeAndWait(), is always executed.

    Fill the command lists before the first request; they never change afterwards, so
    the Command pointers handed out stay valid for the life of the manager.
*/
class CommandManager : public ErrorReporter,
                       public juce::MidiInputCallback,
                       public ThreadSafeBroadcaster<CommandDelegate*>
{
public:
    /** Starts the worker thread. */
    CommandManager();

    /** Stops and joins the worker (it ends after the command it is executing, sending
        the follow-up messages it still holds); requests still waiting end as Error unsent. */
    ~CommandManager() override;

    void addCommand(const Command& command);
    void addListenerCommand(const Command& command);

    /** The first request command with this id, else the first listener command; null
        when there is none. */
    Command* findCommand(uint64_t id);

    /** Queues a copy and returns at once. Throws std::runtime_error (and records the
        text) for an id that no command has. */
    void enqueue(CommandRequest request);

    /** Queues a copy, waits up to its timeoutMs for the end and returns the command,
        whose reply patterns hold the captured replies. Throws std::runtime_error (and
        records the text) for an unknown id, and for an end other than Completed a
        CommandFailure (a NoAnswerError when the time ran out). */
    Command* executeAndWait(CommandRequest request);

    /** Fails the command being executed, which ends the worker's wait at once. */
    void failCurrentCommand();

    /** Gives up the command being executed for a peer that is still there and may yet
        answer what it was sent (a transfer making no progress): it ends as Timeout, so its
        caller gets a NoAnswerError. Before the next request the fence request runs, whose
        reply comes only after every reply still owed: those are dropped, and the next
        request takes only its own answer. Until a fence has had its own answer the replies
        stay owed, and a request whose fences all went unanswered ends as Timeout unsent. */
    void abandonCurrentCommand();

    /** Drops the mark that replies are owed, for a link whose peer has gone: a peer met
        again through new ports owes nothing of it. */
    void forgetOwedReplies() { repliesOwed = false; }

    /** The command whose request serves as the fence (a harmless request that the peer
        answers in every state, with a reply of its own pattern); 0, the default, for none.
        Set before the first request. */
    void setFenceCommand(uint64_t id) { fenceCommandId = id; }
    /** How long each fence waits for its reply (before test scaling), and how many fences
        a request waits behind before it is given up. */
    static constexpr int fenceTimeoutMs = 5000;
    static constexpr int fenceAttempts = 3;

    /** Waits up to limit until the worker rests: no request waiting, none being executed
        and no follow-up message left to send. Returns whether it got there. For harnesses
        that must know a run of traffic is over. */
    bool waitUntilIdle(std::chrono::microseconds limit);

    /** The command being executed, or null. */
    Command* getCurrentCommand() const { return current.load(); }

    /** Number of requests waiting in the ring. */
    int getPendingCount() const;

    void handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message) override;

    /** The worker's idle wait slice, in milliseconds (before test scaling). */
    static constexpr int idleSliceMs = 1500;
    static constexpr int ringSize = 256;

private:
    /** Whether next, queued right behind waiting, makes waiting superfluous. */
    static bool collapses(const CommandRequest& waiting, const CommandRequest& next);
    /** Under queueLock with the ring full: completes and removes the oldest waiting request
        that a later one (or the arriving one) supersedes. False when there is none. */
    bool dropOldestSuperseded(const CommandRequest& arriving);
    void processQueue();
    void execute(Command& command, CommandRequest& request);
    /** Runs the fence when an abandoned execution may still be answered. False when no
        fence had its own answer: next must not run, as it could take an owed reply. */
    bool drainOwedReplies(const Command& next);
    /** Sends the execution's follow-up messages until it has ended or timeoutMs ran out.
        Returns the caller's completion unless it has already been set. */
    std::shared_ptr<RequestCompletion> waitForEnd(int timeoutMs);
    void sendToDelegates(const juce::MidiMessage& message);
    void sendSteps(std::deque<juce::MidiMessage>& batch);
    void handToWorker(const juce::MidiMessage& message);
    void commandSignalled(Command& command);
    void watchSignals();
    void logUnmatched(const juce::MidiMessage& message, const std::string& commandName);

    std::array<CommandRequest, ringSize> queue;
    uint8_t writeIndex = 0; // guarded by queueLock
    std::atomic<uint8_t> readIndex{0};
    mutable std::mutex queueLock;
    std::condition_variable queueCondition;
    // The worker waits on it while it executes a command.
    std::condition_variable stepCondition;
    std::atomic<int> wakeFlag{0};
    // Set while the worker waits for work with nothing in hand; guarded by queueLock.
    bool workerResting = false;
    std::condition_variable restingCondition;
    std::atomic<bool> stopFlag{false};
    std::vector<Command> commands;
    std::vector<Command> listenerCommands;
    std::atomic<Command*> current{nullptr};
    uint64_t fenceCommandId = 0;
    // Set when an execution was given up while the peer may still answer it; only the
    // worker clears it.
    std::atomic<bool> repliesOwed{false};

    // Serialises stepping of commands between the worker and the MIDI input thread.
    // Never held while messages are sent or the queue's lock is taken.
    std::mutex stepLock;

    // The execution the worker is in, guarded by queueLock like the rest of this group.
    // Follow-up messages built on the MIDI input thread wait in `steps` for the worker.
    std::deque<juce::MidiMessage> steps;
    Command* executing = nullptr;
    bool executingSignalled = false;
    // Set while the worker still has messages of the execution to send; the caller's
    // completion is then left to the worker, so it cannot run ahead of the wire.
    bool workerSending = false;
    std::shared_ptr<RequestCompletion> executingCompletion;

    std::thread worker;
};
