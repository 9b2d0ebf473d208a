// SPDX-License-Identifier: GPL-3.0-or-later
#include "devicelink/LoopbackMidiBackend.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <thread>

//==============================================================================
/** One thread running queued deliveries in order. Each runs under deliveryLock, so a
    caller that takes that lock after unregistering a target knows none is running. */
class LoopbackMidiBackend::Dispatcher
{
public:
    Dispatcher() : thread([this] { run(); }) {}

    // Lets a delivery in progress finish but drops the tasks still queued, because run() tests
    // stopping before it takes another. Must not run on the dispatcher's own thread, which cannot
    // join itself.
    ~Dispatcher()
    {
        {
            // Set under the lock so that the thread cannot test its wait condition, miss the
            // change and then sleep through the notification.
            std::lock_guard<std::mutex> guard(queueLock);
            stopping = true;
        }
        queueChanged.notify_all();
        thread.join();
    }

    // Takes queueLock only and never waits for a delivery, so a running delivery may post more
    // work, even to its own thread.
    void post(std::function<void()> task)
    {
        {
            std::lock_guard<std::mutex> guard(queueLock);
            tasks.push_back(std::move(task));
        }
        // The worker and callers of waitIdle() sleep on the same condition variable; waking just
        // one could pick a waitIdle() caller and leave the task lying.
        queueChanged.notify_all();
    }

    /** True when nothing was queued or running; otherwise waits for that and returns false. */
    bool waitIdle()
    {
        // busy stays true while a task runs, so a delivery that called this on its own thread
        // would wait for itself for ever.
        std::unique_lock<std::mutex> guard(queueLock);
        if (tasks.empty() && !busy)
            return true;
        queueChanged.wait(guard, [this] { return tasks.empty() && !busy; });
        return false;
    }

    /** Waits until no delivery is running, unless called from a delivery. */
    void waitForRunningDelivery()
    {
        // A delivery already holds deliveryLock, and a std::mutex cannot be taken twice by one
        // thread.
        if (std::this_thread::get_id() == thread.get_id())
            return;
        // Getting the lock is the whole wait. Tasks still queued are not waited for, so callers
        // first change the state that those tasks check.
        std::lock_guard<std::mutex> guard(deliveryLock);
    }

private:
    void run()
    {
        for (;;)
        {
            // Lives until the end of the round, so what the task captured, such as a reference to
            // a peer, is released after deliveryLock has been given back.
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> guard(queueLock);
                queueChanged.wait(guard, [this] { return stopping || !tasks.empty(); });
                if (stopping)
                    return;
                task = std::move(tasks.front());
                tasks.pop_front();
                // Set in the same locked step as the pop, so waitIdle() cannot see an empty queue
                // while the popped task has yet to run.
                busy = true;
            }
            {
                // A task may be popped but not yet hold this lock when waitForRunningDelivery()
                // passes. That is why deliverToPeer() and deliverToHost() look up the pair or
                // input again once they run.
                std::lock_guard<std::mutex> guard(deliveryLock);
                try
                {
                    task();
                }
                catch (...)
                {
                    // A throwing peer or callback must not take the delivery thread down.
                }
            }
            {
                std::lock_guard<std::mutex> guard(queueLock);
                busy = false;
            }
            queueChanged.notify_all();
        }
    }

    std::mutex queueLock;
    std::condition_variable queueChanged;
    std::deque<std::function<void()>> tasks;
    bool busy = false;
    bool stopping = false;
    std::mutex deliveryLock;
    // Declared last because members are built in order: the thread enters run() at once and needs
    // the locks, queue and flags above.
    std::thread thread;
};

//==============================================================================
struct LoopbackMidiBackend::Pair
{
    std::string inputName;
    std::string outputName;
    // Empty when the pair has no port in that direction; the same goes for outputIdentifier.
    std::string inputIdentifier;
    std::string outputIdentifier;
    // Null when nobody is behind the ports; messages from the host are then dropped.
    std::shared_ptr<LoopbackPeer> peer;
    bool present = true;
};

// A handle owned by whoever opened it, while the backend keeps a plain pointer to it in inputs.
// The destructor takes that pointer out again, so the backend must outlive the handle.
class LoopbackMidiBackend::Input : public MidiBackendInput
{
public:
    Input(LoopbackMidiBackend& b, std::string id, juce::MidiInputCallback* cb)
        : backend(b), identifier(std::move(id)), callback(cb)
    {
    }
    ~Input() override { backend.stopInput(this); }

    void start() override
    {
        std::lock_guard<std::mutex> guard(backend.lock);
        started = true;
    }

    // The flag is cleared first, so later deliveries skip this input, and then the current one is
    // waited for. The wait is outside backend.lock because deliverToHost() takes that lock during
    // a delivery; holding it here would deadlock.
    void stop() override
    {
        {
            std::lock_guard<std::mutex> guard(backend.lock);
            started = false;
        }
        backend.inputThread->waitForRunningDelivery();
    }

    LoopbackMidiBackend& backend;
    const std::string identifier;
    juce::MidiInputCallback* const callback;
    bool started = false; // guarded by backend.lock
};

class LoopbackMidiBackend::Output : public MidiBackendOutput
{
public:
    Output(LoopbackMidiBackend& b, std::string id) : backend(b), identifier(std::move(id)) {}
    ~Output() override { backend.closeOutput(this); }

    // Returns once the message is queued; the peer hears it later on the peer thread.
    void sendMessageNow(const juce::MidiMessage& message) override
    {
        backend.sendFromHost(identifier, message);
    }
    // Nothing to stop: the handle has no thread, and the peer thread belongs to the backend and
    // serves all outputs.
    void stopBackgroundThread() override {}

    LoopbackMidiBackend& backend;
    // The port is remembered, not the peer, so after attachPeer() replaces the peer an open handle
    // reaches the new one.
    const std::string identifier;
};

//==============================================================================
void LoopbackPeer::sendToHost(const juce::MidiMessage& message)
{
    // Loaded once, so the null test and the call use the same pointer even if the peer is detached
    // in between.
    if (auto* backend = owner.load())
        backend->sendFromPeer(this, message);
}

void LoopbackPeer::sendSysExToHost(const std::vector<uint8_t>& body)
{
    static const juce::uint8 noBytes = 0; // an empty vector's data() may be null
    sendToHost(juce::MidiMessage::createSysExMessage(body.empty() ? &noBytes : body.data(),
                                                     static_cast<int>(body.size())));
}

//==============================================================================
LoopbackMidiBackend::LoopbackMidiBackend()
    : peerThread(std::make_unique<Dispatcher>()), inputThread(std::make_unique<Dispatcher>())
{
}

LoopbackMidiBackend::~LoopbackMidiBackend()
{
    // Clears each attached peer's owner, so a later sendToHost() is dropped instead of reaching a
    // destroyed backend.
    removeAll();
    // Stop the threads before the pair list they read goes away.
    peerThread.reset();
    // Goes after the peer thread, since a peer's last delivery may still post an answer to this
    // one.
    inputThread.reset();
}

LoopbackMidiBackend& LoopbackMidiBackend::instance()
{
    static LoopbackMidiBackend backend;
    return backend;
}

// The caller must hold lock. The pointer is good only until pairs next grows or shrinks, as that
// may move the elements.
LoopbackMidiBackend::Pair* LoopbackMidiBackend::findPairLocked(const std::string& inputName,
                                                               const std::string& outputName)
{
    for (auto& pair : pairs)
        if (pair.inputName == inputName && pair.outputName == outputName)
            return &pair;
    return nullptr;
}

void LoopbackMidiBackend::attachPeer(const std::string& inputName, const std::string& outputName,
                                     std::shared_ptr<LoopbackPeer> peer)
{
    // Declared outside the locked block: if this is the last reference, the old peer is destroyed
    // after the lock is released and its running delivery has ended.
    std::shared_ptr<LoopbackPeer> replaced;
    // Kept because peer is moved from below, before the comparison with replaced.
    LoopbackPeer* const incoming = peer.get();
    {
        std::lock_guard<std::mutex> guard(lock);
        if (incoming != nullptr)
            incoming->owner.store(this);
        if (auto* existing = findPairLocked(inputName, outputName))
        {
            replaced = std::move(existing->peer);
            existing->peer = std::move(peer);
        }
        else
        {
            // The first pair gets loopback-in-1 and loopback-out-1. Numbers are not reused, so a
            // handle left from a removed pair cannot match a pair attached later under the same
            // names.
            const auto id = std::to_string(nextPairId++);
            Pair pair;
            pair.inputName = inputName;
            pair.outputName = outputName;
            pair.inputIdentifier = inputName.empty() ? std::string() : "loopback-in-" + id;
            pair.outputIdentifier = outputName.empty() ? std::string() : "loopback-out-" + id;
            pair.peer = std::move(peer);
            pairs.push_back(std::move(pair));
        }
        // Attaching the same peer again must not clear the owner that was set just above.
        if (replaced != nullptr && replaced.get() != incoming)
            replaced->owner.store(nullptr);
    }
    if (replaced != nullptr)
        waitForPeerDeliveries();
}

// The caller must hold lock. Peers are moved into removed rather than dropped, so that a last
// reference, and with it the peer's destructor, goes only after the caller has released the lock.
void LoopbackMidiBackend::erasePairsLocked(std::vector<std::shared_ptr<LoopbackPeer>>& removed,
                                           const std::function<bool(const Pair&)>& which)
{
    for (auto it = pairs.begin(); it != pairs.end();)
    {
        if (which(*it))
        {
            if (it->peer != nullptr)
            {
                it->peer->owner.store(nullptr);
                removed.push_back(std::move(it->peer));
            }
            it = pairs.erase(it);
        }
        else
            ++it;
    }
}

void LoopbackMidiBackend::detachPeer(LoopbackPeer* peer)
{
    std::vector<std::shared_ptr<LoopbackPeer>> removed;
    {
        std::lock_guard<std::mutex> guard(lock);
        erasePairsLocked(removed, [peer](const Pair& p) { return p.peer.get() == peer; });
    }
    // removed still holds the peer during this wait, so a delivery in progress does not lose it;
    // the reference is dropped on return.
    waitForPeerDeliveries();
}

// Input and output handles stay in their lists, but their identifiers no longer match a pair, so
// messages through them are dropped.
void LoopbackMidiBackend::removePorts(const std::string& inputName, const std::string& outputName)
{
    std::vector<std::shared_ptr<LoopbackPeer>> removed;
    {
        std::lock_guard<std::mutex> guard(lock);
        erasePairsLocked(removed, [&](const Pair& p)
                         { return p.inputName == inputName && p.outputName == outputName; });
    }
    waitForPeerDeliveries();
}

void LoopbackMidiBackend::removeAll()
{
    std::vector<std::shared_ptr<LoopbackPeer>> removed;
    {
        std::lock_guard<std::mutex> guard(lock);
        erasePairsLocked(removed, [](const Pair&) { return true; });
    }
    waitForPeerDeliveries();
}

// Must be called without lock: the delivery being waited for may need it to finish, in
// deliverToPeer() or in a peer's sendToHost().
void LoopbackMidiBackend::waitForPeerDeliveries()
{
    if (peerThread != nullptr)
        peerThread->waitForRunningDelivery();
}

// The pair keeps its identifiers while absent, so handles opened before carry messages again once
// it is back. Unknown names are ignored.
void LoopbackMidiBackend::setPortsPresent(const std::string& inputName, const std::string& outputName,
                                          bool present)
{
    std::lock_guard<std::mutex> guard(lock);
    if (auto* pair = findPairLocked(inputName, outputName))
        pair->present = present;
}

void LoopbackMidiBackend::flush()
{
    // Answers to deliveries may queue more work in the other direction: repeat until a
    // whole round found both threads idle.
    for (;;)
    {
        const bool peerIdle = peerThread->waitIdle();
        const bool inputIdle = inputThread->waitIdle();
        if (peerIdle && inputIdle)
            return;
    }
}

// Goes from name to identifier to handle, as handles know only identifiers. Several pairs may
// share an input name, so each is tried, and an absent pair still counts while its handle is
// started.
bool LoopbackMidiBackend::isInputOpen(const std::string& inputName) const
{
    std::lock_guard<std::mutex> guard(lock);
    for (const auto& pair : pairs)
        if (pair.inputName == inputName)
            for (auto* input : inputs)
                if (input->identifier == pair.inputIdentifier && input->started)
                    return true;
    return false;
}

// Outputs have no started state; a handle counts from openOutput() until it is destroyed.
bool LoopbackMidiBackend::isOutputOpen(const std::string& outputName) const
{
    std::lock_guard<std::mutex> guard(lock);
    for (const auto& pair : pairs)
        if (pair.outputName == outputName)
            for (auto* output : outputs)
                if (output->identifier == pair.outputIdentifier)
                    return true;
    return false;
}

std::vector<MidiPortInfo> LoopbackMidiBackend::getInputPorts()
{
    std::lock_guard<std::mutex> guard(lock);
    std::vector<MidiPortInfo> result;
    for (const auto& pair : pairs)
        if (pair.present && !pair.inputName.empty())
            result.push_back({pair.inputName, pair.inputIdentifier});
    return result;
}

std::vector<MidiPortInfo> LoopbackMidiBackend::getOutputPorts()
{
    std::lock_guard<std::mutex> guard(lock);
    std::vector<MidiPortInfo> result;
    for (const auto& pair : pairs)
        if (pair.present && !pair.outputName.empty())
            result.push_back({pair.outputName, pair.outputIdentifier});
    return result;
}

std::unique_ptr<MidiBackendInput> LoopbackMidiBackend::openInput(const std::string& identifier,
                                                                 juce::MidiInputCallback* callback)
{
    std::lock_guard<std::mutex> guard(lock);
    // The empty identifier is refused first, because a pair without an input stores exactly that
    // and would match.
    const bool available =
        !identifier.empty() &&
        std::any_of(pairs.begin(), pairs.end(),
                    [&](const Pair& p) { return p.present && p.inputIdentifier == identifier; });
    if (!available || callback == nullptr)
        return nullptr;
    auto input = std::make_unique<Input>(*this, identifier, callback);
    // Registered but not started, so deliverToHost() skips it until start(). Opening one port
    // twice gives two handles, and both receive.
    inputs.push_back(input.get());
    return input;
}

std::unique_ptr<MidiBackendOutput> LoopbackMidiBackend::openOutput(const std::string& identifier)
{
    std::lock_guard<std::mutex> guard(lock);
    const bool available =
        !identifier.empty() &&
        std::any_of(pairs.begin(), pairs.end(),
                    [&](const Pair& p) { return p.present && p.outputIdentifier == identifier; });
    if (!available)
        return nullptr;
    auto output = std::make_unique<Output>(*this, identifier);
    outputs.push_back(output.get());
    return output;
}

// Called from the handle's destructor. Once it is off the list no new delivery picks it up, and
// the wait, made after lock is released, covers one that has already copied its callback.
void LoopbackMidiBackend::stopInput(Input* input)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        input->started = false;
        inputs.erase(std::remove(inputs.begin(), inputs.end(), input), inputs.end());
    }
    inputThread->waitForRunningDelivery();
}

// Needs no wait: queued messages carry their own copy of the identifier and do not refer to the
// handle, so they are still delivered.
void LoopbackMidiBackend::closeOutput(Output* output)
{
    std::lock_guard<std::mutex> guard(lock);
    outputs.erase(std::remove(outputs.begin(), outputs.end(), output), outputs.end());
}

void LoopbackMidiBackend::sendFromHost(const std::string& outputIdentifier, const juce::MidiMessage& message)
{
    std::shared_ptr<LoopbackPeer> peer;
    {
        std::lock_guard<std::mutex> guard(lock);
        for (const auto& pair : pairs)
            if (pair.outputIdentifier == outputIdentifier && pair.present)
                peer = pair.peer;
    }
    if (peer == nullptr)
        return;
    // Everything is captured by value: the output handle may be gone when this runs, and the
    // shared pointer keeps the peer alive until then.
    peerThread->post([this, outputIdentifier, peer, message]
                     { deliverToPeer(outputIdentifier, peer, message); });
}

void LoopbackMidiBackend::deliverToPeer(const std::string& outputIdentifier,
                                        const std::shared_ptr<LoopbackPeer>& peer,
                                        const juce::MidiMessage& message)
{
    {
        // The pair may have gone or changed hands since the message was queued.
        std::lock_guard<std::mutex> guard(lock);
        // The peer is compared too, so a message queued for a replaced peer is dropped and not
        // handed to its successor.
        const bool stillThere =
            std::any_of(pairs.begin(), pairs.end(),
                        [&](const Pair& p)
                        { return p.outputIdentifier == outputIdentifier && p.present && p.peer == peer; });
        if (!stillThere)
            return;
    }
    // Called without lock, because a peer that answers from here comes back through
    // sendFromPeer(), which takes it.
    peer->onMessageFromHost(message);
}

void LoopbackMidiBackend::sendFromPeer(LoopbackPeer* peer, const juce::MidiMessage& message)
{
    std::string identifier;
    {
        std::lock_guard<std::mutex> guard(lock);
        for (const auto& pair : pairs)
            if (pair.peer.get() == peer && pair.present)
                identifier = pair.inputIdentifier;
    }
    // Covers three cases at once: no pair for this peer, ports that are absent, and a pair without
    // an input.
    if (identifier.empty())
        return;
    inputThread->post([this, identifier, message] { deliverToHost(identifier, message); });
}

// Receivers are chosen now, not when the message was queued: an input started in between gets it,
// one stopped in between does not.
void LoopbackMidiBackend::deliverToHost(const std::string& inputIdentifier, const juce::MidiMessage& message)
{
    // Callbacks are copied under lock and called after it is released, so a receiver may send or
    // open ports without deadlock.
    std::vector<juce::MidiInputCallback*> callbacks;
    {
        std::lock_guard<std::mutex> guard(lock);
        const bool present =
            std::any_of(pairs.begin(), pairs.end(),
                        [&](const Pair& p) { return p.inputIdentifier == inputIdentifier && p.present; });
        if (!present)
            return;
        for (auto* input : inputs)
            if (input->identifier == inputIdentifier && input->started)
                callbacks.push_back(input->callback);
    }
    // Runs with the input thread's delivery lock held, so an input that stops waits for
    // this to end and never sees a message afterwards.
    for (auto* callback : callbacks)
        callback->handleIncomingMidiMessage(nullptr, message);
}
