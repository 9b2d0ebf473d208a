// SPDX-License-Identifier: GPL-3.0-or-later
// The rules by which a pedal view's knobs and flags are gathered from the editing patch,
// the effect's parameter ranges, the pedal's display texts and its tempo.
#include "QVTestFixture.h"
#include "support/CaseName.h"

#include "device/EffectRegistry.h"

namespace
{
// Flag bits of a single effect parameter. The knob cases place them at chosen indices to steer
// which parameters the four knobs take.
constexpr uint32_t bit12 = 1u << 12, bit15 = 1u << 15, bit16 = 1u << 16;

/** One effect of the fixture patch: id, width, on states, parameter flags. */
struct FixtureEffect
{
    uint32_t id;
    bool wide;
    bool on;
    bool onSecond;
    // One entry per parameter, so the length of the list also sets how many parameters the effect
    // has.
    std::vector<uint32_t> paramFlags;
    int32_t infoFlags = 0;
};

class EffectViewParamsTest : public QVPedalTest
{
protected:
    // The base class goes first here and last in TearDown, so the device is changed only between
    // the two.
    void SetUp() override
    {
        QVPedalTest::SetUp();
        device().patchCompatibility.generationMask = 3; // 11 slots
        device().setState(DeviceState::Connected);
        // This is the tempo that the third knob of a tempo effect is expected to show.
        device().globalSettings[2] = 120;
    }
    void TearDown() override
    {
        device().setState(DeviceState::NoDevice);
        // Removes the patch and its index together, so that the index never points into an empty
        // list.
        device().patches.clear();
        device().editingPatchIndex = -1;
        QVPedalTest::TearDown();
    }

    /** Builds the editing patch from the effects, one record per effect, and display
        texts "N<position>.<k>" for every position. */
    void build(const std::vector<FixtureEffect>& list, std::array<int32_t, 26> patchParams = {})
    {
        QV& qv = device();
        PatchRecord patch;
        patch.number = 0;
        patch.patchParams = patchParams;
        for (const auto& e : list)
        {
            // nextName starts at 0 in each test, so a record from an earlier test may come back if
            // it is still registered. That is why the fields used here are all assigned again and
            // deviceParams is cleared before it is filled.
            EffectRecord* record =
                EffectRegistry::findOrCreate(qv.effects, "VIEW" + std::to_string(nextName++) + ".KD2", 0);
            record->effectId = e.id;
            record->infoFlags = e.infoFlags;
            record->name = "Fx" + std::to_string(e.id & 0xFF);
            record->categoryName = "Cat";
            record->deviceParams.clear();
            // The first number is the parameter's maximum, 10 plus its index, so a knob's range
            // reveals which parameter it was taken from: 11 means parameter 1.
            for (size_t i = 0; i < e.paramFlags.size(); ++i)
                record->deviceParams.push_back({static_cast<uint16_t>(10 + i), 0, 0, e.paramFlags[i]});

            SlotRecord slot;
            slot.effectId = static_cast<int32_t>(e.id);
            slot.wide = e.wide;
            slot.on = e.on;
            slot.onSecond = e.onSecond;
            // Values are 100 plus the index, for the same reason: a knob showing 101 took
            // parameter 1.
            for (int i = 0; i < 19; ++i)
                slot.params.push_back(100 + i);
            patch.slots.push_back(slot);
            patch.effectIds.push_back(static_cast<int32_t>(e.id));
            // A wide effect has one slot but two positions. After it, positions run ahead of slot
            // indices: a single wide effect gives one slot, two ids and a positionCount of 2.
            if (e.wide)
                patch.effectIds.push_back(PatchRecord::continuationId);
        }
        patch.positionCount = static_cast<uint32_t>(patch.effectIds.size());
        qv.patches = {patch};
        qv.editingPatchIndex = 0;

        // Held while the display units are replaced and released when build returns, before the
        // test refreshes a view.
        std::lock_guard<std::mutex> guard(qv.displayUnitsLock);
        // One unit per position, so the second half of a wide effect has texts of its own.
        qv.displayParams.assign(patch.positionCount, DisplayUnit());
        for (size_t p = 0; p < qv.displayParams.size(); ++p)
            for (int k = 0; k < 4; ++k)
            {
                DisplayParamEntry entry;
                entry.name = "N" + std::to_string(p) + "." + std::to_string(k);
                entry.valueText = "V";
                qv.displayParams[p].entries.push_back(entry);
            }
    }

    // Reduces a view to the parameter index behind each knob, in knob order, for comparison with a
    // plain list.
    std::vector<int> indices(const EffectViewParams& view)
    {
        std::vector<int> result;
        for (const auto& knob : view.params)
            result.push_back(knob.paramIndex);
        return result;
    }

    int nextName = 0;
};

struct KnobCase
{
    const char* what;
    FixtureEffect effect;
    // A position, not a slot index: position 1 of a wide effect still belongs to slot 0.
    uint8_t position; // 0 or, for a wide effect, 1 for its second half
    std::vector<int> expected;
};

// Adds the case value to the fixture; set-up and build are inherited unchanged.
class EffectViewKnobs : public EffectViewParamsTest, public ::testing::WithParamInterface<KnobCase>
{
};
} // namespace

// Which parameter each of the four knobs stands for.
TEST_P(EffectViewKnobs, ChoosesTheParameterIndices)
{
    build({GetParam().effect});
    EffectViewParams view;
    ASSERT_TRUE(device().refreshEffectParameters(view, GetParam().position));
    EXPECT_EQ(indices(view), GetParam().expected) << GetParam().what;
}

// A second half starts at parameter 4, or at 3 when a parameter carries bit 15. Bits 15 and 16 can
// also choose the fourth knob alone: bit 16 at index 5 turns 4, 5, 6, 7 into 4, 5, 6, 5, and bit
// 15 at index 6 turns 0, 1, 2, 3 into 0, 1, 2, 6. An infoFlags value of 4 is bit 2; with onSecond
// set, the bit-12 parameters 0 and 1 are passed over and the knobs start at 2.
INSTANTIATE_TEST_SUITE_P(
    Rules, EffectViewKnobs,
    ::testing::Values(
        KnobCase{"plain", {0x01000001, false, true, false, std::vector<uint32_t>(8, 0)}, 0, {0, 1, 2, 3}},
        KnobCase{"second half", {0x01000002, true, true, true, std::vector<uint32_t>(8, 0)}, 1, {4, 5, 6, 7}},
        KnobCase{"second half, bit 15 somewhere",
                 {0x01000003, true, true, true, {0, 0, 0, 0, 0, bit15, 0, 0}},
                 1,
                 {3, 4, 5, 6}},
        KnobCase{"second half, bit 16 picks the fourth",
                 {0x01000004, true, true, true, {0, 0, 0, 0, 0, bit16, 0, 0}},
                 1,
                 {4, 5, 6, 5}},
        KnobCase{"fourth knob takes bit 15",
                 {0x01000005, false, true, false, {0, 0, 0, 0, 0, 0, bit15}},
                 0,
                 {0, 1, 2, 6}},
        KnobCase{"info flag 2 with second on skips bit-12 parameters",
                 {0x01000006, false, true, true, {bit12, bit12, 0, 0, 0, 0, 0}, 4},
                 0,
                 {2, 3, 4, 5}},
        KnobCase{"info flag 2, second off",
                 {0x01000007, false, true, false, {bit12, bit12, 0, 0, 0}, 4},
                 0,
                 {0, 1, 2, 3}}),
    [](const auto& testCase) { return caseName(testCase.param.what); });

// Knobs take range and value from the effect and the slot, texts from the pedal's
// screen, and "Dummy" past the effect's parameters; a refill updates the same four.
TEST_F(EffectViewParamsTest, KnobContentsAndDummies)
{
    // Two parameters for four knobs, so the last two have nothing to stand for.
    build({{0x01000010, false, true, false, {0, 0}}});
    EffectViewParams view;
    ASSERT_TRUE(device().refreshEffectParameters(view, 0));
    ASSERT_EQ(view.params.size(), 4u);
    EXPECT_EQ(view.params[0].name, "N0.0");
    EXPECT_EQ(view.params[1].range.maxValue, 11);
    EXPECT_EQ(view.params[1].value, 101);
    EXPECT_EQ(view.params[2].name, "Dummy");
    EXPECT_EQ(view.params[3].name, "Dummy");
    // build names the effect after the low byte of its id in decimal, 0x10 being 16, and the
    // category is the top byte, 1.
    EXPECT_EQ(view.name, "Fx16");
    EXPECT_EQ(view.category, 1);
    EXPECT_EQ(view.valid, 1);
    EXPECT_EQ(view.secondOff, 1);

    // The address is kept to show that a refill changes the existing knob and does not put a new
    // one in its place.
    const EffectViewParamInfo* before = &view.params[0];
    device().patches[0].slots[0].params[0] = 55;
    ASSERT_TRUE(device().refreshEffectParameters(view, 0));
    EXPECT_EQ(view.params.size(), 4u);
    EXPECT_EQ(&view.params[0], before);
    EXPECT_EQ(view.params[0].value, 55);
}

// A tempo effect's third knob shows the pedal's tempo; without an editing patch nothing
// is touched.
TEST_F(EffectViewParamsTest, TempoAndMissingPatch)
{
    std::array<int32_t, 26> params{};
    params[6] = 1 << 1; // position 1 holds a tempo effect
    // No effect is wide, so position and slot index agree and position 1 is the 1E effect.
    build({{0x01000020, false, true, false, {0, 0, 0}},
           {0x1E000021, false, true, false, {0, 0, 0}},
           {0x01000022, false, true, false, {0, 0, 0}}},
          params);
    EffectViewParams view;
    ASSERT_TRUE(device().refreshEffectParameters(view, 1));
    EXPECT_TRUE(view.params[2].showsTempo);
    // The slot's own value for this parameter is 102, so 120 can only have come from the global
    // setting.
    EXPECT_EQ(view.params[2].value, 120);
    EXPECT_EQ(view.params[2].valueText, "120");
    EXPECT_FALSE(view.params[1].showsTempo);
    EXPECT_NE(view.flags & EffectViewParams::tempoPosition, 0);

    // An index of -1 means no editing patch. The refresh must return false before it writes to the
    // view, so the name stays and valid remains 0.
    device().editingPatchIndex = -1;
    EffectViewParams untouched;
    untouched.name = "kept";
    EXPECT_FALSE(device().refreshEffectParameters(untouched, 0));
    EXPECT_EQ(untouched.name, "kept");
    EXPECT_EQ(untouched.valid, 0);
}

struct FlagCase
{
    const char* what;
    uint32_t id;
    int32_t infoFlags;
    // An index into patchParams, where bit n of the value stands for position n. 99 lies outside
    // the 26 entries, so the test sets no bit.
    size_t param;     // patch parameter holding the position's bit, or 99 for none
    uint8_t position; // view position in a patch of 12 plain effects
    int32_t expected;
};

class EffectViewFlags : public EffectViewParamsTest, public ::testing::WithParamInterface<FlagCase>
{
};

// The view's flag bits; positions past the pedal's 11 slots count as marked everywhere.
TEST_P(EffectViewFlags, FlagBits)
{
    const auto& c = GetParam();
    std::array<int32_t, 26> params{};
    // Position 3 gives 1 << 3, or 8; the bounds check is what makes 99 mean none.
    if (c.param < params.size())
        params[c.param] = 1 << c.position;
    std::vector<FixtureEffect> list;
    // Twelve effects are one more than the 11 slots, which makes position 11 the first one past
    // the limit. Only the tested position gets the case's id and flags; the others are plain.
    for (int i = 0; i < 12; ++i)
        list.push_back({i == c.position ? c.id : 0x01000100u + static_cast<uint32_t>(i),
                        false,
                        false,
                        false,
                        {0, 0, 0, 0},
                        i == c.position ? c.infoFlags : 0});
    build(list, params);
    EffectViewParams view;
    ASSERT_TRUE(device().refreshEffectParameters(view, c.position));
    EXPECT_EQ(view.flags, c.expected) << c.what;
}

// The info flags value 5 has bits 0 and 2 set, and each adds one view flag. The special id gets
// its two flags from the id alone. Past the slots no parameter bit is set, yet the flags of
// parameters 0, 1, 2, 5 and 6 all appear, together with 0x1.
INSTANTIATE_TEST_SUITE_P(Rules, EffectViewFlags,
                         ::testing::Values(FlagCase{"none", 0x01000030, 0, 99, 3, 0},
                                           FlagCase{"parameter 0", 0x01000031, 0, 0, 3, 0x4},
                                           FlagCase{"parameter 1", 0x01000032, 0, 1, 3, 0x8},
                                           FlagCase{"parameter 2", 0x01000033, 0, 2, 3, 0x10},
                                           FlagCase{"tempo", 0x1E000034, 0, 6, 3, 0x20},
                                           FlagCase{"looper", 0x1F000035, 0, 5, 3, 0x80},
                                           FlagCase{"info flags", 0x01000036, 5, 99, 3, 0x40 | 0x100},
                                           FlagCase{"special id", 0x0BFFFFF0, 0, 99, 3, 0x400 | 0x200},
                                           FlagCase{"past the slots", 0x01000037, 0, 99, 11,
                                                    0x1 | 0x4 | 0x8 | 0x10 | 0x20 | 0x80}),
                         [](const auto& testCase) { return caseName(testCase.param.what); });

// A looper position shows on while the looper runs and the slot's own state otherwise.
TEST_F(EffectViewParamsTest, LooperOnFollowsItsState)
{
    std::array<int32_t, 26> params{};
    // Bit 0 marks position 0 as the looper.
    params[5] = 1;
    // The slot itself is off, so an on value of 1 can only come from the looper state.
    build({{0x1F000040, false, false, false, {0}}}, params);
    const std::pair<int, uint8_t> cases[] = {
        {looperRecording, 1}, {looperPlaying, 1}, {looperStopped, 0}, {looperEmpty, 0}, {looperNoData, 0}};
    for (const auto& [state, on] : cases)
    {
        // Set after build, which replaces the display units and would discard an earlier value.
        device().displayParams[0].looperState = state;
        // A new view for each state, so a result cannot be left over from the one before.
        EffectViewParams view;
        ASSERT_TRUE(device().refreshEffectParameters(view, 0));
        EXPECT_EQ(view.looperState, state);
        EXPECT_EQ(view.on, on) << "state " << state;
    }
}
