// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/IRWaveCheck.h"

#include "device/QV.h"
#include "devicelink/UserFileWriter.h"

namespace
{
/** Chunks looked at before giving up: a wave file has a handful. */
constexpr int mostChunks = 64;

uint32_t read32(const uint8_t* bytes, bool bigEndian)
{
    return bigEndian
               ? (uint32_t)bytes[0] << 24 | (uint32_t)bytes[1] << 16 | (uint32_t)bytes[2] << 8 | bytes[3]
               : (uint32_t)bytes[3] << 24 | (uint32_t)bytes[2] << 16 | (uint32_t)bytes[1] << 8 | bytes[0];
}

uint16_t read16(const uint8_t* bytes, bool bigEndian)
{
    return bigEndian ? (uint16_t)(bytes[0] << 8 | bytes[1]) : (uint16_t)(bytes[1] << 8 | bytes[0]);
}

bool readExactly(juce::InputStream& in, void* into, int count)
{
    return in.read(into, count) == count;
}

/** The sub-format of an extensible format (its GUID at fmt + 24): PCM (1) or float (3) in
    the wave's own GUID family, 00000000-0010-8000-00AA00389B71, its first three fields
    in the file's byte order. ADPCM and the like there are samples the pedal cannot play. */
bool subFormatTaken(const uint8_t* guid, bool bigEndian)
{
    static const uint8_t tail[8] = {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
    const auto code = read32(guid, bigEndian);
    return (code == 1 || code == 3) && read16(guid + 4, bigEndian) == 0 &&
           read16(guid + 6, bigEndian) == 0x10 && memcmp(guid + 8, tail, sizeof(tail)) == 0;
}

/** fmt holds the first 40 bytes of the chunk, or all of it when it is shorter (size). */
bool formatTaken(const uint8_t* fmt, uint32_t size, bool bigEndian)
{
    const auto tag = read16(fmt, bigEndian);
    const auto channels = read16(fmt + 2, bigEndian);
    const auto rate = read32(fmt + 4, bigEndian);
    const auto blockAlign = read16(fmt + 12, bigEndian);
    const auto bits = read16(fmt + 14, bigEndian);
    const bool pcm = tag == 1, floating = tag == 3;
    const bool extensible = tag == 0xfffe && size >= 40 && subFormatTaken(fmt + 24, bigEndian);
    return (pcm || floating || extensible) && channels >= 1 && channels <= 2 && rate > 0 && bits >= 8 &&
           bits <= 32 && bits % 8 == 0 && blockAlign == channels * bits / 8;
}
} // namespace

namespace IRWaveCheck
{
bool isWaveThePedalTakes(juce::InputStream& in)
{
    const auto length = in.getTotalLength();
    uint8_t header[12];
    if (length < 12 || !in.setPosition(0) || !readExactly(in, header, 12))
        return false;
    const juce::String form(reinterpret_cast<const char*>(header), 4);
    if ((form != "RIFF" && form != "RIFX" && form != "RF64") || memcmp(header + 8, "WAVE", 4) != 0)
        return false;
    const bool bigEndian = form == "RIFX";

    bool formatSeen = false;
    juce::int64 blockAlign = 0;
    juce::int64 position = 12;
    for (int chunk = 0; chunk < mostChunks && position + 8 <= length; ++chunk)
    {
        uint8_t chunkHeader[8];
        if (!in.setPosition(position) || !readExactly(in, chunkHeader, 8))
            return false;
        const auto size = read32(chunkHeader + 4, bigEndian);
        const auto body = position + 8;
        if (memcmp(chunkHeader, "fmt ", 4) == 0)
        {
            uint8_t fmt[40] = {};
            const int head = (int)std::min<uint32_t>(size, sizeof(fmt));
            if (size < 16 || body + size > length || !readExactly(in, fmt, head) ||
                !formatTaken(fmt, size, bigEndian))
                return false;
            blockAlign = read16(fmt + 12, bigEndian);
            formatSeen = true;
        }
        else if (memcmp(chunkHeader, "data", 4) == 0)
            // Its stated size may run past a cut file's end (or be a streaming writer's
            // placeholder); what the pedal reads is there. The pedal is sent only the
            // file's first bytes: a first sample behind them would reach it as no sound.
            return formatSeen && size > 0 && body < length &&
                   body + blockAlign <= QV::largestImpulseResponseBytes;
        // Chunks are padded to an even length.
        position = body + (juce::int64)size + (size & 1);
    }
    return false;
}

bool isWaveFileThePedalTakes(const juce::File& file)
{
    if (!UserFileWriter::isRegularFile(file))
        return false;
    juce::FileInputStream in(file);
    return in.openedOk() && isWaveThePedalTakes(in);
}
} // namespace IRWaveCheck
