// SPDX-License-Identifier: GPL-3.0-or-later
// The pedal's impulse-response lists and slot names as the device keeps them, the song
// names it sets, and how many effect slots each generation offers.
#include "DeviceBehaviourFixture.h"
#include "EffectFixtures.h"

namespace
{
constexpr uint32_t firstIrId = 0x1B000010;
const std::vector<size_t> irEffectSlots{0, 1, 33};

std::string originalName(size_t slot)
{
    return "IRFX" + std::to_string(slot);
}

class QVImpulseResponseBehaviourTest : public DeviceBehaviourTest
{
protected:
    /** A guitar pedal with 140 impulse-response slots and effect modules for the slots of
        irEffectSlots. */
    void connectWithImpulseResponseEffects()
    {
        auto description = SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar);
        description.irSlotCount = 140;
        connect(description,
                [this, &description]
                {
                    for (size_t slot : irEffectSlots)
                    {
                        fixtures::ModuleSpec module;
                        module.effectId = firstIrId + static_cast<uint32_t>(slot);
                        module.generationMask = description.kdlGenerationMask;
                        module.modelMask = description.kdlModelMask;
                        module.modelVersion0 = 0;
                        module.version = 1;
                        module.name = originalName(slot);
                        module.category = "IR";
                        pedal->installEffectModule("IRFX" + std::to_string(slot) + ".KD2", "1.00",
                                                   module.effectId, fixtures::makeModule(module));
                    }
                });
        for (size_t slot : irEffectSlots)
            ASSERT_NE(effect(slot), nullptr) << slot;
    }

    EffectRecord* effect(size_t slot)
    {
        return device().effects.findLocal(firstIrId + static_cast<uint32_t>(slot));
    }

    /** An impulse-response list as the pedal sends it: count, mask words, then as many
        9-byte names as given (fewer than count for a short message). */
    static std::vector<uint8_t> irListMessage(bool advanced, size_t count, const std::vector<uint32_t>& masks,
                                              const std::vector<std::string>& names)
    {
        std::vector<uint8_t> m{0xF0,
                               0x7D,
                               0x00,
                               0x6E,
                               0x64,
                               static_cast<uint8_t>(advanced ? 0x43 : 0x1B),
                               1,
                               static_cast<uint8_t>(count & 0x7F),
                               static_cast<uint8_t>((count >> 7) & 0x7F)};
        quorvel::simpedal::appendUInt16L7(m, 0);
        for (size_t w = 0; w < (advanced ? 16u : 7u); ++w)
            quorvel::simpedal::appendUInt32L7(m, w < masks.size() ? masks[w] : 0);
        for (const auto& name : names)
            quorvel::simpedal::appendFixedText(m, name, 9);
        m.push_back(0xF7);
        return m;
    }
};
} // namespace

// Both list forms name every listed slot, but only the slots whose mask bit is set rename
// their effect; a message shorter than its count lists only the names it holds.
TEST_F(QVImpulseResponseBehaviourTest, SlotListsRenameOnlyMaskedEffects)
{
    connectWithImpulseResponseEffects();
    struct Row
    {
        const char* name;
        bool advanced;
        size_t count, namesSent;
        std::vector<uint32_t> masks;
        std::vector<bool> renamed; // per entry of irEffectSlots
    };
    const Row rows[] = {
        {"older form", false, 40, 40, {0x1, 0x2}, {true, false, true}},
        {"advanced form", true, 40, 40, {0x2, 0x0}, {false, true, false}},
        {"short message", false, 3, 2, {0x7}, {true, true, false}},
    };
    int lists = events.count("ir");
    for (const Row& row : rows)
    {
        // Every effect starts from its module name, so each row shows only its own renames.
        for (size_t slot : irEffectSlots)
            effect(slot)->name = originalName(slot);
        std::vector<std::string> names;
        for (size_t i = 0; i < row.namesSent; ++i)
            names.push_back(std::string(row.advanced ? "A" : "O") + std::to_string(i));
        pedal->sendUnsolicited(irListMessage(row.advanced, row.count, row.masks, names));
        ASSERT_TRUE(waitFor("ir", ++lists)) << row.name;

        EXPECT_EQ(device().getImpulseResponseSlots(), names) << row.name;
        for (size_t k = 0; k < irEffectSlots.size(); ++k)
        {
            const size_t slot = irEffectSlots[k];
            EXPECT_EQ(effect(slot)->name, row.renamed[k] ? names[slot] : originalName(slot))
                << row.name << ", slot " << slot;
        }
    }
}

// A rename reaches the pedal with the slot in two 7-bit groups and the name in nine bytes;
// the device's list entry and the slot's effect take the name, and a slot beyond the
// device's list is still named on the pedal without growing the list.
TEST_F(QVImpulseResponseBehaviourTest, RenameNamesThePedalsSlotTheListAndTheEffect)
{
    connectWithImpulseResponseEffects();
    ASSERT_EQ(device().getImpulseResponseSlots().size(), 140u);
    for (size_t slot : irEffectSlots)
        effect(slot)->name = originalName(slot);

    ASSERT_TRUE(device().renameImpulseResponse(1, "RenamedSlot1").ok());
    EXPECT_EQ(device().getImpulseResponseSlots()[1], "RenamedSl");
    EXPECT_EQ(effect(1)->name, "RenamedSl");
    EXPECT_EQ(effect(0)->name, originalName(0));
    EXPECT_EQ(pedal->getImpulseResponseNames()[1], "RenamedSl");

    pedal->clearReceivedMessages();
    ASSERT_TRUE(device().renameImpulseResponse(130, "Far").ok());
    const auto analyze = received(SimulatedPedal::fxRequest(0x27));
    ASSERT_EQ(analyze.size(), 1u);
    const std::vector<uint8_t> expected{0x02, 0x01, 'F', 'a', 'r', 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(analyze[0].begin() + 6, analyze[0].end() - 1), expected);
    EXPECT_EQ(pedal->getImpulseResponseNames()[130], "Far");
    EXPECT_EQ(device().getImpulseResponseSlots()[130], "Far");

    // The pedal lists three slots now; slot 33 lies beyond that list. The count is taken
    // before sending: the notification may arrive before a count taken after it.
    const auto listsBefore = events.count("ir");
    pedal->sendUnsolicited(irListMessage(false, 3, {0}, {"x", "y", "z"}));
    ASSERT_TRUE(waitFor("ir", listsBefore + 1));
    ASSERT_TRUE(device().renameImpulseResponse(33, "Beyond").ok());
    EXPECT_EQ(device().getImpulseResponseSlots(), (std::vector<std::string>{"x", "y", "z"}));
    EXPECT_EQ(pedal->getImpulseResponseNames()[33], "Beyond");
    EXPECT_EQ(effect(33)->name, "Beyond");
}

// Setting the song names is announced once the pedal has taken them.
TEST_F(QVImpulseResponseBehaviourTest, SongNamesSetIsAnnounced)
{
    connect();
    CommandRequest request;
    request.commandId = 0xF00036; // "Songlist Name Set"
    request.data = {1, 0, 0, 0, 0, 12};
    quorvel::simpedal::appendFixedText(request.data, "Opening", 12);
    device().executeAndCheck(request);
    EXPECT_TRUE(waitFor("data:12"));
}

// Eleven slots on the newer generation, nine on the older one, none while not connected.
TEST_F(QVImpulseResponseBehaviourTest, EffectSlotsPerGeneration)
{
    EXPECT_EQ(device().getMaxEffectSlots(), 0);
    connect(SimulatedPedal::Model::older);
    EXPECT_EQ(device().getMaxEffectSlots(), 9);
    device().patchSupportFlags = 3; // what the newer generation reports
    EXPECT_EQ(device().getMaxEffectSlots(), 11);
    device().patchSupportFlags = 1;
    device().disconnect();
    EXPECT_EQ(device().getMaxEffectSlots(), 0);
}
