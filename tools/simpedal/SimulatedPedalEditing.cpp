// SPDX-License-Identifier: GPL-3.0-or-later
// Live edits of the pedal's edit buffer: parameter values, on states, names, settings,
// effect types and the chain itself (insert, delete, move), from the host or from the
// pedal's own knobs and switches.
#include "devicelink/DebugLog.h"
#include "simpedal/PedalPatchBuilder.h"
#include "simpedal/PedalWireCoding.h"
#include "simpedal/SimulatedPedal.h"

#include <algorithm>

namespace quorvel::simpedal
{
namespace
{
// Applies edits to the patch held in editBuffer. An edit of the patch parses the buffer into
// PedalPatchContents, changes that copy and rebuilds the buffer from it. handleParameterEdit takes
// the host's edits, picks the target by unit number and appends its answers to the given list.
// Chain commands go through editChain, which describes the result as a list of old positions for
// reorderPositions to apply. The methods for the pedal's own controls lock the mutex, change the
// state, enqueue messages and wake the queue after unlocking.
constexpr uint8_t parameterCommand = 0x03;
constexpr uint8_t parameterCommand2 = 0x20;
// Bytes 4 to 7 hold command, origin, unit and parameter and the value starts at 8, which leaves
// five bytes for 32 bits sent seven at a time.
constexpr size_t parameterBodySize = 13;
constexpr uint8_t footswitchUnit = 90;
constexpr uint8_t category1EUnit = 91;
constexpr uint8_t category1FUnit = 92;
constexpr uint8_t reservedWindowPosition = 17;
/** The one model whose patches have no reserved position. */
constexpr uint32_t modelWithoutReservedPosition = 0x6E001900;
constexpr uint8_t originPedal = 0;
constexpr uint8_t originHost = 1;

// True when a bit other than bit 0 is set: mask 1 gives false, 2 and 3 give true.
bool usesSecondBlock(uint32_t generationMask)
{
    return (generationMask & ~1u) != 0;
}

/** The patch parameters that are masks of positions. */
std::vector<size_t> positionMaskParams(const PedalPatchContents& contents)
{
    std::vector<size_t> params{0, 1, 2, 3, 4, 5, 6};
    // Without the second block, parameters 14 to 18 are left untouched by a chain change.
    if (usesSecondBlock(contents.generationMask))
        for (size_t k = 14; k <= 18; ++k)
            params.push_back(k);
    return params;
}

/** Rebuilds the chain: new position q takes old position order[q] (-1: a new empty one);
    the position masks follow their positions. */
void reorderPositions(PedalPatchContents& contents, const std::vector<int>& order)
{
    // Built aside because order refers to old positions, which writing in place could overwrite
    // before they are read.
    std::vector<PedalPatchPosition> positions;
    for (int old : order)
        positions.push_back(old >= 0 ? contents.positions[static_cast<size_t>(old)] : PedalPatchPosition{});
    for (size_t k : positionMaskParams(contents))
    {
        const uint32_t mask = contents.patchParams[k];
        uint32_t moved = 0;
        // A bit moves from old position order[q] to q: deleting position 1 of four gives order {0,
        // 2, 3}, so binary mask 1100 becomes 0110. New positions start with a clear bit, and the
        // limit of 32 keeps the shifts within the mask's width.
        for (size_t q = 0; q < order.size() && q < 32; ++q)
            if (order[q] >= 0 && order[q] < 32 && ((mask >> order[q]) & 1u) != 0)
                moved |= 1u << q;
        contents.patchParams[k] = moved;
    }
    contents.positions = std::move(positions);
}

/** Start and width of every effect of the chain, in order. */
std::vector<std::pair<int, int>> slotsOf(const PedalPatchContents& contents)
{
    std::vector<std::pair<int, int>> slots;
    const int n = static_cast<int>(contents.positions.size());
    for (int p = 0; p < n; ++p)
    {
        // An effectId of 1 marks the second half of the effect before it: ids {5, 1, 7} give the
        // slots (0, 2) and (2, 1).
        const bool wide = p + 1 < n && contents.positions[static_cast<size_t>(p + 1)].effectId == 1;
        slots.emplace_back(p, wide ? 2 : 1);
        if (wide)
            ++p;
    }
    return slots;
}

// Index of the slot covering a position, either half of a wide one included. Outside the chain it
// is slots.size(), so callers must test it before indexing.
int slotAt(const std::vector<std::pair<int, int>>& slots, int position)
{
    for (size_t s = 0; s < slots.size(); ++s)
        if (position >= slots[s].first && position < slots[s].first + slots[s].second)
            return static_cast<int>(s);
    return static_cast<int>(slots.size());
}

// Lowest position of the chain marked in patch parameter 18, or -1 when there is none.
int reservedPosition(const PedalPatchContents& contents)
{
    for (size_t q = 0; q < contents.positions.size() && q < 32; ++q)
        if (((contents.patchParams[18] >> q) & 1u) != 0)
            return static_cast<int>(q);
    return -1;
}

/** Applies one chain command of the patch-common unit; false when the pedal refuses it
    (the chain then stays as it was). */
bool editChain(PedalPatchContents& contents, uint8_t param, uint32_t value, size_t maxPositions)
{
    const int n = static_cast<int>(contents.positions.size());
    std::vector<int> order;
    if (param == 7) // a new empty position
    {
        const int at = static_cast<int>(value & 0xFF);
        if (at > n)
            return false;
        // A full chain makes room by dropping an empty position from its end.
        int kept = n;
        if (static_cast<size_t>(n) >= maxPositions)
        {
            // Only an empty last position may go, and the new one must land inside the chain. With
            // six of six positions and at = 2, kept is 5 and order becomes {0, 1, -1, 2, 3, 4}.
            if (at >= n || contents.positions.back().effectId != 0)
                return false;
            kept = n - 1;
        }
        for (int p = 0; p < kept; ++p)
        {
            if (p == at)
                order.push_back(-1);
            order.push_back(p);
        }
        // The loop inserts only in front of a kept position, so an insertion at the end is added
        // here.
        if (at >= kept)
            order.push_back(-1);
    }
    else if (param == 8) // delete the effect at a position, both halves of a wide one
    {
        const auto slots = slotsOf(contents);
        const int s = slotAt(slots, static_cast<int>(value));
        if (s >= static_cast<int>(slots.size()))
            return false;
        for (int p = 0; p < n; ++p)
            if (p < slots[static_cast<size_t>(s)].first ||
                p >= slots[static_cast<size_t>(s)].first + slots[static_cast<size_t>(s)].second)
                order.push_back(p);
    }
    else if (param == 9) // move the effect at position (value & 7F) to the slot at (value >> 7)
    {
        auto slots = slotsOf(contents);
        const int from = slotAt(slots, static_cast<int>(value & 0x7F));
        // A target past the end becomes the last slot; an empty chain gives -1, which is refused
        // below.
        const int to = std::min(slotAt(slots, static_cast<int>((value >> 7) & 0x7F)),
                                static_cast<int>(slots.size()) - 1);
        if (from >= static_cast<int>(slots.size()) || to < 0)
            return false;
        const auto moved = slots[static_cast<size_t>(from)];
        // Whole slots move, so both halves of a wide effect stay together, and to counts slots
        // after the removal. With slots (0, 2), (2, 1), (3, 1) and value 384 (from 0, to 3), order
        // becomes {2, 3, 0, 1}.
        slots.erase(slots.begin() + from);
        slots.insert(slots.begin() + to, moved);
        for (const auto& slot : slots)
            for (int w = 0; w < slot.second; ++w)
                order.push_back(slot.first + w);
    }
    else
        return false;
    reorderPositions(contents, order);
    return true;
}
} // namespace

uint8_t SimulatedPedal::patchCommonUnit() const
{
    return config.isNewerGeneration() ? 100 : 10;
}

// Depends on patchSupportFlags, like the command byte in parameterMessage, and not on
// isNewerGeneration() as patchCommonUnit does.
uint8_t SimulatedPedal::nameUnit() const
{
    return (config.patchSupportFlags & ~1u) != 0 ? 95 : 9;
}

std::vector<uint8_t> SimulatedPedal::parameterMessage(uint8_t origin, uint8_t unit, uint8_t param,
                                                      uint32_t value) const
{
    const bool newerProtocol = (config.patchSupportFlags & ~1u) != 0;
    auto message = deviceHeader(0x64);
    message.push_back(newerProtocol ? parameterCommand2 : parameterCommand);
    message.push_back(origin);
    message.push_back(unit);
    message.push_back(param);
    appendUInt32L7(message, value);
    message.push_back(0xF7);
    return message;
}

// Returns false only when the message is not a parameter edit. A wrong length, an unreadable edit
// buffer or a refused edit still counts as handled.
bool SimulatedPedal::handleParameterEdit(const std::vector<uint8_t>& body, Replies& replies)
{
    if (body.size() < 5 || (body[4] != parameterCommand && body[4] != parameterCommand2))
        return false;
    if (body.size() != parameterBodySize)
    {
        replies.push_back(generalStatus(7));
        return true;
    }
    const uint8_t unit = body[6];
    const uint8_t param = body[7];
    size_t pos = 8;
    uint32_t value = 0;
    readUInt32L7(body, pos, value);

    PedalPatchContents contents;
    if (!parsePedalPatchData(editBuffer, contents))
    {
        debugLog("Simulated pedal: edit buffer is not a patch, edit ignored");
        return true;
    }
    // changed asks for a rebuild of editBuffer; dump and echo choose the reply, and when both stay
    // false the host gets none.
    bool changed = true;
    bool echo = false;
    bool dump = false;
    // Positions outside the chain are ignored, which also covers the -1 of a missing reserved
    // position.
    const auto setOn = [&contents](int position, bool on)
    {
        if (position >= 0 && static_cast<size_t>(position) < contents.positions.size())
            contents.positions[static_cast<size_t>(position)].on = on;
    };

    if (unit == patchCommonUnit())
    {
        if (param == 0)
        {
            contents.patchParams[7] = value;
            echo = true;
        }
        else if (param == 1)
        {
            // Stores five consecutive positions: value 3 puts 3, 4, 5, 6, 7 into parameters 8 to
            // 12. Parameter 8 is the first window position for the footswitch edits below.
            for (size_t i = 0; i < 5; ++i)
                contents.patchParams[8 + i] = (value + static_cast<uint32_t>(i)) & 0xFF;
        }
        else if (param >= 3 && param <= 6 && !config.isNewerGeneration())
            setOn(static_cast<int>(contents.patchParams[8]) + param - 3, value != 0);
        else if (param >= 7 && param <= 9)
        {
            changed = editChain(contents, param, value, config.maxPositions);
            // Set even when editChain refuses, so the host gets the chain as it still stands.
            dump = true;
        }
        else
        {
            // Settings live outside the patch, so the buffer needs no rebuild; globalDataReply
            // reads the same map.
            changed = false;
            settings[param] = static_cast<int>(value);
            echo = true;
        }
    }
    else if (unit == nameUnit())
    {
        if (param < 10)
        {
            // A short name is filled with spaces up to the index: parameter 6 on "Lead" gives four
            // letters, two spaces and the new character.
            if (contents.name.size() <= param)
                contents.name.resize(param + 1, ' ');
            contents.name[param] = static_cast<char>(value & 0xFF);
        }
        echo = true;
    }
    else if (unit == footswitchUnit && config.isNewerGeneration())
    {
        // Window positions count only the positions the footswitches reach: the reserved
        // position (and the second half of a double-width effect on it) is stepped over
        // and has a parameter of its own.
        const int reserved = config.modelId == modelWithoutReservedPosition ? -1 : reservedPosition(contents);
        const int first = static_cast<int>(contents.patchParams[8]);
        int position = first + param;
        if (param == reservedWindowPosition)
            position = reserved;
        else if (reserved != -1 && first <= reserved && reserved < first + config.footswitchWindowSize &&
                 position >= reserved)
        {
            // With first 0, reserved 2 and a window of 4, parameter 1 stays at position 1, while
            // parameter 2 goes to 3, or to 4 if position 3 is the second half of a wide effect.
            const size_t after = static_cast<size_t>(reserved) + 1;
            position += after < contents.positions.size() && contents.positions[after].effectId == 1 ? 2 : 1;
        }
        setOn(position, value != 0);
    }
    else if (unit == category1EUnit || unit == category1FUnit)
        setOn(param, value != 0);
    else if (unit < contents.positions.size())
    {
        // Parameter 0 is the on state, 1 the effect type, and 2 onwards the values, so parameter 2
        // is params[0].
        auto& position = contents.positions[unit];
        if (param == 0)
            position.on = value != 0;
        else if (param == 1)
        {
            position.effectId = value;
            dump = true;
        }
        else if (static_cast<size_t>(param - 2) < position.params.size())
        {
            position.params[static_cast<size_t>(param - 2)] = value;
            // The pedal tells the host the value it took, as it does for its own knobs
            // (from the host, not from the pedal): the host then reads the unit's display.
            echo = true;
        }
    }
    else
        changed = false;

    // Must come before the reply, or a dump would carry the patch from before the edit.
    if (changed)
        editBuffer = paddedPatch(buildPedalPatchData(contents));
    if (dump)
        replies.push_back(editBufferDump());
    else if (echo)
        replies.push_back(parameterMessage(originHost, unit, param, value));
    return true;
}

// ---- the pedal's own controls -----------------------------------------------------------------

void SimulatedPedal::turnKnobOnPedal(int position, int paramIndex, uint32_t value)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        PedalPatchContents contents;
        if (!parsePedalPatchData(editBuffer, contents) || position < 0 ||
            static_cast<size_t>(position) >= contents.positions.size() || paramIndex < 0 || paramIndex >= 19)
            return;
        contents.positions[static_cast<size_t>(position)].params[static_cast<size_t>(paramIndex)] = value;
        editBuffer = paddedPatch(buildPedalPatchData(contents));
        // Wire parameters 0 and 1 are the on state and the type, so knob 0 is sent as parameter 2.
        enqueue(parameterMessage(originPedal, static_cast<uint8_t>(position),
                                 static_cast<uint8_t>(paramIndex + 2), value),
                0);
    }
    // Notified once the inner scope has released the mutex, so a woken thread can take it. The
    // early return above skips this, as nothing was queued.
    queueChanged.notify_all();
}

void SimulatedPedal::switchEffectOnPedal(int position, bool on)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        PedalPatchContents contents;
        if (!parsePedalPatchData(editBuffer, contents) || position < 0 ||
            static_cast<size_t>(position) >= contents.positions.size())
            return;
        contents.positions[static_cast<size_t>(position)].on = on;
        editBuffer = paddedPatch(buildPedalPatchData(contents));
        enqueue(parameterMessage(originPedal, static_cast<uint8_t>(position), 0, on ? 1 : 0), 0);
    }
    queueChanged.notify_all();
}

// Touches only the settings map and reports on the patch-common unit, where handleParameterEdit
// also takes settings from the host.
void SimulatedPedal::changeSettingOnPedal(int number, int value)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        settings[number] = value;
        enqueue(parameterMessage(originPedal, patchCommonUnit(), static_cast<uint8_t>(number),
                                 static_cast<uint32_t>(value)),
                0);
    }
    queueChanged.notify_all();
}

void SimulatedPedal::selectPatchOnPedal(int number)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (number < 0 || number >= static_cast<int>(slots.size()))
            return;
        // Runs with the mutex already held; the selection messages are built after the switch and
        // queued in their order.
        selectPatchLocked(number);
        Replies messages;
        appendSelectionMessages(messages);
        for (auto& message : messages)
            enqueue(std::move(message), 0);
    }
    queueChanged.notify_all();
}

// False when the buffer does not parse as a patch.
bool SimulatedPedal::getEditBufferContents(PedalPatchContents& contents) const
{
    std::lock_guard<std::mutex> lock(mutex);
    return parsePedalPatchData(editBuffer, contents);
}

bool SimulatedPedal::getSlotContents(int number, PedalPatchContents& contents) const
{
    std::lock_guard<std::mutex> lock(mutex);
    if (number < 0 || number >= static_cast<int>(slots.size()))
        return false;
    return parsePedalPatchData(slots[static_cast<size_t>(number)], contents);
}
} // namespace quorvel::simpedal
