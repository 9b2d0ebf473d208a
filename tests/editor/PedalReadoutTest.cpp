// SPDX-License-Identifier: GPL-3.0-or-later
// What the pedal views read out: the number under a knob follows the knob while it is
// turned, on either half of a double-width effect; the right half shows its own
// parameters after another patch and after a reconnect; and at the page's default size
// a fader's caption and value keep clear of its marks.
#include "EditorFixture.h"

namespace
{
constexpr int otherPatch = 7;

std::vector<std::string> names(const EffectPedalComponent& view)
{
    std::vector<std::string> shown;
    for (const auto& parameter : view.getView().params)
        shown.push_back(parameter.name);
    return shown;
}

std::vector<std::string> values(const EffectPedalComponent& view)
{
    std::vector<std::string> shown;
    for (const auto& parameter : view.getView().params)
        shown.push_back(parameter.valueText);
    return shown;
}
} // namespace

TEST_F(EditorTest, NumberUnderAKnobFollowsItWhileItIsTurned)
{
    connectAndOpen();
    struct Case
    {
        size_t view;
        int knob;
    };
    // The drive, and the right half of the double-width compressor (its fifth parameter,
    // sent for the effect's first unit).
    for (const auto& c : {Case{2, 0}, Case{1, 0}})
    {
        SCOPED_TRACE("view " + std::to_string(c.view));
        auto& view = *page->getPedalViews().at(c.view);
        auto& knob = view.getKnob(c.knob);
        const int before = view.getKnobValue(c.knob);
        ASSERT_EQ(view.getView().params.at(static_cast<size_t>(c.knob)).valueText, std::to_string(before));

        // Pressed and moved up; the button stays down while the readout is looked at.
        const auto start = page->getLocalPoint(&knob, knob.getLocalBounds().getCentre());
        auto t = juce::Time::currentTimeMillis();
        const auto down = juce::ModifierKeys::leftButtonModifier;
        mouse(start, {}, t);
        mouse(start, down, t += 10);
        for (int i = 1; i <= 8; ++i)
        {
            mouse(start.translated(0, -5 * i), down, t += 10);
            pump(5);
        }
        const int turned = view.getKnobValue(c.knob);
        ASSERT_NE(turned, before);
        EXPECT_TRUE(pumpUntil(
            [&] {
                return view.getView().params.at(static_cast<size_t>(c.knob)).valueText ==
                       std::to_string(turned);
            },
            10000))
            << "shows " << view.getView().params.at(static_cast<size_t>(c.knob)).valueText << ", sent "
            << turned;
        mouse(start.translated(0, -40), {}, t += 10);
        pump(20);
    }
}

TEST_F(EditorTest, RightHalfOfADoubleWidthEffectShowsItsOwnParameters)
{
    // Another patch whose second unit holds an effect of its own, the reverb.
    connectAndOpen(
        [this](SimulatedPedal& p)
        {
            auto contents = fixturePatch();
            contents.name = "Other";
            contents.positions[0].effectId = driveId;
            contents.positions[1].effectId = hallId;
            contents.positions[1].on = true;
            p.setPatchSlot(otherPatch, quorvel::simpedal::buildPedalPatchData(contents));
        });
    const std::vector<std::string> secondNames{"MIX", "GAIN", "KNEE", "BLEND"},
        secondValues{"7", "8", "9", "10"};
    const auto rightHalf = [this]() -> EffectPedalComponent& { return *page->getPedalViews().at(1); };
    ASSERT_EQ(rightHalf().getPart(), EffectPedalComponent::rightHalf);
    EXPECT_EQ(names(rightHalf()), secondNames);
    EXPECT_EQ(values(rightHalf()), secondValues);

    editPatch(otherPatch);
    ASSERT_EQ(page->getPedalViews().at(1)->getView().effectId, hallId);
    EXPECT_EQ(names(*page->getPedalViews().at(1)).at(0), "DECAY");
    editPatch(editedPatch);
    ASSERT_TRUE(settleDeviceNotifications());
    EXPECT_EQ(names(rightHalf()), secondNames);
    EXPECT_EQ(values(rightHalf()), secondValues);

    // Unplugged and connected again by the port check.
    device().disconnect();
    ASSERT_TRUE(pumpUntil([] { return device().getState() == DeviceState::Disconnected; }));
    device().reset();
    ASSERT_TRUE(pumpUntil([] { return device().getState() == DeviceState::Connected; }, 60000))
        << device().getLastError();
    device().enterEditMode();
    editPatch(editedPatch);
    ASSERT_TRUE(settleDeviceNotifications());
    ASSERT_EQ(rightHalf().getPart(), EffectPedalComponent::rightHalf);
    EXPECT_EQ(names(rightHalf()), secondNames);
    EXPECT_EQ(values(rightHalf()), secondValues);
}

// The drive's faders at the page's default size and with the pedals at full width: what
// its captions and values ink (the picture less the one painted with blank texts) never
// touches what the fader inks.
TEST_F(EditorTest, FaderCaptionsAndValuesKeepClearOfTheirMarks)
{
    connectAndOpen();
    auto& drive = *page->getPedalViews().at(2);
    ASSERT_NE(drive.getView().flags & EffectPedalComponent::faderFlag, 0);
    const auto unit = static_cast<uint8_t>(drive.getUnitIndex());
    const auto paint = [&](bool blankTexts)
    {
        std::vector<SimulatedPedal::DisplayRecord> records;
        if (blankTexts)
            for (uint8_t number = 2; number < 6; ++number)
                for (const uint8_t flags : {uint8_t{1}, uint8_t{0}})
                    records.push_back({unit, number, flags, " "});
        pedal->setDisplayRecords(records);
        device().requestDisplayParams(unit, false, 0);
        drive.reloadParameters();
        return drive.createComponentSnapshot(drive.getLocalBounds(), true, 1.0f);
    };
    const juce::Colour display(0xffd8f7ff);
    const auto differs = [](juce::Colour a, juce::Colour b)
    {
        return std::abs(a.getRed() - b.getRed()) + std::abs(a.getGreen() - b.getGreen()) +
                   std::abs(a.getBlue() - b.getBlue()) >
               90;
    };

    // The page in the main window at its default size, then the pedals at full width.
    for (const int pageWidth : {1280, 0})
    {
        if (pageWidth == 0)
            page->getMaxButton().triggerClick();
        else
            page->setSize(pageWidth, 602);
        ASSERT_TRUE(pumpUntil([&] { return pageWidth != 0 || drive.getWidth() < 120; }));
        pump(50);
        SCOPED_TRACE("pedal width " + std::to_string(drive.getWidth()));
        const auto withTexts = paint(false);
        const auto blank = paint(true);
        ASSERT_EQ(drive.getView().params.at(0).name, " ");
        const auto s = static_cast<float>(drive.getWidth()) / 240.0f;
        // The rows of the captions, faders and values, below the name plate and within the
        // display's edge.
        const int top = static_cast<int>(std::ceil(60 * s)), bottom = static_cast<int>(100 * s);
        int textPixels = 0, touching = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < withTexts.getWidth(); ++x)
            {
                if (!differs(withTexts.getPixelAt(x, y), blank.getPixelAt(x, y)))
                    continue;
                ++textPixels;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if (y + dy >= top && y + dy < bottom && blank.getBounds().contains(x + dx, y + dy) &&
                            differs(blank.getPixelAt(x + dx, y + dy), display))
                        {
                            ++touching;
                            dx = dy = 2;
                        }
            }
        EXPECT_GT(textPixels, 20);
        EXPECT_EQ(touching, 0) << "of " << textPixels << " inked by the texts";
    }
    pedal->setDisplayRecords({});
}
