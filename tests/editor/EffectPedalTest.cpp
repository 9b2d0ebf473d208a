// SPDX-License-Identifier: GPL-3.0-or-later
// The pedal views of the editor page: knobs turned with the mouse reach the pedal, the
// knob mapping, the tempo knob, the footswitch and what each kind of unit shows.
#include "EditorFixture.h"
#include "app/EmbeddedImage.h"
#include "app/SnapshotPixels.h"
#include "editor/EffectKnobMapping.h"
#include "editor/EffectPickerComponent.h"

#include <functional>

namespace
{
struct MappingCase
{
    double position;
    int minimum, maximum, value;
};

} // namespace

TEST(EffectKnobMapping, PositionsGiveTheRoundedValue)
{
    const MappingCase cases[] = {
        {0.7, 0, 10, 7},                                            // 10 x 0.7 is just below 7 in floats
        {1.0, 0, 10, 10},    {0.0, 0, 10, 0},     {0.05, 0, 10, 1}, // a half rounds away from zero
        {0.5, 40, 250, 145},                                        // the tempo knob
        {0.0, 40, 250, 40},  {1.0, 40, 250, 250}, {0.3, 0, 4000, 1200},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EffectKnobMapping::valueForPosition(c.position, c.minimum, c.maximum), c.value)
            << c.position << " of " << c.minimum << "-" << c.maximum;

    EXPECT_DOUBLE_EQ(EffectKnobMapping::positionForValue(7, 0, 10), 0.7);
    EXPECT_DOUBLE_EQ(EffectKnobMapping::positionForValue(145, 40, 250), 0.5);
    EXPECT_EQ(EffectKnobMapping::positionForValue(11, 0, 10), 0.0); // above the range
    EXPECT_EQ(EffectKnobMapping::positionForValue(5, 0, 0), 0.0);   // no range
}

TEST_F(EditorTest, KnobDraggedWithTheMouseReachesThePedal)
{
    connectAndOpen();
    auto& drive = *page->getPedalViews().at(2);
    ASSERT_EQ(drive.getSlotIndex(), 1);
    ASSERT_EQ(drive.getUnitIndex(), 2);
    auto& knob = drive.getKnob(0);
    ASSERT_EQ(drive.getKnobValue(0), 3);
    pedal->clearReceivedMessages();

    const auto centre = knob.getLocalBounds().getCentre();
    drag(knob, centre, centre.translated(0, -40));

    const int sent = drive.getKnobValue(0);
    EXPECT_GT(sent, 3);
    ASSERT_TRUE(pumpUntil([&] { return pedalParam(2, 0) == static_cast<uint32_t>(sent); }, 10000))
        << "pedal holds " << pedalParam(2, 0) << ", knob sent " << sent;
    const auto edits = receivedEdits();
    ASSERT_FALSE(edits.empty());
    EXPECT_EQ(edits.back(), (Edit{2, 2, sent})); // unit, parameter number + 2, value
}

TEST_F(EditorTest, KnobPositionsSendTheirValues)
{
    connectAndOpen([](SimulatedPedal& p) { p.setGlobalSetting(2, 100); });
    // The compressor's first knob has maximum 10; the delay's third knob is the tempo.
    auto& comp = *page->getPedalViews().at(0);
    comp.getKnob(0).setValue(0.7, juce::sendNotificationSync);
    EXPECT_TRUE(pumpUntil([&] { return pedalParam(0, 0) == 7; }, 10000)) << pedalParam(0, 0);

    auto& delay = *page->getPedalViews().at(4);
    ASSERT_EQ(delay.getUnitIndex(), 4);
    ASSERT_TRUE(delay.getView().params.at(2).showsTempo);
    delay.getKnob(2).setValue(0.5, juce::sendNotificationSync);
    EXPECT_EQ(device().getGlobalSetting(2), 145);
    EXPECT_TRUE(pumpUntil([&] { return pedal->getGlobalSettings()[2] == 145; }, 10000));
    EXPECT_EQ(pedalParam(4, 2), 5u); // the tempo is not a patch parameter
    EXPECT_TRUE(pumpUntil([&] { return page->getTempoLabel().getText() == "145 BPM"; }, 10000));
}

TEST_F(EditorTest, FootswitchSendsPressReleaseAndDoublePress)
{
    connectAndOpen();
    auto& drive = *page->getPedalViews().at(2);
    const auto footswitchEdits = [this]
    {
        std::vector<int> values;
        for (const auto& e : receivedEdits())
            if (e.unit == 90 && e.param == 2) // the footswitch unit, the drive's place in the window
                values.push_back(e.value);
        return values;
    };
    pedal->clearReceivedMessages();
    auto t = juce::Time::currentTimeMillis();
    click(drive.getFootswitch(), t);
    click(drive.getFootswitch(), t);
    ASSERT_TRUE(pumpUntil([&] { return footswitchEdits().size() == 4; }, 10000))
        << ::testing::PrintToString(footswitchEdits()) << " of " << receivedEdits().size();
    EXPECT_EQ(footswitchEdits(), (std::vector<int>{1, 0, 2, 0}));

    pump(600); // more than the double-press time since the first press
    pedal->clearReceivedMessages();
    click(drive.getFootswitch(), t);
    pump(600);
    click(drive.getFootswitch(), t);
    ASSERT_TRUE(pumpUntil([&] { return footswitchEdits().size() == 4; }, 10000));
    EXPECT_EQ(footswitchEdits(), (std::vector<int>{1, 0, 1, 0}));
}

TEST_F(EditorTest, UnitsShowWhatThePedalHas)
{
    connectAndOpen();
    const auto& views = page->getPedalViews();
    // A double-width effect gives two views of one slot, the rest one view per unit.
    ASSERT_EQ(views.size(), 11u);
    EXPECT_EQ(views[0]->getPart(), EffectPedalComponent::leftHalf);
    EXPECT_EQ(views[1]->getPart(), EffectPedalComponent::rightHalf);
    EXPECT_EQ(views[0]->getSlotIndex(), 0);
    EXPECT_EQ(views[1]->getSlotIndex(), 0);
    EXPECT_EQ(views[1]->getView().params.at(0).paramIndex, 4); // parameters 5 to 8
    EXPECT_EQ(views[1]->getView().params.at(3).range.maxValue, 20);
    EXPECT_FALSE(views[1]->getTypeButton().isShowing());
    for (size_t i = 2; i < views.size(); ++i)
    {
        EXPECT_EQ(views[i]->getUnitIndex(), static_cast<int>(i));
        EXPECT_EQ(views[i]->getSlotIndex(), static_cast<int>(i) - 1);
    }
    EXPECT_EQ(page->getOverview().getNumSlotItems(), 10);

    // A knob without a parameter is disabled, a parameter of range 0 sits at 0.
    auto& drive = *views[2];
    EXPECT_EQ(drive.getView().params.at(3).range.maxValue, 0);
    EXPECT_EQ(drive.getKnob(3).getValue(), 0.0);
    auto& hall = *views[3];
    EXPECT_FALSE(hall.getKnob(2).isEnabled()); // "Dummy"
    EXPECT_TRUE(hall.getKnob(1).isEnabled());

    EXPECT_NE(views[5]->getView().flags & EffectPedalComponent::missingEffectFlag, 0);
    EXPECT_NE(views[6]->getView().flags & EffectPedalComponent::emptyUnitFlag, 0);

    // Every kind paints, at the size the page gives it and at the smallest.
    for (const auto& view : views)
    {
        const auto image = view->createComponentSnapshot(view->getLocalBounds());
        EXPECT_TRUE(image.isValid());
        view->setSize(87, 95);
        view->createComponentSnapshot(view->getLocalBounds());
    }
}

TEST_F(EditorTest, PickerOpensForTheViewsSlotAndSurvivesARebuild)
{
    connectAndOpen();
    auto* drive = page->getPedalViews().at(2).get();
    auto t = juce::Time::currentTimeMillis();
    click(drive->getTypeButton(), t);
    auto* window = dynamic_cast<juce::DialogWindow*>(juce::Component::getCurrentlyModalComponent());
    ASSERT_NE(window, nullptr);
    auto* picker = dynamic_cast<EffectPickerComponent*>(window->getContentComponent());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->getSlotIndex(), 2); // the drive's unit, behind the double-width compressor
    EXPECT_TRUE(drive->selected.load());

    // The pedal reports the patch again while the picker is open: the page rebuilds and
    // keeps the open picker's unit marked.
    juce::Component::SafePointer<EffectPedalComponent> shown(drive);
    device().rereadEditingPatch();
    ASSERT_TRUE(pumpUntil([&] { return shown == nullptr && page->getPedalViews().size() == 11; }));
    drive = page->getPedalViews().at(2).get();
    EXPECT_TRUE(drive->selected.load());

    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    EXPECT_TRUE(pumpUntil([&] { return !page->getPedalViews().at(2)->selected.load(); }));
}

TEST_F(EditorTest, KnobOfAParameterPastTheSlotsValuesIsStillSent)
{
    // The drive's fourth knob stands for its 21st parameter, past the 19 values a slot
    // record holds: the value is not written into the patch, and still goes out.
    connectAndOpen(
        [](SimulatedPedal& p)
        {
            SimulatedPedal::EffectModuleInfo drive;
            drive.fileName = "DRIVE.KD2";
            drive.effectId = driveId;
            drive.params.assign(21, {100, 0, 0, 0});
            drive.params[20].flags = 0x8000; // the fourth knob's parameter
            drive.paramNames = {"GAIN", "TONE", "LEVEL", "BLEND"};
            p.setEffectModules({drive});
        });
    auto& view = *page->getPedalViews().at(2);
    ASSERT_EQ(view.getView().params.at(3).paramIndex, 20);
    std::vector<int32_t> before;
    {
        std::lock_guard<std::mutex> guard(device().patchLock);
        before = device().getEditingPatch()->slots.at(1).params;
    }
    pedal->clearReceivedMessages();
    view.getKnob(3).setValue(0.42, juce::sendNotificationSync);
    EXPECT_TRUE(pumpUntil([&] { return !receivedEdits().empty(); }, 10000));
    ASSERT_FALSE(receivedEdits().empty());
    EXPECT_EQ(receivedEdits().back(), (Edit{2, 22, 42}));
    std::lock_guard<std::mutex> guard(device().patchLock);
    EXPECT_EQ(device().getEditingPatch()->slots.at(1).params, before);
}

TEST_F(EditorTest, LooperShowsItsParametersForAWhileAfterAKnobTurn)
{
    connectAndOpen(
        [this](SimulatedPedal& p)
        {
            auto contents = fixturePatch();
            contents.patchParams[5] = 1u << 2; // the drive's unit is a looper
            p.setPatchSlot(editedPatch, quorvel::simpedal::buildPedalPatchData(contents));
        });
    auto& looper = *page->getPedalViews().at(2);
    ASSERT_NE(looper.getView().flags & EffectPedalComponent::looperFlag, 0);
    EXPECT_FALSE(looper.isShowingParameters());
    looper.createComponentSnapshot(looper.getLocalBounds()); // the state display

    looper.getKnob(1).setValue(0.3, juce::sendNotificationSync);
    EXPECT_TRUE(looper.isShowingParameters());
    looper.createComponentSnapshot(looper.getLocalBounds());
    // Back to the state display once the knob rests (2 s, shortened under test timing).
    EXPECT_TRUE(pumpUntil([&] { return !looper.isShowingParameters(); }, 10000));
}

TEST_F(EditorTest, PedalLayoutCutsEachProductOfItsScale)
{
    // s = width / 240; every product is cut to whole pixels before it is added or taken
    // away, and width / 2 keeps its half.
    struct Case
    {
        int width;
        int knobX[4];
        int knobY, knobSize;
        int footswitchX, footswitchY, footswitchSize;
        juce::Rectangle<int> type;
    };
    const Case cases[] = {
        {240, {8, 66, 124, 182}, 104, 54, 94, 206, 52, {100, 3, 60, 16}},
        {197, {6, 53, 100, 147}, 85, 44, 77, 169, 42, {82, 2, 49, 13}},
        {150, {5, 41, 77, 113}, 65, 33, 59, 128, 32, {62, 1, 37, 10}},
        {121, {4, 33, 62, 91}, 52, 27, 47, 103, 26, {50, 1, 30, 8}},
        {300, {10, 82, 154, 226}, 130, 67, 118, 257, 65, {125, 3, 75, 20}},
    };
    EffectPedalComponent view(0, 0, EffectPedalComponent::singlePart);
    for (const auto& c : cases)
    {
        view.setSize(c.width, c.width * 11 / 10);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(view.getKnob(i).getBounds(),
                      juce::Rectangle<int>(c.knobX[i], c.knobY, c.knobSize, c.knobSize))
                << "width " << c.width << " knob " << i;
        EXPECT_EQ(view.getFootswitch().getBounds(),
                  juce::Rectangle<int>(c.footswitchX, c.footswitchY, c.footswitchSize, c.footswitchSize))
            << "width " << c.width;
        EXPECT_EQ(view.getTypeButton().getBounds(), c.type) << "width " << c.width;
    }
}

TEST_F(EditorTest, NoteLengthsStandWhereTheColumnPlacesThem)
{
    // The drive's first parameter without its fader, which would take the value's place.
    driveGainFlags = 0x8000;
    connectAndOpen();
    auto& drive = *page->getPedalViews().at(2);
    ASSERT_EQ(drive.getUnitIndex(), 2);
    const auto unit = static_cast<uint8_t>(drive.getUnitIndex());
    const auto paintWithValue = [&](const char* text)
    {
        pedal->setDisplayRecords({{unit, 2, 0, text}});
        device().requestDisplayParams(unit, false, 0);
        drive.reloadParameters();
        drive.setSize(240, 264); // scale 1: picture pixels are pedal pixels
        return drive.createComponentSnapshot(drive.getLocalBounds());
    };
    const auto quarter = paintWithValue("\x19");
    ASSERT_EQ(drive.getView().params.at(0).glyph, 0x19);
    const auto quarterTimesTwo = paintWithValue("\x19 x2");
    ASSERT_EQ(drive.getView().params.at(0).multiplier, 2);

    // The first column starts at 16; its value graphic spans y 74 to 100.
    constexpr int column = 16, top = 74, bottom = 100;
    const juce::Colour ink(0xff343b3d);
    const auto leftmost = [&](const std::function<bool(int, int)>& marked)
    {
        for (int x = column; x < 120; ++x)
            for (int y = top; y < bottom; ++y)
                if (marked(x, y))
                    return x;
        return -1;
    };

    // The picture at x + 12: its own first inked column, at half size, lands there.
    const auto picture = getEmbeddedImage("Pedal_Note_Quarter.png");
    ASSERT_TRUE(picture.isValid());
    int margin = -1;
    for (int x = 0; x < picture.getWidth() && margin < 0; ++x)
        for (int y = 0; y < picture.getHeight(); ++y)
            if (picture.getPixelAt(x, y).getAlpha() > 128)
            {
                margin = x;
                break;
            }
    const int noteX =
        leftmost([&](int x, int y) { return snapshot::near(quarter.getPixelAt(x, y), ink, 90); });
    EXPECT_NEAR(noteX, column + 12 + margin / 2, 1);

    // The multiplier's text at x + 28: what the second paint adds begins there.
    const int textX =
        leftmost([&](int x, int y)
                 { return !snapshot::near(quarter.getPixelAt(x, y), quarterTimesTwo.getPixelAt(x, y), 40); });
    EXPECT_GE(textX, column + 28);
    EXPECT_LE(textX, column + 28 + 3);
}
