// SPDX-License-Identifier: GPL-3.0-or-later
// The replies of the effect commands: product figures, the modules' parameter ranges,
// the global settings dump, the pedal's edit buffer and its display texts.
#include "device/EffectRegistry.h"
#include "device/QV.h"
#include "device/QVCommandIds.h"
#include "devicelink/DebugLog.h"
#include "devicelink/SysExTemplates.h"
#include "online/KdlModel.h"

#include <atomic>
#include <stdexcept>
#include <thread>

namespace
{
constexpr size_t statusTemplate = 0;
constexpr size_t productInfoTemplate = 33;
constexpr size_t paramInfoTemplate = 37;
constexpr size_t globalDataTemplate = 39;
constexpr size_t editBufferTemplate = 41;
constexpr size_t displayParamTemplate = 43;

constexpr uint64_t fxEditPatchDump = 0x6413;

/** Length of the module file name in a parameter information reply. */
constexpr uint32_t moduleNameLength = 14;
/** One parameter group: three 16-bit and one 32-bit value in 7-bit groups. */
constexpr size_t paramGroupLength = 11;
constexpr size_t displayRecordLength = 14;
constexpr uint32_t displayTextLength = 10;
/** The global settings dump with the block of the newer pedals. */
constexpr size_t shortGlobalData = 12;
constexpr size_t fullGlobalData = 43;

/** First id given to the pedal's own impulse responses; each one found takes the next. */
constexpr uint32_t firstDeviceIrId = 0x1B000010;

std::atomic<uint32_t>& deviceIrCount()
{
    static std::atomic<uint32_t> count{0};
    return count;
}

/** A decimal integer as the pedal writes it: leading blanks, an optional sign, digits up
    to the first other character; 0 without digits. */
long parseDecimal(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    {
        value = value * 10 + (text[i] - '0');
        if (value > 1000000000L)
            break; // an on/off text; only zero or not matters
    }
    return negative ? -value : value;
}

/** A glyph of the pedal's display font (first byte 0x16 to 0x1A), its further glyph
    bytes and an optional "x" multiplier, from the five bytes that start the text. */
void parseGlyph(const uint8_t* text, int& glyph, uint8_t& multiplier)
{
    glyph = 0;
    multiplier = 0;
    if (text[0] < 0x16 || text[0] > 0x1A)
        return;
    glyph = text[0];
    bool afterX = false;
    for (int i = 1; i <= 4; ++i)
    {
        const uint8_t b = text[i];
        if (b == 0)
            break;
        if (b == ' ')
            continue;
        if (b == 'x')
            afterX = true;
        else if (!afterX)
            glyph = static_cast<int>(static_cast<uint32_t>(glyph) * 256u + b);
        else
            multiplier = static_cast<uint8_t>(multiplier * 10 + b - 0x30);
    }
}
} // namespace

//==============================================================================
bool QV::isSlotBitSet(uint8_t slot, uint32_t mask)
{
    if (slot < getMaxEffectSlots())
        return ((mask >> slot) & 1u) != 0;
    return true;
}

bool QV::handleEffectCommand(Command& command, bool responseArrived)
{
    try
    {
        if (!responseArrived || command.responseIndex <= 0 ||
            static_cast<size_t>(command.responseIndex) > command.responses.size())
            return true;
        const SysExMessage& response = command.responses[static_cast<size_t>(command.responseIndex - 1)];
        if (isTemplate(response, statusTemplate))
            return true;
        const auto p0 = static_cast<uint32_t>(response.getPayloadPosition());

        switch (command.id)
        {
        case QVCommandId::fxProductInfo:
            if (isTemplate(response, productInfoTemplate))
            {
                uint32_t pos = p0;
                processingCapacity = static_cast<int>(response.fetch_UINT16_L7(pos));
                response.fetchByte(pos);
                footswitchWindowSize = response.fetchByte(pos);
                instrumentKind = response.fetchByte(pos);
            }
            break;

        case QVCommandId::fxGlobalData:
            if (isTemplate(response, globalDataTemplate))
                handleGlobalDataReply(response, p0);
            break;

        case QVCommandId::fxParamInfo:
            if (isTemplate(response, paramInfoTemplate))
                handleParamInfoReply(command, response, p0);
            break;

        case fxEditPatchDump:
            if (command.state.load() == CommandState::Completed && isTemplate(response, editBufferTemplate))
                handleEditPatchDump(response, p0);
            break;

        case QVCommandId::fxDisplayParam:
            if (isTemplate(response, displayParamTemplate))
                handleDisplayParamReply(command, response, p0);
            break;

        default:
            break;
        }
        return true;
    }
    catch (const std::exception& e)
    {
        debugLog("Error processing command %s : %s", command.name.c_str(), e.what());
        return false;
    }
}

//==============================================================================
void QV::handleGlobalDataReply(const SysExMessage& response, uint32_t p0)
{
    uint32_t pos = p0;
    const auto byteTo = [&](int number) { storeGlobalSetting(number, response.fetchByte(pos)); };

    storeGlobalSetting(2, static_cast<int32_t>(response.fetch_UINT16_L7(pos)));
    for (int number = 10; number <= 19; ++number)
        byteTo(number);

    const size_t body = response.bytes.size() - p0;
    if (body <= shortGlobalData)
    {
        // The older pedals have no extended block.
        colorTunerDisplay = false;
        return;
    }
    if (body < fullGlobalData)
    {
        // A cut extended block is not trusted in part: the settings keep their values.
        debugLog("Global data: extended block of %d bytes ignored", static_cast<int>(body - shortGlobalData));
        return;
    }
    for (int number = 20; number <= 25; ++number)
        byteTo(number);
    for (int number : {30, 31, 40, 41, 50, 51, 52, 53, 54, 55, 56, 70})
        byteTo(number);
    pos += 4; // not used
    colorTunerDisplay = response.fetchByte(pos) != 0;
    for (int number = 90; number <= 97; ++number)
        byteTo(number);
}

//==============================================================================
void QV::handleParamInfoReply(Command& command, const SysExMessage& response, uint32_t p0)
{
    uint32_t pos = p0;
    const std::string fileName = response.fetch_STRING(pos, moduleNameLength);

    EffectRecord* record = nullptr;
    {
        std::lock_guard<std::mutex> guard(EffectRegistry::getMutex());
        for (EffectRecord* listed : effects)
            if (EffectRegistry::matchBaseName(*listed, fileName, 0))
            {
                record = listed;
                break;
            }
    }
    if (record == nullptr)
    {
        // Known from the server's lists or from an earlier pedal, not yet from this one:
        // that it reports the module's parameters means it has the module.
        record = effects.findByFileName(fileName);
        if (record != nullptr)
            record->deviceState = EffectRecord::onDevice;
    }
    if (record == nullptr)
    {
        record = EffectRegistry::findOrCreate(effects, fileName, 100);
        record->deviceState = EffectRecord::onDevice;
        record->loadState = EffectRecord::notRequested;
        if (fileName.size() >= 2 && fileName.compare(0, 2, "IR") == 0)
        {
            record->isDeviceImpulseResponse = true;
            record->effectId = firstDeviceIrId + deviceIrCount().fetch_add(1);
            record->categoryName = "IR";
            if (const KdlModel* entry = findModelListEntry())
                record->processLoad = entry->irProcessLoad;
            record->compatibility.generationMask = 12;
            record->compatibility.modelMask = 0x100000001ull;
            record->compatibility.modelVersions[0] = 0x80;
            record->compatibility.modelVersions[32] = 0x80;
        }
        record->downloadAsync();
        debugLog("Creating KDL %s [0x%X] [cat: %s]", fileName.c_str(),
                 static_cast<unsigned>(record->effectId), record->categoryName.c_str());
    }

    response.fetch_DATA(pos, record->deviceParamHeader.data());
    // A reply that ends right after the header block describes no parameters.
    record->deviceParamByte = pos < response.bytes.size() ? response.fetchByte(pos) : 0;

    record->deviceParams.clear();
    bool first = true;
    while (response.bytes.size() - pos >= paramGroupLength)
    {
        DeviceEffectParam param;
        param.maxValue = static_cast<uint16_t>(response.fetch_UINT16_L7(pos));
        param.secondValue = static_cast<uint16_t>(response.fetch_UINT16_L7(pos));
        param.thirdValue = static_cast<uint16_t>(response.fetch_UINT16_L7(pos));
        param.flags = response.fetch_UINT32_L7(pos);
        // The first group describes the module as a whole.
        if (!first)
            record->deviceParams.push_back(param);
        first = false;
    }

    // Ask for the next module and wait for its reply; the end reply matches through the loop.
    --command.responseIndex;
    --command.sendIndex;
}

//==============================================================================
void QV::handleEditPatchDump(const SysExMessage& response, uint32_t p0)
{
    uint32_t pos = p0;
    const uint8_t flag = response.fetchByte(pos);
    response.fetch_UINT16_L7(pos);

    {
        const auto handling = handlingPedalMessage();
        const bool parsed = parseIntoPatchList(
            response, pos,
            [this]() -> PatchRecord*
            {
                PatchRecord* patch = getEditingPatch();
                return patch != nullptr && patch->number == lastSelectedPatch ? patch : nullptr;
            },
            flag != 0);
        if (!parsed)
            return;
    }
    runInBackground(
        [this]
        {
            requestDisplayParams(255, false, 50);
            callAsync([](QuorvelDeviceDelegate*& listener) { listener->editingPatchChanged(); });
        });
}

//==============================================================================
void QV::handleDisplayParamReply(Command& command, const SysExMessage& response, uint32_t p0)
{
    const auto handling = handlingPedalMessage();
    const std::vector<uint8_t>& bytes = response.bytes;
    int patchNumber = -1;
    {
        // The on states below are written into the editing patch: patchLock first, as
        // the readers of both take them.
        std::lock_guard<std::mutex> patchGuard(patchLock);
        PatchRecord* patch = getEditingPatch();
        if (patch != nullptr)
            patchNumber = patch->number;
        std::lock_guard<std::mutex> guard(displayUnitsLock);
        for (uint32_t pos = p0; pos <= bytes.size() && bytes.size() - pos >= displayRecordLength;
             pos += displayRecordLength)
        {
            const uint8_t unit = bytes[pos];
            const uint8_t number = bytes[pos + 1];
            const uint8_t flags = bytes[pos + 2];
            uint32_t textPos = pos + 4;
            const std::string text = response.fetch_STRING(textPos, displayTextLength);

            if (displayParams.size() <= unit)
                displayParams.resize(static_cast<size_t>(unit) + 1);
            DisplayUnit& display = displayParams[unit];

            if (number >= 2 && !text.empty())
            {
                const size_t index = static_cast<size_t>(number - 2);
                if (display.entries.size() <= index)
                    display.entries.resize(index + 1);
                DisplayParamEntry& entry = display.entries[index];
                if ((flags & 1) != 0)
                {
                    entry.name = text;
                    entry.flag1 = (flags & 2) != 0;
                    entry.flag2 = (flags & 4) != 0;
                    entry.flag3 = (flags & 8) != 0;
                }
                else
                {
                    entry.valueText = text;
                    parseGlyph(&bytes[pos + 4], entry.glyph, entry.multiplier);
                    entry.flag1 = entry.glyph != 0;
                }
            }
            else if (number == 0 && flags == 0 && patch != nullptr)
            {
                if (isSlotBitSet(unit, static_cast<uint32_t>(patch->patchParams[5])))
                {
                    looperStateForText(text, display.looperState);
                    debugLog("Looper: unit %d, text: %s", static_cast<int>(unit), text.c_str());
                }
                else if (!text.empty() && unit < patch->effectIds.size())
                {
                    const bool on = parseDecimal(text) != 0;
                    const uint8_t slot = getSlotAtPosition(unit);
                    if (slot < patch->slots.size())
                    {
                        if (patch->effectIds[unit] == PatchRecord::continuationId)
                            patch->slots[slot].onSecond = on;
                        else
                            patch->slots[slot].on = on;
                    }
                }
            }
        }
    }

    // The number, not the record: the list may be rebuilt before a receiver runs.
    if (command.option && patchNumber >= 0)
        callAsync([patchNumber](QuorvelDeviceDelegate*& listener)
                  { listener->displayParamsChanged(patchNumber); });
}
