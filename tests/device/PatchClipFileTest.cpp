// SPDX-License-Identifier: GPL-3.0-or-later
// The ".kpcd" clip file: writing, reading back and refusing damaged files.
#include "device/PatchClipFile.h"
#include "devicelink/UserFileWriter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using Bytes = std::vector<uint8_t>;

void append32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

/** A clip file laid out byte by byte: masks, name, N records of recordSize, M ids. */
Bytes makeClipBytes(uint32_t generation, uint64_t models, const std::string& name, size_t count,
                    size_t recordSize, const std::vector<uint32_t>& ids)
{
    Bytes b;
    append32(b, generation);
    append32(b, static_cast<uint32_t>(models));
    append32(b, static_cast<uint32_t>(models >> 32));
    for (size_t i = 0; i < 10; ++i)
        b.push_back(i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
    b.push_back(static_cast<uint8_t>(count));
    append32(b, 0);
    append32(b, static_cast<uint32_t>(count * recordSize));
    for (size_t i = 0; i < count * recordSize; ++i)
        b.push_back(static_cast<uint8_t>(0x40 + i));
    b.push_back(static_cast<uint8_t>(ids.size()));
    for (uint32_t id : ids)
        append32(b, id);
    return b;
}

bool parse(const Bytes& bytes, ClipboardClip& clip)
{
    return parseClipData(bytes.data(), bytes.size(), clip);
}
} // namespace

// A clip of two 24-byte positions with a double-width effect: N 2, L 48, ids (X, 1).
TEST(PatchClipFile, ReadsTheLayout)
{
    const Bytes bytes = makeClipBytes(2, 0x8000000000000004ull, "LongClipNam", 2, 24, {0x0B000030, 1});
    ASSERT_EQ(bytes.size(), 31u + 48 + 1 + 8);
    ClipboardClip clip;
    ASSERT_TRUE(parse(bytes, clip));
    EXPECT_EQ(clip.generationMask, 2u);
    EXPECT_EQ(clip.modelMask, 0x8000000000000004ull);
    EXPECT_EQ(clip.name, "LongClipNa"); // ten bytes at most
    ASSERT_EQ(clip.blocks.size(), 2u);
    EXPECT_EQ(clip.blocks[1].getSize(), 24u);
    EXPECT_EQ(static_cast<const uint8_t*>(clip.blocks[1].getData())[0], 0x40 + 24);
    EXPECT_EQ(clip.effectIds, (std::vector<int32_t>{0x0B000030, 1}));
    EXPECT_TRUE(clip.effects.empty());
}

// What writeClipFile stores is what the layout says, and reads back equal.
TEST(PatchClipFile, WriteAndReadBack)
{
    ClipboardClip clip;
    clip.generationMask = 3;
    clip.modelMask = 0x0000000100000020ull;
    clip.name = "Clip";
    for (int i = 0; i < 3; ++i)
    {
        juce::MemoryBlock block(24);
        std::memset(block.getData(), 0x10 * (i + 1), 24);
        clip.blocks.push_back(block);
    }
    clip.effectIds = {0x01000010, 0x1E000001, 0};

    const juce::File file = juce::File::getSpecialLocation(juce::File::userHomeDirectory)
                                .getChildFile("clips/nested/Clip 1_123.kpcd");
    ASSERT_EQ(writeClipFile(file, clip), file);
    juce::MemoryBlock stored;
    ASSERT_TRUE(file.loadFileAsData(stored));
    Bytes expected = makeClipBytes(3, 0x0000000100000020ull, "Clip", 3, 24, {0x01000010, 0x1E000001, 0});
    for (size_t i = 0; i < 72; ++i)
        expected[31 + i] = static_cast<uint8_t>(0x10 * (i / 24 + 1));
    EXPECT_EQ(Bytes(static_cast<const uint8_t*>(stored.getData()),
                    static_cast<const uint8_t*>(stored.getData()) + stored.getSize()),
              expected);

    ClipboardClip back;
    ASSERT_TRUE(parseClipData(static_cast<const uint8_t*>(stored.getData()), stored.getSize(), back));
    EXPECT_EQ(back.generationMask, clip.generationMask);
    EXPECT_EQ(back.modelMask, clip.modelMask);
    EXPECT_EQ(back.name, clip.name);
    EXPECT_EQ(back.effectIds, clip.effectIds);
    ASSERT_EQ(back.blocks.size(), clip.blocks.size());
    for (size_t i = 0; i < clip.blocks.size(); ++i)
        EXPECT_EQ(back.blocks[i], clip.blocks[i]);
}

// A clip that cannot be stored, or a write that fails part of the way (a full disk), gives
// no file to list, and the clip already in that file stays whole.
TEST(PatchClipFile, AFailedWriteReturnsNoFileAndKeepsTheOldOne)
{
    ClipboardClip clip;
    clip.generationMask = 2;
    clip.modelMask = 1;
    clip.name = "Old";
    clip.blocks.assign(2, juce::MemoryBlock(24, true));
    clip.effectIds = {0x01000010, 0x02000020};
    const juce::File file =
        juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("clips/Kept.kpcd");
    ASSERT_EQ(writeClipFile(file, clip), file);
    juce::MemoryBlock before;
    ASSERT_TRUE(file.loadFileAsData(before));

    ClipboardClip uneven = clip; // L / N would not give unequal blocks back
    uneven.blocks[1].setSize(20);
    EXPECT_EQ(writeClipFile(file, uneven), juce::File());

    clip.name = "New";
    UserFileWriter::setFaultForTesting([](const juce::File&) { return (juce::int64)40; });
    const auto written = writeClipFile(file, clip);
    UserFileWriter::setFaultForTesting(nullptr);
    EXPECT_EQ(written, juce::File());
    EXPECT_EQ(writeClipFile(file.getSiblingFile("Never.kpcd"), uneven), juce::File());
    EXPECT_FALSE(file.getSiblingFile("Never.kpcd").exists());

    juce::MemoryBlock after;
    ASSERT_TRUE(file.loadFileAsData(after));
    EXPECT_EQ(after, before);
    EXPECT_EQ(file.getParentDirectory().getNumberOfChildFiles(juce::File::findFiles), 1);
}

// Files whose counts do not fit their length, or whose records do not split evenly, are
// refused and leave the clip alone.
TEST(PatchClipFile, RefusesDamagedFiles)
{
    struct Case
    {
        const char* what;
        Bytes bytes;
    };
    Bytes shortIds = makeClipBytes(2, 1, "A", 1, 24, {5, 6});
    shortIds.resize(shortIds.size() - 1);
    Bytes uneven = makeClipBytes(2, 1, "A", 2, 24, {5, 6});
    uneven[27] = 47; // L no longer a multiple of N, and the ids move
    Bytes wildLength = makeClipBytes(2, 1, "A", 1, 24, {5});
    wildLength[30] = 0x80; // L far past the end
    const Case cases[] = {
        {"empty", {}},
        {"header only", Bytes(30, 0)},
        {"ids cut off", shortIds},
        {"uneven records", uneven},
        {"length past the end", wildLength},
    };
    for (const auto& c : cases)
    {
        ClipboardClip clip;
        clip.name = "untouched";
        EXPECT_FALSE(parse(c.bytes, clip)) << c.what;
        EXPECT_EQ(clip.name, "untouched") << c.what;
    }

    // No records and no ids is a (useless but) well-formed clip.
    ClipboardClip clip;
    EXPECT_TRUE(parse(makeClipBytes(1, 1, "", 0, 24, {}), clip));
    EXPECT_TRUE(clip.blocks.empty());
}
