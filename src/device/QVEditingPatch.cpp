// SPDX-License-Identifier: GPL-3.0-or-later
// Small operations around the patch being edited.
#include "device/QV.h"

#include "device/EffectPlacementRules.h"
#include "device/QVCommandIds.h"
#include "devicelink/Timing.h"

#include <algorithm>
#include <chrono>
#include <thread>

// Tracks the patch being edited: translates between slot indexes and positions, keeps a snapshot
// to revert to, reads display texts from the pedal and recounts which effects the patches use. The
// shared state is the patch list with its editing index, guarded by patchLock. The lookup helpers
// here take no lock themselves, and the pointer to the editing patch goes straight into the list,
// so it holds only while the list is unchanged. Work that talks to the pedal or notifies listeners
// runs after patchLock is released.
PatchRecord* QV::getEditingPatch()
{
    if (editingPatchIndex < 0 || static_cast<size_t>(editingPatchIndex) >= patches.size())
        return nullptr;
    return &patches[static_cast<size_t>(editingPatchIndex)];
}

// Adds up the widths of the slots before this one, a wide slot counting two. With slots narrow,
// wide, narrow, slot 2 gives 1 + 2 = 3. An index past the end gives the total width, and without
// an editing patch the slot comes back unchanged.
uint8_t QV::getSlotPosition(uint8_t slot)
{
    const PatchRecord* patch = getEditingPatch();
    if (patch == nullptr)
        return slot;
    const size_t n = std::min(static_cast<size_t>(slot), patch->slots.size());
    int position = 0;
    for (size_t i = 0; i < n; ++i)
        position += patch->slots[i].wide ? 2 : 1;
    return static_cast<uint8_t>(position);
}

// The reverse of getSlotPosition; both halves of a wide slot give the same index. With slots
// narrow, wide, narrow, positions 1 and 2 give slot 1 and position 3 gives slot 2.
// requestDisplayParams calls this while it holds patchLock, so taking that lock here would
// deadlock.
uint8_t QV::getSlotAtPosition(uint8_t position)
{
    const PatchRecord* patch = getEditingPatch();
    if (patch == nullptr || position == 0)
        return position;
    int start = 0;
    for (size_t i = 0; i < position && i < patch->slots.size(); ++i)
    {
        const bool wide = patch->slots[i].wide;
        if (position == start || (wide && position == start + 1))
            return static_cast<uint8_t>(i);
        start += wide ? 2 : 1;
    }
    // Reached when all slots before the position are narrow, so that index and position are equal,
    // or when the position lies past the last slot. The result may therefore be no valid index,
    // and callers must check it against the slot count.
    return position;
}

void QV::snapshotEditingPatch()
{
    std::lock_guard<std::mutex> guard(patchLock);
    snapshotEditingPatchLocked();
}

// The caller must hold patchLock. Without an editing patch the previous snapshot stays.
void QV::snapshotEditingPatchLocked()
{
    if (const PatchRecord* patch = getEditingPatch())
        editingPatchSnapshot = *patch;
}

void QV::revertEditingPatch()
{
    // Receivers run on threads of their own, after the snapshot may have been retaken:
    // each gets the snapshot as it was restored, not the member itself.
    PatchRecord restored;
    {
        std::lock_guard<std::mutex> guard(patchLock);
        restored = editingPatchSnapshot;
        // A snapshot without positions is not put back into the list, though the listeners are
        // still called.
        if (editingPatchSnapshot.positionCount != 0)
        {
            // The list may have been rebuilt since the snapshot: find the entry by its
            // number instead of trusting the index.
            auto it = std::find_if(patches.begin(), patches.end(),
                                   [this](const PatchRecord& patch)
                                   { return patch.number == editingPatchSnapshot.number; });
            if (it != patches.end())
                *it = editingPatchSnapshot;
        }
    }
    callAsync([restored](QuorvelDeviceDelegate*& listener) mutable
              { listener->editingPatchReverted(restored); });
}

// Unit 255 stands for all units. The call does nothing unless the device is in the Connected
// state, and the queued form checks that again when its job runs.
void QV::requestDisplayParams(uint8_t unit, bool async, int delayMs)
{
    if (getState() != DeviceState::Connected)
        return;

    if (async)
    {
        // A burst of changes on the pedal (a knob turned there) reads each unit once more,
        // on the device's worker, rather than once per message on a thread each.
        runInOrder([this, unit, delayMs] { requestDisplayParams(unit, false, delayMs); },
                   displayRefreshJob + unit);
        return;
    }

    std::this_thread::sleep_for(std::chrono::milliseconds(quorvel::scaledMs(delayMs)));
    // Held until the last range is answered, so that two refreshes cannot mix their requests or
    // change the shared command's option under each other.
    std::lock_guard<std::mutex> displayGuard(displayParamsLock);

    int end = 0;
    int first = 0;
    int last = 0;
    {
        // Only numbers leave this block: patchLock is not held while the pedal is being waited
        // for.
        std::lock_guard<std::mutex> guard(patchLock);
        const PatchRecord* patch = getEditingPatch();
        end = patch != nullptr ? static_cast<int>(patch->positionCount) : getMaxEffectSlots();
        if (unit == 255)
        {
            first = 0;
            last = end - 1;
        }
        else
        {
            first = unit;
            last = unit;
            // Without an editing patch there is no slot width to go by: one unit only.
            if (patch != nullptr)
            {
                const size_t slot = getSlotAtPosition(unit);
                if (slot < patch->slots.size() && patch->slots[slot].wide)
                    last = unit + 1;
            }
        }
    }

    std::vector<std::array<uint8_t, 4>> ranges;
    if (isNewerGeneration())
    {
        // With no positions, last would be -1 for unit 255 and turn into 255 in the cast, so
        // nothing is asked.
        if (end != 0)
            ranges.push_back({0, static_cast<uint8_t>(first), static_cast<uint8_t>(last), 0});
    }
    else
    {
        // Older pedals are asked in pairs. For unit 255 with end at 5 the ranges are 0-1, 2-3 and
        // 4-4, the last one cut to stay inside the patch.
        for (int i = first; i < end; i += 2)
            ranges.push_back({0, static_cast<uint8_t>(i), static_cast<uint8_t>(i + 1 < end ? i + 1 : i), 0});
    }

    Command* command = commandManager.findCommand(QVCommandId::fxDisplayParam);
    if (command == nullptr)
        return;
    // The try encloses the whole loop: the first range that fails also ends the ones after it.
    try
    {
        for (const auto& range : ranges)
        {
            CommandRequest request;
            request.commandId = QVCommandId::fxDisplayParam;
            request.noCoalesce = true;
            std::copy(range.begin(), range.end(), request.rawParams);
            // Set on the command itself rather than the request, so it must be in place before the
            // request runs: true for a single unit, false for a full refresh.
            command->option = unit != 255;
            executeAndWait(request);
        }
    }
    catch (const std::exception&)
    {
        // A unit that did not answer keeps its last texts; the next refresh asks again.
    }
}

// Connect passes true to mark the server list's incompatible effects as well; runEffectUpdate
// passes false. The passes depend on their order, since the missing ids are judged by the device
// states set before them.
void QV::refreshEffectUsage(bool checkServerList)
{
    EffectCollection* modelEffects = findModelListEffects();
    {
        std::lock_guard<std::mutex> guard(patchLock);

        // Runs parallel to patches: used[i] belongs to patches[i], which holds because patchLock
        // is kept throughout.
        std::vector<std::vector<EffectRecord*>> used;
        used.reserve(patches.size());
        for (const PatchRecord& patch : patches)
            used.push_back(patch.findServerEffects(modelEffects));

        // getEffects takes the registry's mutex while patchLock is held, the same order as in
        // disconnect. Code that takes both must keep to it.
        for (EffectRecord* record : getEffects())
        {
            if (record == nullptr)
                continue;
            int count = 0;
            // Counts matching entries, not patches, and compares ids because two records may
            // describe the same effect.
            for (const auto& list : used)
                count += static_cast<int>(std::count_if(
                    list.begin(), list.end(),
                    [record](EffectRecord* e) { return e != nullptr && e->effectId == record->effectId; }));
            record->useCount = count;
        }

        if (checkServerList && modelEffects != nullptr)
            for (EffectRecord* record : *modelEffects)
                if (record != nullptr && !isEffectCompatible(record->compatibility, kdlCompatibility))
                    record->deviceState = EffectRecord::incompatible;

        for (size_t i = 0; i < patches.size(); ++i)
        {
            PatchRecord& patch = patches[i];
            // Rebuilt from nothing on each call, so a module installed since the last one drops
            // out. Whatever is not onDevice counts as missing, including removed and incompatible
            // effects.
            patch.missingEffectIds.clear();
            for (EffectRecord* e : used[i])
                if (e != nullptr && e->deviceState != EffectRecord::onDevice)
                    patch.missingEffectIds.push_back(static_cast<int32_t>(e->effectId));
            patch.incompatible = !isPatchCompatible(patchCompatibility, patch);
        }
    }
    callAsync([](QuorvelDeviceDelegate*& listener) { listener->effectsChanged(); });
}
