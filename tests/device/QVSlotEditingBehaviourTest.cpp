// SPDX-License-Identifier: GPL-3.0-or-later
// Edits of single slots of the editing patch against the simulated pedal: footswitches
// and their window, effect types, what may go where, the tuner, and clips.
#include "DeviceBehaviourFixture.h"

#include "device/PatchClipFile.h"
#include "online/EffectModuleList.h"

using quorvel::simpedal::PedalPatchContents;

namespace
{
const std::vector<uint8_t> edit2 = SimulatedPedal::fxRequest(0x20);
constexpr uint32_t reservedId = 0x04000010;
const std::vector<uint32_t> footswitchChain{0x01000010, 0x02000020, reservedId, 0x05000040, 0x07000050,
                                            0x08000060, 0x09000070, 0x01000010, 0x02000020};

class QVSlotEditingBehaviourTest : public DeviceBehaviourTest
{
protected:
    /** The guitar pedal editing patch 7: nine single effects, the category-0x04 effect on
        the reserved position 2, the window at 0. */
    void editFootswitchPatch()
    {
        connect(SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar),
                [this] {
                    pedal->setPatchSlot(7, patchWith("Fsw", footswitchChain, {{18, 1u << 2}}));
                });
        ASSERT_EQ(device().footswitchWindowSize, 5);
        edit(7);
        ASSERT_EQ(device().getEditingPatch()->reservedPosition(device().deviceVersion.modelId), 2);
    }

    void setWindow(int first)
    {
        for (int i = 0; i < 5; ++i)
            device().getEditingPatch()->patchParams[static_cast<size_t>(8 + i)] = first + i;
    }

    /** (unit, parameter, value) of each edit message the pedal received. */
    std::vector<std::array<uint32_t, 3>> editsSent() const
    {
        std::vector<std::array<uint32_t, 3>> sent;
        for (const auto& m : received(edit2))
        {
            size_t pos = 9;
            uint32_t value = 0;
            quorvel::simpedal::readUInt32L7(m, pos, value);
            sent.push_back({m[7], m[8], value});
        }
        return sent;
    }

    bool pedalPositionOn(size_t position) const
    {
        PedalPatchContents buffer;
        return pedal->getEditBufferContents(buffer) && position < buffer.positions.size() &&
               buffer.positions[position].on;
    }
};
} // namespace

// A footswitch addresses its window position, counted without the reserved position; the
// reserved effect has its own parameter and never moves the window; a position outside
// the window moves it first. Each switch lands on the pedal's effect at that position.
TEST_F(QVSlotEditingBehaviourTest, FootswitchesStepOverTheReservedPosition)
{
    editFootswitchPatch();
    struct Row
    {
        int windowBefore, position;
        std::vector<std::array<uint32_t, 3>> sent;
        int windowAfter;
    };
    const Row rows[] = {
        {0, 1, {{{100, 1, 0}}, {{90, 1, 1}}}, 0},
        {0, 4, {{{100, 1, 0}}, {{90, 3, 1}}}, 0},  // behind the reserved position
        {0, 2, {{{100, 1, 0}}, {{90, 17, 1}}}, 0}, // the reserved effect itself
        {0, 7, {{{100, 1, 2}}, {{90, 4, 1}}}, 2},  // beyond the window
        {2, 0, {{{100, 1, 0}}, {{90, 0, 1}}}, 0},  // before the window
    };
    for (const Row& row : rows)
    {
        setWindow(row.windowBefore);
        pedal->clearReceivedMessages();
        const uint32_t id = footswitchChain[static_cast<size_t>(row.position)];
        device().toggleEffectOnOff(row.position, 1, id >> 24);
        // The switch does not wait for the pedal to take its messages.
        ASSERT_TRUE(pedal->waitForReceived(edit2, static_cast<int>(row.sent.size()), 5000));
        pedal->waitUntilIdle();
        EXPECT_EQ(editsSent(), row.sent) << "position " << row.position;
        EXPECT_EQ(device().getEditingPatch()->patchParams[8], row.windowAfter) << "position " << row.position;
        EXPECT_EQ(device().getEditingPatch()->patchParams[12], row.windowAfter + 4)
            << "position " << row.position;
        EXPECT_TRUE(pedalPositionOn(static_cast<size_t>(row.position))) << "position " << row.position;
    }
}

// The slot's effect type changes on the pedal, which answers with its chain; the window
// value always goes first. Behind a double-width effect a slot and a position differ.
TEST_F(QVSlotEditingBehaviourTest, ChangeSlotEffectByPositionOrSlot)
{
    connect();
    edit(3);
    ASSERT_EQ(device().getSlotPosition(2), 3); // slot 0 is double-width
    struct Row
    {
        int value;
        bool isPosition;
        size_t position;
        uint32_t effectId;
    };
    for (const Row& row : {Row{2, false, 3, 0x05000099u}, Row{2, true, 2, 0x07000099u}})
    {
        setWindow(0);
        waitForQuietPedal();
        pedal->clearReceivedMessages();
        device().changeSlotEffectAsync(row.value, row.effectId, row.isPosition);
        ASSERT_TRUE(pumpUntil(
            [&]
            {
                const PatchRecord* patch = device().getEditingPatch();
                return patch != nullptr &&
                       static_cast<uint32_t>(patch->effectIds[row.position]) == row.effectId;
            },
            5000))
            << row.position;
        PedalPatchContents buffer;
        ASSERT_TRUE(pedal->getEditBufferContents(buffer));
        EXPECT_EQ(buffer.positions[row.position].effectId, row.effectId);
        const auto sent = editsSent();
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0][0], 100u);
        EXPECT_EQ(sent[0][1], 1u);
        EXPECT_EQ(sent[1], (std::array<uint32_t, 3>{static_cast<uint32_t>(row.position), 1, row.effectId}));
    }
}

// What may go where in the editing patch, with the pedal's settings and its slot limit.
TEST_F(QVSlotEditingBehaviourTest, PlacementFollowsPatchSettingsAndSlotLimit)
{
    connect(SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar),
            [this] {
                pedal->setPatchSlot(7, patchWith("Fsw", footswitchChain, {{18, 1u << 2}}));
            });
    device().editingPatchIndex = -1; // the pedal's selection made patch 0 the editing patch
    EXPECT_FALSE(device().canInsertEffect(0x05000099, 0));
    EXPECT_FALSE(device().hasRoomForPosition(0));
    edit(7);
    PatchRecord& patch = *device().getEditingPatch();
    ASSERT_EQ(patch.positionCount, 11u);

    struct Row
    {
        const char* name;
        std::function<void()> setUp;
        uint32_t effectId;
        int position;
        bool fits;
    };
    const Row rows[] = {
        {"ordinary", [] {}, 0x05000099, 0, true},
        {"no module", [] {}, 0xFFFFFFFF, 0, false},
        {"past a full chain", [] {}, 0x05000099, 11, false},
        {"setting 10 off", [] { device().storeGlobalSetting(10, 0); }, 0x0B000099, 3, false},
        {"setting 10 on", [] { device().storeGlobalSetting(10, 1); }, 0x0B000099, 3, true},
        {"reserved taken", [] {}, reservedId + 1, 5, false},
        {"reserved empty", [&] { patch.effectIds[2] = 0; }, reservedId + 1, 5, true},
    };
    for (const Row& row : rows)
    {
        row.setUp();
        EXPECT_EQ(device().canInsertEffect(row.effectId, row.position), row.fits) << row.name;
    }

    EXPECT_TRUE(device().hasRoomForPosition(10));
    EXPECT_FALSE(device().hasRoomForPosition(11));
    patch.positionCount = 8;
    EXPECT_TRUE(device().hasRoomForPosition(9));
    patch.positionCount = 11;
}

// The model-list name, and the tuner going on and off on request.
TEST_F(QVSlotEditingBehaviourTest, ModelListNameAndTunerRequests)
{
    // A model of its own, which no other test lists.
    auto description = SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar);
    description.modelId = 0x6E001C00;
    description.patchModelMask = description.kdlModelMask = uint64_t{1} << 0x1C;
    description.kdlModelVersions = {};
    description.kdlModelVersions[0x1C] = 0x80;
    connect(description);
    EXPECT_EQ(device().getModelListName(), "---");
    EffectModuleList::getInstance().parseKdlList(
        R"({"models":[{"modelId":"6E001C00","modelName":"QV-C11","effects":[]}]})");
    EXPECT_EQ(device().getModelListName(), "QV-C11");

    const auto enter = SimulatedPedal::fxRequest(0x0B), leave = SimulatedPedal::fxRequest(0x0C);
    device().sendTunerRequest(0);
    ASSERT_TRUE(pumpUntil([this] { return pedal->isTunerOn(); }));
    device().sendTunerRequest(1);
    ASSERT_TRUE(pumpUntil([this] { return !pedal->isTunerOn(); }));
    device().sendTunerRequest(2);
    drainQueue();
    EXPECT_EQ(pedal->countReceived(enter), 1);
    EXPECT_EQ(pedal->countReceived(leave), 1);
}

// A clip fits the connected pedal only when its generation, its models and each of its
// effects do; its load is the share of the pedal's capacity.
TEST_F(QVSlotEditingBehaviourTest, ClipCompatibilityLoadAndPlacement)
{
    connect();
    EffectRecord light, heavy, foreign, reserved;
    const auto module =
        [](EffectRecord& record, uint32_t id, float load, const EffectCompatibility& compatibility)
    {
        record.effectId = id;
        record.processLoad = load;
        record.compatibility = compatibility;
    };
    module(light, 0x05000099, 10.0f, device().kdlCompatibility);
    module(heavy, 0x07000099, 15.0f, device().kdlCompatibility);
    module(foreign, 0x05000098, 10.0f, EffectCompatibility());
    module(reserved, reservedId + 5, 10.0f, device().kdlCompatibility);

    ClipboardClip clip;
    clip.name = "Pair";
    clip.generationMask = device().patchSupportFlags;
    clip.modelMask = device().patchCompatibility.modelMask;
    clip.effectIds = {static_cast<int32_t>(light.effectId), static_cast<int32_t>(heavy.effectId)};
    clip.effects = {&light, &heavy};
    clip.blocks.resize(2);
    ASSERT_EQ(device().processingCapacity, 100);
    EXPECT_FLOAT_EQ(getClipLoadPercent(device(), clip), 25.0f);
    device().processingCapacity = 50;
    EXPECT_FLOAT_EQ(getClipLoadPercent(device(), clip), 50.0f);
    device().processingCapacity = 100;
    ClipboardClip empty = clip;
    empty.effects.clear();
    EXPECT_FLOAT_EQ(getClipLoadPercent(device(), empty), 0.0f);

    struct Row
    {
        const char* name;
        std::function<void(ClipboardClip&)> change;
        bool incompatible;
    };
    const Row rows[] = {
        {"fits", [](ClipboardClip&) {}, false},
        {"other generation", [](ClipboardClip& c) { c.generationMask = 0x4; }, true},
        {"other models", [](ClipboardClip& c) { c.modelMask = ~c.modelMask; }, true},
        {"unknown effect", [](ClipboardClip& c) { c.effects.push_back(&device().invalidEffect); }, true},
        {"foreign module", [&](ClipboardClip& c) { c.effects.push_back(&foreign); }, true},
        {"empty slot", [](ClipboardClip& c) { c.effects.push_back(&device().bypassEffect); }, false},
    };
    for (const Row& row : rows)
    {
        ClipboardClip changed = clip;
        row.change(changed);
        EXPECT_EQ(isClipIncompatible(device(), changed), row.incompatible) << row.name;
    }

    device().editingPatchIndex = -1;
    EXPECT_FALSE(device().canInsertClip(clip));
    edit(3);
    EXPECT_TRUE(device().canInsertClip(clip));
    ClipboardClip withReserved = clip;
    withReserved.effects.push_back(&reserved);
    device().getEditingPatch()->patchParams[18] = 1 << 0; // position 0 is reserved and taken
    EXPECT_FALSE(device().canInsertClip(withReserved));
    ClipboardClip otherGeneration = clip;
    otherGeneration.generationMask = 0x4;
    EXPECT_FALSE(device().canInsertClip(otherGeneration));
}

// Inserting two positions behind position 2 moves the marks of the positions behind it:
// a category-0x1E mask 0x25 (positions 0, 2, 5) becomes 0x85 (0, 2, 7).
TEST_F(QVSlotEditingBehaviourTest, InsertedClipShiftsThePositionMasks)
{
    const std::vector<uint32_t> chain{0x01000010, 0x02000020, 0x05000040, 0x07000050, 0x08000060, 0x09000070};
    connect(SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar),
            [&] {
                pedal->setPatchSlot(7, patchWith("Masks", chain, {{6, 0x25}}));
            });
    edit(7);
    ASSERT_EQ(device().getEditingPatch()->patchParams[6], 0x25);

    const juce::File file =
        juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("Clipboard/Clip 2_2.kpcd");
    ASSERT_EQ(device().createClipFile(file, "Two", 3, 5), file);
    ClipboardClip clip;
    ASSERT_TRUE(readClipFile(device(), file, clip));
    ASSERT_EQ(clip.effectIds.size(), 2u);

    const auto enableUi = SimulatedPedal::fxRequest(0x0F); // ends the import into the edit buffer
    const int imports = pedal->countReceived(enableUi);
    ASSERT_TRUE(device().insertClip(clip, 2));
    ASSERT_TRUE(pedal->waitForReceived(enableUi, imports + 1, 5000));
    pedal->waitUntilIdle();

    PedalPatchContents buffer;
    ASSERT_TRUE(pedal->getEditBufferContents(buffer));
    EXPECT_EQ(buffer.patchParams[6], 0x85u);
    EXPECT_EQ(buffer.positions[3].effectId, chain[3]);
    EXPECT_EQ(buffer.positions[4].effectId, chain[4]);
    EXPECT_EQ(buffer.positions[7].effectId, chain[5]);
}
