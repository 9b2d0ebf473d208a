// SPDX-License-Identifier: GPL-3.0-or-later
// Replies that tell what the connected pedal is, and the tuner messages it sends.
#include "device/QV.h"

#include "device/QVCommandIds.h"
#include "devicelink/BasicRespondence.h"
#include "devicelink/DebugLog.h"

#include <stdexcept>

namespace
{
/** Bytes of the 7-bit stream that carries the 64 module version bytes of "Support KDL":
    512 bits at 7 bits a byte take 73 whole bytes and one bit of a 74th. */
constexpr uint32_t kdlVersionStreamBytes = 74;

// Checks that width bytes starting at pos lie inside the message, and throws std::runtime_error if
// not. It neither reads nor moves pos, so the caller still does the read. The position in the
// error text is the end of the wanted range, pos + width, not its start.
void requireBytes(const SysExMessage& reply, uint32_t pos, uint32_t width, const char* what)
{
    if (static_cast<size_t>(pos) + width > reply.bytes.size())
        throw std::runtime_error(std::string("ERROR: Fetching ") + what +
                                 " from message at pos: " + std::to_string(static_cast<size_t>(pos) + width) +
                                 ", data size: " + std::to_string(reply.bytes.size()));
}
} // namespace

// Handles one reply per call, the one responseIndex points at, and returns true on every normal
// path, also for replies it ignores. A reply that is too short leaves through the exception from
// requireBytes instead.
bool QV::handleDeviceCommand(Command& command, bool /*responseArrived*/)
{
    // responseIndex counts from 1: with 2 responses, 1 and 2 are valid, while 0 and 3 end here
    // before anything is indexed.
    if (command.responseIndex <= 0 || command.responseIndex > static_cast<int>(command.responses.size()))
        return true;
    const SysExMessage& reply = command.responses[static_cast<size_t>(command.responseIndex - 1)];
    uint32_t pos = static_cast<uint32_t>(reply.getPayloadPosition());

    switch (command.id)
    {
    case QVCommandId::respondence:
        if (RespondenceSignal* signal = respondenceSignal.get())
        {
            // Under the mutex: the waiter reads the refusal together with the flag. An error
            // status is an answer too, and says the pedal did not do it.
            std::lock_guard<std::mutex> guard(signal->mutex);
            // The first answer wins: while the flag is set, a later reply cannot overwrite the
            // refusal text.
            if (!signal->set.load())
            {
                const BasicRespondence status(reply);
                // An empty refusal stands for success, so the text has to be in place before the
                // flag is set.
                signal->refusal = status.isSuccess() ? std::string() : status.getStatusText();
                signal->set = true;
                signal->condition.notify_all();
            }
        }
        break;

    case QVCommandId::identity:
    {
        const uint32_t id = reply.fetch_uint32_t(pos);
        const std::string version = reply.fetch_STRING(pos, 4);
        // Id and version go in through one update; the preset and panel versions keep their
        // values.
        deviceVersion.update(
            [&](FirmwareVersionRecord& record)
            {
                record.modelId = id;
                record.modelVersion = version;
            });
        debugLog("Firmware version: %s | Device ID: %08X", version.c_str(), static_cast<unsigned>(id));
        callAsync([](QuorvelDeviceDelegate*& listener) { listener->deviceVersionReceived(); });
        break;
    }

    case QVCommandId::versionRequest:
    {
        const std::string system = reply.fetch_STRING(pos, 4);
        const std::string preset = reply.fetch_STRING(pos, 4);
        const std::string panel = reply.fetch_STRING(pos, 4);
        // The model id is left alone here, since this reply carries only the three version
        // strings, read one after another.
        deviceVersion.update(
            [&](FirmwareVersionRecord& record)
            {
                record.modelVersion = system;
                record.presetVersion = preset;
                record.panelVersion = panel;
            });
        debugLog("System version: %s | Preset version: %s | Panel version: %s", system.c_str(),
                 preset.c_str(), panel.c_str());
        callAsync([](QuorvelDeviceDelegate*& listener) { listener->deviceVersionReceived(); });
        break;
    }

    case QVCommandId::supportPatch:
        patchCompatibility.generationMask = reply.fetch_UINT32_L7(pos);
        patchCompatibility.modelMask = reply.fetch_UINT64_L7(pos);
        requireBytes(reply, pos, 1, "version");
        patchCompatibility.version = reply.fetchByte(pos);
        break;

    case QVCommandId::supportKdl:
    {
        kdlCompatibility.generationMask = reply.fetch_UINT32_L7(pos);
        kdlCompatibility.modelMask = reply.fetch_UINT64_L7(pos);
        // Checked once for the whole stream, because the loop below indexes reply.bytes directly.
        requireBytes(reply, pos, kdlVersionStreamBytes, "module versions");
        std::array<uint8_t, 64> versions{};
        // Each byte gives its low 7 bits, least significant first; every 8 bits of the
        // stream, least significant first, make one version byte.
        uint32_t bit = 0;
        // For example, stream bytes 0x7F, 0x03 fill bits 0 to 6, then bits 7 and 8: versions[0]
        // becomes 0xFF and versions[1] becomes 0x01. The limit of 512 keeps the spare bits of the
        // last stream byte from writing past the array.
        for (uint32_t i = 0; i < kdlVersionStreamBytes && bit < 512; ++i)
        {
            const uint8_t b = reply.bytes[pos + i];
            for (int k = 0; k < 7 && bit < 512; ++k, ++bit)
                if ((b >> k) & 1)
                    versions[bit / 8] = static_cast<uint8_t>(versions[bit / 8] | (1u << (bit % 8)));
        }
        kdlCompatibility.modelVersions = versions;
        kdlCompatibility.version = reply.bytes.back();
        break;
    }

    case QVCommandId::emulationModel:
    {
        // Read from a wildcard position, not from the payload position the other cases use. The id
        // is only kept here; the sub-check reply acts on it.
        uint32_t at = static_cast<uint32_t>(reply.getWildcardPosition(1));
        emulatedModelId = static_cast<int>(reply.fetch_uint32_t(at));
        break;
    }

    case QVCommandId::emulationModelSubCheck:
        requireBytes(reply, pos, 1, "byte");
        // Only the value 1 starts the change, and it uses the id stored by the emulationModel
        // case, so that reply has to be handled first.
        if (reply.getByte(pos) == 1)
            startEmulationChange(emulatedModelId, false);
        break;

    case QVCommandId::enterTunerListener:
        callAsync([](QuorvelDeviceDelegate*& listener) { listener->deviceModeChanged(2); });
        break;

    case QVCommandId::leaveTunerListener:
        callAsync([](QuorvelDeviceDelegate*& listener) { listener->deviceModeChanged(3); });
        break;

    case QVCommandId::tunerDataLsb:
        requireBytes(reply, pos, 1, "byte");
        // Stored without telling the listener; the tunerDataMsb case sends the notification for
        // both values.
        tunerNote.store(reply.getByte(pos));
        break;

    case QVCommandId::tunerDataMsb:
        requireBytes(reply, pos, 1, "byte");
        tunerMeter.store(reply.getByte(pos));
        // Mode 0 announces a new tuner reading, where 2 and 3 announce entering and leaving the
        // tuner.
        callAsync([](QuorvelDeviceDelegate*& listener) { listener->deviceModeChanged(0); });
        break;

    default:
        break;
    }
    return true;
}
