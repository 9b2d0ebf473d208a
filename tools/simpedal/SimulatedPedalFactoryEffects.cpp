// SPDX-License-Identifier: GPL-3.0-or-later
// The effect modules a pedal leaves the factory with: those its factory patches use.
#include "simpedal/SimulatedPedal.h"

#include <cstring>

namespace quorvel::simpedal
{
namespace
{
// The texts are not owned. installImpulseResponseEffects points name into a local string, so an
// entry must not outlive the text it was made from.
struct FactoryModule
{
    const char* name;
    uint32_t effectId;
    const char* category;
    const char* versionText; ///< as the pedal keeps it: at most 4 characters
};

// The modules of the content server's lists, with the ids buildDefaultPatches uses.
const FactoryModule factoryModules[] = {
    {"COMP", 0x01000010, "DYNAMICS", "1.00"}, {"DRIVE", 0x02000020, "DRIVE", "1.10"},
    {"HALL", 0x0B000030, "REVERB", "1.20"},   {"CHORUS", 0x05000040, "MOD", "1.00"},
    {"PHASER", 0x07000050, "MOD", "1.00"},    {"DELAY", 0x08000060, "DELAY", "1.0."},
    {"FLANGER", 0x09000070, "MOD", "1.00"}};

// Writes the lowest `size` bytes, least significant first, over bytes that must already exist; the
// vector is not grown. putLE(bmp, 10, 62, 4) stores 3E 00 00 00.
void putLE(std::vector<uint8_t>& bytes, size_t at, uint64_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

void appendChunk(std::vector<uint8_t>& out, const char* tag, const std::string& data)
{
    // Exactly four characters of the tag are taken, without its terminator. The length that
    // follows counts the data alone, not these eight bytes of header.
    out.insert(out.end(), tag, tag + 4);
    std::vector<uint8_t> length(4);
    putLE(length, 0, data.size(), 4);
    out.insert(out.end(), length.begin(), length.end());
    out.insert(out.end(), data.begin(), data.end());
}

/** An 8 x 8 one-bit BMP, the icon every module file carries. */
std::vector<uint8_t> moduleIcon()
{
    // File header, info header, two palette entries of four bytes and the pixels: 94 bytes. The
    // pixels therefore start at 14 + 40 + 8 = 62, the offset stored at byte 10.
    std::vector<uint8_t> bmp(14 + 40 + 8 + 32, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    putLE(bmp, 2, bmp.size(), 4);
    putLE(bmp, 10, 62, 4);
    putLE(bmp, 14, 40, 4);
    putLE(bmp, 18, 8, 4);
    putLE(bmp, 22, 8, 4);
    putLE(bmp, 26, 1, 2);
    putLE(bmp, 28, 1, 2);
    // BMP rows are padded to four bytes, so eight one-byte rows take 32.
    putLE(bmp, 34, 32, 4);
    putLE(bmp, 38, 2835, 4);
    putLE(bmp, 42, 2835, 4);
    putLE(bmp, 46, 2, 4);
    // Palette entry 0 becomes white and entry 1 stays black, so a set pixel bit is drawn black.
    for (size_t i = 54; i < 57; ++i)
        bmp[i] = 255;
    // A positive height stores the rows bottom up: this is the bottom right pixel, and the one
    // four bytes times seven further on is the top left.
    bmp[62] = 0x01;
    bmp[62 + 4 * 7] = 0x80;
    return bmp;
}

/** A module file in the format the content server's archives hold. */
std::vector<uint8_t> moduleFile(const FactoryModule& module, uint32_t generationMask, uint64_t modelMask)
{
    // The fixed header is 136 bytes. The icon follows it directly, its size being the header's
    // last field, and the tagged chunks come after the icon.
    std::vector<uint8_t> out(136, 0);
    std::memcpy(out.data(), "KDLF", 4);
    putLE(out, 12, generationMask, 4);
    putLE(out, 16, modelMask, 8);
    // The model mask is repeated as one byte per bit in bytes 24 to 87, so bit 3 sets byte 27.
    for (size_t bit = 0; bit < 64; ++bit)
        if ((modelMask >> bit) & 1)
            out[24 + bit] = 1;
    out[88] = 1;
    putLE(out, 96, module.effectId, 4);
    // strncpy fills the rest of each 11-byte field with zeros; a text has to stay within 10
    // characters to keep a terminator.
    std::strncpy(reinterpret_cast<char*>(out.data() + 100), module.name, 11);
    std::strncpy(reinterpret_cast<char*>(out.data() + 111), module.category, 11);
    const auto icon = moduleIcon();
    putLE(out, 132, icon.size(), 4);
    out.insert(out.end(), icon.begin(), icon.end());

    const std::string name(module.name);
    const std::string params = "{\"Parameters\":[{\"name\":\"Level\",\"explanation\":\"Output level\","
                               "\"blackback\":false,\"pedal\":false}]}";
    std::string info(20, '\0');
    info[0] = 1;
    const float load = 12.5f;
    std::memcpy(&info[16], &load, 4);
    // The added zero byte counts in the chunk's length: "COMP effect" makes 12 bytes. It needs the
    // explicit string, as appending a literal would stop at the zero.
    appendChunk(out, "TXE1", name + " effect" + std::string(1, '\0'));
    appendChunk(out, "TXJ1", name + " effect (ja)" + std::string(1, '\0'));
    appendChunk(out, "INFO", info);
    appendChunk(out, "PRME", params);
    appendChunk(out, "PRMJ", params);
    return out;
}
} // namespace

void SimulatedPedal::installFactoryEffects()
{
    for (const auto& module : factoryModules)
        installEffectModule(std::string(module.name) + ".KD2", module.versionText, module.effectId,
                            moduleFile(module, config.kdlGenerationMask, config.kdlModelMask));
}

// Each slot gets its own file and id, so slot 3 becomes IRFX3.KD2 with id 0x1B000013. With no
// slots nothing is installed.
void SimulatedPedal::installImpulseResponseEffects()
{
    for (int slot = 0; slot < config.irSlotCount; ++slot)
    {
        const std::string name = "IRFX" + std::to_string(slot);
        const FactoryModule module{name.c_str(), 0x1B000010u + static_cast<uint32_t>(slot), "IR", "1.00"};
        installEffectModule(name + ".KD2", module.versionText, module.effectId,
                            moduleFile(module, config.kdlGenerationMask, config.kdlModelMask));
    }
}
} // namespace quorvel::simpedal
