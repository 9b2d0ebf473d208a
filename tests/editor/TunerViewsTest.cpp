// SPDX-License-Identifier: GPL-3.0-or-later
// The tuner views: what they light for the pedal's tuner bytes, and a view removed while
// the pedal streams tuner data.
#include "ClipTunerPedal.h"
#include "app/SnapshotPixels.h"
#include "editor/BWTunerComponent.h"
#include "editor/ColorTunerComponent.h"
#include "editor/EditorPageComponent.h"
#include "editor/TunerTables.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
// The pixel positions in these tests assume a view of exactly this size; changing it means
// measuring them again.
constexpr int viewWidth = 477;
constexpr int viewHeight = 52;

/** The device's tuner bytes and settings as a view reads them. */
void setTuner(int msb, int lsb, int type = 0, bool colourFlag = true, int kind = 0)
{
    // Writes straight into the shared device object, with no pedal traffic, so a view must be
    // painted after this call to show the values. The casts keep bytes above 127, such as the 200
    // used below. Settings 12 and 14 get fixed values so that a paint does not depend on what an
    // earlier test stored.
    auto& device = QV::getInstance();
    device.tunerMeter = static_cast<uint8_t>(msb);
    device.tunerNote = static_cast<uint8_t>(lsb);
    device.colorTunerDisplay = colourFlag;
    device.instrumentKind = kind;
    device.storeGlobalSetting(12, 5);
    device.storeGlobalSetting(13, type);
    device.storeGlobalSetting(14, 2);
}

juce::Image paintView(juce::Component& view)
{
    // The view needs no window for this: its bounds are set and it is painted directly into an
    // image.
    view.setBounds(0, 0, viewWidth, viewHeight);
    return snapshot::of(view);
}

bool isLit(const juce::Image& image, juce::Point<int> p)
{
    // Goes by opacity, not colour, so green and red arrows both count as lit. The colour is
    // compared separately where it matters.
    return image.getPixelAt(p.x, p.y).getAlpha() > 200;
}

const juce::Colour bwInk(0xff343b3d);

/** The black-and-white view lights with its ink on its own light display. */
bool isInked(const juce::Image& image, juce::Point<int> p)
{
    // The tolerance admits pixels that blend slightly with what lies behind them.
    return snapshot::near(image.getPixelAt(p.x, p.y), bwInk, 40);
}

/** The contrast ratio of two opaque colours, as readability guides count it (1 to 21). */
double contrast(juce::Colour a, juce::Colour b)
{
    // Relative luminance: each channel is made linear, then weighted by how bright the eye finds
    // it. White gives 1 and black 0, so their ratio is 1.05 / 0.05 = 21, while two equal colours
    // give 1.
    const auto luminance = [](juce::Colour c)
    {
        const auto channel = [](juce::uint8 v)
        {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.getRed()) + 0.7152 * channel(c.getGreen()) + 0.0722 * channel(c.getBlue());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

/** The darkest pixel of a run of a row: the ink of an outline that crosses it. */
juce::Colour darkestOfRow(const juce::Image& image, int x0, int x1, int y)
{
    // The run includes x0 and stops before x1; with x1 not above x0 the result is simply the pixel
    // at x0.
    auto darkest = image.getPixelAt(x0, y);
    for (int x = x0 + 1; x < x1; ++x)
        if (image.getPixelAt(x, y).getPerceivedBrightness() < darkest.getPerceivedBrightness())
            darkest = image.getPixelAt(x, y);
    return darkest;
}

// Centres of the filled parts of the black-and-white view's pictures, in view pixels.
juce::Point<int> ledCentre(int position)
{
    // The two outer groups step by 30.5 pixels, and multiplying before halving keeps the half from
    // adding up as an error: position 1 is at 20 + 30 = 50, position 2 at 20 + 61 = 81 and
    // position 5 at 20 + 152 = 172. The three middle positions do not fit that step and are given
    // singly.
    if (position <= 5)
        return {20 + (61 * position) / 2, 10};
    if (position == 6)
        return {203, 10};
    if (position == 7)
        return {228, 10};
    if (position == 8)
        return {254, 10};
    // The right group starts again at position 9, so 9 is at 285 and 14 at 285 + 152 = 437.
    return {285 + (61 * (position - 9)) / 2, 10};
}
const juce::Point<int> flatArrow{192, 38};
const juce::Point<int> sharpArrow{265, 38};

// The colour view.
juce::Colour segmentColour(const juce::Image& image, int segment)
{
    // Segments repeat every 52 pixels, so segment 0 is sampled at x = 24 and segment 8 at x = 440,
    // still inside the view.
    return image.getPixelAt(52 * segment + 24, 14);
}
const juce::Point<int> colourFlatArrow{194, 38};
const juce::Point<int> colourSharpArrow{271, 38};
const juce::Colour dark(0xff152130);
const juce::Colour green(0xffaaf200);
const juce::Colour red(0xffff0000);
} // namespace

/** The views read the one device object; the fixture sets it up for the loopback ports
    before anything builds it. */
class TunerViewTest : public ClipTunerTest
{
};

TEST(TunerTables, NamesComeFromTheBlockOfTheTypeAndKindAndNeverFromOutside)
{
    struct Case
    {
        int type, kind, lsb;
        const char* name;
    };
    // Type 1 with kind 5 gives the same "HC" as kind 1, while kind 0 gives "1". An index outside
    // the tables, whether -1, 13, 127 or 255, gives "__" rather than a read past the end. An empty
    // name is a different result from "__": type 1, kind 0 gives it for index 8.
    const Case cases[] = {
        {0, 0, 0, "A"},  {0, 0, 11, "G#"}, {0, 1, 3, "C"},    {0, 0, 12, "__"}, {1, 0, 1, "1"},
        {6, 0, 7, "7"},  {1, 0, 8, ""},    {1, 1, 1, "HC"},   {1, 1, 6, "LB"},  {1, 1, 2, "1"},
        {1, 5, 1, "HC"}, {0, 0, 13, "__"}, {1, 1, 127, "__"}, {0, 0, -1, "__"}, {1, 255, 255, "__"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TunerTables::displayName(c.type, c.kind, c.lsb), c.name)
            << "type " << c.type << " kind " << c.kind << " lsb " << c.lsb;
}

TEST(TunerTables, ColourDeviationAndSegmentProfiles)
{
    struct Case
    {
        int msb;
        bool hasValue;
        float x;
    };
    // The expected values follow three scales that get finer towards 64. From 60 to 68 a step is
    // 0.02, so 65 gives 0.02; out to 51 and 77 it is 0.1, so 59 gives -0.1; beyond that it is 1,
    // so 126 gives 126 - 77 = 49. The values 0, 127 and 200 carry no deviation at all, which
    // differs from a deviation of 0 at 64.
    const Case cases[] = {{0, false, 0},      {127, false, 0},   {200, false, 0},   {1, true, -50},
                          {50, true, -1},     {51, true, -0.9f}, {59, true, -0.1f}, {60, true, -0.08f},
                          {63, true, -0.02f}, {64, true, 0},     {65, true, 0.02f}, {68, true, 0.08f},
                          {69, true, 0.1f},   {77, true, 0.9f},  {78, true, 1},     {126, true, 49}};
    for (const auto& c : cases)
    {
        const auto x = TunerTables::colourDeviation(c.msb);
        // A fatal check, because reading the value of an empty optional below would be undefined
        // behaviour.
        ASSERT_EQ(x.has_value(), c.hasValue) << "msb " << c.msb;
        if (c.hasValue)
            EXPECT_NEAR(*x, c.x, 1e-5f) << "msb " << c.msb;
    }
    // In tune only the centre segment is lit, fully.
    for (int s = 0; s < 9; ++s)
        EXPECT_FLOAT_EQ(TunerTables::segmentIntensity(s, 0.0f), s == 4 ? 1.0f : 0.0f) << s;
    // The end segments fade with distance but not below 0.6: segment 8 has 0.8 at 40 and 0.6 at
    // 49, and segment 0 still has 0.6 at -1000.
    EXPECT_FLOAT_EQ(TunerTables::segmentIntensity(0, -50.0f), 0.6f);
    EXPECT_FLOAT_EQ(TunerTables::segmentIntensity(8, 49.0f), 0.6f);
    EXPECT_FLOAT_EQ(TunerTables::segmentIntensity(8, 40.0f), 0.8f);
    EXPECT_FLOAT_EQ(TunerTables::segmentIntensity(7, 49.0f), 0.0f);
    EXPECT_FLOAT_EQ(TunerTables::segmentIntensity(2, -20.5f), 1.0f); // rounds away from zero to -21
    // A segment number past the last one, 8, gives no light instead of failing.
    EXPECT_FLOAT_EQ(TunerTables::segmentIntensity(9, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(TunerTables::segmentIntensity(0, -1000.0f), 0.6f);
}

TEST_F(TunerViewTest, BlackAndWhiteLightsThePositionOfTheMsb)
{
    struct Case
    {
        int msb, lsb;
        int litPosition; // -1 none
        bool flat, sharp;
    };
    // Below 7 the flat arrow is expected and above 7 the sharp one, with 7 itself in tune. An lsb
    // of 12 changes this: msb 3 and 10 then light no position, 6 and 8 still light theirs, and the
    // flat arrow disappears while the sharp one stays. An msb of 200 lies past the last position,
    // so only the sharp arrow lights.
    const Case cases[] = {
        {7, 0, 7, false, false},   {3, 5, 3, true, false},     {3, 12, -1, false, false},
        {6, 12, 6, false, false},  {6, 2, 6, true, false},     {8, 12, 8, false, true},
        {10, 12, -1, false, true}, {12, 2, 12, false, true},   {0, 0, 0, true, false},
        {14, 1, 14, false, true},  {200, 99, -1, false, true},
    };
    // One view serves all the cases, so a light left over from the previous case would show up as
    // a failure.
    BWTunerComponent view;
    for (const auto& c : cases)
    {
        setTuner(c.msb, c.lsb);
        const auto image = paintView(view);
        for (int position = 0; position < 15; ++position)
            EXPECT_EQ(isInked(image, ledCentre(position)), position == c.litPosition)
                << "msb " << c.msb << " lsb " << c.lsb << " position " << position;
        EXPECT_EQ(isInked(image, flatArrow), c.flat) << "msb " << c.msb << " lsb " << c.lsb;
        EXPECT_EQ(isInked(image, sharpArrow), c.sharp) << "msb " << c.msb << " lsb " << c.lsb;
    }
}

TEST_F(TunerViewTest, BlackAndWhiteShowsTheFlatSignAndCountOnlyForStringTypes)
{
    BWTunerComponent view;
    const juce::Rectangle<int> flatSign(407, 27, 7, 18);
    // Placed from the right edge, unlike the flat sign, so it moves with the view's width.
    const juce::Rectangle<int> flatCount(viewWidth - 36, 32, 16, 16);
    const juce::Colour ink = bwInk;
    // Both paints use the same msb and lsb, so only the type can account for the difference
    // between them.
    setTuner(7, 3, 0);
    auto chromatic = paintView(view);
    EXPECT_EQ(snapshot::count(chromatic, flatSign, ink, 60), 0);
    EXPECT_EQ(snapshot::count(chromatic, flatCount, ink, 60), 0);
    setTuner(7, 3, 1);
    auto guitar = paintView(view);
    EXPECT_GT(snapshot::count(guitar, flatSign, ink, 60), 0);
    EXPECT_GT(snapshot::count(guitar, flatCount, ink, 60), 0);
}

/** The black-and-white view where the user sees it: on the editor page's strip of a
    connected pedal without the colour tuner, painted as the page paints. */
static void expectTheBlackAndWhiteTunerReadsOnThePage(const char* pedal)
{
    auto& device = QV::getInstance();
    // Cleared before the page builds its tuner view. This is what gets the black-and-white view on
    // a pedal whose own connection may have set the flag, and the check after showTuner confirms
    // it.
    device.colorTunerDisplay = false;
    EditorPageComponent page;
    page.setSize(1600, 900);
    page.showTuner(true);
    ASSERT_NE(dynamic_cast<BWTunerComponent*>(page.getTunerView()), nullptr) << pedal;
    // ledCentre counts from the view's corner, but the snapshot covers the whole page, so each
    // position is shifted by this origin before it is read.
    const auto origin = page.getTunerView()->getPosition();
    constexpr int lit = 3;
    // Passes false for the flag, because setTuner's default would turn the colour display on
    // again.
    setTuner(lit, 5, 0, false);
    const auto image = snapshot::of(page);
    const auto at = [&](juce::Point<int> p) { return image.getPixelAt(origin.x + p.x, origin.y + p.y); };

    // Takes both ends, the lit position and the two inner ends of the outer groups.
    for (int position : {0, lit, 5, 9, 14})
    {
        const auto centre = ledCentre(position);
        // What lies behind the segment: the view's display, below the row of segments.
        const auto behind = at({centre.x, 24});
        // For the lit position this is the ink that fills it; for the others it is the display
        // seen through the outline.
        const auto shown = at(centre);
        if (position == lit)
        {
            EXPECT_GE(contrast(shown, behind), 4.5)
                << pedal << ": lit " << snapshot::hex(shown) << " on " << snapshot::hex(behind);
        }
        else
        {
            // Scans from 15 pixels left of the centre up to the centre, which crosses the left
            // edge of the outline. The darkest pixel stands for the line, so its exact column does
            // not have to be known.
            const auto outline =
                darkestOfRow(image, origin.x + centre.x - 15, origin.x + centre.x, origin.y + centre.y);
            // An outline is held to 3, the lit segment to 4.5: the usual minimums for graphic
            // parts and for text.
            EXPECT_GE(contrast(outline, behind), 3.0)
                << pedal << ": unlit " << snapshot::hex(outline) << " on " << snapshot::hex(behind);
            // Lit and unlit differ at a glance: an unlit segment shows the display inside.
            EXPECT_GE(contrast(at(ledCentre(lit)), shown), 4.5) << pedal << " position " << position;
        }
    }
    // The note name and the reference pitch, in the same ink.
    EXPECT_GT(snapshot::count(image, page.getTunerView()->getBounds().withTrimmedLeft(208).withWidth(40),
                              bwInk, 40),
              20)
        << pedal;
    page.showTuner(false);
}

TEST_F(TunerViewTest, BlackAndWhiteReadsOnTheStripOfAnOlderPedal)
{
    connectPedal(SimulatedPedal::Model::older);
    // The flag must be off from the connection alone here, before the helper clears it, or this
    // would not be the view such a pedal's user gets.
    ASSERT_FALSE(device().colorTunerDisplay.load());
    expectTheBlackAndWhiteTunerReadsOnThePage("older pedal");
}

TEST_F(TunerViewTest, BlackAndWhiteReadsOnTheDarkStripOfANewerPedal)
{
    // The flag is not checked first as for the older pedal; the helper turns it off, so the same
    // view is judged on this pedal's strip.
    connectPedal(SimulatedPedal::Model::guitar);
    expectTheBlackAndWhiteTunerReadsOnThePage("newer pedal");
}

TEST_F(TunerViewTest, ColourSegmentsAndArrows)
{
    struct Case
    {
        int msb;
        bool flag;
        int litSegment; // -1 none
        juce::Colour litColour;
        bool flatArrow, sharpArrow;
        juce::Colour arrowColour;
    };
    // The lit segment follows from the deviation: 64 gives 0 and lights the centre in green with
    // both arrows, 30 gives 30 - 51 = -21 and lights segment 2 in red with the flat arrow, and 108
    // gives 108 - 77 = 31 and lights segment 7 with the sharp one. The last case repeats 64
    // without the flag, and everything stays dark.
    const Case cases[] = {
        {64, true, 4, green, true, true, juce::Colour(0xff7ed321)},
        {0, true, -1, dark, false, false, {}},
        {127, true, -1, dark, false, false, {}},
        {30, true, 2, red, true, false, juce::Colour(0xffe8322e)},
        {108, true, 7, red, false, true, juce::Colour(0xffe8322e)},
        {64, false, -1, dark, false, false, {}},
    };
    ColorTunerComponent view;
    for (const auto& c : cases)
    {
        // The name and type stay the same throughout; only the msb and the flag vary.
        setTuner(c.msb, 0, 0, c.flag);
        const auto image = paintView(view);
        for (int s = 0; s < 9; ++s)
            EXPECT_TRUE(snapshot::near(segmentColour(image, s), s == c.litSegment ? c.litColour : dark, 3))
                << "msb " << c.msb << " flag " << c.flag << " segment " << s << " is "
                << snapshot::hex(segmentColour(image, s));
        EXPECT_EQ(isLit(image, colourFlatArrow), c.flatArrow) << "msb " << c.msb << " flag " << c.flag;
        EXPECT_EQ(isLit(image, colourSharpArrow), c.sharpArrow) << "msb " << c.msb << " flag " << c.flag;
        if (c.flatArrow)
            EXPECT_TRUE(
                snapshot::near(image.getPixelAt(colourFlatArrow.x, colourFlatArrow.y), c.arrowColour, 40))
                << snapshot::hex(image.getPixelAt(colourFlatArrow.x, colourFlatArrow.y));
        if (c.sharpArrow)
            EXPECT_TRUE(
                snapshot::near(image.getPixelAt(colourSharpArrow.x, colourSharpArrow.y), c.arrowColour, 40))
                << snapshot::hex(image.getPixelAt(colourSharpArrow.x, colourSharpArrow.y));

        // The name and the reference pitch are drawn with or without the flag.
        const auto white = juce::Colours::white;
        EXPECT_GT(snapshot::count(image, {208, 28, 48, 24}, white, 30), 0) << "msb " << c.msb;
        EXPECT_GT(snapshot::count(image, {viewWidth - 110, 32, 24, 16}, juce::Colour(0xffe1f8ff), 30), 0);
    }
}

//==============================================================================
class TunerStreamTest : public ClipTunerTest
{
};

/** A view that counts its paints, on the desktop so that repaints really paint. */
template <typename View>
struct CountingView : View
{
    // Counted before the real painting starts, so a value read later includes each paint begun so
    // far.
    std::atomic<int> paints{0};
    void paint(juce::Graphics& g) override
    {
        ++paints;
        View::paint(g);
    }
};

TEST_F(TunerStreamTest, ViewsRepaintWhileThePedalStreamsAndCanBeRemovedMeanwhile)
{
    connectPedal();
    ASSERT_EQ(device().getState(), DeviceState::Connected);
    // From the start of the thread until its join this test uses no fatal checks: returning early
    // would destroy a thread that can still be joined, which ends the whole process. The flag is
    // captured by reference and so must outlive the thread too.
    std::atomic<bool> streaming{true};
    // The thread gets its own copy of this handle instead of reading the fixture's member while
    // the test runs.
    auto sim = pedal;
    std::thread stream(
        [&streaming, sim]
        {
            uint8_t msb = 0;
            while (streaming)
            {
                // A MIDI control change on the first channel, controller 0x62 with the low byte
                // and 0x63 with the high one. The remainders keep the values to 0 to 12 and 0 to
                // 127, within the seven bits of a MIDI data byte. The counter advances after the
                // second message, so both come from the same count.
                sim->sendUnsolicited({0xB0, 0x62, static_cast<uint8_t>(msb % 13)});
                sim->sendUnsolicited({0xB0, 0x63, static_cast<uint8_t>(msb++ % 128)});
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });

    {
        CountingView<BWTunerComponent> view;
        view.setBounds(0, 0, viewWidth, viewHeight);
        // Without a window of its own the view would not get real paints from repaint requests,
        // and the count would stand still.
        view.addToDesktop(0);
        view.setVisible(true);
        const int before = view.paints;
        // At least four further paints are needed, so the first paint of a newly shown view is not
        // enough to pass.
        EXPECT_TRUE(pumpUntil([&] { return view.paints > before + 3; }, 20000)) << "paints " << view.paints;
    }

    // The editor page shows and removes views as the tuner goes on and off; the stream
    // keeps arriving on the device's threads throughout.
    for (int round = 0; round < 40; ++round)
    {
        std::unique_ptr<TunerComponent> view;
        if (round % 2 == 0)
            view = std::make_unique<BWTunerComponent>();
        else
            view = std::make_unique<ColorTunerComponent>();
        view->setBounds(0, 0, viewWidth, viewHeight);
        view->addToDesktop(0);
        view->setVisible(true);
        // The pumping time varies from 5 to 11 over the rounds, so that the removal falls at
        // different moments of the stream.
        pump(5 + round % 7);
        view.reset();
        // Every third round pumps for 0 and goes on to the next view; the others give messages
        // queued for the removed view a chance to run while it is gone.
        pump(round % 3);
    }
    // The sender is stopped and joined first, then the pump handles what it had already sent, so
    // the state is checked after the last tuner data rather than in the middle of it.
    streaming = false;
    stream.join();
    pump(100);
    EXPECT_EQ(device().getState(), DeviceState::Connected);
}
