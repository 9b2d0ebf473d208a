// SPDX-License-Identifier: GPL-3.0-or-later
// Where an effect may be placed in a patch, and which modules fit a pedal.
#include "device/EffectPlacementRules.h"
#include "device/PatchRecord.h"

#include <gtest/gtest.h>

namespace
{
/** A patch with these ids per position (no double-width effects). */
PatchRecord makePatch(std::vector<int32_t> ids)
{
    PatchRecord patch;
    for (int32_t id : ids)
    {
        SlotRecord slot;
        slot.effectId = id;
        patch.slots.push_back(slot);
    }
    // The move has to come after the loop that reads ids, and the count is taken from
    // patch.effectIds because ids has been moved from by then. An id of 0 still gets a slot and
    // counts as a position.
    patch.effectIds = std::move(ids);
    patch.positionCount = static_cast<uint32_t>(patch.effectIds.size());
    return patch;
}

// Both settings default to on, so a case names only what it switches off: newerPedal(true, false)
// leaves setting 10 on and setting 11 off.
PlacementContext newerPedal(bool setting10 = true, bool setting11 = true)
{
    PlacementContext context;
    context.maxEffectSlots = 11;
    context.newerPedal = true;
    context.setting10 = setting10;
    context.setting11 = setting11;
    context.deviceModelId = 0x6E001A00;
    return context;
}
} // namespace

TEST(EffectPlacementRules, CategoryRules)
{
    // The top byte is the category that the case names refer to, so 0x0B000030 and 0x0B000031 are
    // two different effects of category 0B.
    constexpr uint32_t drive = 0x01000010, eleven = 0x0B000030, eleven2 = 0x0B000031;
    constexpr uint32_t cat1E = 0x1E000002, cat1F = 0x1F000003, reservedKind = 0x04000005;
    struct Case
    {
        const char* what;
        std::vector<int32_t> ids;
        // Pairs of patchParams index and value. For the category rules the value is a mask of
        // positions: {6, 2} sets bit 1, marking the 1E effect at position 1.
        std::vector<std::pair<size_t, int32_t>> params;
        PlacementContext context;
        uint32_t effect;
        size_t position;
        bool expected;
    };
    // Positions count from 0, so in a chain of 11 position 11 appends and position 10 replaces the
    // last effect. Setting 10 off refuses 0B even in place of another 0B, while setting 11 off
    // refuses a second one but still lets the marked one be swapped. The value 2 in parameter 18
    // reserves position 1, which holds id 0 in one case and an effect in the other.
    const Case cases[] = {
        {"invalid id", {0x01000010}, {}, newerPedal(), 0xFFFFFFFFu, 0, false},
        {"plain effect anywhere", {0x01000010, 0}, {}, newerPedal(), drive, 1, true},
        {"appending to a full chain",
         std::vector<int32_t>(11, 0x01000010),
         {},
         newerPedal(),
         drive,
         11,
         false},
        {"replacing in a full chain",
         std::vector<int32_t>(11, 0x01000010),
         {},
         newerPedal(),
         drive,
         10,
         true},
        {"1E while none is placed", {0x01000010}, {}, newerPedal(), cat1E, 0, true},
        {"1E while one is placed", {0x01000010, 0x1E000001}, {{6, 2}}, newerPedal(), cat1E, 0, false},
        {"1F while one is placed", {0x1F000001, 0}, {{5, 1}}, newerPedal(), cat1F, 1, false},
        {"0B with setting 10 off", {0x01000010}, {}, newerPedal(false), eleven, 0, false},
        {"0B in place of 0B, setting 10 off", {0x0B000030}, {{3, 1}}, newerPedal(false), eleven2, 0, false},
        {"first 0B", {0x01000010, 0}, {}, newerPedal(true, false), eleven, 1, true},
        {"second 0B, setting 11 off", {0x0B000030, 0}, {{3, 1}}, newerPedal(true, false), eleven, 1, false},
        {"0B in place of the marked one",
         {0x0B000030, 0},
         {{3, 1}},
         newerPedal(true, false),
         eleven2,
         0,
         true},
        {"second 0B, setting 11 on", {0x0B000030, 0}, {{3, 1}}, newerPedal(true, true), eleven, 1, true},
        {"04 without a reserved position", {0x01000010, 0}, {}, newerPedal(), reservedKind, 1, true},
        {"04 with the reserved position empty",
         {0x01000010, 0},
         {{18, 2}},
         newerPedal(),
         reservedKind,
         0,
         true},
        {"04 with the reserved position used",
         {0x01000010, 0x02000020},
         {{18, 2}},
         newerPedal(),
         reservedKind,
         0,
         false},
    };
    for (const auto& c : cases)
    {
        // Built afresh for each case, so the parameters set below do not carry over into the next
        // one.
        PatchRecord patch = makePatch(c.ids);
        for (const auto& [k, v] : c.params)
            patch.patchParams[k] = v;
        EXPECT_EQ(canPlaceEffect(patch, c.effect, c.position, c.context), c.expected) << c.what;
    }

    // The older pedal has 9 positions and no reserved position rule.
    PlacementContext older;
    older.maxEffectSlots = 9;
    PatchRecord nine = makePatch(std::vector<int32_t>(9, 0x01000010));
    EXPECT_FALSE(canPlaceEffect(nine, drive, 9, older));
    // The patch is full, so the reserved position is in use. The newer pedal refuses category 04
    // in that state, and this context must accept it.
    nine.patchParams[18] = 1;
    EXPECT_TRUE(canPlaceEffect(nine, reservedKind, 0, older));
}

TEST(EffectPlacementRules, ModuleCompatibility)
{
    EffectCompatibility pedal;
    // Masks hold one bit per model: 0b0110 stands for models 1 and 2, whose versions sit in
    // modelVersions[1] and modelVersions[2].
    pedal.generationMask = 2;
    pedal.modelMask = 0b0110;
    pedal.version = 3;
    pedal.modelVersions[1] = 5;
    pedal.modelVersions[2] = 1;

    EffectCompatibility module;
    module.generationMask = 2;
    module.modelMask = 0b0100; // shares only model 2
    module.version = 3;
    module.modelVersions[2] = 2;
    EXPECT_FALSE(isEffectCompatible(module, pedal)); // the pedal's byte for model 2 is lower

    // One shared model that passes is enough: model 2 still fails with 1 against 2, but model 1
    // has 5 on the pedal and no version set by the module.
    module.modelMask = 0b0110; // model 1 is new enough
    EXPECT_TRUE(isEffectCompatible(module, pedal));
    // Version 3 against the pedal's 3 passed above, so the limit is inclusive and 4 is the first
    // value refused.
    module.version = 4;
    EXPECT_FALSE(isEffectCompatible(module, pedal));
    // Each field is put back before the next one changes, so that every refusal has a single
    // cause.
    module.version = 3;
    module.generationMask = 1;
    EXPECT_FALSE(isEffectCompatible(module, pedal));
    module.generationMask = 2;
    // 0b1000 and 0b0110 have no bit in common, so there is no model left whose version could be
    // compared.
    module.modelMask = 0b1000;
    EXPECT_FALSE(isEffectCompatible(module, pedal));
}
