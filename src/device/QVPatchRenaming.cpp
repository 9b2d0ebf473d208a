// SPDX-License-Identifier: GPL-3.0-or-later
// A patch renamed on the patch page: its slot rewritten with the new name and comment.
#include "device/DeviceRequest.h"
#include "device/PatchCommandIds.h"
#include "device/QV.h"
#include "device/TransferWatch.h"
#include "devicelink/DebugLog.h"

PatchRenameOutcome QV::writeRenamedPatch(PatchRecord renamed, const PatchRecord& before)
{
    PatchRenameOutcome outcome;
    outcome.number = renamed.number;
    {
        // An unplugged pedal ends the write at once, not after its time-out; the unmute
        // after it is inside the watch too.
        TransferWatch watch(*this);
        try
        {
            executeAndWait(makeRequest(PatchCommandId::disableAudio));
            // The list takes the record only once the pedal has said yes.
            if (!writePatchToSlot(renamed))
                outcome.write = PedalOutcome::of(PedalOutcome::Kind::refused);
        }
        catch (const std::exception& e)
        {
            debugLog("writeRenamedPatch: %s", e.what());
            outcome.write = outcomeOf(e);
        }
        if (!outcome.write.ok())
        {
            // The list goes back to what the slot held, then to what the pedal says it
            // holds: a write whose answer was lost may have been taken.
            {
                std::lock_guard<std::mutex> guard(patchLock);
                if (PatchRecord* entry = findPatchLocked(before.number))
                    *entry = before;
            }
            rereadPatchSlot(renamed.number);
            callAsync([](QuorvelDeviceDelegate*& listener) { listener->patchListChanged(); });
        }
        // On every path: a pedal left muted is silent whatever its patches hold.
        try
        {
            if (arePedalPortsGone())
                outcome.unmute = PedalOutcome::of(PedalOutcome::Kind::pedalGone);
            else
                executeAndCheck(makeRequest(PatchCommandId::enableAudio));
        }
        catch (const std::exception& e)
        {
            debugLog("writeRenamedPatch: unmute: %s", e.what());
            outcome.unmute = outcomeOf(e);
        }
    }
    if (outcome.write.ok())
        callAsync([](QuorvelDeviceDelegate*& listener) { listener->patchListChanged(); });
    return outcome;
}
