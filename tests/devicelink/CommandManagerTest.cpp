// SPDX-License-Identifier: GPL-3.0-or-later
#include "devicelink/CommandLinkFixture.h"
#include "devicelink/DebugLog.h"
#include "devicelink/ExecuteAndCheck.h"
#include "devicelink/NoAnswerError.h"
#include "devicelink/PedalRefusedError.h"
#include "devicelink/Timing.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <numeric>
#include <thread>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Bytes = ScriptedPeer::Bytes;

namespace
{
/** What a handler saw: whether it was a reply call, and the state at that moment. */
struct HandlerCall
{
    bool isReply;
    CommandState state;
    bool operator==(const HandlerCall& o) const { return isReply == o.isReply && state == o.state; }
};

std::string thrownText(const std::function<void()>& fn)
{
    try
    {
        fn();
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return "(nothing thrown)";
}

/** What fn throws: its text, and its kind as its type tells it (what callers act on,
    whatever the text). */
struct Thrown
{
    std::string text = "(nothing thrown)";
    std::string kind = "(nothing thrown)";
};

Thrown thrown(const std::function<void()>& fn)
{
    Thrown result;
    try
    {
        fn();
    }
    catch (const PedalRefusedError& e)
    {
        result = {e.what(), "refused: " + e.getStatusText()};
    }
    catch (const NoAnswerError& e)
    {
        result = {e.what(), "no answer"};
    }
    catch (const CommandFailure& e)
    {
        result = {e.what(), "failed"};
    }
    catch (const std::exception& e)
    {
        result = {e.what(), "other"};
    }
    return result;
}

std::vector<Bytes> after(const std::vector<Bytes>& all, size_t from)
{
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
}
} // namespace

TEST_F(CommandLinkTest, OneRequestAndItsReply)
{
    addBasicCommands();
    Command* command = commands->executeAndWait(CommandRequest(enterSyncId, ""));

    EXPECT_EQ(command->state.load(), CommandState::Completed);
    EXPECT_EQ(command->responses[0].bytes, (Bytes{0x7D, 0x00, 0x6E, 0x00, 0x00}));
    EXPECT_THAT(peer->getReceived(), ElementsAre(sysEx({0x7D, 0x00, 0x6E, 0x50})));
}

TEST_F(CommandLinkTest, ExecuteAndCheckReadsTheStatusReply)
{
    addBasicCommands();
    ErrorReporter deviceErrors;
    EXPECT_EQ(executeAndCheck(*commands, CommandRequest(enterSyncId, ""), deviceErrors),
              commands->findCommand(enterSyncId));

    peer->setScript(
        [](const Bytes&) -> std::vector<Bytes> {
            return {sysEx({0x7D, 0x00, 0x6E, 0x00, 0x0D})};
        });
    const auto text =
        thrownText([&] { executeAndCheck(*commands, CommandRequest(enterSyncId, ""), deviceErrors); });
    EXPECT_EQ(text, "ERROR in command response : Enter Sync mode - Error: Not PC MODE");
    EXPECT_EQ(deviceErrors.getLastError(), text);
    EXPECT_EQ(thrown([&] { executeAndCheck(*commands, CommandRequest(enterSyncId, ""), deviceErrors); }).kind,
              "refused: Error: Not PC MODE");

    // A command without replies completes without capturing anything to check.
    EXPECT_EQ(thrownText([&] { executeAndCheck(*commands, CommandRequest(appScreenId, ""), deviceErrors); }),
              "ERROR executing command, no reply received : App Screen Change - Completed");
    EXPECT_EQ(thrown([&] { executeAndCheck(*commands, CommandRequest(appScreenId, ""), deviceErrors); }).kind,
              "failed");
}

TEST_F(CommandLinkTest, StepwiseWithOneMoreRequestThanRepliesSendsTheLastAfterTheReply)
{
    std::vector<HandlerCall> calls;
    Command dump("FX Edit Patch Dump", 0x6413, {SysExTemplates[40], SysExTemplates[0]}, {SysExTemplates[41]},
                 [&calls](Command& c, bool isReply)
                 {
                     calls.push_back({isReply, c.state.load()});
                     if (isReply && c.state.load() == CommandState::Processing)
                         c.request.rawParams[0] = 0x05; // the acknowledgement that follows the dump
                     return true;
                 });
    commands->addCommand(dump);
    peer->setScript(
        [](const Bytes& in) -> std::vector<Bytes>
        {
            if (in != sysEx({0x7D, 0x00, 0x6E, 0x64, 0x13}))
                return {};
            // A timing clock in the middle of the sequence must change nothing.
            return {{0xF8}, sysEx({0x7D, 0x00, 0x6E, 0x64, 0x12, 0x01, 0x02})};
        });

    Command* command = commands->executeAndWait(CommandRequest(0x6413, ""));
    ASSERT_TRUE(peer->waitForReceived(2));
    backend.flush();

    EXPECT_EQ(command->responses[0].bytes, (Bytes{0x7D, 0x00, 0x6E, 0x64, 0x12, 0x01, 0x02}));
    EXPECT_THAT(peer->getReceived(),
                ElementsAre(sysEx({0x7D, 0x00, 0x6E, 0x64, 0x13}), sysEx({0x7D, 0x00, 0x6E, 0x00, 0x05})));
    EXPECT_THAT(calls, ElementsAre(HandlerCall{true, CommandState::Processing},
                                   HandlerCall{true, CommandState::Completed}));
}

TEST_F(CommandLinkTest, ACommandsLastRequestLeavesBeforeTheNextCommandAndFromTheWorker)
{
    // Records, per message, how many messages the sending thread has sent so far: one
    // long-lived thread sending everything gives 1, 2, 3, ...
    struct ThreadProbe : CommandDelegate
    {
        void sendMidiMessage(const juce::MidiMessage&) override
        {
            thread_local int sentHere = 0;
            std::lock_guard<std::mutex> guard(lock);
            counts.push_back(++sentHere);
        }
        std::mutex lock;
        std::vector<int> counts;
    } probe;
    commands->addListener(&probe);

    addBasicCommands();
    Command dump("FX Edit Patch Dump", 0x6413, {SysExTemplates[40], SysExTemplates[0]}, {SysExTemplates[41]},
                 [](Command& c, bool isReply)
                 {
                     if (isReply && c.state.load() == CommandState::Processing)
                         c.request.rawParams[0] = 0x05;
                     return true;
                 });
    commands->addCommand(dump);
    peer->setScript(
        [](const Bytes& in) -> std::vector<Bytes>
        {
            if (in == sysEx({0x7D, 0x00, 0x6E, 0x64, 0x13}))
                return {sysEx({0x7D, 0x00, 0x6E, 0x64, 0x12, 0x01, 0x02})};
            if (in == sysEx({0x7D, 0x00, 0x6E, 0x50}))
                return {sysEx({0x7D, 0x00, 0x6E, 0x00, 0x00})};
            return {};
        });

    const Bytes dumpRequest = sysEx({0x7D, 0x00, 0x6E, 0x64, 0x13});
    const Bytes acknowledgement = sysEx({0x7D, 0x00, 0x6E, 0x00, 0x05});
    const Bytes syncRequest = sysEx({0x7D, 0x00, 0x6E, 0x50});
    constexpr int rounds = 20;
    for (int round = 0; round < rounds; ++round)
    {
        const size_t before = peer->getReceived().size();
        commands->enqueue(CommandRequest(0x6413, ""));
        commands->executeAndWait(CommandRequest(enterSyncId, ""));
        ASSERT_TRUE(peer->waitForReceived(before + 3));
        backend.flush();
        ASSERT_THAT(after(peer->getReceived(), before),
                    ElementsAre(dumpRequest, acknowledgement, syncRequest))
            << "round " << round;
    }

    commands->removeListener(&probe);
    std::vector<int> expected(3 * rounds);
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(probe.counts, expected) << "a follow-up request left from a thread of its own";
}

TEST_F(CommandLinkTest, NotStepwiseWithoutReplySendsEveryRequestAtOnce)
{
    std::vector<HandlerCall> calls;
    Command edit("Patch Param Edit", 0x6403, {SysExTemplates[53], SysExTemplates[53]}, {},
                 [&calls](Command& c, bool isReply)
                 {
                     calls.push_back({isReply, c.state.load()});
                     if (!isReply)
                         c.request.data = {static_cast<uint8_t>(++c.counter), 0, 0, 0, 0, 0, 0, 0x10};
                     return true;
                 });
    ASSERT_TRUE(edit.noResponse);
    ASSERT_FALSE(edit.stepwise);
    commands->addCommand(edit);

    Command* command = commands->executeAndWait(CommandRequest(0x6403, ""));
    ASSERT_TRUE(peer->waitForReceived(2));
    backend.flush();

    EXPECT_EQ(command->state.load(), CommandState::Completed);
    EXPECT_THAT(peer->getReceived(),
                ElementsAre(sysEx({0x7D, 0x00, 0x6E, 0x64, 0x03, 1, 0, 0, 0, 0, 0, 0, 0x10}),
                            sysEx({0x7D, 0x00, 0x6E, 0x64, 0x03, 2, 0, 0, 0, 0, 0, 0, 0x10})));
    EXPECT_THAT(calls, ElementsAre(HandlerCall{false, CommandState::Processing},
                                   HandlerCall{false, CommandState::Processing},
                                   HandlerCall{true, CommandState::Completed}));
}

TEST_F(CommandLinkTest, ListenerCommandsTakeUnsolicitedMessages)
{
    addBasicCommands();
    std::vector<HandlerCall> paramCalls, selectionCalls;
    commands->addListenerCommand(Command("Patch Param Change Listen", 0x10643, {}, {SysExTemplates[53]},
                                         [&](Command& c, bool r)
                                         {
                                             paramCalls.push_back({r, c.state.load()});
                                             return true;
                                         }));
    commands->addListenerCommand(Command("Patch Selection Listen", 0x10B0, {},
                                         {SysExTemplates[50], SysExTemplates[51], SysExTemplates[52]},
                                         [&](Command& c, bool r)
                                         {
                                             selectionCalls.push_back({r, c.state.load()});
                                             return true;
                                         }));

    // While a command waits for its own reply, a message it does not expect goes to the
    // listeners instead.
    const size_t sent = blockWorker();
    peer->sendSysExToHost({0x7D, 0x00, 0x6E, 0x64, 0x03, 1, 2, 3, 4, 5, 6, 7, 8});
    peer->sendToHost(juce::MidiMessage::controllerEvent(1, 0, 0));
    peer->sendToHost(juce::MidiMessage::controllerEvent(1, 32, 1));
    peer->sendToHost(juce::MidiMessage::programChange(1, 5));
    backend.flush();

    EXPECT_EQ(commands->findCommand(enterSyncId)->state.load(), CommandState::Processing);
    EXPECT_THAT(paramCalls, ElementsAre(HandlerCall{true, CommandState::Completed}));
    EXPECT_EQ(commands->findCommand(0x10643)->responses[0].bytes,
              (Bytes{0x7D, 0x00, 0x6E, 0x64, 0x03, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_THAT(selectionCalls,
                ElementsAre(HandlerCall{true, CommandState::Idle}, HandlerCall{true, CommandState::Idle},
                            HandlerCall{true, CommandState::Completed}));
    EXPECT_EQ(commands->findCommand(0x10B0)->responses[2].bytes, (Bytes{0xC0, 0x05}));
    // Listener commands send nothing.
    EXPECT_EQ(peer->getReceived().size(), sent);

    peer->release();
    EXPECT_EQ(commands->executeAndWait(CommandRequest(enterSyncId, ""))->state.load(),
              CommandState::Completed);
}

TEST_F(CommandLinkTest, LoopIndexRepeatsARunOfReplies)
{
    std::vector<HandlerCall> calls;
    Command info("Loop Test", 0x6404, {SysExTemplates[34]}, {SysExTemplates[37], SysExTemplates[35]},
                 [&calls](Command& c, bool r)
                 {
                     calls.push_back({r, c.state.load()});
                     return true;
                 });
    info.loopIndex = 0;
    commands->addCommand(info);
    peer->setScript(
        [](const Bytes& in) -> std::vector<Bytes>
        {
            if (in != sysEx({0x7D, 0x00, 0x6E, 0x64, 0x04}))
                return {};
            return {sysEx({0x7D, 0x00, 0x6E, 0x64, 0x06, 1}), sysEx({0x7D, 0x00, 0x6E, 0x64, 0x06, 2}),
                    sysEx({0x7D, 0x00, 0x6E, 0x64, 0x06, 3}), sysEx({0x7D, 0x00, 0x6E, 0x64, 0x07})};
        });

    Command* command = commands->executeAndWait(CommandRequest(0x6404, ""));

    EXPECT_THAT(calls, ElementsAre(HandlerCall{true, CommandState::Processing},
                                   HandlerCall{true, CommandState::Processing},
                                   HandlerCall{true, CommandState::Processing},
                                   HandlerCall{true, CommandState::Completed}));
    EXPECT_EQ(command->responses[0].bytes, (Bytes{0x7D, 0x00, 0x6E, 0x64, 0x06, 3}));
}

TEST_F(CommandLinkTest, DirectlyConsecutiveRequestsOfOneCommandCollapse)
{
    addBasicCommands();
    const auto app = [](uint8_t v) { return sysEx({0x7D, 0x00, 0x6E, 0x64, 0x22, v}); };
    const auto cal = [](uint8_t v) { return sysEx({0x7D, 0x00, 0x6E, 0x64, 0x23, v, 0, 0, 0}); };
    struct Case
    {
        const char* name;
        std::vector<CommandRequest> requests;
        std::vector<Bytes> expectedSent;
    };
    const std::vector<Case> cases = {
        {"run of three",
         {rawRequest(appScreenId, 1), rawRequest(appScreenId, 2), rawRequest(appScreenId, 3)},
         {app(3)}},
        {"first marked noCoalesce",
         {rawRequest(appScreenId, 1, true), rawRequest(appScreenId, 2), rawRequest(appScreenId, 3)},
         {app(1), app(3)}},
        {"another command between",
         {rawRequest(appScreenId, 1), rawRequest(calibrationId, 9), rawRequest(appScreenId, 2),
          rawRequest(appScreenId, 3)},
         {app(1), cal(9), app(3)}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const size_t start = blockWorker();
        for (const auto& request : c.requests)
            commands->enqueue(request);
        peer->release();
        for (auto request : c.requests)
            EXPECT_EQ(request.waitForResult(), CommandState::Completed);
        backend.flush();
        EXPECT_EQ(after(peer->getReceived(), start), c.expectedSent);
    }
}

// However long a burst of edits, the ring stays bounded and the newest value of every
// target is the one that goes out; older values give way, never the newest.
TEST_F(CommandLinkTest, BurstsKeepTheNewestValueOfEveryTarget)
{
    addBasicCommands();
    const auto app = [](uint8_t v) { return sysEx({0x7D, 0x00, 0x6E, 0x64, 0x22, v}); };
    struct Case
    {
        const char* name;
        int length;
        int targets; // requests alternate over this many coalesce keys
    };
    for (const Case c :
         {Case{"one knob, 1000 edits", 1000, 1}, Case{"two knobs alternating, 1000 edits", 1000, 2},
          Case{"three knobs, a full ring", 255, 3}, Case{"three knobs, one past a full ring", 256, 3}})
    {
        SCOPED_TRACE(c.name);
        const size_t start = blockWorker();
        std::vector<CommandRequest> requests;
        for (int i = 0; i < c.length; ++i)
        {
            auto request = rawRequest(appScreenId, static_cast<uint8_t>(i & 0x7F));
            request.coalesceKey = std::to_string(i % c.targets);
            requests.push_back(request);
            commands->enqueue(request);
            ASSERT_LE(commands->getPendingCount(), CommandManager::ringSize - 1);
        }
        if (c.targets == 1)
            EXPECT_EQ(commands->getPendingCount(), 1) << "a run must collapse as it is queued";
        peer->release();
        for (auto request : requests)
            EXPECT_EQ(request.waitForResult(), CommandState::Completed);
        ASSERT_TRUE(commands->waitUntilIdle(std::chrono::seconds(10)));
        backend.flush();
        const auto sent = after(peer->getReceived(), start);
        for (int target = 0; target < c.targets; ++target)
        {
            const int last = c.length - 1 - ((c.length - 1 - target) % c.targets);
            const auto lastOfTarget = app(static_cast<uint8_t>(last & 0x7F));
            // The newest value of each target is among the last messages sent.
            EXPECT_NE(std::find(sent.end() - std::min<std::ptrdiff_t>(
                                                 c.targets, static_cast<std::ptrdiff_t>(sent.size())),
                                sent.end(), lastOfTarget),
                      sent.end())
                << "target " << target;
        }
    }
}

TEST_F(CommandLinkTest, ARequestSomeoneWaitsForIsNeverCollapsed)
{
    addBasicCommands();
    const size_t start = blockWorker();

    std::atomic<size_t> seenWhenReturned{0};
    std::string failure;
    std::thread waiter(
        [&]
        {
            try
            {
                commands->executeAndWait(rawRequest(patchLoadId, 1));
                seenWhenReturned = peer->getReceived().size();
            }
            catch (const std::exception& e)
            {
                failure = e.what();
            }
        });
    while (commands->getPendingCount() < 1)
        std::this_thread::yield();
    auto later = rawRequest(patchLoadId, 2);
    commands->enqueue(later);
    peer->release();
    waiter.join();
    EXPECT_EQ(later.waitForResult(), CommandState::Completed);
    backend.flush();

    EXPECT_EQ(failure, "");
    EXPECT_GE(seenWhenReturned.load(), start + 1) << "the waited request completed before it was sent";
    EXPECT_EQ(after(peer->getReceived(), start),
              (std::vector<Bytes>{sysEx({0x7D, 0x00, 0x6E, 0x46, 1, 0, 0, 0, 0, 0}),
                                  sysEx({0x7D, 0x00, 0x6E, 0x46, 2, 0, 0, 0, 0, 0})}));
}

TEST_F(CommandLinkTest, RingHolds255RequestsAndUnknownIdsAreRefused)
{
    addBasicCommands();
    const size_t start = blockWorker();
    std::vector<CommandRequest> requests;
    for (int i = 0; i < 256; ++i)
    {
        requests.push_back(rawRequest(appScreenId, static_cast<uint8_t>(i & 0x7F), true));
        commands->enqueue(requests.back());
    }
    EXPECT_EQ(commands->getPendingCount(), 255);
    requests.back().timeoutMs = 50;
    EXPECT_EQ(requests.back().waitForResult(), CommandState::Error) << "the 256th must have been refused";

    peer->release();
    EXPECT_EQ(requests[254].waitForResult(), CommandState::Completed);
    backend.flush();
    EXPECT_EQ(peer->getReceived().size(), start + 255);

    const auto text = thrownText([&] { commands->executeAndWait(CommandRequest(1234, "")); });
    EXPECT_EQ(text, "ERROR enqueuing: unknown command - 1234");
    EXPECT_EQ(commands->getLastError(), text);
    EXPECT_EQ(thrownText([&] { commands->enqueue(CommandRequest(1234, "")); }), text);
}

TEST_F(CommandLinkTest, ACommandWithoutReplyTimesOutAndTheQueueMovesOn)
{
    addBasicCommands();
    peer->setScript(nullptr);
    CommandRequest request(enterSyncId, "");
    request.timeoutMs = 100;
    const Thrown timedOut = thrown([&] { commands->executeAndWait(request); });
    const std::string& text = timedOut.text;
    EXPECT_EQ(timedOut.kind, "no answer");
    // The caller's wait starts when the request goes out and lasts a little longer than the
    // worker's, whose verdict it hears (on a machine so busy that the worker was not woken
    // in that margin, the caller's own: the command still processing).
    EXPECT_THAT(text, ::testing::AnyOf("ERROR executing command : Enter Sync mode - Timeout",
                                       "ERROR executing command : Enter Sync mode - Processing"));
    EXPECT_EQ(commands->getLastError(), text);

    // A disconnect fails the command being executed and releases its caller at once.
    while (commands->getCurrentCommand() != nullptr || commands->getPendingCount() > 0)
        std::this_thread::yield(); // the worker may still be busy with the first one
    Thrown failed;
    std::thread waiter(
        [&] { failed = thrown([&] { commands->executeAndWait(CommandRequest(enterSyncId, "")); }); });
    while (commands->getCurrentCommand() == nullptr)
        std::this_thread::yield();
    commands->failCurrentCommand();
    waiter.join();
    EXPECT_EQ(failed.text, "ERROR executing command : Enter Sync mode - Error");
    EXPECT_EQ(failed.kind, "failed");

    peer->setScript(
        [](const Bytes&) -> std::vector<Bytes> {
            return {sysEx({0x7D, 0x00, 0x6E, 0x00, 0x00})};
        });
    EXPECT_EQ(commands->executeAndWait(CommandRequest(enterSyncId, ""))->state.load(),
              CommandState::Completed);
}

TEST_F(CommandLinkTest, UnexpectedLongSysExIsLoggedByLength)
{
    std::mutex logLock;
    std::vector<std::string> lines;
    quorvel::setDebugLogSink(
        [&](const std::string& line)
        {
            std::lock_guard<std::mutex> guard(logLock);
            lines.push_back(line);
        });
    Bytes body(20, 0x11);
    body[0] = 0x7D;
    peer->sendSysExToHost(body);
    backend.flush();
    quorvel::setDebugLogSink(nullptr);

    EXPECT_THAT(lines, ::testing::Contains("Undefined sysEx MIDI message processing cmd <>: 20 bytes"));
}

TEST_F(CommandLinkTest, WaitUntilIdleWaitsForEveryQueuedRequest)
{
    addBasicCommands();
    using std::chrono::microseconds;
    EXPECT_TRUE(commands->waitUntilIdle(microseconds(10'000'000)));

    // A command waiting for its reply, then one more behind it: not idle until both ended.
    blockWorker();
    EXPECT_FALSE(commands->waitUntilIdle(microseconds(20'000)));
    CommandRequest second = rawRequest(appScreenId, 1);
    commands->enqueue(second);
    peer->release();
    EXPECT_TRUE(commands->waitUntilIdle(microseconds(10'000'000)));
    EXPECT_EQ(second.waitForResult(), CommandState::Completed);
    EXPECT_EQ(commands->getCurrentCommand(), nullptr);
    EXPECT_EQ(commands->getPendingCount(), 0);
}

// A request whose caller gave up before it went out never goes out, and one that the
// queue's end leaves unsent ends as failed instead of leaving its caller waiting.
TEST_F(CommandLinkTest, ARequestThatNeverWentOutEndsUnsent)
{
    addBasicCommands();
    const size_t busy = blockWorker();
    CommandRequest withdrawn = rawRequest(patchLoadId, 0x31, true);
    commands->enqueue(withdrawn);
    EXPECT_TRUE(withdrawn.completion->withdraw());
    peer->release();
    EXPECT_EQ(commands->executeAndWait(rawRequest(patchLoadId, 0x32))->responses[0].bytes,
              (Bytes{0x7D, 0x00, 0x6E, 0x45, 0x32}));
    EXPECT_EQ(withdrawn.waitForResult(), CommandState::Timeout);
    const auto sent = after(peer->getReceived(), busy);
    ASSERT_EQ(sent.size(), 1u) << "the withdrawn request went out";
    EXPECT_EQ(sent[0][5], 0x32);
    EXPECT_FALSE(withdrawn.completion->withdraw()) << "an ended request cannot be withdrawn";

    // The queue ends behind a command whose answer never comes.
    midi.removeListener(commands.get());
    peer->hold();
    CommandRequest stalled(enterSyncId, "");
    stalled.timeoutMs = 300;
    commands->enqueue(stalled);
    ASSERT_TRUE(peer->waitForReceived(busy + 2));
    CommandRequest left = rawRequest(patchLoadId, 0x33, true);
    commands->enqueue(left);
    commands.reset();
    EXPECT_EQ(left.waitForResult(), CommandState::Error);
    EXPECT_EQ(peer->getReceived().size(), busy + 2);
}

namespace
{
/** How the peer answers the fence, beside its late answer to the request given up. */
struct FenceCase
{
    const char* name;
    bool fenceAnsweredWithStatus; ///< "Not PC MODE" in place of the fence's own reply
};

class AbandonedRequest : public CommandLinkTest, public ::testing::WithParamInterface<FenceCase>
{
protected:
    static constexpr uint64_t fenceId = 0x6411;
    static constexpr uint8_t notPcMode = 0x0D;

    void SetUp() override
    {
        CommandLinkTest::SetUp();
        addBasicCommands();
        commands->addCommand(
            Command("FX Product Info", fenceId, SysExTemplates[32], SysExTemplates[33], nullptr));
        // Each status the peer sends for Enter Sync carries the number of the request it
        // answers; the fence gets its own reply, or a status while fenceRefused is set.
        peer->setScript(
            [this](const Bytes& in) -> std::vector<Bytes>
            {
                if (in == sysEx({0x7D, 0x00, 0x6E, 0x50}))
                    return {sysEx({0x7D, 0x00, 0x6E, 0x00, ++answered})};
                if (in.size() > 5 && in[4] == 0x46)
                    return {sysEx({0x7D, 0x00, 0x6E, 0x45, in[5]})};
                if (in == fence)
                    return {fenceRefused
                                ? sysEx({0x7D, 0x00, 0x6E, 0x00, notPcMode})
                                : sysEx({0x7D, 0x00, 0x6E, 0x64, 0x10, 0x64, 0x00, 0x00, 0x05, 0x00})};
                return {};
            });
        commands->setFenceCommand(fenceId);
    }

    /** Gives up an Enter Sync whose answer the peer holds back, and checks how it ended. */
    void abandonOne()
    {
        peer->hold();
        Thrown abandoned;
        std::thread first(
            [&] { abandoned = thrown([&] { commands->executeAndWait(CommandRequest(enterSyncId, "")); }); });
        ASSERT_TRUE(peer->waitForReceived(1));
        while (commands->getCurrentCommand() == nullptr)
            std::this_thread::yield();
        commands->abandonCurrentCommand();
        first.join();
        // The answer was waited for no longer: not known, not refused.
        EXPECT_EQ(abandoned.kind, "no answer");
        EXPECT_EQ(abandoned.text, "ERROR executing command : Enter Sync mode - Timeout");
    }

    size_t countFences()
    {
        const auto all = peer->getReceived();
        return static_cast<size_t>(std::count(all.begin(), all.end(), fence));
    }

    const Bytes fence = sysEx({0x7D, 0x00, 0x6E, 0x64, 0x11});
    std::atomic<uint8_t> answered{0};
    std::atomic<bool> fenceRefused{false};
};

void PrintTo(const FenceCase& fenceCase, std::ostream* out)
{
    *out << fenceCase.name;
}
} // namespace

// A transfer given up while the peer still owes its answer, which comes only after the
// first fence has run out: the next request waits behind fences until one has its own
// answer, and then takes only its own. A peer that answers the fence with a status (as a
// pedal outside sync mode does) never proves the owed answer in: the request ends unsent
// as not answered, instead of taking a status that is not its own. A fence answered at
// last lets the next request through.
TEST_P(AbandonedRequest, TheNextRequestTakesOnlyItsOwnAnswer)
{
    fenceRefused = GetParam().fenceAnsweredWithStatus;
    ASSERT_NO_FATAL_FAILURE(abandonOne());

    // Queued while the peer holds everything back; released once the first fence has
    // run out and the next one is out.
    Thrown second;
    Bytes next;
    std::thread waiter(
        [&]
        {
            second = thrown(
                [&]
                { next = commands->executeAndWait(CommandRequest(enterSyncId, ""))->responses[0].bytes; });
        });
    ASSERT_TRUE(peer->waitForReceived(3, 60000));
    EXPECT_GE(countFences(), 2u) << "the request went out behind a fence that had no answer";
    peer->release();
    waiter.join();
    if (GetParam().fenceAnsweredWithStatus)
    {
        EXPECT_EQ(second.kind, "no answer") << second.text;
        EXPECT_EQ(countFences(), static_cast<size_t>(CommandManager::fenceAttempts));
        EXPECT_EQ(answered.load(), 1) << "the request went out behind fences that had no answer";
        fenceRefused = false;
    }
    else
    {
        EXPECT_EQ(second.kind, "(nothing thrown)") << second.text;
        EXPECT_EQ(next, (Bytes{0x7D, 0x00, 0x6E, 0x00, 0x02}));
    }
    // Every answer after it is its own, once a fence has had its own answer.
    const uint8_t expected = static_cast<uint8_t>(answered.load() + 1);
    EXPECT_EQ(commands->executeAndWait(CommandRequest(enterSyncId, ""))->responses[0].bytes,
              (Bytes{0x7D, 0x00, 0x6E, 0x00, expected}));
    const size_t fences = countFences();
    EXPECT_EQ(commands->executeAndWait(CommandRequest(enterSyncId, ""))->responses[0].bytes,
              (Bytes{0x7D, 0x00, 0x6E, 0x00, static_cast<uint8_t>(expected + 1)}));
    EXPECT_EQ(countFences(), fences) << "a fence ran though nothing was owed";
}

INSTANTIATE_TEST_SUITE_P(Fences, AbandonedRequest,
                         ::testing::Values(FenceCase{"FenceAnsweredLate", false},
                                           FenceCase{"FenceAnsweredWithAStatus", true}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// Fences that go unanswered wait the test timing's time each, like every other wait.
TEST_F(AbandonedRequest, UnansweredFencesWaitTheScaledTime)
{
    fenceRefused = true;
    ASSERT_NO_FATAL_FAILURE(abandonOne());
    peer->release();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(thrown([&] { commands->executeAndWait(CommandRequest(enterSyncId, "")); }).kind, "no answer");
    EXPECT_LT(std::chrono::steady_clock::now() - started,
              std::chrono::milliseconds(
                  quorvel::scaledMs(CommandManager::fenceAttempts * CommandManager::fenceTimeoutMs) + 4000));
}

// A next request that is itself the fence serves as one: once it has had its own answer
// nothing is owed, and the request after it goes out without a fence.
TEST_F(AbandonedRequest, AFenceThatIsTheNextRequestLiftsTheMark)
{
    ASSERT_NO_FATAL_FAILURE(abandonOne());
    peer->release();
    commands->executeAndWait(CommandRequest(fenceId, ""));
    EXPECT_EQ(countFences(), 1u);
    EXPECT_EQ(commands->executeAndWait(CommandRequest(enterSyncId, ""))->responses[0].bytes,
              (Bytes{0x7D, 0x00, 0x6E, 0x00, 0x02}));
    EXPECT_EQ(countFences(), 1u);
}

namespace
{
/** The queue at the program's own waits: run only by the test entry that leaves the test
    setting off (tests/devicelink/CMakeLists.txt). */
class RealTimingQueue : public AbandonedRequest
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(quorvel::fastTestTiming()) << "these cases are about the real waits";
        AbandonedRequest::SetUp();
    }
};
} // namespace

// A transfer given up while its answer is still owed, and that answer comes only after the
// first fence's whole wait has run out: what was queued behind the fences (an unmute, then
// the next step that its caller sends once the unmute has ended) goes out only when the
// fences let it, and its caller is still waiting for it then, and hears its own answer.
TEST_F(RealTimingQueue, RequestsQueuedBehindTheFencesAreSentWhileTheirCallersWait)
{
    ASSERT_NO_FATAL_FAILURE(abandonOne());
    const auto abandonedAt = std::chrono::steady_clock::now();

    Thrown unmute, nextStep;
    Bytes unmuteAnswer, nextAnswer;
    std::thread caller(
        [&]
        {
            // The default limit, as the unmute's caller has it.
            unmute = thrown(
                [&] {
                    unmuteAnswer =
                        commands->executeAndWait(rawRequest(patchLoadId, 0x21))->responses[0].bytes;
                });
            nextStep = thrown(
                [&] {
                    nextAnswer =
                        commands->executeAndWait(CommandRequest(enterSyncId, ""))->responses[0].bytes;
                });
        });
    // The owed answer comes well past the limit: a second and a half into the second fence.
    ASSERT_TRUE(peer->waitForReceived(3, 60000));
    const auto lateBy = std::chrono::milliseconds(CommandManager::fenceTimeoutMs + 1500);
    std::this_thread::sleep_until(abandonedAt + lateBy);
    peer->release();
    caller.join();

    EXPECT_EQ(unmute.kind, "(nothing thrown)") << unmute.text;
    EXPECT_EQ(unmuteAnswer, (Bytes{0x7D, 0x00, 0x6E, 0x45, 0x21}));
    EXPECT_EQ(nextStep.kind, "(nothing thrown)") << nextStep.text;
    EXPECT_EQ(nextAnswer, (Bytes{0x7D, 0x00, 0x6E, 0x00, 0x02})) << "an answer that was not its own";
    EXPECT_EQ(countFences(), 2u);
}
