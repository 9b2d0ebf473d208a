// SPDX-License-Identifier: GPL-3.0-or-later
// The editor page follows what is done on the pedal itself: a knob turned, the patch
// level, the patch name typed on the pedal, and another patch chosen with its switches.
#include "EditorFixture.h"

#include "simpedal/PedalWireCoding.h"

namespace
{
/** A parameter message as the pedal sends one of its own ("... 2" form, origin pedal). */
std::vector<uint8_t> pedalParameterMessage(uint8_t unit, uint8_t param, uint32_t value)
{
    std::vector<uint8_t> m{0xF0, 0x7D, 0x00, 0x6E, 0x64, 0x20, 0x00, unit, param};
    quorvel::simpedal::appendUInt32L7(m, value);
    m.push_back(0xF7);
    return m;
}

constexpr int otherPatch = 7;
} // namespace

TEST_F(EditorTest, KnobAndLevelTurnedOnThePedalMoveThePagesKnobs)
{
    connectAndOpen();
    auto& drive = *page->getPedalViews().at(2);
    ASSERT_EQ(drive.getView().effectId, driveId);
    ASSERT_EQ(drive.getKnobValue(0), 3);
    pedal->clearReceivedMessages();

    pedal->turnKnobOnPedal(2, 0, 61); // the drive's GAIN
    EXPECT_TRUE(pumpUntil([&] { return drive.getKnobValue(0) == 61; }, 10000)) << drive.getKnobValue(0);
    EXPECT_EQ(drive.getKnobValue(1), 4); // the other knobs stay

    pedal->changeSettingOnPedal(0, 97); // the patch level: patch-common value 0
    EXPECT_TRUE(pumpUntil([this] { return page->getLevelKnob().getValue() == 97.0; }, 10000))
        << page->getLevelKnob().getValue();

    // Following the pedal sends nothing back to it.
    pump(300);
    EXPECT_TRUE(receivedEdits().empty());
    EXPECT_EQ(pedalParam(2, 0), 61u);
}

TEST_F(EditorTest, NameTypedOnThePedalShowsInTheNameLabel)
{
    connectAndOpen();
    ASSERT_EQ(page->getPatchNameLabel().getText(), "Edit Me");
    const std::string typed = "Lead";
    for (size_t i = 0; i < typed.size(); ++i)
        pedal->sendUnsolicited(
            pedalParameterMessage(95, static_cast<uint8_t>(i), static_cast<uint8_t>(typed[i])));
    EXPECT_TRUE(
        pumpUntil([this] { return page->getPatchNameLabel().getText().startsWith("Lead Me"); }, 10000))
        << page->getPatchNameLabel().getText();
    pump(300);
    EXPECT_TRUE(receivedEdits().empty());
}

TEST_F(EditorTest, PatchChosenOnThePedalBecomesThePagesPatch)
{
    connectAndOpen(
        [this](SimulatedPedal& p)
        {
            auto contents = fixturePatch();
            contents.name = "Other One";
            contents.positions.assign(contents.positions.size(), {});
            contents.positions[0].effectId = delayId;
            contents.positions[1].effectId = driveId;
            for (size_t mask : {2u, 3u, 6u}) // no marks on the new chain
                contents.patchParams[mask] = 0;
            contents.patchParams[7] = 42;
            p.setPatchSlot(otherPatch, quorvel::simpedal::buildPedalPatchData(contents));
        });
    ASSERT_EQ(device().editingPatchIndex, editedPatch);

    pedal->selectPatchOnPedal(otherPatch);
    ASSERT_TRUE(pumpUntil([] { return device().editingPatchIndex == otherPatch; }, 20000));
    EXPECT_TRUE(pumpUntil(
        [this]
        {
            return page->getPatchList().getLastRowSelected() == otherPatch &&
                   page->getPatchNameLabel().getText() == "Other One" && !page->getPedalViews().empty() &&
                   page->getPedalViews().front()->getView().effectId == delayId;
        },
        20000))
        << page->getPatchNameLabel().getText() << ", row " << page->getPatchList().getLastRowSelected();
    EXPECT_EQ(page->getPatchNumberLabel().getText(), juce::String(device().getPatchNumberText(otherPatch)));
    EXPECT_EQ(page->getLevelKnob().getValue(), 42.0);
    EXPECT_EQ(page->getPedalViews().at(1)->getView().effectId, driveId);
}
