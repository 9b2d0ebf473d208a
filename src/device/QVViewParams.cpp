// SPDX-License-Identifier: GPL-3.0-or-later
// What the editor's pedal view of one unit position shows, gathered from the editing
// patch, the effect's record, the pedal's display texts and its tempo.
#include "device/QV.h"

#include <algorithm>

namespace
{
// The top byte is 0x0B, so the shift by 24 below gives this effect category 11.
constexpr uint32_t specialEffectId = 0x0BFFFFF0;
constexpr int knobCount = 4;
constexpr int tempoParamIndex = 2;

// Parameters with this bit are counted, and the count moves the knobs further along the parameter
// list.
constexpr uint32_t skipsOnSecondBit = 1u << 12;
// Marks the parameter that the last knob shows at an effect's first position; its presence also
// moves the second position's knobs back by one.
constexpr uint32_t fourthKnobBit = 1u << 15;
constexpr uint32_t fourthKnobSecondBit = 1u << 16;

// Leaves paramIndex, range and value alone; the knob loop sets those itself.
void copyDisplayEntry(const DisplayParamEntry& entry, EffectViewParamInfo& knob)
{
    knob.name = entry.name;
    knob.valueText = entry.valueText;
    knob.glyph = entry.glyph;
    knob.multiplier = entry.multiplier;
    knob.flag1 = entry.flag1 ? 1 : 0;
    knob.flag2 = entry.flag2 ? 1 : 0;
    knob.flag3 = entry.flag3 ? 1 : 0;
}
} // namespace

// The view may be reused between calls: knobs it already holds are updated in place and missing
// ones appended, up to four. Both locks are held until return, patchLock first, so code that needs
// both must take them in that order or risk a deadlock.
bool QV::refreshEffectParameters(EffectViewParams& view, uint8_t position)
{
    std::lock_guard<std::mutex> guard(patchLock);

    const PatchRecord* patch = getEditingPatch();
    if (patch == nullptr)
        return false;

    // A double-width effect fills two positions but one slot, so the two numbers can differ. The
    // slot indexes effects and slot records; the position indexes effectIds, display units and the
    // bit masks.
    const uint8_t slot = getSlotAtPosition(position);
    const std::vector<EffectRecord*> slotEffects = patch->getEffects(effects, bypassEffect, invalidEffect);
    if (slot >= slotEffects.size() || slotEffects[slot] == nullptr)
        return false;
    const EffectRecord& record = *slotEffects[slot];

    view.name = record.getName(false);
    view.effectId = static_cast<int32_t>(record.effectId);
    view.categoryName = record.categoryName;
    view.category = static_cast<int32_t>(record.effectId >> 24);
    view.slot = slot;
    view.position = position;
    view.valid = 1;

    if (slot >= patch->slots.size())
        return false;
    const SlotRecord& slotRecord = patch->slots[slot];
    view.on = slotRecord.on ? 1 : 0;
    view.onSecond = slotRecord.onSecond ? 1 : 0;

    const int maxSlots = getMaxEffectSlots();
    // A position past the end of the list reads as 0 and is therefore flagged empty.
    const int32_t idAtPosition = position < patch->effectIds.size() ? patch->effectIds[position] : 0;
    const bool continuation = idAtPosition == PatchRecord::continuationId;
    const auto param = [patch](size_t n) { return static_cast<uint32_t>(patch->patchParams[n]); };

    int32_t flags = 0;
    if (position >= maxSlots || idAtPosition == 0)
        flags |= EffectViewParams::emptyPosition;
    if (isSlotBitSet(position, param(0)))
        flags |= EffectViewParams::maskedByParam0;
    if (isSlotBitSet(position, param(1)))
        flags |= EffectViewParams::maskedByParam1;
    if (isSlotBitSet(position, param(2)))
        flags |= EffectViewParams::maskedByParam2;
    if (isSlotBitSet(position, param(6)))
        flags |= EffectViewParams::tempoPosition;
    if ((record.infoFlags & 1) != 0)
        flags |= EffectViewParams::infoFlag0;
    // The second half of a wide effect also counts when the bit belongs to its first half:
    // position 3 continuing position 2 is flagged by bit 2.
    if (isSlotBitSet(position, param(5)) ||
        (continuation && position > 0 && isSlotBitSet(static_cast<uint8_t>(position - 1), param(5))))
        flags |= EffectViewParams::looperPosition;
    if ((record.infoFlags & 4) != 0)
        flags |= EffectViewParams::infoFlag2;
    if (patch->isCategory11SlotBlocked(position, maxSlots, getGlobalSetting(10) != 0,
                                       getGlobalSetting(11) != 0))
        flags |= EffectViewParams::category11Blocked;
    if (record.effectId == specialEffectId)
        flags |= EffectViewParams::specialEffect;
    view.flags = flags;

    // Held to the end because display points into displayParams while the knobs are filled.
    std::lock_guard<std::mutex> displayGuard(displayUnitsLock);
    const DisplayUnit* display = position < displayParams.size() ? &displayParams[position] : nullptr;
    if (display != nullptr)
    {
        // The looper state comes from the first half's unit, position 3 reading unit 2, while the
        // knob texts still come from the position's own unit. The unit is never above position, so
        // the bounds check above covers it.
        const size_t unit = continuation && position > 0 ? position - 1u : position;
        view.looperState = displayParams[unit].looperState;
    }

    view.secondOff = view.onSecond == 0 ? 1 : 0;
    // A looper in any other state shows as on whatever the slot record says, so this must follow
    // the assignment from slotRecord.on.
    if ((flags & EffectViewParams::looperPosition) != 0 && view.looperState != looperNoData &&
        view.looperState != looperEmpty && view.looperState != looperStopped)
        view.on = 1;

    const std::vector<DeviceEffectParam>& ranges = record.deviceParams;
    const auto countWith = [&ranges](uint32_t bit)
    {
        return static_cast<int>(std::count_if(ranges.begin(), ranges.end(),
                                              [bit](const DeviceEffectParam& p)
                                              { return (p.flags & bit) != 0; }));
    };
    const bool connected = getState() == DeviceState::Connected;
    // Taken before the loop, since push_back changes the size.
    const size_t knobsBefore = view.params.size();

    for (int k = 0; k < knobCount; ++k)
    {
        EffectViewParamInfo fresh;
        EffectViewParamInfo& knob =
            static_cast<size_t>(k) < knobsBefore ? view.params[static_cast<size_t>(k)] : fresh;

        // Index into the effect's parameter list. The second half normally starts at 4, but at 3
        // when a parameter carries fourthKnobBit: the first half then shows 0, 1, 2 and the marked
        // one, so parameter 3 is still to come.
        int w = k + (continuation ? 4 : 0);
        if ((flags & EffectViewParams::infoFlag2) != 0 && view.onSecond != 0)
            w += countWith(skipsOnSecondBit);
        if (continuation && countWith(fourthKnobBit) > 0)
            w -= 1;
        // The last knob goes to the first marked parameter, wherever it stands in the list;
        // without one it keeps the index computed above.
        if (k == knobCount - 1)
        {
            const uint32_t bit = continuation ? fourthKnobSecondBit : fourthKnobBit;
            const auto it = std::find_if(ranges.begin(), ranges.end(),
                                         [bit](const DeviceEffectParam& p) { return (p.flags & bit) != 0; });
            if (it != ranges.end())
                w = static_cast<int>(it - ranges.begin());
        }
        knob.paramIndex = static_cast<uint8_t>(w);

        // Copied first, so that the tempo text or the "Dummy" name below can replace what the
        // display supplied.
        if (display != nullptr && static_cast<size_t>(k) < display->entries.size())
            copyDisplayEntry(display->entries[static_cast<size_t>(k)], knob);

        // The limit of 32 keeps the shift within the mask's width; shifting a 32-bit value further
        // is undefined.
        knob.showsTempo = connected && position < maxSlots && w == tempoParamIndex &&
                          patch->slots.size() > 2 && position < patch->positionCount && position < 32 &&
                          ((param(6) >> position) & 1u) != 0;

        // An effect with three parameters leaves knob 3 at index 3, outside the list, so it is
        // named "Dummy".
        if (w >= 0 && static_cast<size_t>(w) < ranges.size())
        {
            knob.range = ranges[static_cast<size_t>(w)];
            if (knob.showsTempo)
            {
                // The tempo is a global setting, so it is shown here in place of the slot's stored
                // value.
                knob.value = getGlobalSetting(2);
                knob.valueText = std::to_string(knob.value);
            }
            else if (static_cast<size_t>(w) < slotRecord.params.size())
                knob.value = slotRecord.params[static_cast<size_t>(w)];
        }
        else
            knob.name = "Dummy";

        if (static_cast<size_t>(k) >= knobsBefore)
            view.params.push_back(fresh);
    }
    return true;
}
