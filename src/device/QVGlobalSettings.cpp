// SPDX-License-Identifier: GPL-3.0-or-later
// The pedal's global settings cache, the effect placement rules for the editing patch
// and the tuner requests.
#include "device/DeviceRequest.h"
#include "device/EffectPlacementRules.h"
#include "device/PatchCommandIds.h"
#include "device/QV.h"
#include "device/QVCommandIds.h"
#include "devicelink/DebugLog.h"
#include "devicelink/Timing.h"
#include "online/KdlModel.h"

#include <algorithm>

namespace
{
// How long the read-back of the settings may take once the change itself has ended.
constexpr int readBackTimeoutMs = 15000;
// Shortened for tests no further than a loaded machine still answers in.
constexpr int shortestReadBackMs = 3000;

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
/** The value as the cache keeps a setting of its width. */
int32_t storedForm(int number, int32_t value)
{
    switch (widthOf(number))
    {
    case SettingWidth::none:
    case SettingWidth::word32:
        break;
    case SettingWidth::flag:
        return value != 0 ? 1 : 0;
    case SettingWidth::byte:
        return value & 0xFF;
    case SettingWidth::word16:
        return value & 0xFFFF;
    }
    return value;
}
} // namespace

bool QV::storeGlobalSetting(int number, int32_t value)
{
    if (widthOf(number) == SettingWidth::none)
        return false;
    globalSettings[static_cast<size_t>(number)] = storedForm(number, value);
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

int QV::globalSettingReadBackLimitMs()
{
    return std::max(quorvel::scaledMs(readBackTimeoutMs), shortestReadBackMs);
}

void QV::changeGlobalSetting(uint8_t number, int32_t value,
                             std::function<void(SettingChangeOutcome)> onResult)
{
    const int32_t before = getGlobalSetting(number);
    CommandRequest write;
    if (!setGlobalSetting(number, value, &write))
    {
        // No pedal to take it: the cache keeps the pedal's last value.
        if (onResult)
            onResult({PedalOutcome::of(PedalOutcome::Kind::pedalGone), false});
        return;
    }
    {
        std::lock_guard<std::mutex> guard(confirmedSettingsLock);
        confirmedSettings.emplace(number, before);
    }

    // The pedal answers a change it refuses with an error that nobody waits for, and keeps
    // its own value: the settings are read back behind the change, and the cache then holds
    // what the pedal holds. Until a read-back comes, the change's own answer is all that is
    // known: the pedal echoed the value (it took it), or nobody answered, and a pedal that
    // went with the change took nothing, so the cache goes back to the value the pedal was
    // last seen to hold.
    runInOrder(
        [this, number, value, write, onResult = std::move(onResult)]() mutable
        {
            // The change's own answer first: the read-back then waits for nothing but itself.
            const bool echoed = write.waitForResult() == CommandState::Completed;
            bool answered = false;
            for (int attempt = 0; attempt < 2 && !answered && isConnected(); ++attempt)
            {
                try
                {
                    executeAndWait(makeRequest(QVCommandId::fxGlobalData, globalSettingReadBackLimitMs()));
                    answered = true;
                }
                catch (const std::exception& e)
                {
                    debugLog("Settings not read back after setting %d changed: %s", number, e.what());
                }
            }
            SettingChangeOutcome result;
            const int32_t held = getGlobalSetting(number);
            {
                std::lock_guard<std::mutex> guard(confirmedSettingsLock);
                int32_t& confirmed = confirmedSettings[number];
                if (answered)
                {
                    confirmed = held;
                    if (held != storedForm(number, value))
                        result.outcome = PedalOutcome::of(PedalOutcome::Kind::refused);
                }
                else if (echoed)
                {
                    confirmed = value;
                    storeGlobalSetting(number, value);
                    result.readBack = false;
                }
                else
                {
                    if (held == storedForm(number, value))
                        storeGlobalSetting(number, confirmed);
                    result.readBack = false;
                    result.outcome = PedalOutcome::of(isConnected() && !arePedalPortsGone()
                                                          ? PedalOutcome::Kind::notAnswered
                                                          : PedalOutcome::Kind::pedalGone);
                }
            }
            if (onResult)
                onResult(result);
        },
        settingCheckJob + number);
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
