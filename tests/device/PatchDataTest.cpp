// SPDX-License-Identifier: GPL-3.0-or-later
#include "PatchFixture.h"

#include "device/PatchChunks.h"
#include "device/PatchData.h"
#include "device/PatchRecord.h"

#include <gtest/gtest.h>

using fixture::Bytes;

namespace
{
// Checks how patch data becomes a PatchRecord, how edits get back into the bytes and how the bytes
// are packed for transfer. Most tests build a patch with the fixture, parse it and compare the
// fields; the editing tests then change the name or comment, call updateData and parse rawData
// again. The last argument of parsePatchData, readPatchFile and updateData picks the comment
// chunk: true for TXE1, false for TXJ1. Offsets written as 36 + 16 are the header plus the four
// ids of the typical patch, so its first chunk starts at byte 52.
juce::MemoryBlock block(const Bytes& b)
{
    return juce::MemoryBlock(b.data(), b.size());
}

// Copies the block into a vector, so that a whole block can be compared with one EXPECT_EQ.
Bytes bytesOf(const juce::MemoryBlock& m)
{
    const auto* p = static_cast<const uint8_t*>(m.getData());
    return Bytes(p, p + m.getSize());
}

// Reference checksum, bit by bit: reflected 0xEDB88320, start 0xFFFFFFFF, no final inversion.
uint32_t referenceCrc(const Bytes& b)
{
    uint32_t crc = 0xFFFFFFFF;
    for (uint8_t byte : b)
    {
        crc ^= byte;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
}
} // namespace

TEST(PatchData, ParsesEveryPartOfATypicalPatch)
{
    const Bytes data = fixture::typicalPatch().build();
    PatchRecord r;
    ASSERT_TRUE(parsePatchData(block(data), r, true));

    EXPECT_EQ(r.name, "Lead");
    EXPECT_EQ(r.comment, "Warm lead");
    EXPECT_EQ(r.positionCount, 4u);
    // The ids keep one entry per position, including the 1 that marks the second half of the
    // double-width effect. The slots below merge the two halves.
    EXPECT_EQ(r.effectIds, (std::vector<int32_t>{0x01000010, 0x0B000002, 1, 0x1E000005}));
    EXPECT_EQ(r.compatibility.generationMask, 2u);
    EXPECT_EQ(r.compatibility.modelMask, 0x10u);
    EXPECT_EQ(r.compatibility.version, 4);

    ASSERT_EQ(r.slots.size(), 3u); // the double-width effect is one slot
    EXPECT_TRUE(r.slots[0].on);
    EXPECT_FALSE(r.slots[0].wide);
    std::vector<int32_t> expected(19);
    for (int k = 0; k < 19; ++k)
        expected[static_cast<size_t>(k)] = k + 1;
    expected[16] = 1; // the three 1-bit fields keep the low bit of 17, 18, 19
    expected[17] = 0;
    expected[18] = 1;
    EXPECT_EQ(r.slots[0].params, expected);
    EXPECT_EQ(r.slots[1].effectId, 0x0B000002);
    // The fixture sets this effect's first position to off and its second to on. The slot takes
    // its state from the first.
    EXPECT_FALSE(r.slots[1].on);
    EXPECT_TRUE(r.slots[1].wide);
    // 4095 is the largest value of a 12-bit parameter, so this shows that no bit is cut off.
    EXPECT_EQ(r.slots[1].params[0], 4095);
    EXPECT_EQ(r.slots[2].effectId, 0x1E000005);
    // The position record itself has its on bit set, so the category overrides what is stored.
    EXPECT_FALSE(r.slots[2].on) << "category 0x1E is never on";

    EXPECT_EQ(r.patchParams[7], 100);
    EXPECT_EQ(r.patchParams[8], 2);
    // The value has 28 significant bits and fills the last field of the block up to its final bit.
    EXPECT_EQ(r.patchParams[25], 0x0ABCDEF1);

    ASSERT_NE(r.rawData, nullptr);
    // The record keeps the bytes as they came; updateData later edits this copy.
    EXPECT_EQ(bytesOf(*r.rawData), data);
}

TEST(PatchData, GenerationMaskChoosesTheParameterChunk)
{
    struct Case
    {
        uint32_t mask;
        int expectedLevel; // patch parameter 7
    };
    // Both chunks are present with different levels; the record starts at -1.
    for (const Case c : {Case{0, 11}, Case{1, 11}, Case{2, 22}, Case{3, 22}, Case{4, -1}})
    {
        fixture::Patch p = fixture::typicalPatch();
        std::vector<uint32_t> pprm(12, 0), prm2(26, 0);
        pprm[7] = 11;
        prm2[7] = 22;
        p.generationMask = c.mask;
        // The 96 zero bytes are four position records of 24 bytes, enough for the four ids of the
        // typical patch. With fewer the parser would refuse the patch before the choice of
        // parameter chunk could be seen.
        p.chunks = {fixture::textChunk("TXE1", "x"),
                    {"EDTB", Bytes(96, 0)},
                    {"PPRM", fixture::paramBlock(false, pprm)},
                    {"PRM2", fixture::paramBlock(true, prm2)}};
        PatchRecord r;
        // -1 cannot come out of a bit field of 7 or 8 bits, so it shows that neither chunk was
        // read, as with mask 4. Mask 3 has both low bits set and reads PRM2.
        r.patchParams.fill(-1);
        ASSERT_TRUE(parsePatchData(block(p.build()), r, true)) << c.mask;
        EXPECT_EQ(r.patchParams[7], c.expectedLevel) << c.mask;
    }
}

TEST(PatchData, ReparsingAShorterPatchKeepsOneSlotPerEffectAndOnSecond)
{
    PatchRecord r;
    ASSERT_TRUE(parsePatchData(block(fixture::typicalPatch().build()), r, true));
    // onSecond is set by hand to show that parsing into a used record leaves it alone for a slot
    // that still exists.
    r.slots[0].onSecond = true;

    fixture::Patch small;
    small.ids = {0x02000001};
    small.chunks = {fixture::textChunk("TXE1", ""),
                    {"EDTB", fixture::positionRecord({true, 0x02000001, {9}})}};
    ASSERT_TRUE(parsePatchData(block(small.build()), r, true));
    // The slots left over from the three effects of the first patch have to go, or the record
    // would show effects that the new patch does not have.
    ASSERT_EQ(r.slots.size(), 1u);
    EXPECT_EQ(r.slots[0].effectId, 0x02000001);
    EXPECT_TRUE(r.slots[0].onSecond);
    EXPECT_EQ(r.comment, "");
    EXPECT_EQ(r.patchParams[7], 100) << "no parameter chunk: parameters keep their values";
}

// A name or comment that spells a tag must not be taken for a chunk.
TEST(PatchData, TagsInsideNameOrCommentAreNotChunks)
{
    fixture::Patch p = fixture::typicalPatch();
    p.name = "TXE1";
    // The explicit length of 21 keeps the zero bytes inside the text. The comment thus holds a
    // complete EDTB tag with size 16 and then PRM2, which a search over the whole data would find
    // before the real chunks.
    p.chunks[0] = fixture::textChunk("TXE1", std::string("EDTB\x10\x00\x00\x00PRM2 and more", 21));
    const Bytes data = p.build();
    PatchRecord r;
    ASSERT_TRUE(parsePatchData(block(data), r, true));
    EXPECT_EQ(r.name, "TXE1");
    // Reading stops at the first zero byte of the chunk, so the rest of the text is not part of
    // the comment.
    EXPECT_EQ(r.comment, "EDTB\x10");
    ASSERT_EQ(r.slots.size(), 3u);
    EXPECT_EQ(r.slots[0].effectId, 0x01000010);
    EXPECT_EQ(r.patchParams[25], 0x0ABCDEF1);

    // Rewriting the comment touches the comment chunk, not the name field.
    r.comment = "plain";
    r.name = "TXE1";
    r.updateData(true);
    PatchRecord again;
    ASSERT_TRUE(parsePatchData(*r.rawData, again, true));
    EXPECT_EQ(again.name, "TXE1");
    EXPECT_EQ(again.comment, "plain");
    EXPECT_EQ(again.slots.size(), 3u);
}

// Pedals and older files hold padding and chunks of other kinds between the known ones;
// every known chunk is still found, and a stray tag whose size runs past the data is
// passed over.
TEST(PatchData, PaddingAndUnknownChunksBetweenTheKnownOnes)
{
    const fixture::Patch typical = fixture::typicalPatch();
    const fixture::Chunk text = typical.chunks[0], records = typical.chunks[1], params = typical.chunks[2];
    const fixture::Chunk unknown{"XTRA", Bytes{'d', 'a', 't', 'a', 0, 0, 0, 0}};
    // The data bytes of this chunk are a tag and a size and are added without a header of their
    // own. It stands before the real PRM2, so a search that stopped at the first match would miss
    // the parameters.
    Bytes strayTag{'P', 'R', 'M', '2'};
    fixture::append32(strayTag, 0x7FFFFFFF);
    struct Case
    {
        const char* what;
        std::vector<fixture::Chunk> chunks;
    };
    // Three padding bytes move the chunks behind them off a multiple of four: the comment chunk
    // ends at byte 72, so EDTB starts at 75. A search in steps of four would miss it.
    const std::vector<Case> cases = {
        {"padding of 3 and 4 bytes", {text, {"", Bytes(3, 0)}, records, {"", Bytes(4, 0)}, params}},
        {"an unknown chunk after the comment", {text, unknown, records, params}},
        {"unknown chunks and padding everywhere",
         {unknown, text, {"", Bytes(2, 0)}, unknown, records, unknown, params}},
        {"a stray tag with a wild size", {text, records, {"", strayTag}, params}},
    };
    for (const Case& c : cases)
    {
        fixture::Patch p = typical;
        p.chunks = c.chunks;
        const Bytes data = p.build();
        PatchRecord r;
        ASSERT_TRUE(parsePatchData(block(data), r, true)) << c.what;
        EXPECT_EQ(r.comment, "Warm lead") << c.what;
        ASSERT_EQ(r.slots.size(), 3u) << c.what;
        EXPECT_TRUE(r.slots[1].wide) << c.what;
        EXPECT_EQ(r.slots[2].effectId, 0x1E000005) << c.what;
        EXPECT_EQ(r.patchParams[8], 2) << c.what;
        EXPECT_EQ(r.patchParams[25], 0x0ABCDEF1) << c.what;
        EXPECT_EQ(bytesOf(*r.rawData), data) << c.what;

        // The comment is rewritten in place; the rest stays where it was found.
        r.comment = "a longer comment than before";
        // The new comment has 28 bytes and the old one took 12 with its padding, so the chunks
        // behind it move back by 16 bytes and have to be found again there.
        r.updateData(true);
        PatchRecord again;
        ASSERT_TRUE(parsePatchData(*r.rawData, again, true)) << c.what;
        EXPECT_EQ(again.comment, "a longer comment than before") << c.what;
        EXPECT_EQ(again.slots.size(), 3u) << c.what;
        EXPECT_EQ(again.patchParams[25], 0x0ABCDEF1) << c.what;
    }
}

TEST(PatchData, MalformedDataIsRejectedAndLeavesTheRecordAlone)
{
    const Bytes good = fixture::typicalPatch().build();
    std::vector<std::pair<const char*, Bytes>> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"three bytes", {'P', 'T', 'C'}});
    cases.push_back({"header only", Bytes(good.begin(), good.begin() + 40)});
    // The cuts fall right behind the ids (52), behind the tag and size of the comment chunk (60)
    // and one byte before the end of the PRM2 data.
    for (size_t cut : {size_t(52), size_t(60), good.size() - 1})
        cases.push_back({"cut", Bytes(good.begin(), good.begin() + static_cast<long>(cut))});
    Bytes moved(4, 0);
    moved.insert(moved.end(), good.begin(), good.end());
    cases.push_back({"tag not at offset 0", moved});
    Bytes hugeCount = good;
    // 0x40000000 ids of four bytes take 2^32 bytes, which is 0 in 32-bit arithmetic. A size check
    // done in 32 bits would let this count through.
    fixture::put32(hugeCount, 12, 0x40000000);
    cases.push_back({"position count beyond the data", hugeCount});
    Bytes hugeTotal = good;
    // Data shorter than its total size can be filled up with zeros, so without a limit this value
    // would ask for almost 4 GiB.
    fixture::put32(hugeTotal, 4, 0xFFFFFFF0);
    cases.push_back({"4 GiB total size", hugeTotal});
    Bytes tinyTotal = good;
    // The header alone takes 36 bytes, so a total of 20 cannot be right.
    fixture::put32(tinyTotal, 4, 20);
    cases.push_back({"total size inside the header", tinyTotal});
    Bytes wildChunk = good;
    fixture::put32(wildChunk, 36 + 16 + 4, 0x7FFFFFFF); // TXE1 size
    cases.push_back({"chunk size past the end", wildChunk});
    fixture::Patch shortEdtb = fixture::typicalPatch();
    // Three records make 72 bytes, but the four ids need 96.
    shortEdtb.chunks[1].data.resize(24 * 3);
    cases.push_back({"fewer position records than positions", shortEdtb.build()});
    fixture::Patch japaneseOnly = fixture::typicalPatch();
    japaneseOnly.chunks[0].tag = "TXJ1";
    cases.push_back({"no text chunk of the UI language", japaneseOnly.build()});

    for (const auto& [what, data] : cases)
    {
        // The record starts with values that are in none of the inputs, so a parser that stored a
        // field before it had checked the rest would be caught here.
        PatchRecord r;
        r.name = "keep";
        r.effectIds = {7};
        EXPECT_FALSE(parsePatchData(block(data), r, true)) << what;
        EXPECT_EQ(r.name, "keep") << what;
        EXPECT_EQ(r.effectIds, std::vector<int32_t>{7}) << what;
        EXPECT_EQ(r.rawData, nullptr) << what;
    }
}

TEST(PatchData, PaddingAfterTotalSizeIsIgnoredAndShortDataIsExtended)
{
    Bytes data = fixture::typicalPatch().build();
    const size_t total = data.size();
    Bytes padded = data;
    padded.resize(total + 40, 0); // the pedal sends its full patch size
    padded[total + 3] = 0xAB;     // junk behind totalSize is not looked at
    PatchRecord r;
    ASSERT_TRUE(parsePatchData(block(padded), r, true));
    // rawData ends at the stored total size of 216 bytes. The 40 bytes behind it, junk included,
    // are dropped.
    EXPECT_EQ(bytesOf(*r.rawData), data);

    fixture::Patch p = fixture::typicalPatch();
    // The header now claims 8 bytes more than build() delivers. The chunks are complete, so the
    // patch is accepted and the gap is filled with zeros.
    p.totalSizeOverride = static_cast<long>(total + 8);
    ASSERT_TRUE(parsePatchData(block(p.build()), r, true));
    ASSERT_EQ(r.rawData->getSize(), total + 8);
    EXPECT_EQ(static_cast<const uint8_t*>(r.rawData->getData())[total + 7], 0);
}

TEST(PatchData, JapaneseCommentReadsAndWritesThroughCodePage932)
{
    fixture::Patch p = fixture::typicalPatch();
    // "日本語 ～" in code page 932.
    p.chunks[0] = fixture::textChunk("TXJ1", "\x93\xFA\x96\x7B\x8C\xEA \x81\x60");
    PatchRecord r;
    ASSERT_TRUE(parsePatchData(block(p.build()), r, false));
    // The bytes 81 60 become the fullwidth tilde in code page 932, while other Shift_JIS tables
    // give the wave dash. The comparison therefore depends on the right table.
    EXPECT_EQ(r.comment, "日本語 ～");
    EXPECT_FALSE(parsePatchData(block(fixture::typicalPatch().build()), r, false)) << "no TXJ1";

    r.comment = "音色";
    r.updateData(false);
    const Bytes raw = bytesOf(*r.rawData);
    const Bytes expected = {0x89, 0xB9, 0x90, 0x46}; // 音色
    // The comment data starts at byte 60, behind the header, the ids and the chunk's tag and size.
    // Two characters of two bytes each fill four bytes without padding.
    EXPECT_EQ(Bytes(raw.begin() + 36 + 16 + 8, raw.begin() + 36 + 16 + 12), expected);
    PatchRecord again;
    ASSERT_TRUE(parsePatchData(*r.rawData, again, false));
    EXPECT_EQ(again.comment, "音色");
}

TEST(PatchData, ReplaceChunkPadsAndKeepsSizesInStep)
{
    const Bytes original = fixture::typicalPatch().build(); // "Warm lead" pads to 12
    const uint32_t txe1 = makeTag("TXE1");
    struct Case
    {
        std::string text;
        uint32_t padded;
    };
    // The texts cover an empty chunk, padding, an exact multiple of four and growth. "abcd" gets
    // no zero behind it, so the reader has to stop at the chunk size or it would run into the EDTB
    // tag.
    for (const Case& c : {Case{"", 0}, Case{"abcde", 8}, Case{"abcd", 4}, Case{std::string(13, 'z'), 16}})
    {
        juce::MemoryBlock data = block(original);
        ASSERT_TRUE(replaceChunk(data, txe1, c.text));
        const Bytes b = bytesOf(data);
        // The original has 216 bytes, 12 of them comment data. "abcde" pads to 8 and gives 212,
        // while 13 characters pad to 16 and give 220.
        ASSERT_EQ(b.size(), original.size() - 12 + c.padded) << c.text;
        EXPECT_EQ(readUInt32LE(&b[4]), b.size());
        EXPECT_EQ(readUInt32LE(&b[36 + 16 + 4]), c.padded);
        PatchRecord r;
        ASSERT_TRUE(parsePatchData(data, r, true));
        EXPECT_EQ(r.comment, c.text);
        EXPECT_EQ(r.slots.size(), 3u);
    }
    juce::MemoryBlock data = block(original);
    // A missing chunk is not added: the call returns false and the bytes stay as they were.
    EXPECT_FALSE(replaceChunk(data, makeTag("TXJ1"), "x"));
    EXPECT_EQ(bytesOf(data), original);
}

TEST(PatchData, KptcFileRoundTrip)
{
    const Bytes data = fixture::typicalPatch().build();
    const juce::File file =
        juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("Lead.kptc");
    ASSERT_TRUE(file.replaceWithData(data.data(), data.size()));

    PatchRecord r;
    ASSERT_TRUE(readPatchFile(file.getFullPathName(), r, true));
    EXPECT_EQ(r.name, "Lead");
    r.name = "Clean";
    r.comment = "new comment";
    // Changing the fields does not touch rawData. Without this call the saved file would still
    // hold the old name and comment.
    r.updateData(true);
    const juce::File saved = file.getSiblingFile("Clean.kptc");
    ASSERT_TRUE(saved.replaceWithData(r.rawData->getData(), r.rawData->getSize()));

    PatchRecord back;
    ASSERT_TRUE(readPatchFile(saved, back, true));
    EXPECT_EQ(back.name, "Clean");
    EXPECT_EQ(back.comment, "new comment");
    EXPECT_EQ(back.effectIds, r.effectIds);
    EXPECT_EQ(bytesOf(*back.rawData), bytesOf(*r.rawData));

    // One record serves both failures, a missing file and an empty one, and must still have no
    // data afterwards.
    PatchRecord untouched;
    EXPECT_FALSE(readPatchFile(file.getSiblingFile("missing.kptc"), untouched, true));
    const juce::File empty = file.getSiblingFile("empty.kptc");
    ASSERT_TRUE(empty.replaceWithText(""));
    EXPECT_FALSE(readPatchFile(empty, untouched, true));
    EXPECT_EQ(untouched.rawData, nullptr);
}

TEST(PatchData, TransferFormPadsOrCutsAndCarriesTheCrc)
{
    const Bytes ten = {0x80, 1, 2, 3, 4, 5, 0xFF, 7, 8, 9};
    const juce::MemoryBlock input = block(ten);
    uint32_t crc = 0;
    const juce::MemoryBlock packed = packPatchData(input, 16, crc);

    Bytes sixteen = ten;
    sixteen.resize(16, 0);
    // The checksum covers the plain bytes after padding to 16, not the 7-bit form that is sent.
    EXPECT_EQ(crc, referenceCrc(sixteen));
    // Groups of 7: a header with the top bits (first byte in bit 6), then the low 7 bits.
    const Bytes expected = {0x41, 0x00, 1, 2, 3, 4, 5, 0x7F, 0x00, 7, 8, 9, 0, 0, 0, 0, 0x00, 0, 0};
    // 0x80 is the first byte of its group and sets bit 6 of the header, 0xFF is the seventh and
    // sets bit 0, which makes 0x41. The 16 bytes form groups of 7, 7 and 2, so three headers bring
    // the result to 19 bytes.
    EXPECT_EQ(bytesOf(packed), expected);
    EXPECT_EQ(bytesOf(input), ten) << "the caller's data is not changed";

    const juce::MemoryBlock cut = packPatchData(input, 3, crc);
    EXPECT_EQ(bytesOf(cut), (Bytes{0x40, 0x00, 1, 2}));
    // When the data is cut, the checksum covers just the three bytes that are kept.
    EXPECT_EQ(crc, referenceCrc({0x80, 1, 2}));

    juce::MemoryBlock out;
    // This call takes no target size, so the ten bytes are packed without padding and give 12 with
    // their two headers.
    packTransferBlock(ten.data(), ten.size(), out, crc);
    EXPECT_EQ(crc, referenceCrc(ten));
    EXPECT_EQ(bytesOf(out), (Bytes{0x41, 0x00, 1, 2, 3, 4, 5, 0x7F, 0x00, 7, 8, 9}));
}
