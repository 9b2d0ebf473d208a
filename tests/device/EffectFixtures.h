// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Hand-built effect module and BMP images, laid out byte by byte from the file
// formats, so the readers are never checked against their own output.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace fixtures
{
using Bytes = std::vector<uint8_t>;

inline void putU16(Bytes& b, size_t at, uint16_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

inline void putU32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

inline void appendU32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline void appendChunk(Bytes& b, const char* tag, const std::string& data)
{
    b.insert(b.end(), tag, tag + 4);
    appendU32(b, static_cast<uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
}

/** A BMP image: 14-byte file header, 40-byte info header, colour table, gap, rows as
    given (bottom row first, already padded). */
struct BmpSpec
{
    int width = 1;
    int height = 1;
    int depth = 24;
    uint32_t compression = 0;
    std::vector<uint32_t> table; ///< 0xAARRGGBB entries written as B, G, R, A
    size_t gap = 0;              ///< bytes between the table (or masks) and the rows
    std::vector<uint16_t> masks; ///< written after the header (bit fields)
    Bytes rows;
    int64_t pixelOffsetOverride = -1;
};

inline Bytes makeBmp(const BmpSpec& s)
{
    Bytes b(54, 0);
    b[0] = 'B';
    b[1] = 'M';
    for (auto m : s.masks)
    {
        b.push_back(static_cast<uint8_t>(m));
        b.push_back(static_cast<uint8_t>(m >> 8));
        b.push_back(0);
        b.push_back(0);
    }
    for (auto c : s.table)
    {
        b.push_back(static_cast<uint8_t>(c));
        b.push_back(static_cast<uint8_t>(c >> 8));
        b.push_back(static_cast<uint8_t>(c >> 16));
        b.push_back(static_cast<uint8_t>(c >> 24));
    }
    b.insert(b.end(), s.gap, 0xEE);
    const auto pixelOffset = s.pixelOffsetOverride >= 0 ? static_cast<uint32_t>(s.pixelOffsetOverride)
                                                        : static_cast<uint32_t>(b.size());
    b.insert(b.end(), s.rows.begin(), s.rows.end());
    putU32(b, 2, static_cast<uint32_t>(b.size()));
    putU32(b, 10, pixelOffset);
    putU32(b, 14, 40);
    putU32(b, 18, static_cast<uint32_t>(s.width));
    putU32(b, 22, static_cast<uint32_t>(s.height));
    putU16(b, 26, 1);
    putU16(b, 28, static_cast<uint16_t>(s.depth));
    putU32(b, 30, s.compression);
    putU32(b, 38, 2835);
    putU32(b, 42, 2836);
    return b;
}

/** A 1-bit size x size image, black (index 1) on white (index 0), with a black
    top-left pixel and a black bottom-right pixel. */
inline Bytes makeOneBitIcon(int size)
{
    BmpSpec s;
    s.width = s.height = size;
    s.depth = 1;
    s.table = {0x00FFFFFF, 0x00000000};
    const size_t rowBytes = (static_cast<size_t>(size) + 31) / 32 * 4;
    s.rows.assign(rowBytes * static_cast<size_t>(size), 0);
    // first stored row is the bottom row: its last pixel is black
    s.rows[static_cast<size_t>(size - 1) / 8] |= static_cast<uint8_t>(0x80 >> ((size - 1) % 8));
    // last stored row is the top row: its first pixel is black
    s.rows[rowBytes * static_cast<size_t>(size - 1)] |= 0x80;
    return makeBmp(s);
}

/** An effect module laid out as the header describes; chunks follow the icon. */
struct ModuleSpec
{
    uint32_t generationMask = 0x4; // generation 2
    uint64_t modelMask = 0x3;
    uint8_t modelVersion0 = 7;
    uint8_t version = 2;
    uint32_t effectId = 0x0B000123;
    std::string name = "Hall";
    std::string category = "REVERB";
    uint8_t red = 10, green = 20, blue = 30;
    Bytes icon;
    bool withTextE = true, withTextJ = false, withInfo = true, withPrmE = true, withPrmJ = false;
    std::string textE = "A warm hall.";
    std::string textJ;
    std::string prmE =
        R"({"Parameters":[{"name":"Mix","explanation":"Wet level","blackback":true,"pedal":false},)"
        R"({"name":"Time","explanation":"Decay","pedal":true},)"
        R"({"name":"Tone","explanation":"High cut {brace}","blackback":false,"pedal":false}]})";
    std::string prmJ;
    uint32_t infoFlags = 5;
    float load = 12.5f;
    bool magic = true;
    bool parametersFirst = false; ///< the English parameter chunk right behind the icon
};

inline Bytes makeModule(const ModuleSpec& s)
{
    Bytes b(136, 0);
    if (s.magic)
        std::memcpy(b.data(), "KDLF", 4);
    putU32(b, 12, s.generationMask);
    putU32(b, 16, static_cast<uint32_t>(s.modelMask));
    putU32(b, 20, static_cast<uint32_t>(s.modelMask >> 32));
    b[24] = s.modelVersion0;
    b[88] = s.version;
    putU32(b, 96, s.effectId);
    std::memcpy(b.data() + 100, s.name.data(), std::min<size_t>(11, s.name.size()));
    std::memcpy(b.data() + 111, s.category.data(), std::min<size_t>(11, s.category.size()));
    b[122] = s.red;
    b[123] = s.green;
    b[124] = s.blue;
    putU32(b, 132, static_cast<uint32_t>(s.icon.size()));
    b.insert(b.end(), s.icon.begin(), s.icon.end());
    if (s.withPrmE && s.parametersFirst)
        appendChunk(b, "PRME", s.prmE);
    if (s.withTextE)
        appendChunk(b, "TXE1", s.textE + std::string(1, '\0'));
    if (s.withTextJ)
        appendChunk(b, "TXJ1", s.textJ + std::string(1, '\0'));
    if (s.withInfo)
    {
        Bytes info(24, 0);
        putU32(info, 0, s.infoFlags);
        uint32_t loadBits = 0;
        std::memcpy(&loadBits, &s.load, 4);
        putU32(info, 16, loadBits);
        appendChunk(b, "INFO", std::string(info.begin(), info.end()));
    }
    if (s.withPrmE && !s.parametersFirst)
        appendChunk(b, "PRME", s.prmE);
    if (s.withPrmJ)
        appendChunk(b, "PRMJ", s.prmJ);
    // the opaque rest of the module
    for (int i = 0; i < 16; ++i)
        b.push_back(static_cast<uint8_t>(0xA0 + i));
    return b;
}
} // namespace fixtures
