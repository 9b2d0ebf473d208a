// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated pedal itself, driven with raw SysEx over a private loopback backend. The
// expected bytes are written out here from the message layouts, never produced by the
// pedal's own encoders.
#include "simpedal/SimulatedPedal.h"
#include "devicelink/LoopbackMidiBackend.h"
#include "devicelink/SysExTemplates.h"
#include "simpedal/SimulatedPedalEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>

using quorvel::simpedal::SimulatedPedal;
using Bytes = std::vector<uint8_t>;

namespace
{
// ---- independent codec, straight from the wire rules -------------------------------------

Bytes l7(uint32_t value, int groups)
{
    Bytes out;
    // Least significant group first: l7(400, 2) gives 10 03, since 400 = 3 * 128 + 16. Five groups
    // hold 35 bits, enough for any 32-bit value. The value is widened because a 32-bit shift by 32
    // or more is undefined.
    for (int i = 0; i < groups; ++i)
        out.push_back(static_cast<uint8_t>((static_cast<uint64_t>(value) >> (7 * i)) & 0x7F));
    return out;
}

// Makes 8-bit data fit for SysEx, where a byte must stay below 0x80. Up to seven bytes follow a
// header that collects their top bits, the first byte's in bit 6: {80, 01} becomes {40, 00, 01}.
// The last group may be short, and empty data packs to nothing.
Bytes packed(const Bytes& data)
{
    Bytes out;
    for (size_t g = 0; g < data.size(); g += 7)
    {
        uint8_t header = 0;
        Bytes group;
        for (size_t j = 0; j < 7 && g + j < data.size(); ++j)
        {
            if (data[g + j] & 0x80)
                header |= static_cast<uint8_t>(0x40 >> j);
            group.push_back(data[g + j] & 0x7F);
        }
        out.push_back(header);
        out.insert(out.end(), group.begin(), group.end());
    }
    return out;
}

// Reverses packed() for the wire bytes in [from, to). Shifting the header left by j + 1 brings the
// bit of data byte j to bit 7. The bound on j ends a short last group before the checksum that
// follows it in a message.
Bytes unpacked(const Bytes& wire, size_t from, size_t to)
{
    Bytes out;
    for (size_t g = from; g < to; g += 8)
        for (size_t j = 0; j < 7 && g + 1 + j < to; ++j)
            out.push_back(static_cast<uint8_t>(wire[g + 1 + j] | ((wire[g] << (j + 1)) & 0x80)));
    return out;
}

// Bitwise CRC-32 with the reflected polynomial. The usual CRC-32 is the complement of this value,
// so a library result must be inverted before it is compared. Empty data gives FFFFFFFF.
uint32_t crc(const Bytes& data)
{
    uint32_t value = 0xFFFFFFFF;
    for (uint8_t b : data)
    {
        value ^= b;
        for (int k = 0; k < 8; ++k)
            value = (value & 1) ? (value >> 1) ^ 0xEDB88320 : value >> 1;
    }
    return value; // the pedal's form: not inverted
}

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// File names travel in a fixed field of 13 bytes, filled up with zeros. A name of 8 + 1 + 3
// characters, such as FLST_SEQ.KT2, still leaves one zero at the end; anything beyond 13
// characters would be cut.
Bytes name13(const std::string& name)
{
    Bytes out(name.begin(), name.end());
    out.resize(13, 0);
    return out;
}

// A negative status travels as its 32-bit two's complement: -2 is FFFFFFFE and goes out as 7E 7F
// 7F 7F 0F. The whole message is always 10 bytes, which openFile() relies on to tell a refusal
// from an opened file.
Bytes fsStatus(int32_t status)
{
    return cat({{0x7D, 0x00, 0x6E, 0x60, 0x03}, l7(static_cast<uint32_t>(status), 5)});
}

// ---- the host end of the pedal's ports ------------------------------------------------------

class Host : public juce::MidiInputCallback
{
public:
    // Takes what the pedal sends and queues it for next(). SysEx loses its F0 and F7 so that tests
    // compare bodies only; any other MIDI message is kept whole, status byte included.
    void handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage& message) override
    {
        const auto* raw = message.getRawData();
        Bytes bytes(raw, raw + message.getRawDataSize());
        if (!bytes.empty() && bytes.front() == 0xF0)
            bytes = Bytes(bytes.begin() + 1, bytes.end() - 1);
        std::lock_guard<std::mutex> lock(mutex);
        received.push_back(bytes);
        arrived.notify_all();
    }

    /** The next message (SysEx without F0/F7), or nothing within the time. */
    std::optional<Bytes> next(int timeoutMs = 2000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate is tested before waiting too, so a reply that came in before next() was
        // called is returned at once.
        if (!arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [this] { return !received.empty(); }))
            return std::nullopt;
        Bytes bytes = received.front();
        received.pop_front();
        return bytes;
    }

private:
    std::mutex mutex;
    std::condition_variable arrived;
    // Holds replies in order of arrival until a test takes them. Nothing clears it between
    // requests, so a reply left unread is handed to the next ask() as if it were the answer.
    std::deque<Bytes> received;
};

/** The host's acknowledgement of a file-system reply. */
const Bytes ack{0x7D, 0x00, 0x6E, 0x60, 0x05, 0x00};

// Puts one pedal on a backend of its own and opens the host's end of both ports. A test talks
// through ask() or sendSysEx() and looks at the pedal object directly for what the wire does not
// show.
class SimulatedPedalTest : public ::testing::Test
{
protected:
    void start(SimulatedPedal::Model model) { start(SimulatedPedal::presetConfig(model)); }

    // Attaches a new pedal and opens its ports. The backend must hold no other port at this point,
    // so a test that changes the model calls TearDown() first.
    void start(const SimulatedPedal::Config& config)
    {
        pedal = std::make_unique<SimulatedPedal>(config);
        ASSERT_TRUE(pedal->attachToLoopback(backend, "Sim Pedal In", "Sim Pedal Out"));
        const auto ins = backend.getInputPorts();
        const auto outs = backend.getOutputPorts();
        ASSERT_EQ(ins.size(), 1u);
        ASSERT_EQ(outs.size(), 1u);
        input = backend.openInput(ins[0].identifier, &host);
        output = backend.openOutput(outs[0].identifier);
        ASSERT_TRUE(input && output);
        input->start();
    }

    // Closes the host's ends before the pedal goes. Tests also call it midway to swap pedals, even
    // before the first start(), which is why a missing input is allowed for.
    void TearDown() override
    {
        if (input)
            input->stop();
        input.reset();
        output.reset();
        pedal.reset();
    }

    void sendSysEx(const Bytes& body)
    {
        output->sendMessageNow(
            juce::MidiMessage::createSysExMessage(body.data(), static_cast<int>(body.size())));
    }

    // Sends a request and takes the oldest queued message as its reply; silence for two seconds
    // gives empty bytes. A request with several replies needs further calls of host.next(), or the
    // following ask() is one reply behind.
    Bytes ask(const Bytes& body)
    {
        sendSysEx(body);
        auto reply = host.next();
        return reply ? *reply : Bytes{};
    }

    /** Opens a file on the pedal (mode 1 to write, 2 to read), acknowledges the reply and
        returns the file's handle. */
    Bytes openFile(uint8_t mode, const std::string& name)
    {
        const Bytes opened = ask(cat({{0x7D, 0x00, 0x6E, 0x60, 0x20, mode}, Bytes(9, 0), name13(name)}));
        // The reply to an open stays pending until it is acknowledged, and the acknowledgement has
        // an answer of its own. Both must be consumed here, or the caller's next ask() would read
        // this status.
        EXPECT_EQ(ask(ack), fsStatus(0));
        // The handle is what follows the first ten bytes. A refused open answers with a bare
        // status of exactly ten bytes, so it yields an empty handle, as silence does.
        return opened.size() > 10 ? Bytes(opened.begin() + 10, opened.end()) : Bytes{};
    }

    // Members are destroyed in reverse order, so the backend and the host outlive the open ports,
    // one of which was given a pointer to the host.
    LoopbackMidiBackend backend;
    Host host;
    std::unique_ptr<SimulatedPedal> pedal;
    std::unique_ptr<MidiBackendInput> input;
    std::unique_ptr<MidiBackendOutput> output;
};

const Bytes identityRequest{0x7E, 0x00, 0x06, 0x01};
const Bytes enterSync{0x7D, 0x00, 0x6E, 0x50};
} // namespace

TEST_F(SimulatedPedalTest, EachPresetIdentifiesItselfAndDescribesItsGeneration)
{
    struct Case
    {
        SimulatedPedal::Model model;
        Bytes modelId;
        std::string version;
        uint8_t supportFlags;
        uint8_t maxPositions;
        uint8_t globalDataLength; // bytes after 7D 00 6E 64 09
    };
    const Case cases[] = {
        {SimulatedPedal::Model::guitar, {0x6E, 0x00, 0x1A, 0x00}, "2.10", 3, 11, 43},
        {SimulatedPedal::Model::bass, {0x6E, 0x00, 0x19, 0x00}, "2.00", 3, 11, 43},
        {SimulatedPedal::Model::emulator, {0x6E, 0x00, 0x10, 0x00}, "1.20", 1, 9, 12},
        {SimulatedPedal::Model::older, {0x6E, 0x00, 0x0C, 0x00}, "1.30", 1, 9, 12},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.version);
        // Removes the pedal of the previous round, as start() expects exactly one input and one
        // output port. In the first round there is nothing to close.
        TearDown();
        start(c.model);

        const Bytes version(c.version.begin(), c.version.end());
        // The four model bytes and the four version characters follow five fixed bytes, 13 in all;
        // later tests check just that length to see that the pedal answers.
        EXPECT_EQ(ask(identityRequest), cat({{0x7E, 0x00, 0x06, 0x02, 0x7D}, c.modelId, version}));

        const Bytes support = ask({0x7D, 0x00, 0x6E, 0x48});
        // Four bytes of header, the flags in five 7-bit groups, ten more bytes, then the highest
        // position count as one plain byte: 20 in all.
        ASSERT_EQ(support.size(), 4u + 5 + 10 + 1);
        EXPECT_EQ(Bytes(support.begin(), support.begin() + 9),
                  cat({{0x7D, 0x00, 0x6E, 0x47}, l7(c.supportFlags, 5)}));
        EXPECT_EQ(support.back(), c.maxPositions);

        // The KDL reply: masks, then 64 version bytes as a 7-bit stream (74 bytes), then the version.
        EXPECT_EQ(ask({0x7D, 0x00, 0x6E, 0x55}).size(), 4u + 5 + 10 + 74 + 1);
        EXPECT_EQ(ask({0x7D, 0x00, 0x6E, 0x64, 0x0A}).size(), 5u + c.globalDataLength);

        EXPECT_EQ(ask({0x7D, 0x00, 0x6E, 0x52}), Bytes({0x7D, 0x00, 0x6E, 0x00, 0x00}));
        EXPECT_TRUE(pedal->isAsyncMode());
    }
}

// The connect sequence's requests, in order, each answered by the patterns the program
// expects for it.
TEST_F(SimulatedPedalTest, ConnectSequenceRequestsGetTheRepliesTheirCommandsMatch)
{
    struct Step
    {
        // The replies are listed in the order they must arrive, by their index in SysExTemplates.
        // One request may bring several, as 0x33 does with 50, 51 and 52.
        Bytes request;
        std::vector<int> replyTemplates;
    };
    const Bytes ffsFind = cat({{0x7D, 0x00, 0x6E, 0x60, 0x25, 0x00, 0x00}, name13("FLST_SEQ.KT2")});
    // The order matters. A file-system reply that matches template 18 is followed here by the
    // host's ack, which template 17 answers; leaving out one of these steps would put every later
    // reply out of place.
    const std::vector<Step> newer{
        {identityRequest, {2}},
        {{0x7D, 0x00, 0x6E, 0x52}, {0}},
        {enterSync, {0}},
        {{0x7D, 0x00, 0x6E, 0x44}, {45}},
        {cat({{0x7D, 0x00, 0x6E, 0x46}, Bytes(6, 0)}), {47}},
        {{0x7D, 0x00, 0x6E, 0x60, 0x11}, {18}},
        {ack, {17}},
        {{0x7D, 0x00, 0x6E, 0x60, 0x02}, {18}},
        {ack, {17}},
        {{0x7D, 0x00, 0x6E, 0x60, 0x29}, {18}},
        {ack, {17}},
        {{0x7D, 0x00, 0x6E, 0x64, 0x11}, {33}},
        {{0x7D, 0x00, 0x6E, 0x55}, {12}},
        {{0x7D, 0x00, 0x6E, 0x48}, {14}},
        {ffsFind, {18}},
        {ack, {17}},
        {{0x7D, 0x00, 0x6E, 0x60, 0x27}, {17}},
        {{0x7D, 0x00, 0x6E, 0x64, 0x04}, {0}},
        {{0x7D, 0x00, 0x6E, 0x64, 0x05}, {35}}, // no modules installed: the end at once
        {{0x7D, 0x00, 0x6E, 0x64, 0x0A}, {39}},
        {{0x7D, 0x00, 0x6E, 0x33}, {50, 51, 52}},
        {{0x7D, 0x00, 0x6E, 0x64, 0x18, 0x00, 0x00, 0x64, 0x00}, {73}},
        {{0x7D, 0x00, 0x6E, 0x64, 0x1A}, {75}},
        {{0x7D, 0x00, 0x6E, 0x64, 0x42}, {95}},
        {{0x7D, 0x00, 0x6E, 0x57}, {0}},
        {{0x7D, 0x00, 0x6E, 0x64, 0x14}, {69}},
        {{0x7D, 0x00, 0x6E, 0x64, 0x13}, {41}},
        {{0x7D, 0x00, 0x6E, 0x60, 0x09}, {15}},
        {{0x7D, 0x00, 0x6E, 0x53}, {0}},
        {{0x7D, 0x00, 0x6E, 0x51}, {0}},
    };
    start(SimulatedPedal::Model::guitar);
    for (const auto& step : newer)
    {
        SCOPED_TRACE(::testing::PrintToString(step.request));
        sendSysEx(step.request);
        for (int n : step.replyTemplates)
        {
            const auto reply = host.next();
            // Stops the test at the first missing reply: the lines below read through the pointer,
            // and the replies after it could no longer be assigned to their requests.
            ASSERT_TRUE(reply.has_value()) << "template " << n;
            // Host stripped the framing from SysEx alone, so a SysEx reply gets it back here,
            // while any other message is rebuilt from its bytes as they are.
            const juce::MidiMessage message =
                SysExTemplates[static_cast<size_t>(n)].isSysEx
                    ? juce::MidiMessage::createSysExMessage(reply->data(), static_cast<int>(reply->size()))
                    : juce::MidiMessage(reply->data(), static_cast<int>(reply->size()));
            // Matched on a copy, so that nothing a match may store ends up in the shared template
            // table.
            SysExMessage pattern = SysExTemplates[static_cast<size_t>(n)];
            EXPECT_TRUE(pattern.matchAndCapture(message)) << "template " << n;
        }
    }
    // A surplus reply in the middle would shift the ones after it; this catches one that comes
    // after the last step.
    EXPECT_FALSE(host.next(100).has_value());

    // The emulator pedal names the model it emulates.
    TearDown();
    start(SimulatedPedal::Model::emulator);
    const Bytes emulated = ask({0x7D, 0x00, 0x6E, 0x58, 0x02});
    // The last four bytes are the model id that the older preset reports as its own.
    EXPECT_EQ(emulated, Bytes({0x7D, 0x00, 0x6E, 0x58, 0x01, 0x6E, 0x00, 0x0C, 0x00}));
    EXPECT_EQ(ask({0x7D, 0x00, 0x6E, 0x58, 0x05}), Bytes({0x7D, 0x00, 0x6E, 0x58, 0x06, 0x00}));
}

TEST_F(SimulatedPedalTest, PatchDumpsCarryTheSlotWithItsCrcAndWritesAreChecked)
{
    start(SimulatedPedal::Model::older); // 50 patches of 400 bytes, 50 per group, 5 per bank
    const Bytes info = ask({0x7D, 0x00, 0x6E, 0x44});
    ASSERT_GE(info.size(), 12u);
    // Four numbers of two groups each follow the header: patch count, patch size, patches per
    // group and patches per bank.
    EXPECT_EQ(Bytes(info.begin() + 4, info.begin() + 12), cat({l7(50, 2), l7(400, 2), l7(50, 2), l7(5, 2)}));

    // Patch 13 is bank 2, patch 3 of group 0.
    const Bytes address = cat({l7(0, 2), l7(2, 2), l7(3, 2)});
    const Bytes dump = ask(cat({{0x7D, 0x00, 0x6E, 0x46}, address}));
    // The 58 is the number of header bytes: 57 full groups carry 399 of the 400 bytes and one more
    // carries the last. Around the data stand the header, the address, the length and the CRC.
    ASSERT_EQ(dump.size(), 4u + 6 + 2 + 400 + 58 + 5);
    EXPECT_EQ(Bytes(dump.begin(), dump.begin() + 12), cat({{0x7D, 0x00, 0x6E, 0x45}, address, l7(400, 2)}));
    // The packed data starts after header, address and length (4 + 6 + 2 bytes) and ends before
    // the five CRC bytes.
    const Bytes data = unpacked(dump, 12, dump.size() - 5);
    EXPECT_EQ(data, pedal->getPatchSlot(13));
    EXPECT_EQ(Bytes(dump.end() - 5, dump.end()), l7(crc(data), 5));
    EXPECT_EQ(Bytes(data.begin(), data.begin() + 4), Bytes({'P', 'T', 'C', 'F'}));

    // An odd factor runs through all 256 byte values before it repeats, so the 400 bytes include
    // many with the top bit set and the packing headers are put to use.
    Bytes replacement(400, 0);
    for (size_t i = 0; i < replacement.size(); ++i)
        replacement[i] = static_cast<uint8_t>(i * 37);
    const Bytes good =
        cat({{0x7D, 0x00, 0x6E, 0x45}, address, l7(400, 2), packed(replacement), l7(crc(replacement), 5)});
    Bytes badCrc = good;
    // Flips the lowest bit of the CRC's first group. The data stays intact and the byte stays
    // below 0x80, so the checksum is the only thing wrong with the message.
    badCrc[badCrc.size() - 5] ^= 0x01;

    EXPECT_EQ(ask(badCrc), Bytes({0x7D, 0x00, 0x6E, 0x00, 0x08}));
    // A refused write must leave the slot as it was, not half replaced.
    EXPECT_EQ(pedal->getPatchSlot(13), data);
    EXPECT_EQ(ask(good), Bytes({0x7D, 0x00, 0x6E, 0x00, 0x00}));
    EXPECT_EQ(pedal->getPatchSlot(13), replacement);
    // Patch 60 does not exist.
    EXPECT_EQ(ask(cat({{0x7D, 0x00, 0x6E, 0x46}, l7(1, 2), l7(0, 2), l7(0, 2)})),
              Bytes({0x7D, 0x00, 0x6E, 0x00, 0x0A}));
}

// Patch data goes into the edit buffer only as the import's step right after the lock of
// the controls; with the controls still locked later (an edit session), a write writes the
// slot. A program change keeps the unsaved edits of the patch left in its slot only with
// auto save (setting 15) on.
TEST_F(SimulatedPedalTest, ImportsFillTheEditBufferAndAutoSaveKeepsEdits)
{
    start(SimulatedPedal::Model::older); // 400-byte patches, 5 per bank
    // Different seeds give different contents, so a comparison shows which write ended up in the
    // slot and which in the edit buffer.
    const auto patchOf = [](uint8_t seed)
    {
        Bytes data(400, 0);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<uint8_t>(i * seed);
        return data;
    };
    // Splits a patch number by five per bank: 13 becomes bank 2, patch 3. The group is fixed at 0,
    // which covers every slot of this model.
    const auto writeMessage = [](int number, const Bytes& data)
    {
        return cat({{0x7D, 0x00, 0x6E, 0x45},
                    l7(0, 2),
                    l7(static_cast<uint32_t>(number / 5), 2),
                    l7(static_cast<uint32_t>(number % 5), 2),
                    l7(400, 2),
                    packed(data),
                    l7(crc(data), 5)});
    };
    const Bytes done{0x7D, 0x00, 0x6E, 0x00, 0x00};
    const Bytes lock{0x7D, 0x00, 0x6E, 0x64, 0x0E}, unlock{0x7D, 0x00, 0x6E, 0x64, 0x0F};
    pedal->setSelectedPatch(13);
    const Bytes stored = pedal->getPatchSlot(13);

    // "Patch Import Clipboard": lock, the data, unlock.
    const Bytes imported = patchOf(3);
    EXPECT_EQ(ask(lock), done);
    // Nothing may come between the lock and this message. The same bytes sent one request later
    // would go to the slot instead of the edit buffer.
    EXPECT_EQ(ask(writeMessage(13, imported)), done);
    EXPECT_EQ(ask(unlock), done);
    EXPECT_EQ(pedal->getEditBuffer(), imported);
    EXPECT_EQ(pedal->getPatchSlot(13), stored);

    // Locked for a while, then a "Patch Write": the slot takes it, and so does the buffer
    // of the selected patch.
    const Bytes written = patchOf(5);
    EXPECT_EQ(ask(lock), done);
    // Any answered request would do here: it makes the write below no longer the step right after
    // the lock, although the controls are still locked.
    ASSERT_FALSE(ask({0x7D, 0x00, 0x6E, 0x44}).empty());
    EXPECT_EQ(ask(writeMessage(13, written)), done);
    EXPECT_EQ(pedal->getPatchSlot(13), written);
    EXPECT_EQ(pedal->getEditBuffer(), written);
    EXPECT_EQ(ask(unlock), done);

    // Selects a patch as a MIDI host does: bank select high and low, then the program change.
    // Patch 13 would be bank 2, program 3. None of these messages is answered, so the pedal's own
    // log shows when they have arrived.
    const auto selectPatch = [this](int number)
    {
        // Counted before sending, as the log also holds the program changes of earlier rounds;
        // waiting for one more than this cannot be satisfied by an old one.
        const int before = pedal->countReceived({0xC0});
        output->sendMessageNow(juce::MidiMessage::controllerEvent(1, 0, 0));
        output->sendMessageNow(juce::MidiMessage::controllerEvent(1, 32, number / 5));
        output->sendMessageNow(juce::MidiMessage::programChange(1, number % 5));
        ASSERT_TRUE(pedal->waitForReceived({0xC0}, before + 1, 2000));
        ASSERT_EQ(pedal->getSelectedPatch(), number);
    };
    struct Case
    {
        int autoSave;
        int from, to;
    };
    // The second case starts on the patch the first one ended on. That is required: the edit
    // buffer belongs to the selected patch, so `from` must be selected when the edits are made.
    for (const auto& c : {Case{1, 13, 2}, Case{0, 2, 3}})
    {
        SCOPED_TRACE(c.autoSave);
        pedal->setGlobalSetting(15, c.autoSave);
        const Bytes before = pedal->getPatchSlot(c.from);
        const Bytes edited = patchOf(static_cast<uint8_t>(7 + c.from));
        pedal->setEditBuffer(edited);
        selectPatch(c.to);
        // With auto save the edits move into the slot being left; without it they are dropped and
        // the slot keeps its former contents.
        EXPECT_EQ(pedal->getPatchSlot(c.from), c.autoSave != 0 ? edited : before);
        EXPECT_EQ(pedal->getEditBuffer(), pedal->getPatchSlot(c.to));
    }
}

TEST_F(SimulatedPedalTest, FileWriteChecksEachChunkAndReadsBack)
{
    start(SimulatedPedal::Model::guitar);
    const Bytes open = cat({{0x7D, 0x00, 0x6E, 0x60, 0x20, 0x01}, Bytes(9, 0), name13("TEST.KD2")});
    const Bytes opened = ask(open);
    ASSERT_EQ(opened.size(), 8u + 2 + 5);
    EXPECT_EQ(Bytes(opened.begin(), opened.begin() + 6), Bytes({0x7D, 0x00, 0x6E, 0x60, 0x04, 0x20}));
    const Bytes handle(opened.begin() + 10, opened.end());
    EXPECT_EQ(ask(ack), fsStatus(0));

    // Together 1000 bytes: one full block of 760 and a shorter last one.
    Bytes first(760), second(240);
    for (size_t i = 0; i < first.size(); ++i)
        first[i] = static_cast<uint8_t>(255 - i);
    for (size_t i = 0; i < second.size(); ++i)
        second[i] = static_cast<uint8_t>(i * 3);
    // The checksum is passed separately from the data, so that a chunk can be sent with a wrong
    // one.
    const auto chunk = [&](const Bytes& data, uint32_t checksum)
    {
        return cat({{0x7D, 0x00, 0x6E, 0x60, 0x23},
                    handle,
                    l7(static_cast<uint32_t>(data.size()), 5),
                    packed(data),
                    l7(checksum, 5)});
    };

    const Bytes written = ask(chunk(first, crc(first)));
    EXPECT_EQ(Bytes(written.begin(), written.begin() + 5), Bytes({0x7D, 0x00, 0x6E, 0x60, 0x04}));
    EXPECT_EQ(ask(ack), fsStatus(0));
    // A refused chunk is answered with a status at once and nothing is left to acknowledge. The
    // handle stays usable and its position does not move, so the same chunk can be sent again.
    EXPECT_EQ(ask(chunk(second, crc(second) ^ 0x10)), fsStatus(-100));
    // Byte 4 tells the two kinds of reply apart: 04 for one that waits for an acknowledgement, 03
    // for a bare status as built by fsStatus().
    EXPECT_EQ(ask(chunk(second, crc(second))).at(4), 0x04);
    EXPECT_EQ(ask(ack), fsStatus(0));
    EXPECT_EQ(ask(cat({{0x7D, 0x00, 0x6E, 0x60, 0x21}, handle})), fsStatus(0));
    EXPECT_EQ(pedal->getFile("TEST.KD2"), cat({first, second}));

    // Find gives the name and size; a read is a header, then the data after the continuation.
    const Bytes found = ask(cat({{0x7D, 0x00, 0x6E, 0x60, 0x25, 0x00, 0x00}, name13("test.*")}));
    ASSERT_EQ(found.size(), 8u + 6 + 13 + 2 + 5);
    // The pattern was sent in lower case and still matches; the name comes back as it was stored.
    EXPECT_EQ(Bytes(found.begin() + 14, found.begin() + 27), name13("TEST.KD2"));
    EXPECT_EQ(Bytes(found.end() - 5, found.end()), l7(1000, 5));
    EXPECT_EQ(ask(ack), fsStatus(0));
    EXPECT_EQ(ask({0x7D, 0x00, 0x6E, 0x60, 0x27}), fsStatus(0));

    const Bytes readOpen = ask(cat({{0x7D, 0x00, 0x6E, 0x60, 0x20, 0x02}, Bytes(9, 0), name13("TEST.KD2")}));
    const Bytes readHandle(readOpen.begin() + 10, readOpen.end());
    EXPECT_EQ(ask(ack), fsStatus(0));
    Bytes contents;
    // Takes two rounds, 760 bytes and then 240. Both ask for a full block; the second gets what is
    // left.
    while (contents.size() < 1000)
    {
        const Bytes header = ask(cat({{0x7D, 0x00, 0x6E, 0x60, 0x22}, readHandle, l7(760, 5)}));
        ASSERT_EQ(header.size(), 8u + 2 + 5);
        // The first reply announces the block; the acknowledgement is what makes the pedal send
        // the data.
        const Bytes reply = ask(ack);
        // Ten bytes stand before the data and five after it, so a longer reply carries at least
        // one data byte. This keeps the ranges below valid and the loop from going round without
        // progress.
        ASSERT_GT(reply.size(), 15u);
        const Bytes part = unpacked(reply, 10, reply.size() - 5);
        EXPECT_EQ(Bytes(reply.end() - 5, reply.end()), l7(crc(part), 5));
        contents.insert(contents.end(), part.begin(), part.end());
    }
    EXPECT_EQ(contents, cat({first, second}));
    EXPECT_EQ(ask(ack), fsStatus(0)); // nothing more to deliver
    // At the end of the file a read fails with a status of its own instead of delivering an empty
    // block.
    EXPECT_EQ(ask(cat({{0x7D, 0x00, 0x6E, 0x60, 0x22}, readHandle, l7(760, 5)})), fsStatus(-8));
    EXPECT_EQ(ask(cat({{0x7D, 0x00, 0x6E, 0x60, 0x24}, name13("TEST.KD2")})), fsStatus(0));
    // The first delete took the file away, so the second no longer finds it.
    EXPECT_EQ(ask(cat({{0x7D, 0x00, 0x6E, 0x60, 0x24}, name13("TEST.KD2")})), fsStatus(-6));
}

// The pedal moves a file 760 bytes a block; a write or a read of more is refused with a
// status, as the firmware refuses it, and a block of nothing is a wrong parameter.
TEST_F(SimulatedPedalTest, BlocksOtherThanTheTransferSizeAreRefused)
{
    start(SimulatedPedal::Model::guitar);
    // Long enough for both reads that are taken, 760 + 100 bytes, so neither is cut short by the
    // end of the file.
    pedal->putFile("READ.KD2", Bytes(2000, 0x33));
    const Bytes readHandle = openFile(0x02, "READ.KD2");
    const Bytes writeHandle = openFile(0x01, "WRITE.KD2");

    const auto readOf = [&](uint32_t length) {
        return ask(cat({{0x7D, 0x00, 0x6E, 0x60, 0x22}, readHandle, l7(length, 5)}));
    };
    const auto writeOf = [&](uint32_t length)
    {
        const Bytes data(length, 0x5A);
        return ask(cat(
            {{0x7D, 0x00, 0x6E, 0x60, 0x23}, writeHandle, l7(length, 5), packed(data), l7(crc(data), 5)}));
    };
    const struct
    {
        uint32_t length;
        // Reads and writes of the same length are refused with the same status.
        int32_t refusal; ///< 0: taken
    } cases[] = {{761, -101}, {1024, -101}, {0, -2}, {760, 0}, {100, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.length);
        const Bytes read = readOf(c.length);
        // Sent while the read's data is still waiting to be fetched. The two transfers must not
        // disturb each other, and when both are taken two acknowledgements are owed.
        const Bytes written = writeOf(c.length);
        if (c.refusal != 0)
        {
            EXPECT_EQ(read, fsStatus(c.refusal));
            EXPECT_EQ(written, fsStatus(c.refusal));
            // A refusal leaves nothing to acknowledge; an ack sent here would only bring in an
            // extra status.
            continue;
        }
        EXPECT_EQ(Bytes(read.begin(), read.begin() + 5), Bytes({0x7D, 0x00, 0x6E, 0x60, 0x04}));
        EXPECT_EQ(Bytes(read.end() - 5, read.end()), l7(c.length, 5));
        // The first acknowledgement fetches the read's data, the second one below completes the
        // write. The end of the range comes from the packed size: 760 bytes need 109 headers, so
        // 869 bytes on the wire, and the CRC after them is left out.
        EXPECT_EQ(unpacked(ask(ack), 10, 10 + packed(Bytes(c.length)).size()), Bytes(c.length, 0x33));
        EXPECT_EQ(Bytes(written.begin(), written.begin() + 5), Bytes({0x7D, 0x00, 0x6E, 0x60, 0x04}));
        EXPECT_EQ(ask(ack), fsStatus(0));
    }
    EXPECT_EQ(ask(cat({{0x7D, 0x00, 0x6E, 0x60, 0x21}, writeHandle})), fsStatus(0));
    // Just the two accepted blocks, 760 + 100; the refused ones added nothing.
    EXPECT_EQ(pedal->getFile("WRITE.KD2").size(), 860u);
}

TEST_F(SimulatedPedalTest, FullFileSystemRefusesChunksAndReportsNoSpace)
{
    start(SimulatedPedal::Model::guitar);
    pedal->setFileSystemFull(true);
    const Bytes space = ask({0x7D, 0x00, 0x6E, 0x60, 0x29});
    ASSERT_EQ(space.size(), 8u + 2 + 10);
    // Two numbers of five groups each: the total of 4 MiB and the free space, which is 0.
    EXPECT_EQ(Bytes(space.begin() + 10, space.end()), cat({l7(4 * 1024 * 1024, 5), l7(0, 5)}));
    EXPECT_EQ(ask(ack), fsStatus(0));

    const Bytes opened = ask(cat({{0x7D, 0x00, 0x6E, 0x60, 0x20, 0x01}, Bytes(9, 0), name13("BIG.KD2")}));
    const Bytes handle(opened.begin() + 10, opened.end());
    // Opening a file for writing still succeeds on a full pedal; the lack of space shows with the
    // first chunk.
    EXPECT_EQ(ask(ack), fsStatus(0));
    const Bytes data(100, 0x42);
    EXPECT_EQ(ask(cat({{0x7D, 0x00, 0x6E, 0x60, 0x23}, handle, l7(100, 5), packed(data), l7(crc(data), 5)})),
              fsStatus(-4));
    EXPECT_EQ(ask(cat({{0x7D, 0x00, 0x6E, 0x60, 0x21}, handle})), fsStatus(0));
    EXPECT_TRUE(pedal->getFile("BIG.KD2").empty());
}

TEST_F(SimulatedPedalTest, FaultSwitchesSilenceFailOrDelayAChosenRequest)
{
    start(SimulatedPedal::Model::guitar);
    // A fault names the start of the request it applies to, what happens, a value for that kind (a
    // status or milliseconds) and how many requests it covers. With a count of 1 it is used up by
    // the next matching request.
    pedal->addFault({enterSync, SimulatedPedal::FaultKind::noReply, 0, 1});
    sendSysEx(enterSync);
    EXPECT_FALSE(host.next(300).has_value());
    // The pedal stays silent but still logs the request, so a test can tell an ignored request
    // from one that never arrived.
    EXPECT_EQ(pedal->countReceived(enterSync), 1);

    pedal->addFault({enterSync, SimulatedPedal::FaultKind::errorStatus, 0x0D, 1});
    EXPECT_EQ(ask(enterSync), Bytes({0x7D, 0x00, 0x6E, 0x00, 0x0D}));
    // Neither the unanswered request nor the refused one switched the mode.
    EXPECT_FALSE(pedal->isSyncMode());

    pedal->addFault({SimulatedPedal::fileSystemRequest(0x29), SimulatedPedal::FaultKind::errorStatus, -3, 1});
    // For a file-system request the chosen status comes back in the file-system form, negative
    // values included.
    EXPECT_EQ(ask({0x7D, 0x00, 0x6E, 0x60, 0x29}), fsStatus(-3));

    pedal->addFault({enterSync, SimulatedPedal::FaultKind::delay, 250, 1});
    // Taken before the request goes out, so the measured time covers the whole delay. The delay
    // must stay below the two seconds ask() waits.
    const auto sent = std::chrono::steady_clock::now();
    EXPECT_EQ(ask(enterSync), Bytes({0x7D, 0x00, 0x6E, 0x00, 0x00}));
    EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(250));
    EXPECT_TRUE(pedal->isSyncMode());
}

TEST_F(SimulatedPedalTest, MalformedMessagesAreLoggedAndNotAnswered)
{
    start(SimulatedPedal::Model::guitar);
    // An unfilled wildcard (FF) inside a SysEx body never reaches a real pedal intact.
    sendSysEx({0x7D, 0x00, 0x6E, 0x64, 0x02, 0xFF, 0x00, 0x00});
    // A chunk whose packed length does not match its length field.
    const Bytes opened = ask(cat({{0x7D, 0x00, 0x6E, 0x60, 0x20, 0x01}, Bytes(9, 0), name13("X.KD2")}));
    // Had the message above been answered, that answer would have been taken for the opened file
    // and the handle would be wrong.
    const Bytes handle(opened.begin() + 10, opened.end());
    // The length field says 10, which takes 12 packed bytes, but seven bytes were packed into 8.
    EXPECT_EQ(ask(cat({{0x7D, 0x00, 0x6E, 0x60, 0x23}, handle, l7(10, 5), packed(Bytes(7, 1)), l7(0, 5)})),
              fsStatus(-5));
    // Only the message with the FF counts as rejected. The chunk was well-formed SysEx and got a
    // status.
    EXPECT_EQ(pedal->countRejected(), 1);
    const auto log = pedal->getReceivedMessages();
    ASSERT_FALSE(log.empty());
    // The log keeps order of arrival and includes what was rejected, so the first entry is the
    // malformed message.
    EXPECT_FALSE(log.front().valid);
    EXPECT_FALSE(log.front().problem.empty());
}

// Pulling the cable ends every transfer the pedal had under way, its own hand-over of a
// file as well as the host's reads and writes: after the replug nothing of them goes on.
TEST_F(SimulatedPedalTest, UnplugEndsEveryTransferUnderWay)
{
    start(SimulatedPedal::Model::guitar);
    pedal->putFile("READ.KD2", Bytes(1000, 0x33));
    // Both handles are kept across the replug, to show that the pedal no longer honours what they
    // stood for.
    const Bytes writeHandle = openFile(0x01, "W.KD2");
    const Bytes readHandle = openFile(0x02, "READ.KD2");
    // A read under way: its data waits for the host's continuation.
    ASSERT_EQ(ask(cat({{0x7D, 0x00, 0x6E, 0x60, 0x22}, readHandle, l7(760, 5)})).size(), 15u);
    pedal->handOverFile("DUMP.BIN", Bytes(2000, 0x44));
    const auto offer = host.next();
    ASSERT_TRUE(offer.has_value());
    // The pedal offers its file with the same open request the host uses for its own transfers.
    ASSERT_EQ(Bytes(offer->begin(), offer->begin() + 5), Bytes({0x7D, 0x00, 0x6E, 0x60, 0x20}));

    pedal->vanishPorts();
    pedal->restorePorts();
    // The ports opened by start() belong to the ones that vanished, so the host opens the new ones
    // and starts listening again.
    input = backend.openInput(backend.getInputPorts()[0].identifier, &host);
    output = backend.openOutput(backend.getOutputPorts()[0].identifier);
    ASSERT_TRUE(input && output);
    input->start();

    // The host accepts the offer it heard before: the pedal no longer sends the file.
    sendSysEx(cat({{0x7D, 0x00, 0x6E, 0x60, 0x04, 0x20, 0x00, 0x00, 0x04}, Bytes(11, 0)}));
    // One reply settles two questions: a hand-over still running would have sent its first chunk
    // here, and a read still pending would have answered with its data.
    EXPECT_EQ(ask(ack), fsStatus(0)); // not the data of the read
    const Bytes data(10, 0x5A);
    // The chunk itself is correct in length and CRC; the write handle from before the replug is
    // what gets it refused.
    EXPECT_EQ(
        ask(cat({{0x7D, 0x00, 0x6E, 0x60, 0x23}, writeHandle, l7(10, 5), packed(data), l7(crc(data), 5)})),
        fsStatus(-2));
    EXPECT_EQ(ask(identityRequest).size(), 13u); // and nothing else was waiting
    EXPECT_FALSE(host.next(200).has_value());
    // Counts what the host has acknowledged of the hand-over; the late acceptance must not have
    // moved it.
    EXPECT_EQ(pedal->getHandedOverAcknowledged(), 0u);
}

TEST_F(SimulatedPedalTest, VanishedPortsLeaveTheBackendAndComeBack)
{
    start(SimulatedPedal::Model::guitar);
    pedal->vanishPorts();
    EXPECT_TRUE(backend.getInputPorts().empty());
    EXPECT_TRUE(backend.getOutputPorts().empty());
    EXPECT_FALSE(pedal->arePortsPresent());

    pedal->restorePorts();
    // Checked before the first port is used below.
    ASSERT_EQ(backend.getInputPorts().size(), 1u);
    input = backend.openInput(backend.getInputPorts()[0].identifier, &host);
    output = backend.openOutput(backend.getOutputPorts()[0].identifier);
    ASSERT_TRUE(input && output);
    input->start();
    EXPECT_EQ(ask(identityRequest).size(), 13u);
}

TEST(SimulatedPedalEnvironment, StartsTheNamedModelOnTheSharedBackend)
{
    ::unsetenv("QUORVEL_SIMULATED_PEDAL");
    // Without the variable no pedal is started and the result is null, so a normal run is
    // unaffected.
    EXPECT_EQ(quorvel::simpedal::startSimulatedPedalFromEnvironment("Env Pedal"), nullptr);

    ::setenv("QUORVEL_SIMULATED_PEDAL", "bass", 1);
    auto pedal = quorvel::simpedal::startSimulatedPedalFromEnvironment("Env Pedal");
    ::unsetenv("QUORVEL_SIMULATED_PEDAL");
    ASSERT_NE(pedal, nullptr);
    // The same id the bass preset sends as the bytes 6E 00 19 00.
    EXPECT_EQ(pedal->getConfig().modelId, 0x6E001900u);
    // Its generation has the IR page: factory and user slots without being asked for.
    EXPECT_EQ(pedal->getConfig().factoryIrCount, 10);
    EXPECT_EQ(pedal->getConfig().irSlotCount, 30);
    const auto irNames = pedal->getImpulseResponseNames();
    // One list holds both kinds: indexes 0 to 9 are the factory entries and the user slots follow.
    // Numbering runs on from 1 across both, so index 10 is Room11.
    ASSERT_EQ(irNames.size(), 30u);
    EXPECT_EQ(irNames[0], "FCT1");
    EXPECT_EQ(irNames[10], "Room11");
    bool listed = false;
    for (const auto& port : LoopbackMidiBackend::instance().getInputPorts())
        listed = listed || port.name == "Env Pedal";
    EXPECT_TRUE(listed);
    // This backend is shared by the whole process, unlike the private one of the fixture, so the
    // ports are removed here to keep later tests from finding them.
    LoopbackMidiBackend::instance().removePorts("Env Pedal", "Env Pedal");
}
