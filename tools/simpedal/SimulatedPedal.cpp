// SPDX-License-Identifier: GPL-3.0-or-later
#include "simpedal/SimulatedPedal.h"

#include "devicelink/DebugLog.h"
#include "devicelink/LoopbackMidiBackend.h"
#include "devicelink/Timing.h"
#include "simpedal/LoopbackAttachment.h"
#include "simpedal/PedalWireCoding.h"

#include <algorithm>

namespace quorvel::simpedal
{
namespace
{
/** The general status a pedal sends for a request it takes only under the host's control. */
constexpr uint8_t notPcModeStatus = 13;

// Plays a pedal at the far end of a MIDI link: it takes whole messages from the host, acts on them
// and answers. receive logs and checks a message, applies a matching fault and passes the rest to
// dispatch or handleChannelMessage, whose replies go into a timed outbox. senderLoop, on its own
// thread, takes them from there and calls the sender without holding the lock. One mutex guards
// the shared state, and threads are joined and ports switched with it released. Tests steer the
// pedal through the fault switches and accessors, which take the same mutex.
bool startsWith(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& prefix)
{
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// Removes F0 and F7, so prefixes for faults and counting are written without F0. Channel messages,
// and SysEx lacking its end byte, come back unchanged.
std::vector<uint8_t> bodyOf(const std::vector<uint8_t>& message)
{
    if (message.size() >= 2 && message.front() == 0xF0 && message.back() == 0xF7)
        return std::vector<uint8_t>(message.begin() + 1, message.end() - 1);
    return message;
}
} // namespace

// ---- presets -------------------------------------------------------------------------------

namespace
{
/** The patch layout of each model, whichever pedal shows it. */
struct ModelLayout
{
    uint32_t modelId;
    uint16_t patchCount;
    uint16_t patchDataSize;
    uint16_t patchesPerGroup;
    // Multiplies the bank number in handleChannelMessage to get a patch number.
    uint16_t patchesPerBank;
    uint8_t instrumentKind;
};

constexpr ModelLayout modelLayouts[] = {
    {0x6E000C00, 50, 400, 50, 5, 0},    // QV-G9
    {0x6E001A00, 100, 512, 100, 10, 0}, // QV-G11
    {0x6E001900, 60, 512, 60, 3, 1},    // QV-B11
};
} // namespace

// Only the five layout fields change. An id that is not in the table returns false and leaves c as
// it was.
bool SimulatedPedal::applyModelLayout(Config& c, uint32_t modelId)
{
    for (const auto& layout : modelLayouts)
        if (layout.modelId == modelId)
        {
            c.patchCount = layout.patchCount;
            c.patchDataSize = layout.patchDataSize;
            c.patchesPerGroup = layout.patchesPerGroup;
            c.patchesPerBank = layout.patchesPerBank;
            c.instrumentKind = layout.instrumentKind;
            return true;
        }
    return false;
}

SimulatedPedal::Config SimulatedPedal::presetConfig(Model model)
{
    Config c;
    // Bits 8 to 13 of the model id choose the mask bit: 0x6E001A00 gives 0x1A, so bit 26.
    const auto modelBit = [](uint32_t modelId) { return uint64_t{1} << ((modelId >> 8) & 0x3F); };
    switch (model)
    {
    case Model::guitar:
        c.modelName = "QV-G11";
        c.modelId = 0x6E001A00;
        c.firmwareVersion = c.systemVersion = "2.10";
        break;
    case Model::bass:
        c.modelName = "QV-B11";
        c.modelId = 0x6E001900;
        c.firmwareVersion = c.systemVersion = "2.00";
        break;
    case Model::emulator:
        c.modelName = "HVB-8";
        c.modelId = 0x6E001000;
        c.firmwareVersion = c.systemVersion = "1.20";
        c.emulatedModelId = 0x6E000C00;
        break;
    case Model::older:
        c.modelName = "QV-G9";
        c.modelId = 0x6E000C00;
        c.firmwareVersion = c.systemVersion = "1.30";
        c.patchNumberMode = 2;
        break;
    }
    // Runs after the switch because it needs the ids set there. With emulated id 0x6E000C00 the
    // emulator gets 50 patches of 400 bytes.
    applyModelLayout(c, c.isEmulator() ? c.emulatedModelId : c.modelId);

    const bool older = model == Model::emulator || model == Model::older;
    c.patchSupportFlags = older ? 1 : 3;
    c.maxPositions = older ? 9 : 11;
    c.footswitchWindowSize = older ? 4 : 5;
    c.kdlGenerationMask = older ? 2 : 8;
    c.patchModelMask = modelBit(c.modelId);
    c.kdlModelMask = modelBit(c.modelId);
    // An emulator announces both its own model and the emulated one: ids 0x6E001000 and 0x6E000C00
    // set bits 16 and 12.
    if (c.isEmulator())
    {
        c.patchModelMask |= modelBit(c.emulatedModelId);
        c.kdlModelMask |= modelBit(c.emulatedModelId);
    }
    // Needs the finished mask, as each model in it gets a version byte at the index of its bit.
    for (int bit = 0; bit < 64; ++bit)
        if ((c.kdlModelMask >> bit) & 1)
            c.kdlModelVersions[static_cast<size_t>(bit)] = 0x80;
    if (model == Model::older)
    {
        c.patchDigits = {1, 3, 1};
    }
    else
    {
        c.bankDigits = {0, 1, 1};
        c.patchDigits = {0, 1, 1};
    }
    return c;
}

// ---- life cycle ----------------------------------------------------------------------------

SimulatedPedal::SimulatedPedal(Model model) : SimulatedPedal(presetConfig(model)) {}

SimulatedPedal::SimulatedPedal(const Config& c) : config(c)
{
    // The emulator pedal shows the layout of the model it emulates, as it does after it
    // switched to that model.
    if (config.isEmulator())
        applyModelLayout(config, config.emulatedModelId);
    // Filling the state before the sender thread exists means that no lock is needed here.
    initialiseState();
    senderThread = std::thread([this] { senderLoop(); });
}

// The stop flag is set under the mutex, so a thread about to wait can't miss it. The joins happen
// with the mutex released because the threads need it to finish. The link is detached before the
// members go, since its receiver calls into this object.
SimulatedPedal::~SimulatedPedal()
{
    std::shared_ptr<LoopbackAttachment> link;
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
        // Taking the attachment out means that an unplug thread still running finds no ports to
        // switch.
        link = std::move(attachment);
    }
    queueChanged.notify_all();
    restartWake.notify_all();
    if (senderThread.joinable())
        senderThread.join();
    if (restartThread.joinable())
        restartThread.join();
    if (unplugThread.joinable())
        unplugThread.join();
    if (link)
        link->detach();
}

// Appends to irNames and so expects it to be empty. The first two slots are named IR_1 and IR_2,
// and the others get empty names that still count as slots.
void SimulatedPedal::initialiseState()
{
    buildDefaultPatches();
    buildDefaultSettings();
    buildDefaultFiles();
    for (int i = 0; i < config.irSlotCount; ++i)
        irNames.push_back(i < 2 ? "IR_" + std::to_string(i + 1) : std::string());
    songNames = {"Intro", "Verse", "Chorus"};
}

// ---- transport -----------------------------------------------------------------------------

void SimulatedPedal::setSender(Sender s)
{
    std::lock_guard<std::mutex> lock(mutex);
    sender = std::move(s);
}

bool SimulatedPedal::attachToLoopback(const std::string& inputPortName, const std::string& outputPortName)
{
    return attachToLoopback(LoopbackMidiBackend::instance(), inputPortName, outputPortName);
}

// Replaces an earlier attachment, but only once the new one exists; on failure the old link stays
// in use. The old link is detached after the mutex is released, as its receiver calls need that
// mutex.
bool SimulatedPedal::attachToLoopback(LoopbackMidiBackend& backend, const std::string& inputPortName,
                                      const std::string& outputPortName)
{
    auto link = LoopbackAttachment::create(backend, inputPortName, outputPortName,
                                           [this](const std::vector<uint8_t>& message) { receive(message); });
    if (!link)
        return false;
    std::shared_ptr<LoopbackAttachment> previous;
    {
        std::lock_guard<std::mutex> lock(mutex);
        previous = std::move(attachment);
        attachment = link;
        portsPresent = true;
        // The weak pointer keeps the sender from extending the link's life. senderLoop may still
        // hold a copy after the link is gone, and then the message is simply dropped.
        sender = [weak = std::weak_ptr<LoopbackAttachment>(link)](const std::vector<uint8_t>& message)
        {
            if (auto l = weak.lock())
                l->send(message);
        };
    }
    if (previous)
        previous->detach();
    return true;
}

// Clearing portsPresent first makes receive and sendUnsolicited drop messages from here on, so the
// outbox stays empty during the wait. The ports are switched after the lock is released.
void SimulatedPedal::vanishPorts()
{
    std::shared_ptr<LoopbackAttachment> link;
    {
        std::unique_lock<std::mutex> lock(mutex);
        portsPresent = false;
        outbox.clear(); // what was on the wire is lost with the cable
        link = attachment;
        // A pedal that loses its connection forgets the host's session, and every
        // transfer it had under way ends: nothing of them is answered after a replug.
        asyncMode = syncMode = false;
        handles.clear();
        pendingAfterAck.reset();
        handOver.stage = 0; // none
        // A message the sender has already taken goes out before the ports do, never
        // once they are back.
        if (std::this_thread::get_id() != senderThread.get_id())
            queueChanged.wait(lock, [this] { return !sending || stopping; });
    }
    // Wakes waitUntilIdle, which may now find the outbox empty.
    queueChanged.notify_all();
    if (link)
        link->setPresent(false);
}

// Sets the flag before the ports return, so the host's first message is not ignored. The session
// stays forgotten: the host has to switch its modes on again.
void SimulatedPedal::restorePorts()
{
    std::shared_ptr<LoopbackAttachment> link;
    {
        std::lock_guard<std::mutex> lock(mutex);
        portsPresent = true;
        link = attachment;
    }
    if (link)
        link->setPresent(true);
}

bool SimulatedPedal::arePortsPresent() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return portsPresent;
}

// Runs on the caller's thread and holds the mutex while the message is handled. Messages that
// arrive with the ports away or during shutdown are not even logged; malformed ones are logged
// with their problem but get no answer.
void SimulatedPedal::receive(const std::vector<uint8_t>& message)
{
    std::unique_lock<std::mutex> lock(mutex);
    if (!portsPresent || stopping)
        return;

    ReceivedMessage entry;
    entry.bytes = message;
    entry.problem = checkMessage(message);
    entry.valid = entry.problem.empty();
    received.push_back(entry);
    receivedChanged.notify_all();
    if (!entry.valid)
    {
        debugLog("Simulated pedal rejected %s: %s", hexBytes(message).c_str(), entry.problem.c_str());
        return;
    }

    const std::vector<uint8_t> body = bodyOf(message);
    const bool isSysEx = message.front() == 0xF0;

    // The first fault that matches and is ready wins. A match with skip left uses up one skip and
    // lets later faults have a try. With skip 2 and times 1, two matches pass, the third is hit,
    // and the fault is then spent. A negative times is never used up.
    const Fault* fault = nullptr;
    for (auto& f : faults)
        if (f.times != 0 && startsWith(body, f.prefix))
        {
            if (f.skip > 0)
            {
                --f.skip;
                continue;
            }
            if (f.times > 0)
                --f.times;
            fault = &f;
            break;
        }

    Replies replies;
    int delay = replyDelayMs;
    // Here the request has no effect at all, unlike replyLost below, where it is carried out and
    // only its answer disappears.
    if (fault != nullptr && fault->kind == FaultKind::noReply)
        return;
    if (fault != nullptr && fault->kind == FaultKind::unplug)
    {
        // Gone from this message on: nothing more is heard or answered, not even what is
        // queued, while the thread takes the ports away.
        portsPresent = false;
        outbox.clear();
        // Copied now because the fault lives in a list that may change once the lock is released.
        const int plugBackMs = fault->value;
        // Assigning to a thread that is still joinable would end the program. The lock is released
        // for the join because the earlier thread needs it to finish.
        if (unplugThread.joinable())
        {
            lock.unlock();
            unplugThread.join();
            lock.lock();
        }
        unplugThread = std::thread([this, plugBackMs] { unplugAndPlugBack(plugBackMs); });
        return;
    }
    // The request is answered without being carried out. File system requests (0x60) use
    // fileSystemValue, or value when that is 0. Channel messages have no status answer and take
    // the normal path.
    if (fault != nullptr && fault->kind == FaultKind::errorStatus && isSysEx)
    {
        const bool fileSystem = body.size() >= 4 && body[0] == 0x7D && body[3] == 0x60;
        const int fsValue = fault->fileSystemValue != 0 ? fault->fileSystemValue : fault->value;
        replies.push_back(fileSystem ? fsStatus(static_cast<int32_t>(fsValue))
                                     : generalStatus(static_cast<uint8_t>(fault->value)));
    }
    else
    {
        if (fault != nullptr && fault->kind == FaultKind::delay)
            delay += fault->value;
        // File system request 0x23 waits longer by the configured time, added to the general delay
        // and to that of a delay fault.
        if (isSysEx && body.size() >= 5 && body[0] == 0x7D && body[3] == 0x60 && body[4] == 0x23)
            delay += config.fileWriteReplyDelayMs;
        if (isSysEx)
            dispatch(body, replies);
        else
            handleChannelMessage(message, replies);
    }
    if (fault != nullptr && fault->kind == FaultKind::replyLost)
        replies.clear();
    // After the answer, as the pedal sends them; a late answer holds them back with it.
    for (auto& announcement : announcements)
        replies.push_back(std::move(announcement));
    announcements.clear();
    // The replies share one delay, and enqueue keeps them in this order.
    for (auto& reply : replies)
        enqueue(std::move(reply), delay);
    lock.unlock();
    queueChanged.notify_all();
}

// An empty result means that the message is well formed. SysEx needs at least one byte between F0
// and F7. Program change (Cx) and channel pressure (Dx) take 2 bytes, other statuses 3.
std::string SimulatedPedal::checkMessage(const std::vector<uint8_t>& message) const
{
    if (message.empty())
        return "empty message";
    if (message.front() == 0xF0)
    {
        if (message.size() < 3 || message.back() != 0xF7)
            return "SysEx without its end byte";
        for (size_t i = 1; i + 1 < message.size(); ++i)
            if (message[i] & 0x80)
                return "byte with bit 7 set at " + std::to_string(i);
        return {};
    }
    const uint8_t status = message.front();
    if ((status & 0x80) == 0)
        return "channel message without a status byte";
    const size_t expected = ((status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0) ? 2 : 3;
    if (message.size() != expected)
        return "channel message of the wrong length";
    for (size_t i = 1; i < message.size(); ++i)
        if (message[i] & 0x80)
            return "channel data byte with bit 7 set";
    return {};
}

// Goes through the outbox and so waits behind replies already queued. With the ports away the
// message is dropped, not kept for later.
void SimulatedPedal::sendUnsolicited(const std::vector<uint8_t>& message)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!portsPresent)
            return;
        enqueue(message, 0);
    }
    queueChanged.notify_all();
}

// The caller holds the mutex and notifies queueChanged afterwards. If the last queued reply is due
// in 100 ms, a new one with delay 0 is also due then. Negative delays count as 0.
void SimulatedPedal::enqueue(std::vector<uint8_t> message, int delayMs)
{
    auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, delayMs));
    // Replies never overtake each other, whatever their delays.
    if (!outbox.empty() && outbox.back().due > due)
        due = outbox.back().due;
    outbox.push_back({std::move(message), due});
}

// After each wait the loop starts again from the top, because the wake-up may mean shutdown, a
// cleared outbox or a new message. Messages still queued at shutdown are not sent.
void SimulatedPedal::senderLoop()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;)
    {
        if (stopping)
            return;
        if (outbox.empty())
        {
            queueChanged.wait(lock);
            continue;
        }
        if (std::chrono::steady_clock::now() < outbox.front().due)
        {
            queueChanged.wait_until(lock, outbox.front().due);
            continue;
        }
        Outgoing next = std::move(outbox.front());
        outbox.pop_front();
        Sender s = sender;
        // Set under the same lock that removes the message, so a waiter can't see an empty outbox
        // while a message is still on its way out. The call itself runs unlocked, since the host
        // may answer straight into receive, which takes the mutex.
        sending = true;
        lock.unlock();
        if (s)
            s(next.bytes);
        lock.lock();
        sending = false;
        queueChanged.notify_all();
    }
}

// Gives no sign of whether it ended by idling or by timeout. Called from within the sender
// callback it would run into the timeout, as sending is true there.
void SimulatedPedal::waitUntilIdle(int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(mutex);
    queueChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                          [this] { return (outbox.empty() && !sending) || stopping; });
}

// ---- message building ------------------------------------------------------------------------

std::vector<uint8_t> SimulatedPedal::deviceHeader(uint8_t command) const
{
    return {0xF0, 0x7D, 0x00, 0x6E, command};
}

std::vector<uint8_t> SimulatedPedal::numberedHeader(uint8_t command) const
{
    // Carries the configured device number where deviceHeader has 00. Both leave the closing F7 to
    // the caller.
    return {0xF0, 0x7D, config.deviceNumber, 0x6E, command};
}

std::vector<uint8_t> SimulatedPedal::generalStatus(uint8_t code) const
{
    // The general status always goes out as device 00: the host matches it that way.
    return {0xF0, 0x7D, 0x00, 0x6E, 0x00, static_cast<uint8_t>(code & 0x7F), 0xF7};
}

// This and the next three build prefixes without F0, in the form that faults and countReceived
// compare with bodyOf. Byte 1 is 00, so requests sent to a nonzero device number don't match.
std::vector<uint8_t> SimulatedPedal::deviceRequest(uint8_t command)
{
    return {0x7D, 0x00, 0x6E, command};
}
std::vector<uint8_t> SimulatedPedal::fxRequest(uint8_t sub)
{
    return {0x7D, 0x00, 0x6E, 0x64, sub};
}
std::vector<uint8_t> SimulatedPedal::fileSystemRequest(uint8_t sub)
{
    return {0x7D, 0x00, 0x6E, 0x60, sub};
}
std::vector<uint8_t> SimulatedPedal::identityRequest()
{
    return {0x7E};
}

// ---- dispatch --------------------------------------------------------------------------------

void SimulatedPedal::dispatch(const std::vector<uint8_t>& body, Replies& replies)
{
    // Universal identity request: 7E <device or 7F> 06 01.
    if (body.size() == 4 && body[0] == 0x7E && body[2] == 0x06 && body[3] == 0x01)
    {
        // A request for a different device number stays unanswered.
        if (body[1] != config.deviceNumber && body[1] != 0x7F)
            return;
        std::vector<uint8_t> reply{0xF0, 0x7E, 0x00, 0x06, 0x02, 0x7D};
        // The id goes out high byte first, one wire byte for each: 0x6E001A00 becomes 6E 00 1A 00.
        // The mask keeps the bytes legal within SysEx.
        for (int shift = 24; shift >= 0; shift -= 8)
            reply.push_back(static_cast<uint8_t>((config.modelId >> shift) & 0x7F));
        appendFixedText(reply, config.firmwareVersion, 4);
        reply.push_back(0xF7);
        replies.push_back(reply);
        return;
    }
    if (body.size() < 4 || body[0] != 0x7D || body[2] != 0x6E ||
        (body[1] != 0x00 && body[1] != config.deviceNumber))
    {
        debugLog("Simulated pedal ignores %s", hexBytes(body).c_str());
        return;
    }
    // The flag lasts for one request: importingPatch is true only while the request right after
    // the one that set controlsJustLocked is handled.
    importingPatch = controlsJustLocked;
    controlsJustLocked = false;
    bool handled = false;
    switch (body[3])
    {
    case 0x64:
        if (config.effectRequestsNeedSyncMode && !syncMode)
        {
            replies.push_back(generalStatus(notPcModeStatus));
            return;
        }
        // The order matters: handleFxCommand sees only what handleParameterEdit has declined.
        handled = handleParameterEdit(body, replies) || handleFxCommand(body, replies);
        break;
    case 0x60:
        handled = handleFileSystemCommand(body, replies);
        break;
    case 0x58:
        handled = handleEmulationCommand(body, replies);
        break;
    default:
        handled = handleDeviceCommand(body, replies) || handlePatchCommand(body, replies);
        break;
    }
    if (!handled)
        debugLog("Simulated pedal has no answer for %s", hexBytes(body).c_str());
}

// Returns whether the request was recognised, not whether it was answered; a status message and a
// reset give true without a reply. Apart from the status, only requests without arguments belong
// here, and longer ones go on to handlePatchCommand.
bool SimulatedPedal::handleDeviceCommand(const std::vector<uint8_t>& body, Replies& replies)
{
    const uint8_t command = body[3];
    if (body.size() == 5 && command == 0x00)
        return true; // the host's status answer (after a dump, or to our mode messages)
    if (body.size() != 4)
        return false;
    switch (command)
    {
    case 0x52:
        asyncMode = true;
        replies.push_back(generalStatus(0));
        return true;
    case 0x53:
        asyncMode = false;
        replies.push_back(generalStatus(0));
        return true;
    case 0x50:
        syncMode = true;
        replies.push_back(generalStatus(0));
        return true;
    case 0x51:
        syncMode = false;
        replies.push_back(generalStatus(0));
        return true;
    case 0x57:
        audioEnabled = true;
        replies.push_back(generalStatus(0));
        return true;
    case 0x56:
        audioEnabled = false;
        replies.push_back(generalStatus(0));
        return true;
    case 0x55:
    {
        auto reply = deviceHeader(0x54);
        appendUInt32L7(reply, config.kdlGenerationMask);
        appendUInt64L7(reply, config.kdlModelMask);
        // 64 version bytes as one bit stream, 7 bits per wire byte.
        std::vector<uint8_t> stream(74, 0);
        // 512 bits need 74 groups of 7. Version byte 26 with value 0x80 sets stream bit 26 * 8 + 7
        // = 215, which lands in wire byte 30 at bit 5.
        for (size_t bit = 0; bit < 512; ++bit)
            if ((config.kdlModelVersions[bit / 8] >> (bit % 8)) & 1)
                stream[bit / 7] |= static_cast<uint8_t>(1u << (bit % 7));
        reply.insert(reply.end(), stream.begin(), stream.end());
        reply.push_back(config.kdlVersion & 0x7F);
        reply.push_back(0xF7);
        replies.push_back(reply);
        return true;
    }
    case 0x48:
    {
        auto reply = deviceHeader(0x47);
        appendUInt32L7(reply, config.patchSupportFlags);
        appendUInt64L7(reply, config.patchModelMask);
        reply.push_back(config.maxPositions & 0x7F);
        reply.push_back(0xF7);
        replies.push_back(reply);
        return true;
    }
    case 0x59: // reset: the pedal restarts with the identity it now holds; nothing is answered
        ++resetCount;
        // Ends the session as an unplug does, but replies already in the outbox still go out and
        // the audio switch stays as it is.
        asyncMode = syncMode = false;
        handles.clear();
        pendingAfterAck.reset();
        return true;
    case 0x5A: // restore the factory contents
        restoreFactoryState(replies);
        return true;
    default:
        return false;
    }
}

// Pedals that emulate nothing decline here, so the request is only written to the debug log.
bool SimulatedPedal::handleEmulationCommand(const std::vector<uint8_t>& body, Replies& replies)
{
    if (!config.isEmulator() || body.size() < 5)
        return false;
    switch (body[4])
    {
    case 0x02:
    {
        auto reply = numberedHeader(0x58);
        reply.push_back(0x01);
        for (int shift = 24; shift >= 0; shift -= 8)
            reply.push_back(static_cast<uint8_t>((config.emulatedModelId >> shift) & 0x7F));
        reply.push_back(0xF7);
        replies.push_back(reply);
        return true;
    }
    case 0x03: // switch to the model of the identity file "MODEL.KSP" written before
        applyEmulationIdentity(replies);
        return true;
    case 0x04:
        replies.push_back(generalStatus(0));
        return true;
    case 0x05:
    {
        // 1 would ask the host to re-apply the emulated model; this pedal is consistent.
        std::vector<uint8_t> reply{0xF0, 0x7D, 0x00, 0x6E, 0x58, 0x06, 0x00, 0xF7};
        replies.push_back(reply);
        return true;
    }
    default:
        return false;
    }
}

// Only the first MIDI channel is heard, as the status must be exactly B0 or C0. The two bank bytes
// are kept, so a later program change without bank select uses them again.
void SimulatedPedal::handleChannelMessage(const std::vector<uint8_t>& message, Replies& replies)
{
    const uint8_t status = message[0];
    if (status == 0xB0 && message[1] == 0x00)
        pendingBankMsb = message[2];
    else if (status == 0xB0 && message[1] == 0x20)
        pendingBankLsb = message[2];
    else if (status == 0xC0)
    {
        // With 10 patches per bank, bank 3 and program 4 select patch 34. A program number beyond
        // the bank's size runs on into the following banks.
        const int bank = pendingBankMsb * 128 + pendingBankLsb;
        const int number = bank * config.patchesPerBank + message[1];
        if (number >= 0 && number < static_cast<int>(slots.size()))
            selectPatchLocked(number);
        // Also runs when the number was out of range and the selection stayed the same.
        appendSelectionMessages(replies);
    }
}

// ---- fault switches and accessors ----------------------------------------------------------------

SimulatedPedal::Fault SimulatedPedal::faultAtRequest(int n, FaultKind kind, int value, int fileSystemValue)
{
    // The empty prefix matches all well-formed messages, channel messages included, so n counts
    // those that reach this fault once it is added. n = 3 lets two pass and hits the third; values
    // below 1 act like 1.
    return Fault{{}, kind, value, 1, std::max(0, n - 1), fileSystemValue};
}

// Runs on unplugThread, so the wait doesn't hold up the caller of receive.
void SimulatedPedal::unplugAndPlugBack(int plugBackMs)
{
    vanishPorts();
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Waiting on the condition instead of sleeping lets the destructor end it early, and then
        // the ports stay away.
        if (restartWake.wait_for(lock, std::chrono::milliseconds(quorvel::scaledMs(plugBackMs)),
                                 [this] { return stopping; }))
            return;
    }
    restorePorts();
}

void SimulatedPedal::addFault(const Fault& fault)
{
    std::lock_guard<std::mutex> lock(mutex);
    faults.push_back(fault);
}

// Also resets the general reply delay and the full file system. The configured delay for file
// writes and an unplug already under way are not affected.
void SimulatedPedal::clearFaults()
{
    std::lock_guard<std::mutex> lock(mutex);
    faults.clear();
    replyDelayMs = 0;
    fileSystemFull = false;
}

// Applies to messages received from now on; replies already queued keep their time.
void SimulatedPedal::setReplyDelayMs(int milliseconds)
{
    std::lock_guard<std::mutex> lock(mutex);
    replyDelayMs = milliseconds;
}

void SimulatedPedal::setFileSystemFull(bool full)
{
    std::lock_guard<std::mutex> lock(mutex);
    fileSystemFull = full;
}

SimulatedPedal::Config SimulatedPedal::getConfig() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return config;
}

std::vector<SimulatedPedal::ReceivedMessage> SimulatedPedal::getReceivedMessages() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return received;
}

void SimulatedPedal::clearReceivedMessages()
{
    std::lock_guard<std::mutex> lock(mutex);
    received.clear();
}

// Looks through the whole log since it was last cleared and includes rejected messages. An empty
// prefix counts them all.
int SimulatedPedal::countReceived(const std::vector<uint8_t>& prefix) const
{
    std::lock_guard<std::mutex> lock(mutex);
    int count = 0;
    for (const auto& m : received)
        if (startsWith(bodyOf(m.bytes), prefix))
            ++count;
    return count;
}

// Earlier messages count as well, so to wait for a new one, clear the log first or ask for one
// more than countReceived gives. Returns false on timeout.
bool SimulatedPedal::waitForReceived(const std::vector<uint8_t>& prefix, int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(mutex);
    return receivedChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                    [&]
                                    {
                                        int n = 0;
                                        for (const auto& m : received)
                                            if (startsWith(bodyOf(m.bytes), prefix))
                                                ++n;
                                        return n >= count;
                                    });
}

int SimulatedPedal::countRejected() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<int>(
        std::count_if(received.begin(), received.end(), [](auto& m) { return !m.valid; }));
}

// Numbers start at 0; one outside the slots gives an empty vector.
std::vector<uint8_t> SimulatedPedal::getPatchSlot(int number) const
{
    std::lock_guard<std::mutex> lock(mutex);
    if (number < 0 || number >= static_cast<int>(slots.size()))
        return {};
    return slots[static_cast<size_t>(number)];
}

// Changes only the stored slot: even when that patch is selected, the edit buffer keeps its old
// contents. Numbers out of range are ignored.
void SimulatedPedal::setPatchSlot(int number, const std::vector<uint8_t>& data)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (number >= 0 && number < static_cast<int>(slots.size()))
        slots[static_cast<size_t>(number)] = paddedPatch(data);
}

std::vector<uint8_t> SimulatedPedal::getEditBuffer() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return editBuffer;
}

// Leaves the stored slot of the selected patch untouched.
void SimulatedPedal::setEditBuffer(const std::vector<uint8_t>& data)
{
    std::lock_guard<std::mutex> lock(mutex);
    editBuffer = paddedPatch(data);
}

int SimulatedPedal::getSelectedPatch() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return selectedPatch;
}

// Loads the slot into the edit buffer, so edits not yet stored are lost. Unlike a program change
// from the host, it queues no selection messages.
void SimulatedPedal::setSelectedPatch(int number)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (number >= 0 && number < static_cast<int>(slots.size()))
    {
        selectedPatch = number;
        editBuffer = slots[static_cast<size_t>(number)];
        bufferImported = false;
    }
}

std::map<int, int> SimulatedPedal::getGlobalSettings() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return settings;
}

// Takes the number and value unchecked, adds a setting that did not exist, and sends nothing to
// the host.
void SimulatedPedal::setGlobalSetting(int number, int value)
{
    std::lock_guard<std::mutex> lock(mutex);
    settings[number] = value;
}

bool SimulatedPedal::isColorTunerDisplay() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return colorTuner;
}

void SimulatedPedal::setEffectModules(const std::vector<EffectModuleInfo>& m)
{
    std::lock_guard<std::mutex> lock(mutex);
    modules = m;
}

void SimulatedPedal::setSongNames(const std::vector<std::string>& names)
{
    std::lock_guard<std::mutex> lock(mutex);
    songNames = names;
}

// The list is taken as it is and not fitted to config.irSlotCount.
void SimulatedPedal::setImpulseResponseNames(const std::vector<std::string>& names)
{
    std::lock_guard<std::mutex> lock(mutex);
    irNames = names;
}

// Changes the id alone: patch count, data size and model masks keep their values, while the
// emulation reply to 0x58 02 names the new model at once.
void SimulatedPedal::setEmulatedModelId(uint32_t modelId)
{
    std::lock_guard<std::mutex> lock(mutex);
    config.emulatedModelId = modelId;
}

// False again after a reset request or when the ports vanish, not only after the host's 0x53.
bool SimulatedPedal::isAsyncMode() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return asyncMode;
}

bool SimulatedPedal::isSyncMode() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return syncMode;
}

// Follows requests 0x57 and 0x56; neither the reset request nor vanishing ports change it.
bool SimulatedPedal::isAudioEnabled() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return audioEnabled;
}

bool SimulatedPedal::isUiLocked() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return uiLocked;
}

bool SimulatedPedal::isTunerOn() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return tunerOn;
}

int SimulatedPedal::getResetCount() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return resetCount;
}
} // namespace quorvel::simpedal
