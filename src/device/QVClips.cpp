// SPDX-License-Identifier: GPL-3.0-or-later
// Patch clips: cutting a run of effects out of the editing patch into a clip file,
// reading clips back, checking them against the pedal and inserting them.
#include "device/EffectCategory.h"
#include "device/EffectPlacementRules.h"
#include "device/EffectRecord.h"
#include "device/EffectRegistry.h"
#include "device/PatchBitFields.h"
#include "device/PatchChunks.h"
#include "device/PatchClipFile.h"
#include "device/PatchCommandIds.h"
#include "device/PatchData.h"
#include "device/QV.h"
#include "devicelink/DebugLog.h"
#include "online/KdlModel.h"
#include "online/ServerConnection.h"

#include <algorithm>
#include <mutex>

namespace
{
// Goes into the third raw byte of a parameter change request; the bytes after it then carry the
// position to delete.
constexpr uint8_t deleteParam = 8;

/** Mutes the device's notifications for as long as it lives. */
class MutedNotifications
{
public:
    explicit MutedNotifications(QV& qv) : device(qv) { device.setEnabled(false); }
    // Runs during exception unwinding too, so a command that throws cannot leave the notifications
    // off.
    ~MutedNotifications() { device.setEnabled(true); }

private:
    QV& device;
};

// Bit 0 is masked out before the test: a mask of 1 gives false, while 2 or 3 gives true.
// insertClip uses this to choose between the two parameter block layouts.
bool hasBitAboveZero(uint32_t mask)
{
    return (mask & ~1u) != 0;
}
} // namespace

//==============================================================================
bool readClipFile(QV& device, const juce::File& file, ClipboardClip& clip)
{
    if (!file.existsAsFile())
        return false;
    juce::MemoryBlock data;
    if (!file.loadFileAsData(data))
        return false;
    ClipboardClip parsed;
    if (!parseClipData(static_cast<const uint8_t*>(data.getData()), data.getSize(), parsed))
        return false;

    if (KdlModel* entry = device.findModelListEntry())
        for (int32_t id : parsed.effectIds)
        {
            // A continuation entry only marks the further position of a wide effect, so it has no
            // record of its own to look up.
            if (id == PatchRecord::continuationId)
                continue;
            EffectRecord* record = entry->effects.findById(static_cast<uint32_t>(id), 0, false);
            // The two special ids fall back to records owned by the device when the registry has
            // no match. isClipIncompatible later recognises the invalid one by its address.
            if (record == nullptr && id == 0)
                record = &device.bypassEffect;
            if (record == nullptr && static_cast<uint32_t>(id) == 0xFFFFFFFFu)
                record = &device.invalidEffect;
            if (record != nullptr)
                parsed.effects.push_back(record);
        }
    clip = std::move(parsed);
    return true;
}

// Adds up each effect's load as a share of the device's capacity. With a capacity of 200, loads of
// 30 and 50 give 15 + 25 = 40 percent. An empty clip or a capacity that is not positive gives 0,
// which also keeps the division defined.
float getClipLoadPercent(QV& device, const ClipboardClip& clip)
{
    if (clip.effects.empty() || device.processingCapacity <= 0)
        return 0.0f;
    const auto capacity = static_cast<float>(device.processingCapacity);
    float sum = 0.0f;
    for (const EffectRecord* effect : clip.effects)
        if (effect != nullptr)
            sum += 100.0f * effect->processLoad / capacity;
    return sum;
}

bool isClipIncompatible(QV& device, const ClipboardClip& clip)
{
    // One shared bit is enough: a clip mask of 6 fits support flags of 4, but not flags of 1.
    if ((clip.generationMask & device.patchSupportFlags) == 0)
        return true;
    if ((clip.modelMask & device.patchCompatibility.modelMask) == 0)
        return true;
    for (const EffectRecord* effect : clip.effects)
    {
        if (effect == nullptr || effect == &device.invalidEffect || effect->effectId == 0xFFFFFFFFu)
            return true;
        // Id 0 skips the compatibility test, so empty positions in a clip never make it
        // incompatible.
        if (effect->effectId != 0 && !isEffectCompatible(effect->compatibility, device.kdlCompatibility))
            return true;
    }
    return false;
}

//==============================================================================
juce::File QV::createClipFile(const juce::File& file, const std::string& name, uint8_t firstSlot,
                              uint8_t endSlot)
{
    // The slot range is half open and is turned into a half-open position range, because a wide
    // effect fills more than one position and the raw records are stored per position.
    const uint8_t first = getSlotPosition(firstSlot);
    const uint8_t end = getSlotPosition(endSlot);
    ClipboardClip clip;
    {
        // Held while the clip is filled, since data points into the patch's own buffer. The clip
        // keeps its own copies, so the file is written after the lock is released.
        std::lock_guard<std::mutex> guard(patchLock);
        const PatchRecord* patch = getEditingPatch();
        if (patch == nullptr || !patch->rawData || patch->rawData->getSize() == 0 ||
            patch->positionCount == 0)
            return {};
        clip.generationMask = patch->compatibility.generationMask;
        clip.modelMask = patch->compatibility.modelMask;
        clip.name = name;

        const auto* data = static_cast<const uint8_t*>(patch->rawData->getData());
        const size_t size = patch->rawData->getSize();
        PatchLayout layout;
        const PatchChunkInfo* records =
            readPatchLayout(data, size, layout) ? layout.find(makeTag("EDTB")) : nullptr;
        // The record size is derived by dividing the chunk evenly: 96 bytes over 4 positions would
        // give 24 bytes each. The check for a zero position count above keeps this division valid.
        const size_t recordSize = records != nullptr ? records->size / patch->positionCount : 0;
        if (recordSize != 0)
            for (size_t p = first; p < end && p < patch->positionCount; ++p)
                clip.blocks.emplace_back(data + records->dataOffset + recordSize * p, recordSize);

        // The ids of the patch itself: an effect without a module keeps its real id.
        std::vector<int32_t> slotIds;
        for (int32_t id : patch->effectIds)
            if (id != PatchRecord::continuationId)
                slotIds.push_back(id);
        // Ids are written one per position to pair up with the blocks, as insertClip demands. A
        // narrow effect followed by a wide one gives three entries: its id, the wide effect's id
        // and a continuation.
        for (size_t s = firstSlot; s < endSlot && s < slotIds.size(); ++s)
        {
            clip.effectIds.push_back(slotIds[s]);
            if (s < patch->slots.size() && patch->slots[s].wide)
                clip.effectIds.push_back(PatchRecord::continuationId);
        }
    }
    return writeClipFile(file, clip);
}

// Requires every effect of the clip to be allowed at every current position, whatever slot the
// clip will later go to. The count is copied out under the lock so that canInsertEffect is called
// without it.
bool QV::canInsertClip(const ClipboardClip& clip)
{
    if (isClipIncompatible(*this, clip))
        return false;
    uint32_t count = 0;
    {
        std::lock_guard<std::mutex> guard(patchLock);
        const PatchRecord* patch = getEditingPatch();
        if (patch == nullptr)
            return false;
        count = patch->positionCount;
    }
    for (const EffectRecord* effect : clip.effects)
        for (uint32_t p = 0; p < count; ++p)
            if (effect == nullptr || !canInsertEffect(effect->effectId, static_cast<int>(p)))
                return false;
    return true;
}

// Inserts the clip right after the given slot. It first frees positions on the pedal if the patch
// would grow too long, then edits the raw patch bytes in a copy, parses them back into a record,
// stores that in the list and selects it.
bool QV::insertClip(const ClipboardClip& clip, uint8_t slot)
{
    if (clip.blocks.empty())
        return false;
    // Records of another size, or records and ids that do not pair up, would corrupt the
    // patch data: such a clip is refused.
    for (const auto& block : clip.blocks)
        if (block.getSize() != positionRecordSize)
            return false;
    if (clip.effectIds.size() != clip.blocks.size())
        return false;

    // Two inserts into one record would each rewrite it from what the other left half done.
    std::lock_guard<std::mutex> insertGuard(clipInsertLock);

    // The record is only read under the lock (a reconnect may clear the list, the pages
    // read it meanwhile); the pedal is waited for without it.
    const auto idCount = static_cast<int>(clip.effectIds.size());
    int number = -1;
    int b = 0;
    int excess = 0;
    std::vector<int> empty;
    {
        std::lock_guard<std::mutex> guard(patchLock);
        const PatchRecord* patch = getEditingPatch();
        if (patch == nullptr)
            return false;
        number = patch->number;
        // The position where the next slot starts, which is where the clip's first record goes.
        b = getSlotPosition(static_cast<uint8_t>(slot + 1));
        // The number of positions over the limit. With 7 positions in use, 3 clip entries and a
        // limit of 8, two must be freed; zero or less means the clip fits.
        excess = static_cast<int>(patch->positionCount) + idCount - patchCompatibility.version;
        for (size_t p = 0; p < patch->effectIds.size() && p < patch->positionCount; ++p)
            if (patch->effectIds[p] == 0)
                empty.push_back(static_cast<int>(p));
    }

    // Room: free empty positions on the pedal, the highest first.
    if (excess > 0)
    {
        if (static_cast<int>(empty.size()) < excess)
            return false;
        for (int i = 0; i < excess; ++i)
        {
            // The list is ascending, so this walks it from the back. Deleting a position moves the
            // ones above it down, and going from high to low keeps the remaining entries valid.
            // With empties 1, 4 and 6 and an excess of 2, positions 6 and 4 go.
            const int position = empty[empty.size() - 1 - static_cast<size_t>(i)];
            try
            {
                MutedNotifications muted(*this);
                CommandRequest request;
                request.commandId =
                    isNewerProtocol() ? PatchCommandId::paramChange2 : PatchCommandId::paramChange;
                request.rawParams[0] = 0;
                request.rawParams[1] = getPatchCommonUnit();
                request.rawParams[2] = deleteParam;
                // The position is split into five groups of 7 bits, lowest first: 200 would be
                // sent as 72, 1, 0, 0, 0.
                for (int k = 0; k < 5; ++k)
                    request.rawParams[3 + k] =
                        static_cast<uint8_t>((static_cast<uint32_t>(position) >> (7 * k)) & 0x7F);
                executeAndWait(request);
            }
            catch (const std::exception& e)
            {
                debugLog("insertClip: %s", e.what());
                return false;
            }
            // A position freed below the insertion point pulls that point down by one. With b at
            // 5, deleting 6 leaves it alone and deleting 4 makes it 4.
            if (position < b)
                --b;
        }
    }

    // The edit works on a copy, which goes back into the list under the lock at the end.
    PatchRecord edited;
    {
        std::lock_guard<std::mutex> guard(patchLock);
        const PatchRecord* current = getEditingPatch();
        // The lock was released while waiting for the pedal, so another patch may be the editing
        // one by now; the number taken earlier detects that.
        if (current == nullptr || current->number != number)
            return false;
        edited = *current;
    }
    PatchRecord* patch = &edited;

    if (!patch->rawData)
        return false;
    // A copy of the bytes themselves, so the insertions below do not change the buffer that
    // rawData points to.
    juce::MemoryBlock data(*patch->rawData);
    PatchLayout layout;
    if (!readPatchLayout(static_cast<const uint8_t*>(data.getData()), data.getSize(), layout))
        return false;
    const PatchChunkInfo* records = layout.find(makeTag("EDTB"));
    if (records == nullptr)
        return false;
    const size_t recordSize = positionRecordSize;
    const size_t blockBytes = recordSize * clip.blocks.size();
    // Keeps the insertion point within both the header's position count and the whole records the
    // chunk holds; the upper end means appending after the last record.
    b = std::clamp(b, 0,
                   static_cast<int>(std::min<size_t>(layout.positionCount, records->size / recordSize)));
    const auto position = static_cast<size_t>(b);

    // Position records, then the chunk's size.
    juce::MemoryBlock newRecords;
    for (const auto& block : clip.blocks)
        newRecords.append(block.getData(), block.getSize());
    // The records go in before the ids because they lie later in the data: this way the offsets in
    // layout still hold for both insertions.
    data.insert(newRecords.getData(), newRecords.getSize(), records->dataOffset + recordSize * position);
    // Fetched only after the insertion, which may have moved the buffer.
    auto* bytes = static_cast<uint8_t*>(data.getData());
    writeUInt32LE(bytes + records->offset + 4, records->size + static_cast<uint32_t>(blockBytes));

    // Header: total size, position count and the ids (they lie before the records).
    writeUInt32LE(bytes + PatchHeader::totalSize,
                  readUInt32LE(bytes + PatchHeader::totalSize) +
                      static_cast<uint32_t>(4 * static_cast<size_t>(idCount) + blockBytes));
    bytes[PatchHeader::positionCount] = static_cast<uint8_t>(bytes[PatchHeader::positionCount] + idCount);
    juce::MemoryBlock ids;
    for (int32_t id : clip.effectIds)
    {
        uint8_t le[4];
        writeUInt32LE(le, static_cast<uint32_t>(id));
        ids.append(le, sizeof le);
    }
    data.insert(ids.getData(), ids.getSize(), PatchHeader::effectIds + 4 * position);

    // Position masks: the bits from b up move up by the clip's length.
    const bool newerPatch = hasBitAboveZero(patch->compatibility.generationMask);
    std::array<int32_t, 26> params = patch->patchParams;
    // Selects the bits from the insertion point upwards, so position 3 gives 0xFFFFFFF8. Shifting
    // a 32-bit value by 32 or more is undefined, hence the separate case.
    const uint32_t upper = position >= 32 ? 0u : ~((1u << position) - 1u);
    // Opens a gap of idCount bits and leaves the lower bits in place. With position 2 and two
    // entries, binary 1101 becomes 110001: the upper 11 moves up by two and the lower 01 stays.
    const auto shiftMask = [&](size_t k)
    {
        const auto value = static_cast<uint32_t>(params[k]);
        const uint32_t moved = idCount >= 32 ? 0u : (value & upper) << idCount;
        params[k] = static_cast<int32_t>(moved | (value & ~upper));
    };
    for (size_t k = 0; k <= 6; ++k)
        shiftMask(k);
    if (newerPatch)
        for (size_t k = 14; k <= 18; ++k)
            shiftMask(k);
    // Fills the gap just opened with the clip's own effects. A wide effect is marked at its first
    // position only, and positions from 32 up have no bit in these masks.
    for (int i = 0; i < idCount; ++i)
    {
        const int32_t id = clip.effectIds[static_cast<size_t>(i)];
        const size_t q = position + static_cast<size_t>(i);
        if (id == PatchRecord::continuationId || q >= 32)
            continue;
        const int32_t bit = static_cast<int32_t>(1u << q);
        // The top byte of the id is the category, which decides which mask receives the bit.
        switch (static_cast<uint32_t>(id) >> 24)
        {
        case EffectCategory::category1E:
            params[6] |= bit;
            break;
        case EffectCategory::category1F:
            params[5] |= bit;
            break;
        case EffectCategory::category0B:
            // The first effect of this category takes field 3 and later ones go to field 4. If
            // both masks are empty and the clip brings two such effects, each ends up in its own
            // field.
            if (params[3] == 0)
                params[3] |= bit;
            else
                params[4] |= bit;
            break;
        case EffectCategory::reserved:
            if (newerPatch && params[18] != 0)
                params[18] = bit;
            break;
        case EffectCategory::category1A:
            // Classes 1 to 4 map to fields 14 to 17, and an effect that belongs to several classes
            // is marked in each of them.
            if (newerPatch)
                for (int c = 1; c <= 4; ++c)
                    if (PatchRecord::isInCategory1AClass(id, c))
                        params[static_cast<size_t>(13 + c)] |= bit;
            break;
        default:
            break;
        }
    }

    // The parameter block goes back over its chunk.
    PatchLayout changed;
    // The layout is read again because the two insertions shifted the chunks, so the offsets found
    // earlier no longer apply.
    if (!readPatchLayout(static_cast<const uint8_t*>(data.getData()), data.getSize(), changed))
        return false;
    bytes = static_cast<uint8_t*>(data.getData());
    if (newerPatch)
    {
        if (const PatchChunkInfo* chunk = changed.find(makeTag("PRM2"));
            chunk != nullptr && chunk->size >= 32)
            packBitFields(bytes + chunk->dataOffset, 32, params.data(), 26, prm2FieldWidths);
    }
    else if (const PatchChunkInfo* chunk = changed.find(makeTag("PPRM"));
             chunk != nullptr && chunk->size >= 12)
        packBitFields(bytes + chunk->dataOffset, 12, params.data(), 12, pprmFieldWidths);

    // Rebuilds the copied record from the edited bytes, so the changed ids and masks reach its
    // fields by parsing and not by separate assignments.
    if (!parsePatchData(data, edited, ServerConnection::getInstance().isEnglish()))
        return false;
    {
        std::lock_guard<std::mutex> guard(patchLock);
        PatchRecord* current = getEditingPatch();
        // Checked once more because the lock was free during the edit; the result must not
        // overwrite a different patch.
        if (current == nullptr || current->number != number)
            return false;
        *current = edited;
    }
    selectEditingPatchAsync(edited, true, false);
    return true;
}

//==============================================================================
namespace
{
constexpr uint8_t autoSaveSetting = 15;
} // namespace

// Returns true only if auto save was on and has now been switched off, which tells the caller that
// a restoreAutoSave is owed. If it was already off, nothing is sent and the held flag is not
// touched.
bool QV::holdAutoSave()
{
    if (!autoSave())
        return false;
    // Owed before it is sent: should the pedal go now, the next connect still knows.
    autoSaveHeld = true;
    setGlobalSetting(autoSaveSetting, 0);
    return true;
}

// On other pedals the check stops before holdAutoSave, so their setting stays as it is and the
// false result means there is nothing to restore.
bool QV::holdAutoSaveForClip()
{
    // Only the newer pedal stores the intermediate states of an insert.
    return isNewerGeneration() && holdAutoSave();
}

bool QV::restoreAutoSave()
{
    // The user's setting is on whatever the pedal does; the cache says so at once.
    storeGlobalSetting(autoSaveSetting, 1);
    CommandRequest request;
    request.commandId = isNewerProtocol() ? PatchCommandId::paramScroll2 : PatchCommandId::paramScroll;
    request.rawParams[0] = 0;
    request.rawParams[1] = getPatchCommonUnit();
    request.rawParams[2] = autoSaveSetting;
    request.rawParams[3] = 1;
    // Two characters, the unit and the setting number, so requests for the same setting of the
    // same unit carry an equal key.
    request.coalesceKey =
        std::string{static_cast<char>(getPatchCommonUnit()), static_cast<char>(autoSaveSetting)};
    try
    {
        executeAndWait(request);
    }
    catch (const std::exception& e)
    {
        debugLog("restoreAutoSave: %s", e.what());
        return false;
    }
    // Cleared only once the command has gone through. After an exception the flag stays set, so
    // the restore is still owed and can be tried again.
    autoSaveHeld = false;
    return true;
}
