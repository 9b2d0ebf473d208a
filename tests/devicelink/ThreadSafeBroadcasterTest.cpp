// SPDX-License-Identifier: GPL-3.0-or-later
#include "devicelink/ThreadSafeBroadcaster.h"
#include "support/PumpUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <numeric>
#include <stdexcept>

using namespace std::chrono_literals;

namespace
{
// The listener interface the broadcasters below are made for. The tag tells a test which broadcast
// a call came from.
struct Probe
{
    virtual ~Probe() = default;
    virtual void ping(int tag) = 0;
};

/** Records every ping; thread-safe so async deliveries can be awaited. */
struct Recorder : Probe
{
    void ping(int tag) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        tags.push_back(tag);
        changed.notify_all();
    }
    // The condition is tested before waiting, so pings that came in earlier count too. Returns
    // false if fewer than n have arrived when the limit runs out.
    bool waitForCount(size_t n, std::chrono::milliseconds limit = 5000ms)
    {
        std::unique_lock<std::mutex> guard(mutex);
        return changed.wait_for(guard, limit, [&] { return tags.size() >= n; });
    }
    size_t count()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return tags.size();
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> tags;
};

/** Runs fn on a thread of its own and reports whether it finished in time; a deadlocked
    run is left behind rather than hanging the whole test binary. */
bool finishesWithin(std::function<void()> fn, std::chrono::milliseconds limit = 5000ms)
{
    // The promise is shared with the thread, which may still be running and set it after this
    // function has given up and returned.
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    std::thread(
        [fn, done]
        {
            fn();
            done->set_value();
        })
        .detach();
    // A future taken from a promise does not block when it is destroyed. One from std::async would
    // wait for the thread, and a deadlock would hang the test after all.
    return future.wait_for(limit) == std::future_status::ready;
}

using Broadcaster = ThreadSafeBroadcaster<Probe*>;
} // namespace

TEST(ThreadSafeBroadcaster, RegistersOnceAndCallsInRegistrationOrder)
{
    Broadcaster b;
    std::vector<int> order;
    struct Ordered : Probe
    {
        Ordered(std::vector<int>& o, int i) : order(o), id(i) {}
        void ping(int) override { order.push_back(id); }
        std::vector<int>& order;
        int id;
    } first(order, 1), second(order, 2), third(order, 3);

    // Registered as 2, 1, 3, so the expected order can come neither from the ids nor from the
    // order of declaration.
    EXPECT_TRUE(b.addListener(&second));
    EXPECT_TRUE(b.addListener(&first));
    // A second registration is refused and must not move the listener or make it be called twice.
    EXPECT_FALSE(b.addListener(&second));
    EXPECT_TRUE(b.addListener(&third));
    EXPECT_FALSE(b.removeListener(nullptr));

    b.call([](Probe*& p) { p->ping(0); });
    EXPECT_EQ(order, (std::vector<int>{2, 1, 3}));

    EXPECT_TRUE(b.removeListener(&first));
    EXPECT_FALSE(b.removeListener(&first));
    order.clear();
    b.call([](Probe*& p) { p->ping(0); });
    EXPECT_EQ(order, (std::vector<int>{2, 3}));
}

TEST(ThreadSafeBroadcaster, MutedBroadcastsAreDroppedNotDeferred)
{
    Broadcaster b;
    Recorder r;
    b.addListener(&r);
    // setEnabled returns the state before the call: true here, and false when it is switched on
    // again below.
    EXPECT_TRUE(b.setEnabled(false));
    EXPECT_FALSE(b.isEnabled());
    b.call([](Probe*& p) { p->ping(1); });
    b.callAsync([](Probe*& p) { p->ping(2); });
    EXPECT_FALSE(b.setEnabled(true));

    b.call([](Probe*& p) { p->ping(3); });
    // That something does not happen cannot be awaited, so this gives a wrongly deferred ping 2
    // time to arrive.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(r.tags, (std::vector<int>{3}));
}

TEST(ThreadSafeBroadcaster, CallAsyncReachesEveryListenerOnOtherThreads)
{
    Broadcaster b;
    struct ThreadRecorder : Recorder
    {
        // The thread id is stored before the tag, so once two tags are counted both ids are
        // present. The inner block has to end first, because Recorder::ping locks the same mutex
        // and it is not recursive.
        void ping(int tag) override
        {
            {
                std::lock_guard<std::mutex> guard(mutex);
                threads.push_back(std::this_thread::get_id());
            }
            Recorder::ping(tag);
        }
        std::vector<std::thread::id> threads;
    };
    ThreadRecorder listeners[4];
    for (auto& l : listeners)
        b.addListener(&l);

    b.callAsync([](Probe*& p) { p->ping(7); });
    b.callAsync([](Probe*& p) { p->ping(8); });
    for (auto& l : listeners)
    {
        ASSERT_TRUE(l.waitForCount(2));
        std::lock_guard<std::mutex> guard(l.mutex);
        EXPECT_NE(l.threads[0], std::this_thread::get_id());
        // Only the arrival of both broadcasts matters here; their order has a test of its own
        // further down.
        std::sort(l.tags.begin(), l.tags.end());
        EXPECT_EQ(l.tags, (std::vector<int>{7, 8}));
    }
    // The listeners are declared after the broadcaster and so are destroyed before it; they must
    // be off its list by then.
    for (auto& l : listeners)
        b.removeListener(&l);
}

TEST(ThreadSafeBroadcaster, RemoveWaitsForRunningNotificationAndStopsLaterOnes)
{
    Broadcaster b;
    struct Slow : Probe
    {
        void ping(int) override
        {
            entered.set_value();
            std::this_thread::sleep_for(150ms);
            finished = true;
            if (removed)
                lateCall = true;
        }
        std::promise<void> entered;
        std::atomic<bool> finished{false}, removed{false}, lateCall{false};
    } slow;
    b.addListener(&slow);

    b.callAsync([](Probe*& p) { p->ping(0); });
    // Makes sure the notification is already running, so the removal really has something to wait
    // for.
    slow.entered.get_future().wait();
    ASSERT_TRUE(b.removeListener(&slow));
    // The notification sleeps for 150 ms after it has been entered, so a removal that did not wait
    // would return with this flag still false.
    EXPECT_TRUE(slow.finished) << "removeListener returned while a notification was still running";
    slow.removed = true;

    b.call([](Probe*& p) { p->ping(1); });
    b.callAsync([](Probe*& p) { p->ping(2); });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(slow.lateCall);
}

TEST(ThreadSafeBroadcaster, NoNotificationAfterRemoveUnderConcurrentBroadcasts)
{
    Broadcaster b;
    struct Guarded : Probe
    {
        void ping(int) override
        {
            // The flag is cleared only after removeListener has returned, so a ping that finds it
            // false has run on past the removal.
            if (!alive)
                violation = true;
        }
        std::atomic<bool> alive{true}, violation{false};
    };
    std::atomic<bool> stop{false};
    std::vector<std::thread> senders;
    // One sender broadcasts asynchronously and two directly, so removal has to hold against both
    // ways at once.
    for (int i = 0; i < 3; ++i)
        senders.emplace_back(
            [&, i]
            {
                while (!stop)
                {
                    if (i == 0)
                        b.callAsync([](Probe*& p) { p->ping(0); });
                    else
                        b.call([](Probe*& p) { p->ping(0); });
                    std::this_thread::yield();
                }
            });

    for (int round = 0; round < 200; ++round)
    {
        // A new listener each round, freed at its end as a real owner would do, which makes the
        // guarantee of removeListener the only protection.
        auto listener = std::make_unique<Guarded>();
        b.addListener(listener.get());
        std::this_thread::yield();
        b.removeListener(listener.get());
        listener->alive = false;
        // Keep the object readable a moment so a late call is caught, not a crash.
        std::this_thread::sleep_for(1ms);
        EXPECT_FALSE(listener->violation) << "round " << round;
    }
    stop = true;
    for (auto& t : senders)
        t.join();
}

TEST(ThreadSafeBroadcaster, ListenerMayRemoveItselfFromItsOwnNotification)
{
    Broadcaster b;
    struct SelfRemoving : Recorder
    {
        explicit SelfRemoving(Broadcaster& br) : broadcaster(br) {}
        void ping(int tag) override
        {
            Recorder::ping(tag);
            // The removal comes from inside the notification that it would normally wait for. If
            // it waited for its own call, it could never return.
            broadcaster.removeListener(this);
        }
        Broadcaster& broadcaster;
    } sync(b), async(b);

    b.addListener(&sync);
    EXPECT_TRUE(finishesWithin([&] { b.call([](Probe*& p) { p->ping(1); }); }));
    EXPECT_EQ(sync.count(), 1u);

    // The first listener has already taken itself off the list, so this broadcast reaches only the
    // second one.
    b.addListener(&async);
    b.callAsync([](Probe*& p) { p->ping(2); });
    ASSERT_TRUE(async.waitForCount(1));
    EXPECT_TRUE(finishesWithin(
        [&]
        {
            // The ping is recorded before the listener removes itself, so a count of one does not
            // yet mean it has left the list. Polling waits for that second step.
            while (!b.getListeners().empty())
                std::this_thread::sleep_for(1ms);
        }));
}

TEST(ThreadSafeBroadcaster, ListenerWaitingForThreadThatAddsListenerDoesNotDeadlock)
{
    Broadcaster b;
    Recorder late;
    struct Waiting : Probe
    {
        Waiting(Broadcaster& br, Probe& l) : broadcaster(br), newcomer(l) {}
        void ping(int) override
        {
            // The nested broadcast reaches this listener again while its first ping is still
            // waiting. Returning at once keeps it from starting yet another thread and so on.
            if (nested.exchange(true))
                return;
            // Hands work to another thread and waits for it, as a component does with
            // the message thread; that thread touches the broadcaster.
            std::async(std::launch::async,
                       [this]
                       {
                           // Another thread needs the broadcaster while ping waits for that
                           // thread. A lock held by call during a notification would stop both for
                           // good.
                           broadcaster.addListener(&newcomer);
                           broadcaster.call([](Probe*& p) { p->ping(9); });
                       })
                .get();
        }
        Broadcaster& broadcaster;
        Probe& newcomer;
        std::atomic<bool> nested{false};
    } waiting(b, late);
    b.addListener(&waiting);

    EXPECT_TRUE(finishesWithin([&] { b.call([](Probe*& p) { p->ping(1); }); }));
    // The newcomer surely gets the nested ping 9. Whether the outer broadcast still reaches it is
    // left open, hence "at least".
    EXPECT_GE(late.count(), 1u);
    EXPECT_TRUE(finishesWithin(
        [&]
        {
            b.removeListener(&late);
            b.removeListener(&waiting);
        }));
}

TEST(ThreadSafeBroadcaster, ExceptionFromListenerPropagatesAndLeavesBroadcasterUsable)
{
    ThreadSafeBroadcaster<Probe> b; // the interface itself works as the parameter too
    struct Throwing : Probe
    {
        void ping(int) override { throw std::runtime_error("listener failed"); }
    } throwing;
    Recorder after;
    b.addListener(&throwing);
    b.addListener(&after);

    // The throwing listener was registered first, so in a direct call the exception reaches the
    // caller before the second one is notified.
    EXPECT_THROW(b.call([](Probe*& p) { p->ping(0); }), std::runtime_error);
    EXPECT_EQ(after.count(), 0u);

    b.callAsync([](Probe*& p) { p->ping(1); });
    // In an asynchronous broadcast there is no caller to receive the exception, and one listener's
    // failure must not keep the others from being notified.
    ASSERT_TRUE(after.waitForCount(1));
    EXPECT_TRUE(finishesWithin(
        [&]
        {
            // Removal waits for running notifications, so one that ended by an exception must
            // count as finished too, or this would hang.
            b.removeListener(&throwing);
            b.call([](Probe*& p) { p->ping(2); });
        }));
    // The two are ping 1 from the asynchronous broadcast and ping 2 from the direct one.
    EXPECT_TRUE(after.waitForCount(2));
    b.removeListener(&after);
}

TEST(ThreadSafeBroadcaster, AsyncNotificationsKeepTheirOrderOnOneLongLivedThread)
{
    Broadcaster b;
    struct Counting : Probe
    {
        explicit Counting(std::vector<int>& d) : deliveries(d) {}
        void ping(int tag) override
        {
            // Counts per thread: only a thread that carried every earlier delivery has seen them all.
            thread_local int deliveredHere = 0;
            std::lock_guard<std::mutex> guard(*lock);
            // Both listeners share the thread's counter, so a single thread yields 1, 2, 3 up to
            // 200. With two threads each would start at 1 and numbers would repeat.
            deliveries.push_back(++deliveredHere);
            tags.push_back(tag);
        }
        std::vector<int>& deliveries;
        std::vector<int> tags;
        std::mutex* lock = nullptr;
    };
    std::mutex lock;
    std::vector<int> deliveries;
    Counting first(deliveries), second(deliveries);
    // Both write to the same deliveries vector, so they need one common lock, not one each.
    first.lock = second.lock = &lock;
    b.addListener(&first);
    b.addListener(&second);

    constexpr int broadcasts = 100;
    for (int tag = 0; tag < broadcasts; ++tag)
        b.callAsync([tag](Probe*& p) { p->ping(tag); });

    // Each broadcast goes to two listeners: 100 tags per listener, but 200 deliveries.
    std::vector<int> expectedTags(broadcasts), expectedDeliveries(2 * broadcasts);
    std::iota(expectedTags.begin(), expectedTags.end(), 0);
    std::iota(expectedDeliveries.begin(), expectedDeliveries.end(), 1);
    ASSERT_TRUE(finishesWithin(
        [&]
        {
            for (;;)
            {
                {
                    std::lock_guard<std::mutex> guard(lock);
                    if (deliveries.size() >= expectedDeliveries.size())
                        return;
                }
                std::this_thread::sleep_for(1ms);
            }
        }));
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(first.tags, expectedTags);
    EXPECT_EQ(second.tags, expectedTags);
    EXPECT_EQ(deliveries, expectedDeliveries) << "notifications were spread over several threads";
}

TEST(ThreadSafeBroadcaster, RemovalOnMessageThreadWaitsWithoutDispatchingMessages)
{
    // A page removes itself in its destructor on the message thread while an asynchronous
    // notification for it is still running: nothing queued for the message thread (timers,
    // posted jobs, repaints) may run inside that destructor.
    ASSERT_TRUE(juce::MessageManager::getInstance()->isThisTheMessageThread());
    Broadcaster b;
    struct Busy : Probe
    {
        void ping(int) override
        {
            entered = true;
            std::this_thread::sleep_for(100ms);
            finished = true;
        }
        std::atomic<bool> entered{false}, finished{false};
    } listener;
    b.addListener(&listener);
    b.callAsync([](Probe*& p) { p->ping(1); });
    // Removal must begin while the notification is in its 100 ms sleep, or there would be nothing
    // to wait for.
    while (!listener.entered)
        std::this_thread::sleep_for(1ms);

    // Shared with the posted message, which may run after this test has returned if an assertion
    // ends it early.
    auto posted = std::make_shared<std::atomic<bool>>(false);
    // Queued before the removal, so a removal that passed its waiting time by dispatching messages
    // would run it.
    juce::MessageManager::callAsync([posted] { *posted = true; });
    EXPECT_TRUE(b.removeListener(&listener));
    EXPECT_TRUE(listener.finished) << "removal returned while the notification still ran";
    EXPECT_FALSE(*posted) << "removal dispatched a message";

    // Shows that the message really was waiting in the queue; otherwise the check above would also
    // pass if nothing had been posted.
    EXPECT_TRUE(pumpUntil([posted] { return posted->load(); }));
}
