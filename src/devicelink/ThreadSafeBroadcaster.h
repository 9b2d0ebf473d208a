// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "devicelink/DebugLog.h"
#include "devicelink/NotificationThread.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

/** A list of listeners of one interface with a synchronous and an asynchronous broadcast.

    The parameter may be given as the interface or as a pointer to it
    (ThreadSafeBroadcaster<Foo> and ThreadSafeBroadcaster<Foo*> are the same thing); the
    broadcaster stores plain pointers and never owns its listeners.

    Broadcasts run the listeners' code without holding the list's lock: they work on a
    copy of the list taken under it, in registration order. So a listener may add or
    remove listeners, broadcast again, or wait for a thread that does so, from inside a
    notification.

    Asynchronous notifications run on one thread that the broadcaster keeps for its
    whole life, in the order they were sent; one that blocks holds back those after it,
    so a listener hands longer work elsewhere (to the message thread with callAsync).
    Destruction drops the notifications not yet started and waits for the running one.

    Once removeListener() has returned, that listener receives no further notification:
    removal waits for notifications already running for it on other threads (a listener
    that removes itself from inside its own notification is not waited for). A listener
    can therefore remove itself in its destructor and be freed afterwards. Removal only
    waits; it never dispatches messages, so it must not be called on a thread that the
    listener's running notification is itself waiting for.

    setEnabled(false) mutes the broadcaster; muted notifications are dropped, never
    delivered later.
*/
template <typename T>
class ThreadSafeBroadcaster
{
public:
    using Listener = std::remove_pointer_t<T>;
    using Function = std::function<void(Listener*&)>;

    ThreadSafeBroadcaster() = default;
    ThreadSafeBroadcaster(const ThreadSafeBroadcaster&) = delete;
    ThreadSafeBroadcaster& operator=(const ThreadSafeBroadcaster&) = delete;

    virtual ~ThreadSafeBroadcaster()
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            for (auto& entry : listeners)
                entry->retire();
            listeners.clear();
        }
        notifier.stop();
    }

    /** Appends the listener; false (and no change) when it is already registered. */
    virtual bool addListener(Listener* listener)
    {
        std::lock_guard<std::mutex> guard(lock);
        if (findLocked(listener) != listeners.end())
            return false;
        listeners.push_back(std::make_shared<Entry>(listener));
        return true;
    }

    /** Removes the listener; false when it was not registered. On return no notification
        for it is running on another thread and none will start. */
    virtual bool removeListener(Listener* listener)
    {
        std::shared_ptr<Entry> entry;
        {
            std::lock_guard<std::mutex> guard(lock);
            auto it = findLocked(listener);
            if (it == listeners.end())
                return false;
            entry = *it;
            listeners.erase(it);
        }
        entry->retireAndWait();
        return true;
    }

    /** Calls fn for every listener in registration order on this thread. An exception
        from fn ends the broadcast and propagates to the caller. */
    void call(Function fn)
    {
        if (!enabled.load())
            return;
        for (auto& entry : snapshot())
            entry->deliver(fn);
    }

    /** Queues the broadcast for the broadcaster's notification thread and returns at once.
        It reaches the listeners registered now (still registered when their turn comes)
        in registration order, after every broadcast queued before it. An exception from
        fn is logged and ends only that listener's notification. */
    void callAsync(Function fn)
    {
        if (!enabled.load())
            return;
        auto targets = snapshot();
        if (targets.empty())
            return;
        notifier.post(
            [targets = std::move(targets), fn = std::move(fn)]() mutable
            {
                for (auto& entry : targets)
                    entry->deliverQuietly(fn);
            });
    }

    /** Mutes (false) or unmutes (true) every broadcast; returns the previous setting. */
    bool setEnabled(bool value) { return enabled.exchange(value); }

    bool isEnabled() const { return enabled.load(); }

    /** The registered listeners, in registration order, at the time of the call. */
    std::vector<Listener*> getListeners() const
    {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<Listener*> result;
        for (auto& entry : listeners)
            result.push_back(entry->listener);
        return result;
    }

private:
    /** One registration: the pointer plus the threads currently notifying it. */
    struct Entry
    {
        explicit Entry(Listener* l) : listener(l) {}

        /** Stops new notifications without waiting (used when the broadcaster dies). */
        void retire()
        {
            std::lock_guard<std::mutex> guard(mutex);
            retired = true;
        }

        /** Stops new notifications and waits for those running on other threads. */
        void retireAndWait()
        {
            const auto self = std::this_thread::get_id();
            std::unique_lock<std::mutex> guard(mutex);
            retired = true;
            const auto othersDone = [&] {
                return std::all_of(running.begin(), running.end(),
                                   [&](std::thread::id id) { return id == self; });
            };
            idle.wait(guard, othersDone);
        }

        void deliver(Function& fn)
        {
            {
                std::lock_guard<std::mutex> guard(mutex);
                if (retired)
                    return;
                running.push_back(std::this_thread::get_id());
            }
            struct Leave
            {
                Entry& e;
                ~Leave() { e.leave(); }
            } leaveOnExit{*this};
            Listener* target = listener;
            fn(target);
        }

        void deliverQuietly(Function& fn)
        {
            try
            {
                deliver(fn);
            }
            catch (const std::exception& e)
            {
                // Nobody waits for an asynchronous notification, so there is nobody to
                // hand the exception to; letting it escape would end the process.
                debugLog("asynchronous notification failed: %s", e.what());
            }
            catch (...)
            {
                debugLog("asynchronous notification failed");
            }
        }

        void leave()
        {
            std::lock_guard<std::mutex> guard(mutex);
            auto it = std::find(running.begin(), running.end(), std::this_thread::get_id());
            if (it != running.end())
                running.erase(it);
            idle.notify_all();
        }

        Listener* const listener;
        std::mutex mutex;
        std::condition_variable idle;
        std::vector<std::thread::id> running;
        bool retired = false;
    };

    using EntryList = std::vector<std::shared_ptr<Entry>>;

    typename EntryList::iterator findLocked(Listener* listener)
    {
        return std::find_if(listeners.begin(), listeners.end(),
                            [listener](const std::shared_ptr<Entry>& e) { return e->listener == listener; });
    }

    EntryList snapshot() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return listeners;
    }

    /** Guards the listener list only; never held while a listener runs. */
    mutable std::mutex lock;
    EntryList listeners;
    std::atomic<bool> enabled{true};
    NotificationThread notifier;
};
