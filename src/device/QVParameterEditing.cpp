// SPDX-License-Identifier: GPL-3.0-or-later
// Live edits of the pedal's current patch: parameters, on states, effect types, the
// order and number of slots, the patch level and the patch-common values.
#include "device/EffectCategory.h"
#include "device/PatchCommandIds.h"
#include "device/QV.h"
#include "devicelink/DebugLog.h"

#include <mutex>
#include <thread>

namespace
{
// Turns edits of the current patch into parameter messages for the pedal. Slot edits work out
// where the position lies in the footswitch window, whose positions are kept in patchParams[8] to
// [12], and move that window under patchLock when the position is outside it. The edit then goes
// out in one of two shapes: a parameterEdit, which prepareParameterRequest turns into a window
// select and the edit itself, or a plain value request that carries everything in rawParams.
// Protocol and generation checks choose command ids and units and decide whether repeated values
// may be merged.
constexpr uint8_t footswitchUnit = 90;
// For this unit and the next one the parameter is the position in the whole chain, not the place
// within the window.
constexpr uint8_t category1EUnit = 91;
constexpr uint8_t category1FUnit = 92;
// Sent as the parameter when the reserved position is switched, in place of an offset within the
// window.
constexpr uint8_t reservedWindowParam = 17;
constexpr uint8_t olderPatchCommonUnit = 10;
constexpr uint8_t newerPatchCommonUnit = 100;

// The value is split into five 7-bit groups, lowest first, because MIDI data bytes must stay below
// 128. 300 becomes 44, 2, 0, 0, 0. Five groups hold 35 bits, so a negative value cast to 32 bits
// also goes through whole.
void fillValueParams(CommandRequest& request, uint8_t unit, uint8_t param, uint32_t value)
{
    request.rawParams[0] = 0;
    request.rawParams[1] = unit;
    request.rawParams[2] = param;
    for (int i = 0; i < 5; ++i)
        request.rawParams[3 + i] = static_cast<uint8_t>((value >> (7 * i)) & 0x7F);
}

// The braces build a string of exactly two characters, so a zero parameter stays part of the key
// and does not end it.
std::string targetKey(uint8_t unit, uint8_t param)
{
    return std::string{static_cast<char>(unit), static_cast<char>(param)};
}

CommandRequest parameterEditRequest(uint8_t select, uint8_t unit, uint8_t param, int32_t value,
                                    uint64_t commandId)
{
    CommandRequest request;
    request.commandId = commandId;
    request.resetParams = false;
    request.noCoalesce = false;
    // prepareParameterRequest reads this to build the messages. A select of 0xFF there means that
    // the edit goes out without a window select before it.
    request.parameterEdit = CommandRequest::ParameterEdit{select, unit, param, value};
    // Should the handler ever decline to build the messages, the request itself is the
    // edit (without the window select) instead of a message of zeros.
    fillValueParams(request, unit, param, static_cast<uint32_t>(value));
    // Only a run of edits of one target (window, unit, parameter) collapses.
    request.coalesceKey =
        std::string{static_cast<char>(select), static_cast<char>(unit), static_cast<char>(param)};
    return request;
}
} // namespace

// With async set the edit is only queued. Otherwise the call waits for the pedal, and an exception
// goes on to the caller, unlike in sendParameterValue.
void QV::sendParameterChange(uint8_t select, uint8_t unit, uint8_t param, int32_t value, uint64_t commandId,
                             bool async)
{
    const CommandRequest request = parameterEditRequest(select, unit, param, value, commandId);
    if (async)
        enqueueRequest(request);
    else
        executeAndWait(request);
}

CommandRequest QV::parameterValueRequest(uint8_t unit, uint8_t param, uint32_t value, bool viaScroll)
{
    using namespace PatchCommandId;
    const bool newer = isNewerProtocol();
    CommandRequest request;
    request.commandId = viaScroll ? (newer ? paramScroll2 : paramScroll) : (newer ? paramFsw2 : paramFsw);
    fillValueParams(request, unit, param, value);
    // The values travel in the request: only repeated values of one target may collapse.
    request.coalesceKey = targetKey(unit, param);
    return request;
}

// Errors are logged and not reported. The returned request shows what was built, not that the
// pedal accepted it.
CommandRequest QV::sendParameterValue(uint8_t unit, uint8_t param, uint32_t value, bool async, bool viaScroll)
{
    CommandRequest request = parameterValueRequest(unit, param, value, viaScroll);
    try
    {
        if (async)
        {
            // An older generation has to get each value, so the key set by parameterValueRequest
            // must not merge them.
            if (!isNewerGeneration())
                request.noCoalesce = true;
            enqueueRequest(request);
        }
        else
            executeAndWait(request);
    }
    catch (const std::exception& e)
    {
        debugLog("sendParameterValue: %s", e.what());
    }
    return request;
}

// Waits for the pedal's answer, so it belongs on a background thread. Returns false when the
// exchange throws; the refresh is then not started, because the exception skips it.
bool QV::sendPatchCommonChange(uint32_t value, uint8_t param, uint8_t unit, bool refreshAfter)
{
    try
    {
        CommandRequest request;
        request.commandId = isNewerProtocol() ? PatchCommandId::paramChange2 : PatchCommandId::paramChange;
        fillValueParams(request, unit, param, value);
        executeAndWait(request);
        if (refreshAfter)
            runInBackground(
                [this]
                {
                    // The display values are fetched before the listeners are told, so they do not
                    // redraw with the old ones.
                    requestDisplayParams(255, false, 0);
                    call([](QuorvelDeviceDelegate*& listener) { listener->editingPatchChanged(); });
                });
        return true;
    }
    catch (const std::exception& e)
    {
        debugLog("sendPatchCommonChange: %s", e.what());
        return false;
    }
}

int QV::getSlotTarget(int position, uint8_t& first, bool& moved)
{
    // A reconnect may clear the list on a device thread while an edit comes in.
    std::lock_guard<std::mutex> guard(patchLock);
    // Moves the window just far enough to hold the position and returns the place within it. With
    // a window of 3 starting at 4, position 8 gives shift 2, first 6 and place 2, while position 2
    // gives first 2 and place 0. Without a patch, first and moved are left untouched, so callers
    // must set them beforehand.
    PatchRecord* patch = getEditingPatch();
    if (patch == nullptr)
        return position;
    const int start = patch->patchParams[8];
    const int window = footswitchWindowSize;
    int shift = 0;
    if (position < start)
        shift = position - start;
    else if (position > start + window - 1)
        shift = position - window - start + 1;
    moved = shift != 0;
    for (int i = 0; i < 5; ++i)
        patch->patchParams[static_cast<size_t>(8 + i)] = start + shift + i;
    first = static_cast<uint8_t>(patch->patchParams[8]);
    return position - first;
}

// Stores the value in the local record first and then queues the edit, so the record already holds
// it while the message waits. Indexes outside the record are not stored.
void QV::setSlotParameter(uint8_t slot, int paramIndex, int32_t value)
{
    uint8_t position = slot;
    {
        std::lock_guard<std::mutex> guard(patchLock);
        position = getSlotPosition(slot);
        if (PatchRecord* patch = getEditingPatch())
            if (slot < patch->slots.size() && paramIndex >= 0 &&
                static_cast<size_t>(paramIndex) < patch->slots[slot].params.size())
                patch->slots[slot].params[static_cast<size_t>(paramIndex)] = value;
    }

    uint8_t first = 0;
    bool moved = false;
    // getSlotTarget takes patchLock itself, and a std::mutex must not be locked twice by one
    // thread. The hold above therefore has to end first.
    getSlotTarget(position, first, moved);
    // An older generation gets the window select only when the window really moved; a newer one
    // gets it with each edit.
    const uint8_t select = isNewerGeneration() || moved ? first : 0xFF;
    // Parameter 0 is the on state and 1 the effect type, so the first value of a slot travels as
    // 2.
    sendParameterChange(select, position, static_cast<uint8_t>(paramIndex + 2), value,
                        isNewerProtocol() ? PatchCommandId::paramEdit2 : PatchCommandId::paramEdit, true);
}

// Takes one of three routes: a newer generation goes through sendFootswitchState, an older
// protocol uses the patch-common unit, and the rest use the footswitch unit or a category unit.
void QV::toggleEffectOnOff(int position, int value, uint32_t category)
{
    if (isNewerGeneration())
    {
        if (getEditingPatch() != nullptr)
            sendFootswitchState(position, value, category);
        return;
    }

    uint8_t first = 0;
    bool moved = false;
    const int windowPosition = getSlotTarget(position, first, moved);
    if (!isNewerProtocol())
    {
        // The older protocol keeps the switches behind other patch-common parameters: window place
        // 0 is parameter 3, place 2 is parameter 5.
        sendParameterChange(first, olderPatchCommonUnit, static_cast<uint8_t>(windowPosition + 3), value,
                            PatchCommandId::paramEdit, true);
        return;
    }
    if (category == EffectCategory::category1E || category == EffectCategory::category1F)
    {
        // Queued like the other switches (an older generation keeps every value).
        sendParameterValue(category == EffectCategory::category1E ? category1EUnit : category1FUnit,
                           static_cast<uint8_t>(position), static_cast<uint32_t>(value), true, false);
        return;
    }
    sendParameterChange(first, footswitchUnit,
                        category == EffectCategory::reserved ? reservedWindowParam
                                                             : static_cast<uint8_t>(windowPosition),
                        value, PatchCommandId::paramEdit2, true);
}

void QV::sendFootswitchState(int position, int value, uint32_t category)
{
    int start = 0;
    int reserved = -1;
    bool wideReserved = false;
    {
        // The record may go with a reconnect once the lock is let go: only values leave it.
        std::lock_guard<std::mutex> guard(patchLock);
        const PatchRecord* patch = getEditingPatch();
        if (patch == nullptr)
            return;
        start = patch->patchParams[8];
        reserved = patch->reservedPosition(deviceVersion.modelId);
        // With reserved at -1 the sum wraps to 0. The next line tests for -1 before it uses the
        // index. wideReserved means that the reserved effect also fills the position after it.
        const size_t after = static_cast<size_t>(reserved) + 1;
        wideReserved = reserved != -1 && after < patch->effectIds.size() &&
                       patch->effectIds[after] == PatchRecord::continuationId;
    }
    // The reserved position has a parameter of its own, so switching it needs no window move.
    const int shift =
        category == EffectCategory::reserved && reserved != -1 ? 0 : shiftFootswitchWindow(position);
    const int first = start + shift;
    const int window = footswitchWindowSize;

    int param = 0;
    if (reserved != -1 && (category == EffectCategory::reserved || position == reserved))
        param = reservedWindowParam;
    else
    {
        // A reserved position inside the window takes no switch place, so positions after it move
        // down. With first 2, window 3, and 3 reserved, position 5 is place 3 - 1 = 2; if the
        // reserved effect fills 3 and 4, position 6 is place 4 - 2 = 2.
        param = position - first;
        if (first <= reserved && reserved <= first + window - 1 && reserved < position)
            param -= wideReserved ? 2 : 1;
    }
    // Queued, never awaited: a click must not hold the window while the pedal answers
    // the edits queued before it. Press, release and double press are events, not a
    // value: none of them may swallow another, so they reach the pedal one by one, in
    // order, each with its own values.
    CommandRequest request =
        parameterEditRequest(static_cast<uint8_t>(first), footswitchUnit, static_cast<uint8_t>(param), value,
                             PatchCommandId::paramEdit2);
    request.noCoalesce = true;
    enqueueRequest(request);
}

// Like getSlotTarget, but counts only positions that are not reserved. With nothing reserved,
// start 0 and window 3, position 5 gives shift 3, so the window begins at 3. Takes patchLock
// itself, so the caller must not hold it.
int QV::shiftFootswitchWindow(int position)
{
    std::lock_guard<std::mutex> guard(patchLock);
    PatchRecord* patch = getEditingPatch();
    if (patch == nullptr)
        return 0;
    const int start = patch->patchParams[8];
    const int window = footswitchWindowSize;
    const int maxSlots = getMaxEffectSlots();
    const bool neverReserved = deviceVersion.modelId == PatchRecord::modelWithoutReservedPosition;
    const auto isReserved = [&](int q)
    {
        if (neverReserved)
            return false;
        // Positions past the pedal's slots count as reserved, and so does every position while no
        // slot count is known.
        if (maxSlots <= 0 || q >= maxSlots)
            return true;
        return ((static_cast<uint32_t>(patch->patchParams[18]) >> q) & 1u) != 0;
    };
    const auto continues = [&](int q)
    {
        return q >= 0 && static_cast<size_t>(q) < patch->effectIds.size() &&
               patch->effectIds[static_cast<size_t>(q)] == PatchRecord::continuationId;
    };

    // The window's last position, not counting a reserved position and its second half.
    int last = start;
    int counted = 0;
    // With start 0, window 3 and position 1 reserved, positions 0, 2 and 3 are counted and last
    // becomes 3. The limit of 32 matches the bits of the reserved mask and ends the walk when too
    // few free positions are left.
    for (int q = start; counted < window && q < 32;)
    {
        if (isReserved(q))
        {
            q += continues(q + 1) ? 2 : 1;
            continue;
        }
        last = q;
        ++counted;
        ++q;
    }

    int shift = 0;
    if (position < start)
        shift = position - start;
    else if (position > last)
        for (int q = last; q < position; ++q)
            if (!isReserved(q))
                ++shift;
    for (int i = 0; i < 5; ++i)
        patch->patchParams[static_cast<size_t>(8 + i)] = start + shift + i;
    return shift;
}

void QV::changeSlotEffectAsync(int slotOrPosition, uint32_t effectId, bool isPosition)
{
    runInBackground(
        [this, slotOrPosition, effectId, isPosition]
        {
            try
            {
                // A slot number is turned into a position only when the job runs; a given position
                // is used as it is.
                const int position =
                    isPosition ? slotOrPosition : getSlotPosition(static_cast<uint8_t>(slotOrPosition));
                uint8_t first = 0;
                bool moved = false;
                getSlotTarget(position, first, moved);
                sendParameterChange(first, static_cast<uint8_t>(position), 1, static_cast<int32_t>(effectId),
                                    isNewerProtocol() ? PatchCommandId::paramTypeChange2
                                                      : PatchCommandId::paramTypeChange,
                                    true);
            }
            catch (const std::exception& e)
            {
                debugLog("changeSlotEffectAsync: %s", e.what());
            }
        });
}

void QV::moveEffectSlotAsync(uint8_t fromSlot, uint8_t toSlot)
{
    if (fromSlot == toSlot)
        return; // the pedal would only answer with the chain it has
    // Both positions are taken now, while the slot numbers still mean what the caller saw. The job
    // only sends the finished value.
    const uint32_t from = getSlotPosition(fromSlot);
    const uint32_t to = getSlotPosition(toSlot);
    // The target goes in the upper seven bits and the source in the lower seven: from 2 to 5 gives
    // 5 * 128 + 2 = 642.
    const uint32_t value = ((to << 7) & 0x3FFF) | (from & 0x7F);
    const uint8_t unit = isNewerProtocol() ? newerPatchCommonUnit : olderPatchCommonUnit;
    runInBackground([this, value, unit] { sendPatchCommonChange(value, 9, unit, true); });
}

void QV::setSlotPositionAsync(uint8_t slot)
{
    runInBackground(
        [this, slot]
        {
            // Unlike in the move and delete calls, the position is looked up when the job runs,
            // not when it is requested.
            const uint32_t position = getSlotPosition(slot) & 0xFFu;
            sendPatchCommonChange(position, 7, getPatchCommonUnit(), true);
        });
}

void QV::deleteEffectSlotAsync(uint8_t slot)
{
    const uint32_t position = getSlotPosition(slot);
    runInBackground([this, position] { sendPatchCommonChange(position, 8, getPatchCommonUnit(), true); });
}

void QV::setEditingPatchLevel(int level)
{
    {
        std::lock_guard<std::mutex> guard(patchLock);
        PatchRecord* patch = getEditingPatch();
        // An unchanged level sends nothing. A new one is stored under the lock, which is released
        // before the message is queued.
        if (patch == nullptr || patch->patchParams[7] == level)
            return;
        patch->patchParams[7] = level;
    }
    sendParameterValue(getPatchCommonUnit(), 0, static_cast<uint32_t>(level), true, true);
}
