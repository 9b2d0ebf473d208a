// SPDX-License-Identifier: GPL-3.0-or-later
// The pedal's global settings cache, the effect placement rules for the editing patch
// and the tuner requests.
#include "device/EffectPlacementRules.h"
#include "device/PatchCommandIds.h"
#include "device/QV.h"
#include "online/KdlModel.h"

namespace
{
enum class SettingWidth
{
    none,
    flag,
    byte,
    word16,
    word32
};

SettingWidth widthOf(int number)
{
    switch (number)
    {
    case 2:
        return SettingWidth::word16;
    case 10:
    case 11:
    case 15:
    case 19:
    case 30:
    case 31:
    case 51:
    case 52:
    case 53:
    case 55:
    case 56:
    case 92:
    case 96:
        return SettingWidth::flag;
    case 12:
    case 13:
    case 14:
    case 16:
    case 17:
    case 18:
    case 20:
    case 21:
    case 22:
    case 23:
    case 24:
    case 25:
    case 40:
    case 41:
    case 50:
    case 54:
    case 70:
    case 90:
    case 91:
    case 93:
    case 95:
        return SettingWidth::byte;
    case 94:
    case 97:
        return SettingWidth::word32;
    default:
        return SettingWidth::none;
    }
}
} // namespace

bool QV::storeGlobalSetting(int number, int32_t value)
{
    int32_t stored = 0;
    switch (widthOf(number))
    {
    case SettingWidth::none:
        return false;
    case SettingWidth::flag:
        stored = value != 0 ? 1 : 0;
        break;
    case SettingWidth::byte:
        stored = value & 0xFF;
        break;
    case SettingWidth::word16:
        stored = value & 0xFFFF;
        break;
    case SettingWidth::word32:
        stored = value;
        break;
    }
    globalSettings[static_cast<size_t>(number)] = stored;
    return true;
}

int32_t QV::getGlobalSetting(int number) const
{
    if (number < 0 || number >= globalSettingCount)
        return 0;
    return globalSettings[static_cast<size_t>(number)].load();
}

bool QV::setGlobalSetting(uint8_t number, int32_t value, CommandRequest* sent)
{
    // The pedal would never get it: a cached value it does not hold would be shown and
    // taken for the pedal's.
    if (!isConnected())
        return false;
    if (number == 2)
    {
        if ((value & 0xFFFF) == getGlobalSetting(2))
            return true;
        storeGlobalSetting(2, value);
        const CommandRequest request =
            sendParameterValue(getPatchCommonUnit(), 2, static_cast<uint32_t>(value), true, true);
        if (sent != nullptr)
            *sent = request;
        callAsync([](QuorvelDeviceDelegate*& listener)
                  { listener->deviceDataChanged(QuorvelDeviceDelegate::tempoChanged); });
        return true;
    }
    storeGlobalSetting(number, value);
    const CommandRequest request =
        sendParameterValue(getPatchCommonUnit(), number, static_cast<uint32_t>(value), true, true);
    if (sent != nullptr)
        *sent = request;
    return true;
}

bool QV::canInsertEffect(uint32_t effectId, int position)
{
    if (position < 0)
        return false;
    PlacementContext context;
    context.maxEffectSlots = getMaxEffectSlots();
    context.newerPedal = isNewerGeneration();
    context.setting10 = getGlobalSetting(10) != 0;
    context.setting11 = getGlobalSetting(11) != 0;
    context.deviceModelId = deviceVersion.modelId;
    std::lock_guard<std::mutex> guard(patchLock);
    const PatchRecord* patch = getEditingPatch();
    return patch != nullptr && canPlaceEffect(*patch, effectId, static_cast<size_t>(position), context);
}

bool QV::hasRoomForPosition(int position)
{
    const int maxSlots = getMaxEffectSlots();
    std::lock_guard<std::mutex> guard(patchLock);
    const PatchRecord* patch = getEditingPatch();
    if (patch == nullptr)
        return false;
    return (position >= 0 && static_cast<uint32_t>(position) < patch->positionCount) ||
           static_cast<uint32_t>(maxSlots) > patch->positionCount;
}

std::string QV::getModelListName()
{
    if (const KdlModel* entry = findModelListEntry())
        return entry->modelName;
    return "---";
}

void QV::sendTunerRequest(int which)
{
    if (which != 0 && which != 1)
        return;
    CommandRequest request;
    request.commandId = which == 0 ? PatchCommandId::enterTuner : PatchCommandId::leaveTuner;
    enqueueRequest(request);
}
