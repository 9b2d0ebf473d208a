// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/EffectModuleFile.h"

#include "device/EffectRecord.h"
#include "device/PatchChunks.h"
#include "device/ShiftJis.h"
#include "devicelink/DebugLog.h"
#include "devicelink/ErrorReporter.h"
#include "online/JsonNesting.h"

#include <juce_core/juce_core.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace
{
// Turns the bytes of an effect module into the fields of an EffectRecord. The file reader loads
// everything into memory and passes it to the in-memory parser, which does all the decoding. That
// parser writes into the record as it goes, so the order of its steps matters: JSON nesting is
// checked before the JSON is parsed, the total size before the fixed header offsets are read, and
// the icon length before the chunks behind it are searched. A failed check leaves through one
// helper that reports and throws, so later steps can rely on the earlier ones.
constexpr size_t headerSize = 136;
constexpr size_t nameLength = 11;
constexpr size_t infoMinimumSize = 20;

[[noreturn]] void failWith(ErrorReporter& errors, const std::string& text)
{
    errors.reportError(text);
    throw std::runtime_error(text);
}

// Steps one byte at a time, so a tag is found at unaligned offsets too. Writing the bound as i + 4
// <= size avoids an unsigned underflow: with 3 bytes the loop never starts and the result is
// false.
bool containsTag(const uint8_t* data, size_t size, uint32_t tag)
{
    for (size_t i = 0; i + 4 <= size; ++i)
        if (readUInt32LE(data + i) == tag)
            return true;
    return false;
}

// The limit matters because the fields touch: the name takes bytes 100 to 110, the category name
// 111 to 121, and the colour starts at 122. A name that fills its 11 bytes has no terminating
// zero.
std::string boundedName(const uint8_t* data, size_t offset)
{
    return readBoundedText(data + offset, nameLength);
}

void readParameters(const std::string& json, std::vector<EffectParameterInfo>& out)
{
    juce::var parsed;
    if (parseOutsideJson(juce::String::fromUTF8(json.data(), static_cast<int>(json.size())), parsed).failed())
        return;
    // The array is reference-counted and also held by parsed, so the pointer outlives the
    // temporary var returned here, but not parsed itself.
    const auto* list = parsed.getProperty("Parameters", juce::var()).getArray();
    if (!parsed.isObject() || list == nullptr)
        return;
    for (const auto& element : *list)
    {
        // Missing properties become empty text or false, and the entry is still added, so
        // positions in the list keep matching positions in the JSON array.
        EffectParameterInfo info;
        info.name = element.getProperty("name", juce::var()).toString().toStdString();
        info.explanation = element.getProperty("explanation", juce::var()).toString().toStdString();
        info.blackback = static_cast<bool>(element.getProperty("blackback", false));
        info.pedal = static_cast<bool>(element.getProperty("pedal", false));
        out.push_back(std::move(info));
    }
}
} // namespace

void parseKdlFile(ErrorReporter& errors, bool english, EffectRecord* record)
{
    std::ifstream in(record->modulePath, std::ios::binary);
    if (!in)
    {
        // The error_code overload does not throw a filesystem error, which would otherwise replace
        // the reported message.
        std::error_code ignored;
        const auto fullPath = std::filesystem::absolute(record->modulePath, ignored).string();
        failWith(errors, "parseKdlFile: Unable to create input stream for file " + fullPath);
    }
    // The extra parentheses around the first iterator keep this from being read as a function
    // declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty())
        failWith(errors, "KDL file: " + record->modulePath + " - zero length!");
    parseKdlData(errors, english, bytes.data(), bytes.size(), record, false);
}

void parseKdlData(ErrorReporter& errors, bool english, const uint8_t* data, size_t size, EffectRecord* record,
                  bool markLoaded)
{
    const std::string invalidText = "Invalid KDL file: " + record->modulePath + " (" + record->fileName + ")";

    // 1. The tag may stand anywhere; the header is still read from the first byte on.
    if (data == nullptr || !containsTag(data, size, makeTag("KDLF")))
        failWith(errors, invalidText);

    // 2, 3. Parameter descriptions.
    const uint32_t parameterTag = english ? makeTag("PRME") : makeTag("PRMJ");
    const std::string json =
        containsTag(data, size, parameterTag) ? extractTaggedJson(data, size, parameterTag) : "";
    if (json.empty())
        failWith(errors, "PRMx chunk not found in " + record->modulePath + " (" + record->fileName + ")");
    // The parser recurses per level; no real module nests deeply, a hostile one would
    // end the program at every start while it stays cached.
    if (!isJsonNestingWithin(json.data(), json.size()))
        failWith(errors, invalidText);
    // JSON that does not parse or has no "Parameters" array is not an error here: nothing is added
    // and parsing goes on.
    readParameters(json, record->parameters);

    // Must precede the reads below: the last one takes bytes 132 to 135, and size - headerSize
    // would wrap for shorter data.
    if (size < headerSize)
        failWith(errors, invalidText);

    // 4. Compatibility.
    auto& compatibility = record->compatibility;
    compatibility.generationMask = readUInt32LE(data + 12);
    compatibility.modelMask = readUInt64LE(data + 16);
    std::memcpy(compatibility.modelVersions.data(), data + 24, compatibility.modelVersions.size());
    compatibility.version = data[88];

    // 5. Effect id.
    record->effectId = readUInt32LE(data + 96);
    // The id is already stored when a mismatch throws, so the record then keeps the module's id,
    // not the expected one.
    if (record->expectedId != 0 && record->expectedId != record->effectId)
        failWith(errors, "Invalid KDL effect ID of " + record->fileName);

    // 6, 7. Names and colour, byte for byte.
    if (record->name.empty())
        record->name = boundedName(data, 100);
    record->categoryName = boundedName(data, 111);
    record->colour = {data[122], data[123], data[124]};

    // 8. Icon bitmap.
    const uint32_t iconSize = readUInt32LE(data + 132);
    // With 200 bytes of data, 64 remain behind the header: an icon of 64 passes and one of 65 is
    // refused.
    if (iconSize > size - headerSize)
        failWith(errors, invalidText);
    std::shared_ptr<uint8_t[]> icon;
    if (iconSize > 0)
    {
        icon.reset(new uint8_t[iconSize]);
        std::memcpy(icon.get(), data + headerSize, iconSize);
    }
    // Swaps in a new buffer instead of overwriting the old one, so whoever still shares the
    // previous bitmap keeps it intact. A length of 0 leaves a null pointer.
    record->iconBitmap = std::move(icon);
    record->iconBitmapSize = iconSize;

    // 9. Description, searched behind the icon.
    uint32_t textSize = 0;
    size_t textOffset = 0;
    // Starting behind the bitmap keeps pixel bytes that happen to spell the tag from being taken
    // for the chunk; a 64-byte icon moves the start to 200.
    const uint8_t* text = findChunk(data, size, headerSize + iconSize,
                                    english ? makeTag("TXE1") : makeTag("TXJ1"), textSize, &textOffset);
    if (text == nullptr)
        failWith(errors, "TEXT chunk not found in " + record->modulePath);
    record->description = convertShiftJisToUtf8(readBoundedText(text, textSize), true);

    // 10. Info, searched behind the text so that the text's own words cannot pose as it.
    uint32_t infoSize = 0;
    const uint8_t* info = findChunk(data, size, textOffset + textSize, makeTag("INFO"), infoSize);
    if (info == nullptr)
        failWith(errors, "INFO chunk not found in " + record->modulePath);
    if (infoSize < infoMinimumSize)
        failWith(errors, invalidText);
    record->infoFlags = static_cast<int32_t>(readUInt32LE(info));
    const uint32_t loadBits = readUInt32LE(info + 16);
    // Copies the bit pattern rather than converting the number: 0x3F800000 becomes 1.0, not
    // 1065353216.
    std::memcpy(&record->processLoad, &loadBits, sizeof(float));

    // 11.
    debugLog("Parsed %s (filename: %s) (%s) - id: %X (cat: %X) (v%lld, gen: %d)",
             record->getName(true).c_str(), record->getBaseName().c_str(), record->categoryName.c_str(),
             record->effectId, record->effectId >> 24, static_cast<long long>(record->version),
             compatibility.getGeneration());

    if (markLoaded)
        record->loadState = EffectRecord::loaded;
}
