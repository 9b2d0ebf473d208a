// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/IRWaveCheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
/** Wave files built chunk by chunk, little-endian ("RIFF") or big-endian ("RIFX"). */
class WaveBytes
{
public:
    explicit WaveBytes(bool bigEndianForm = false) : bigEndian(bigEndianForm) {}

    // Only the low 16 bits of v are written; anything above them is dropped.
    void put16(uint32_t v) { putN(v, 2); }
    void put32(uint32_t v) { putN(v, 4); }

    /** A "fmt " chunk of size 16, 18 (cbSize 0) or 40 (extensible, with subFormat). */
    WaveBytes& format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint32_t size = 16,
                      uint32_t subFormat = 1, bool waveFamily = true)
    {
        // Bytes per frame over all channels: 16-bit stereo gives 2 * 16 / 8 = 4, and so 48000 * 4
        // = 192000 bytes per second below.
        const uint16_t block = (uint16_t)(channels * bits / 8);
        std::string body;
        // Sets the chunks built so far aside in body, so that the put calls, which append to
        // bytes, write into an empty buffer in the right byte order. The second swap puts the
        // chunks back and leaves the finished payload in body.
        std::swap(body, bytes);
        put16(tag);
        put16(channels);
        put32(rate);
        put32(rate * block);
        put16(block);
        put16(bits);
        // The size parameter is never written itself, as chunk() measures the body. The
        // extension's 22 bytes are 2 + 4 + 16, which with the 16 basic bytes and this 2-byte count
        // make 40.
        if (size >= 18)
            put16(size == 40 ? 22 : 0);
        if (size == 40)
        {
            put16(bits);
            // The speaker mask has one bit set for mono and two otherwise.
            put32(channels == 1 ? 4 : 3);
            put32(subFormat);
            put16(0);
            put16(0x10);
            // The length of 8 is given because the literal holds zero bytes and would end at the
            // first one. These bytes are in the same order in both forms, so they bypass putN.
            bytes += waveFamily ? std::string("\x80\x00\x00\xaa\x00\x38\x9b\x71", 8) : std::string(8, '\x42');
        }
        std::swap(body, bytes);
        return chunk("fmt ", body);
    }

    WaveBytes& chunk(const char* id, const std::string& body)
    {
        bytes.append(id, 4);
        // The size leaves out the pad byte: a body of 7 is recorded as 7 but takes up 8 bytes.
        put32((uint32_t)body.size());
        bytes += body;
        if (body.size() % 2 != 0)
            bytes += '\0';
        return *this;
    }

    // The default 64 bytes are not a whole number of 24-bit mono frames: 21 frames and one byte
    // over.
    WaveBytes& data(size_t count = 64) { return chunk("data", std::string(count, '\x11')); }

    juce::MemoryBlock file() const
    {
        WaveBytes whole(bigEndian);
        whole.bytes.append(bigEndian ? "RIFX" : "RIFF", 4);
        // Counts "WAVE" and the chunks but not the 8 bytes of id and size: format and default data
        // make 24 + 72 = 96, so 100 is written in a file of 108.
        whole.put32((uint32_t)(bytes.size() + 4));
        whole.bytes += "WAVE" + bytes;
        return {whole.bytes.data(), whole.bytes.size()};
    }

private:
    void putN(uint32_t v, int count)
    {
        // For 0x1234 and a count of 2, big-endian shifts by 8 then 0 and gives 12 34;
        // little-endian gives 34 12.
        for (int i = 0; i < count; ++i)
            bytes += (char)(v >> (8 * (bigEndian ? count - 1 - i : i)));
    }

    bool bigEndian;
    std::string bytes;
};

bool taken(const WaveBytes& wave)
{
    const auto file = wave.file();
    // The stream refers to the block without copying it, so file has to outlive it.
    juce::MemoryInputStream in(file, false);
    return IRWaveCheck::isWaveThePedalTakes(in);
}

/** A chunk of the pedal's no concern, of size bytes. */
std::string filler(size_t size)
{
    return std::string(size, '\x20');
}

constexpr uint16_t pcm = 1, floating = 3, extensible = 0xfffe;

// The odd but valid waves that recording tools write are taken; a sub-format the pedal
// cannot play and samples that begin behind the bytes it is sent are not.
TEST(IRWaveCheck, TakesTheWavesThePedalPlaysAndNoOthers)
{
    // Headers before the data: 12 + fmt 24 + data 8, and 8 per chunk before.
    const struct
    {
        const char* what;
        // A copy, since the chained calls return a reference to a temporary that is gone after the
        // initialiser.
        WaveBytes wave;
        bool taken;
    } cases[] = {
        {"16-bit mono", WaveBytes().format(pcm, 1, 48000, 16).data(), true},
        {"16-bit stereo", WaveBytes().format(pcm, 2, 48000, 16).data(), true},
        {"8-bit", WaveBytes().format(pcm, 1, 48000, 8).data(), true},
        {"24-bit", WaveBytes().format(pcm, 1, 48000, 24).data(), true},
        {"32-bit", WaveBytes().format(pcm, 1, 48000, 32).data(), true},
        {"32-bit float", WaveBytes().format(floating, 1, 48000, 32).data(), true},
        {"44.1 kHz", WaveBytes().format(pcm, 1, 44100, 16).data(), true},
        {"a format of 18 bytes", WaveBytes().format(pcm, 1, 48000, 16, 18).data(), true},
        {"extensible 24-bit", WaveBytes().format(extensible, 1, 48000, 24, 40, 1).data(), true},
        {"extensible float", WaveBytes().format(extensible, 2, 48000, 32, 40, 3).data(), true},
        {"a LIST chunk first", WaveBytes().chunk("LIST", filler(26)).format(pcm, 1, 48000, 16).data(), true},
        {"an odd chunk with its pad byte",
         WaveBytes().chunk("junk", filler(7)).format(pcm, 1, 48000, 16).data(), true},
        {"a bext chunk", WaveBytes().chunk("bext", filler(602)).format(pcm, 1, 48000, 16).data(), true},
        {"a fact chunk", WaveBytes().format(floating, 1, 48000, 32, 18).chunk("fact", filler(4)).data(),
         true},
        {"big-endian", WaveBytes(true).format(pcm, 1, 48000, 16).data(), true},
        {"big-endian extensible", WaveBytes(true).format(extensible, 1, 48000, 16, 40, 1).data(), true},
        {"the first sample in the last bytes sent",
         WaveBytes().chunk("LIST", filler(81866)).format(pcm, 1, 48000, 16).data(), true},

        {"extensible ADPCM", WaveBytes().format(extensible, 1, 48000, 16, 40, 2).data(), false},
        {"extensible of another family", WaveBytes().format(extensible, 1, 48000, 16, 40, 1, false).data(),
         false},
        {"extensible without its sub-format", WaveBytes().format(extensible, 1, 48000, 16, 18).data(), false},
        {"samples behind a long LIST chunk",
         WaveBytes().chunk("LIST", filler(90000)).format(pcm, 1, 48000, 16).data(), false},
        {"the first sample cut by the end of the bytes sent",
         WaveBytes().chunk("LIST", filler(81866)).format(pcm, 2, 48000, 16).data(), false},
    };
    // EXPECT_EQ lets the loop go on after a failure, and what names the case that failed. With a
    // LIST of 81866 bytes the samples begin at 12 + 8 + 81866 + 24 + 8 = 81918: a 2-byte mono
    // frame ends at 81920 and is taken, a 4-byte stereo frame ends at 81922 and is not.
    for (const auto& c : cases)
        EXPECT_EQ(taken(c.wave), c.taken) << c.what;
}
} // namespace
