// SPDX-License-Identifier: GPL-3.0-or-later
// Throughput of the SysEx codec and latency of one request/reply over the in-process
// MIDI loopback: bare (straight through the backend, no queue) and through the command
// queue. The queued round trip should cost at most 1.2 x the bare one + 20 us.
#include "devicelink/Command.h"
#include "devicelink/CommandManager.h"
#include "devicelink/Crc32.h"
#include "devicelink/LoopbackMidiBackend.h"
#include "devicelink/MidiManager.h"
#include "devicelink/SevenBit.h"
#include "devicelink/SysExTemplates.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr size_t mebibyte = 1024 * 1024;

// The fixed seed gives the same bytes on every call and every run, so figures from different runs
// measure the same input. Only the low 8 bits of each generated number are kept.
std::vector<uint8_t> randomBytes(size_t n)
{
    std::mt19937 generator(42);
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(generator());
    return bytes;
}

void BM_Pack7Bit(benchmark::State& state)
{
    const auto source = randomBytes(mebibyte);
    // Packing spreads 8-bit data over bytes that carry 7 bits each. A mebibyte is 7 x 149796 + 4
    // bytes, so it needs one extra byte for each of the 149796 full groups and one for the
    // remaining four bytes, 1198373 in all; the + 1 covers that last group.
    std::vector<uint8_t> packed(mebibyte + mebibyte / 7 + 1);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(pack7Bit(packed.data(), source.data(), source.size()));
        // Makes the compiler treat the packed buffer as read, so the writes into it cannot be
        // dropped as unused.
        benchmark::ClobberMemory();
    }
    // Counts the bytes before packing, as BM_Unpack7Bit does, so the two rates can be compared
    // directly.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(mebibyte));
}
BENCHMARK(BM_Pack7Bit);

void BM_Unpack7Bit(benchmark::State& state)
{
    const auto source = randomBytes(mebibyte);
    std::vector<uint8_t> packed(mebibyte + mebibyte / 7 + 1);
    // Packed once, outside the timed loop. The returned length, not the size of the buffer, bounds
    // what each unpack reads.
    const int packedLength = pack7Bit(packed.data(), source.data(), source.size());
    std::vector<uint8_t> unpacked(mebibyte + 8);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(
            unpack7Bit(unpacked.data(), packed.data(), static_cast<size_t>(packedLength)));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(mebibyte));
}
BENCHMARK(BM_Unpack7Bit);

void BM_Crc32(benchmark::State& state)
{
    const auto source = randomBytes(mebibyte);
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(source.data(), source.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(mebibyte));
}
BENCHMARK(BM_Crc32);

/** Answers the mode request with the general success reply. */
class AnsweringPeer : public LoopbackPeer
{
public:
    // The message is not inspected: whatever arrives gets one reply. ReplyWaiter relies on this
    // when it matches its count of replies to the number of requests sent.
    void onMessageFromHost(const juce::MidiMessage&) override
    {
        sendSysExToHost({0x7D, 0x00, 0x6E, 0x00, 0x00});
    }
};

// Carries what the command queue wants sent to the MIDI ports. It keeps only a reference, so the
// MidiManager has to outlive it.
struct Sender : CommandDelegate
{
    explicit Sender(MidiManager& m) : midi(m) {}
    void sendMidiMessage(const juce::MidiMessage& message) override { midi.sendMessage(message); }
    MidiManager& midi;
};

/** The caller's side of a bare round trip: counts replies and wakes whoever waits. */
class ReplyWaiter : public juce::MidiInputCallback
{
public:
    void handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage&) override
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            ++replies;
        }
        // Notified after the lock is released, so the woken thread does not run straight into a
        // mutex still held here.
        arrived.notify_one();
    }

    // The count is a running total since construction, not a number per call. A reply that comes
    // before the wait begins is already counted, so the wait returns at once. There is no time
    // limit: every request counted needs its answer.
    void waitFor(uint64_t count)
    {
        std::unique_lock<std::mutex> guard(lock);
        arrived.wait(guard, [&] { return replies >= count; });
    }

private:
    std::mutex lock;
    std::condition_variable arrived;
    uint64_t replies = 0;
};

void BM_BareLoopbackRoundTrip(benchmark::State& state)
{
    LoopbackMidiBackend backend;
    backend.attachPeer("Bench Pedal In", "Bench Pedal Out", std::make_shared<AnsweringPeer>());
    MidiManager midi({"Bench Pedal"}, &backend);
    ReplyWaiter waiter;
    midi.openPorts();
    midi.addListener(&waiter);
    auto pattern = SysExTemplates[5]; // the request of "Enter Sync mode", as the queued run sends
    const auto request = pattern.buildFromBytes(nullptr, 0);
    uint64_t sent = 0;
    for (auto _ : state)
    {
        midi.sendMessage(request);
        // The first pass waits for a total of 1, the second for 2, so each pass ends with the
        // reply to its own request.
        waiter.waitFor(++sent);
    }
    midi.removeListener(&waiter);
    midi.closePorts();
}
// Real time, because the CPU time of this thread leaves out whatever it spends asleep waiting for
// the reply.
BENCHMARK(BM_BareLoopbackRoundTrip)->UseRealTime();

void BM_CommandRoundTrip(benchmark::State& state)
{
    LoopbackMidiBackend backend;
    backend.attachPeer("Bench Pedal In", "Bench Pedal Out", std::make_shared<AnsweringPeer>());
    MidiManager midi({"Bench Pedal"}, &backend);
    Sender sender(midi);
    {
        // The inner scope destroys the command queue while the sender and the MIDI manager still
        // exist.
        CommandManager commands;
        constexpr uint64_t id = 0x50;
        commands.addCommand(Command("Enter Sync mode", id, SysExTemplates[5], SysExTemplates[0], nullptr));
        midi.openPorts();
        // These two registrations close the circle: the queue sends through the sender to the
        // port, and the peer's reply comes back through the MIDI manager to the queue.
        midi.addListener(&commands);
        commands.addListener(&sender);
        for (auto _ : state)
            benchmark::DoNotOptimize(commands.executeAndWait(CommandRequest(id, "")));
        // Both links are undone before the scope ends, so neither side keeps a pointer to a
        // destroyed listener.
        midi.removeListener(&commands);
        commands.removeListener(&sender);
    }
    midi.closePorts();
}
BENCHMARK(BM_CommandRoundTrip)->UseRealTime();

/** Median of the samples, in microseconds; robust against a moment of heavy load. */
double medianUs(std::vector<std::chrono::steady_clock::duration> samples)
{
    if (samples.empty())
        return 0.0;
    // With an even number of samples this is the upper of the two middle ones: index 2 of 4.
    // nth_element puts just that element in its sorted place, reordering the vector, which is the
    // function's own copy.
    const auto middle = samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2);
    std::nth_element(samples.begin(), middle, samples.end());
    return std::chrono::duration<double, std::micro>(*middle).count();
}

/** Both round trips taken in turns, so that a changing load on the machine weighs on
    them alike; reports their medians in microseconds, their ratio and the limit of the
    queued one (1.2 x bare + 20 us). */
void BM_RoundTripRatio(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    LoopbackMidiBackend bareBackend;
    bareBackend.attachPeer("Bare Pedal In", "Bare Pedal Out", std::make_shared<AnsweringPeer>());
    MidiManager bareMidi({"Bare Pedal"}, &bareBackend);
    ReplyWaiter waiter;
    bareMidi.openPorts();
    bareMidi.addListener(&waiter);
    auto pattern = SysExTemplates[5];
    const auto bareRequest = pattern.buildFromBytes(nullptr, 0);

    // A backend, peer and port names of its own, so queued replies never reach the bare run's
    // waiter and upset its count.
    LoopbackMidiBackend queuedBackend;
    queuedBackend.attachPeer("Queued Pedal In", "Queued Pedal Out", std::make_shared<AnsweringPeer>());
    MidiManager queuedMidi({"Queued Pedal"}, &queuedBackend);
    Sender sender(queuedMidi);
    std::vector<Clock::duration> bare, queued;
    uint64_t sent = 0;
    {
        CommandManager commands;
        constexpr uint64_t id = 0x50;
        commands.addCommand(Command("Enter Sync mode", id, SysExTemplates[5], SysExTemplates[0], nullptr));
        queuedMidi.openPorts();
        queuedMidi.addListener(&commands);
        commands.addListener(&sender);
        for (auto _ : state)
        {
            const auto start = Clock::now();
            bareMidi.sendMessage(bareRequest);
            waiter.waitFor(++sent);
            // One clock reading ends the bare trip and starts the queued one.
            const auto middle = Clock::now();
            benchmark::DoNotOptimize(commands.executeAndWait(CommandRequest(id, "")));
            bare.push_back(middle - start);
            queued.push_back(Clock::now() - middle);
        }
        queuedMidi.removeListener(&commands);
        commands.removeListener(&sender);
    }
    queuedMidi.closePorts();
    bareMidi.removeListener(&waiter);
    bareMidi.closePorts();

    const double bareUs = medianUs(bare);
    const double queuedUs = medianUs(queued);
    state.counters["bare_us"] = bareUs;
    state.counters["queued_us"] = queuedUs;
    state.counters["ratio"] = bareUs > 0.0 ? queuedUs / bareUs : 0.0;
    // With a bare median of 50 us the limit is 1.2 x 50 + 20 = 80 us, so a queued median of 75 us
    // is within it although the ratio is 1.5. The limit is only reported; exceeding it does not
    // fail the run.
    state.counters["limit_us"] = 1.2 * bareUs + 20.0;
}
BENCHMARK(BM_RoundTripRatio)->UseRealTime();
} // namespace

// Supplies main(), which runs the benchmarks registered in the program, so only one source file
// linked into it may contain this line.
BENCHMARK_MAIN();
