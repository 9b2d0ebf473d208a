// SPDX-License-Identifier: GPL-3.0-or-later
#include "PatchFixture.h"

#include "device/EffectCollection.h"
#include "device/EffectRecord.h"
#include "device/EffectRegistry.h"
#include "device/PatchBatch.h"
#include "device/PatchData.h"
#include "device/PatchNumbers.h"
#include "device/PatchRecord.h"

#include <gtest/gtest.h>

namespace
{
// Parses the fixture's bytes into a fresh record. A failed parse is only recorded by EXPECT_TRUE,
// because ASSERT_TRUE cannot be used in a function that returns a value, so the caller still gets
// the record.
PatchRecord parsed(const fixture::Patch& p)
{
    PatchRecord r;
    const auto bytes = p.build();
    EXPECT_TRUE(parsePatchData(juce::MemoryBlock(bytes.data(), bytes.size()), r, true));
    return r;
}

// The id is set after the registry call because the registry looks up by file name. The record can
// then be found by id even through a list that does not hold it yet.
EffectRecord* makeEffect(EffectCollection& owner, const std::string& file, uint32_t id)
{
    EffectRecord* e = EffectRegistry::findOrCreate(owner, file, 0);
    e->effectId = id;
    return e;
}
} // namespace

TEST(PatchRecord, GetEffectsStaysAlignedWithTheSlots)
{
    EffectCollection serverList;
    EffectRecord* x = makeEffect(serverList, "PRXEA.KD2", 0x01000071);
    EffectRecord* y = makeEffect(serverList, "PRXEB.KD2", 0x02000072);
    makeEffect(serverList, "PRXUNREAD.KD2", 0); // listed, its module not read yet: no id
    EffectCollection deviceEffects;
    deviceEffects.push_back(y);
    EffectRecord bypass, invalid;

    PatchRecord r;
    // Five ids give four results: id 0 is skipped, id 1 becomes the bypass record, and an id found
    // nowhere becomes the invalid record. The first id is known to the registry but not yet to the
    // device's list.
    r.effectIds = {0x01000071, 1, 0, 0x02000072, 0x7F00FFFF};
    const auto effects = r.getEffects(deviceEffects, bypass, invalid);
    ASSERT_EQ(effects.size(), 4u);
    EXPECT_EQ(effects[0], x);
    EXPECT_EQ(effects[1], &bypass);
    EXPECT_EQ(effects[2], y);
    EXPECT_EQ(effects[3], &invalid) << "an unknown effect keeps its slot";
    ASSERT_EQ(deviceEffects.size(), 2u) << "adopted from the registry";
    EXPECT_EQ(deviceEffects[1], x);
    r.getEffects(deviceEffects, bypass, invalid);
    EXPECT_EQ(deviceEffects.size(), 2u) << "found in the device's list the second time";

    // Server effects and the missing list.
    y->deviceState = EffectRecord::onDevice;
    x->deviceState = EffectRecord::notOnDevice;
    // Results follow slot order, and the zero, bypass and unknown ids yield nothing. The device
    // state does not filter them here.
    EXPECT_EQ(r.findServerEffects(&serverList), (std::vector<EffectRecord*>{x, y}));
    EXPECT_TRUE(r.findServerEffects(nullptr).empty());
    EXPECT_TRUE(r.hasMissingEffects(&serverList));
    // hasMissingEffects fills this list, so it must run first. Only x is in it: y is on the
    // device, and the unknown id has no entry in the server list.
    EXPECT_EQ(r.missingEffectIds, std::vector<int32_t>{0x01000071});
}

TEST(PatchRecord, CopiesShareDataUntilOneIsChanged)
{
    PatchRecord first = parsed(fixture::typicalPatch());
    // Copies the bytes, not the pointer, so that a write into the shared block would show up
    // below.
    const auto before = *first.rawData;
    PatchRecord copy = first;
    EXPECT_EQ(copy.rawData, first.rawData);

    copy.name = "Renamed";
    copy.comment = "changed";
    // Writes the edited fields into the raw data. As the block is shared with the first record,
    // this one must get its own block before the write.
    copy.updateData(true);
    EXPECT_NE(copy.rawData, first.rawData);
    EXPECT_EQ(*first.rawData, before);
    PatchRecord reread;
    ASSERT_TRUE(parsePatchData(*copy.rawData, reread, true));
    EXPECT_EQ(reread.name, "Renamed");
    EXPECT_EQ(reread.comment, "changed");

    copy.name = "ElevenChars"; // only 10 bytes fit
    copy.updateData(true);
    ASSERT_TRUE(parsePatchData(*copy.rawData, reread, true));
    EXPECT_EQ(reread.name, "ElevenChar");

    PatchRecord moved = std::move(copy);
    EXPECT_EQ(copy.rawData, nullptr);
    EXPECT_TRUE(copy.effectIds.empty());
    // The cut to ten bytes affects only the raw data; the name field keeps all eleven characters,
    // also through the move.
    EXPECT_EQ(moved.name, "ElevenChars");

    PatchBatch batch{nullptr, {first, moved}};
    EXPECT_EQ(batch.patches[0].rawData, first.rawData);
}

TEST(PatchRecord, Compatibility)
{
    // Masks must share a bit: generations 2 and 3 share bit 1, models 0b0110 and 0b0100 share bit
    // 2. That model bit also picks which entry of modelVersions is compared.
    EffectCompatibility device;
    device.generationMask = 2;
    device.modelMask = 0b0110;
    device.version = 9;
    device.modelVersions[2] = 3;

    PatchRecord r;
    r.compatibility.generationMask = 3;
    r.compatibility.modelMask = 0b0100;
    r.compatibility.version = 9;
    EXPECT_TRUE(isPatchCompatible(device, r));

    auto changed = [&](auto change)
    {
        // Each row changes a fresh copy of the compatible record, so a refusal comes from that one
        // field.
        PatchRecord c = r;
        change(c);
        return isPatchCompatible(device, c);
    };
    EXPECT_FALSE(changed([](PatchRecord& c) { c.compatibility.version = 11; }))
        << "11 positions on a 9-position pedal";
    EXPECT_FALSE(changed([](PatchRecord& c) { c.compatibility.generationMask = 1; }));
    EXPECT_FALSE(changed([](PatchRecord& c) { c.compatibility.modelMask = 0b1000; }));
    EXPECT_FALSE(changed([](PatchRecord& c) { c.compatibility.modelVersions[2] = 4; }));
}

TEST(PatchRecord, PlacementRules)
{
    PatchRecord r;
    // Ids are listed by position, slots are not: the wide slot 1 covers positions 1 and 2, where
    // id 1 fills the second. Position 3 is therefore slot 2, and a position past the count comes
    // back unchanged.
    r.effectIds = {0x0B000001, 0x1A000012, 1, 0x0B000002};
    r.slots = {SlotRecord{}, SlotRecord{}, SlotRecord{}};
    r.slots[1].wide = true;
    r.positionCount = 4;
    EXPECT_EQ(r.getSlotAtPosition(0), 0u);
    EXPECT_EQ(r.getSlotAtPosition(2), 1u);
    EXPECT_EQ(r.getSlotAtPosition(3), 2u);
    EXPECT_EQ(r.getSlotAtPosition(7), 7u);

    // Class conflicts: the new effect joins a class whose mask is set and the old one is not in it.
    r.patchParams[14] = 0b10; // class 1 in use
    EXPECT_TRUE(r.hasClassConflict(0, 0x1A000010));
    EXPECT_FALSE(r.hasClassConflict(1, 0x1A000010)) << "the old effect is in class 1 too";
    EXPECT_FALSE(r.hasClassConflict(0, 0x1A000011)) << "class 2's mask is clear";
    EXPECT_TRUE(r.hasClassConflict(9, 0x1A000013)) << "no effect at the position";

    // Category 0x0B: positions 0 and 3 hold such effects.
    EXPECT_TRUE(r.isCategory11SlotBlocked(0, 9, false, false));
    EXPECT_FALSE(r.isCategory11SlotBlocked(1, 9, false, false)) << "not category 0x0B";
    EXPECT_FALSE(r.isCategory11SlotBlocked(0, 0, false, false)) << "not connected";
    // Bit n stands for position n. With the first flag alone only position 0, set in entry 3, is
    // free to use; position 3, set in entry 4, needs the second flag too.
    r.patchParams[3] = 0b0001;
    r.patchParams[4] = 0b1000;
    EXPECT_FALSE(r.isCategory11SlotBlocked(0, 9, true, false));
    EXPECT_TRUE(r.isCategory11SlotBlocked(3, 9, true, false));
    EXPECT_FALSE(r.isCategory11SlotBlocked(3, 9, true, true));
    EXPECT_TRUE(r.isCategory11Full(false, true));
    EXPECT_TRUE(r.isCategory11Full(true, true));
    // With both flags, clearing entry 4 ends the full state; with the first flag alone, entry 3
    // still keeps it full.
    r.patchParams[4] = 0;
    EXPECT_FALSE(r.isCategory11Full(true, true));
    EXPECT_TRUE(r.isCategory11Full(true, false));

    // The position set aside for a category-0x04 effect.
    EXPECT_EQ(r.reservedPosition(0x6E001200), -1);
    // Bit 2 alone gives position 2; with the mask clear the answer was -1.
    r.patchParams[18] = 0b0100;
    EXPECT_EQ(r.reservedPosition(0x6E001200), 2);
    EXPECT_EQ(r.reservedPosition(PatchRecord::modelWithoutReservedPosition), -1);
    EXPECT_TRUE(r.isReservedPosition(2, 0x6E001200, 11));
    EXPECT_FALSE(r.isReservedPosition(1, 0x6E001200, 11));
    EXPECT_TRUE(r.isReservedPosition(10, 0x6E001200, 9)) << "past the pedal's positions";
    EXPECT_FALSE(r.isReservedPosition(2, PatchRecord::modelWithoutReservedPosition, 11));
}

TEST(PatchNumbers, Texts)
{
    PatchNumbering n;
    n.patchesPerGroup = 100;
    n.patchesPerBank = 10;
    n.groupDigits = {0, 1, PatchDigitGroup::decimal};
    n.bankDigits = {0, 1, PatchDigitGroup::upperCase};
    n.patchDigits = {1, 1, PatchDigitGroup::decimal};
    // 57 splits into group 0, bank 5 and patch 7. Letters count from A, so bank 5 is F, and the
    // patch digit starts at 1, so 7 becomes 8.
    EXPECT_EQ(getPatchNumberText(n, 57), "0-F-8");
    PatchNumbering onlyPatch = n;
    onlyPatch.groupDigits.style = onlyPatch.bankDigits.style = PatchDigitGroup::absent;
    EXPECT_EQ(getPatchNumberText(onlyPatch, 57), "8");
    PatchNumbering wholeNumber = onlyPatch;
    // Mode 3 shows the whole number instead of its last part: 57 plus the start value 1, padded to
    // three digits.
    wholeNumber.mode = 3;
    wholeNumber.patchDigits.width = 3;
    EXPECT_EQ(getPatchNumberText(wholeNumber, 57), "058");

    PatchNumbering plain;
    plain.mode = 2;
    EXPECT_EQ(getPatchNumberText(plain, 0), "001");
    // Mode 1 counts from 0, while mode 2 and the fallback for missing group sizes count from 1.
    plain.mode = 1;
    EXPECT_EQ(getPatchNumberText(plain, 7), "007");
    plain.mode = 0; // no group sizes
    EXPECT_EQ(getPatchNumberText(plain, 7), "008");

    // Letters run on like spreadsheet columns: 25 is Z, 26 is AA, 27 is AB. Width is a minimum,
    // filled with spaces for letters and zeros for decimals, and it never cuts a longer text.
    const struct
    {
        int value, width;
        int32_t style;
        const char* text;
    } groups[] = {{26, 0, 3, "AA"}, {26, 0, 2, "aa"}, {3, 3, 2, "  d"}, {5, 3, 1, "005"}, {27, 1, 3, "AB"}};
    for (const auto& g : groups)
    {
        std::string text;
        appendNumberGroup(text, g.value, g.width, g.style);
        EXPECT_EQ(text, g.text);
    }
    // The dash goes in only when the text already holds something, which is why the rows above
    // start without one.
    std::string joined = "1";
    appendNumberGroup(joined, 0, 0, 3);
    EXPECT_EQ(joined, "1-A");
}
