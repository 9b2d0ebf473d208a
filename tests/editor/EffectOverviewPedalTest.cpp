// SPDX-License-Identifier: GPL-3.0-or-later
// The chain overview with the simulated pedal connected: add mode against the pedal's
// slot limit, a slot moved by the mouse until the pedal's chain comes back, what it
// draws for the pedal's effects, and which clipboard clips it accepts.
#include "EditorChainFixture.h"

#include "app/MessageThreadHandOff.h"
#include "device/PatchClipFile.h"
#include "editor/EffectOverviewComponent.h"

namespace
{
constexpr int stripWidth = 495, stripHeight = 56;
const juce::Colour lineColour(0xff282f39);

/** A picture of its own colour per effect, so the drawn order can be read back. */
juce::Colour colourOf(uint32_t effectId)
{
    return juce::Colour::fromHSV(static_cast<float>((effectId >> 24) % 12) / 12.0f, 0.8f, 0.9f, 1.0f);
}

juce::Image iconOf(uint32_t effectId)
{
    juce::Image image(juce::Image::ARGB, 64, 64, true);
    juce::Graphics(image).fillAll(colourOf(effectId));
    return image;
}

/** What the editor page does with the strip: fills it from the editing patch (key =
    slot + 1), sends a drag's move to the pedal and refills on the pedal's answer. */
struct PageStandIn : EffectOverviewComponent::Listener, QuorvelDeviceDelegate
{
    explicit PageStandIn(EffectOverviewComponent& s) : strip(s)
    {
        prepareForHandOff(strip);
        QV::getInstance().addListener(this);
    }
    ~PageStandIn() override { QV::getInstance().removeListener(this); }

    void refill()
    {
        auto& device = QV::getInstance();
        strip.clearSlots();
        std::lock_guard<std::mutex> guard(device.patchLock);
        const PatchRecord* patch = device.getEditingPatch();
        if (patch == nullptr)
            return;
        const auto effects = patch->getEffects(device.effects, device.bypassEffect, device.invalidEffect);
        for (size_t w = 0; w < effects.size() && w < patch->slots.size(); ++w)
        {
            const uint32_t id = effects[w]->effectId;
            strip.addSlot(static_cast<int>(w) + 1, id != 0 ? iconOf(id) : juce::Image(), patch->slots[w].wide,
                          false, false, id == 0);
        }
        ++refills;
    }

    void editingPatchChanged() override
    {
        handOffToMessageThread(&strip, [this](EffectOverviewComponent&) { refill(); });
    }
    void slotsChanged(EffectOverviewComponent*) override {}
    void effectMoved(EffectOverviewComponent*, int from, int to) override
    {
        QV::getInstance().moveEffectSlotAsync(static_cast<uint8_t>(from), static_cast<uint8_t>(to));
    }

    EffectOverviewComponent& strip;
    int refills = 0;
};

struct ClickRecorder : EffectOverviewComponent::Listener
{
    std::vector<int> clicks, drops;
    void slotsChanged(EffectOverviewComponent*) override {}
    void effectSlotClicked(int key) override { clicks.push_back(key); }
    void clipDropped(int index) override { drops.push_back(index); }
};

class EffectOverviewPedalTest : public EditorChainTest
{
protected:
    void TearDown() override
    {
        window.reset();
        EditorChainTest::TearDown();
    }

    void showStrip()
    {
        window = std::make_unique<PeerWindow>(strip, juce::Rectangle<int>(100, 100, stripWidth, stripHeight));
    }

    juce::Image paintStrip() { return strip.createComponentSnapshot(strip.getLocalBounds(), false, 1.0f); }

    EffectOverviewComponent strip;
    std::unique_ptr<PeerWindow> window;
};
} // namespace

// Add mode offers the gaps between slots while the chain has room on the pedal, with
// the insertion marker at the gap under the mouse; a full chain leaves normal mode.
TEST_F(EffectOverviewPedalTest, AddModeOffersGapsUntilThePedalsSlotsAreFull)
{
    connectAndEdit(5,
                   [this] {
                       pedal->setPatchSlot(5, patchOf("Three", {chain::comp, chain::drive, chain::phaser}));
                   });
    ASSERT_EQ(device().patchCompatibility.version, 11);
    showStrip();
    ClickRecorder recorder;
    strip.addListener(&recorder);
    for (int key = 1; key <= 3; ++key)
        strip.addSlot(key, iconOf(chain::comp), false, false, false, false);

    strip.setMode(EffectOverviewComponent::addMode);
    ASSERT_EQ(strip.getMode(), EffectOverviewComponent::addMode);
    const int x0 = strip.getFirstSlotX();
    struct Row
    {
        int x, hoverKey;
    };
    for (const Row& row : {Row{x0 - 4, 0}, Row{x0 + 44 + 5, 1}, Row{x0 + 22, -1}, Row{x0 + 132 + 8, 3}})
    {
        recorder.clicks.clear();
        window->move(strip, {row.x, 28});
        EXPECT_EQ(strip.getHoverKey(), row.hoverKey) << "x " << row.x;
        if (row.hoverKey >= 0)
        {
            // The red marker stands at the gap, drawn half size from 6 px left of it.
            const int gapX = x0 + 44 * row.hoverKey;
            const auto marker = paintStrip().getPixelAt(gapX, 20);
            EXPECT_GT(marker.getRed(), 0xc0) << "x " << row.x;
            EXPECT_LT(marker.getGreen(), 0x80) << "x " << row.x;
        }
        window->click(strip, {row.x, 28});
        EXPECT_EQ(recorder.clicks, row.hoverKey >= 0 ? std::vector<int>{row.hoverKey} : std::vector<int>{})
            << "x " << row.x;
    }

    // Five double-width effects and a single one fill the pedal's eleven units.
    strip.clearSlots();
    for (int key = 1; key <= 6; ++key)
        strip.addSlot(key, iconOf(chain::comp), key <= 5, false, false, false);
    strip.setMode(EffectOverviewComponent::addMode);
    EXPECT_EQ(strip.getMode(), EffectOverviewComponent::normalMode);
    strip.removeListener(&recorder);
}

// A slot dragged along the strip is moved on the pedal; the chain the pedal then sends
// back is what the strip shows, in that order.
TEST_F(EffectOverviewPedalTest, MoveByDragGivesTheChainThePedalThenDumps)
{
    connectAndEdit(5,
                   [this] {
                       pedal->setPatchSlot(
                           5, patchOf("Four", {chain::comp, chain::drive, chain::chorus, chain::phaser}));
                   });
    showStrip();
    PageStandIn page(strip);
    strip.addListener(&page);
    page.refill();
    ASSERT_EQ(strip.getNumSlotItems(), 11); // four effects and the empty slots

    const auto start = strip.getSlotBounds(0).getCentre();
    window->press(strip, start);
    window->drag(strip, start + juce::Point<int>(10, 0));
    window->drag(strip, start + juce::Point<int>(44 * 2 + 5, 0));
    const int refillsBefore = page.refills;
    window->release(strip, start + juce::Point<int>(44 * 2 + 5, 0));

    const std::vector<uint32_t> moved{chain::drive, chain::chorus, chain::comp, chain::phaser};
    ASSERT_TRUE(pumpUntil(
        [&]
        {
            const auto onPedal = pedalChain();
            return page.refills > refillsBefore && onPedal.size() >= 4 &&
                   std::equal(moved.begin(), moved.end(), onPedal.begin());
        },
        10000))
        << "pedal chain starts " << std::hex << pedalChain()[0] << " " << pedalChain()[1] << " "
        << pedalChain()[2];
    pumpUntil([&] { return page.refills > refillsBefore && strip.getSlotItem(0)->key == 1; }, 5000);

    const auto picture = paintStrip();
    for (int i = 0; i < 4; ++i)
    {
        const auto centre = strip.getSlotBounds(i).getCentre();
        EXPECT_EQ(picture.getPixelAt(centre.x, centre.y - 8), colourOf(moved[static_cast<size_t>(i)]))
            << "slot " << i;
    }
    strip.removeListener(&page);
}

// On a colour pedal icons keep their colours, EXT slots carry the marker, an unavailable
// slot is a narrow warning; on an older pedal icons are drawn as masks of the line colour.
TEST_F(EffectOverviewPedalTest, DrawsIconsExtMarksAndWarnings)
{
    connectAndEdit(5);
    showStrip();
    strip.addSlot(1, iconOf(chain::comp), false, false, false, false);
    strip.addSlot(2, iconOf(chain::drive), false, false, true, false);
    strip.addSlot(3, iconOf(chain::hall), false, true, false, false);
    strip.addSlot(4, juce::Image(), false, false, false, true);

    const auto picture = paintStrip();
    const auto first = strip.getSlotBounds(0), ext = strip.getSlotBounds(1), warning = strip.getSlotBounds(2);
    EXPECT_EQ(warning.getWidth(), 36);
    EXPECT_EQ(picture.getPixelAt(first.getX() + 20, 25), colourOf(chain::comp));
    EXPECT_EQ(picture.getPixelAt(ext.getX() + 20, 25), colourOf(chain::drive));
    // The EXT band across the top of the icon, lettered in the light display colour.
    EXPECT_EQ(picture.getPixelAt(ext.getX() + 11, 6), lineColour);
    bool lettered = false;
    for (int x = ext.getX() + 10; x < ext.getRight() - 10; ++x)
        for (int y = 6; y < 14; ++y)
            lettered = lettered || picture.getPixelAt(x, y).getBrightness() > 0.8f;
    EXPECT_TRUE(lettered);
    // The warning picture sits in the middle of its narrow slot; no icon is drawn there.
    EXPECT_NE(picture.getPixelAt(warning.getCentreX(), 30), colourOf(chain::hall));
    EXPECT_GT(picture.getPixelAt(warning.getCentreX(), 30).getAlpha(), 0);
    // An empty slot without a picture is a piece of the line.
    const auto empty = strip.getSlotBounds(3);
    EXPECT_EQ(picture.getPixelAt(empty.getCentreX(), (stripHeight - 6) / 2 + 2), lineColour);

    const auto generation = device().kdlCompatibility.generationMask;
    device().kdlCompatibility.generationMask = 2;
    const auto older = paintStrip();
    device().kdlCompatibility.generationMask = generation;
    EXPECT_EQ(older.getPixelAt(first.getX() + 20, 25), lineColour);
}

// A clip from the clipboard is accepted only from the clipboard, while the chain has the
// units for it on the pedal, the load stays within the pedal's capacity and its effects
// fit; dropped, it is reported after the slot whose right edge is under the pointer.
TEST_F(EffectOverviewPedalTest, ClipDropFollowsThePedalsLimits)
{
    connectAndEdit(5, [this] { pedal->setPatchSlot(5, patchOf("Two", {chain::comp, chain::drive})); });
    showStrip();
    ClickRecorder recorder;
    strip.addListener(&recorder);
    for (int key = 1; key <= 3; ++key)
        strip.addSlot(key, iconOf(chain::comp), false, false, false, key == 3);

    const auto file = juce::File::createTempFile(".kpcd");
    ASSERT_TRUE(device().createClipFile(file, "Pair", 0, 2).existsAsFile());
    ClipboardClip clip;
    ASSERT_TRUE(readClipFile(device(), file, clip));
    file.deleteFile();
    ASSERT_EQ(clip.effects.size(), 2u);
    ASSERT_FLOAT_EQ(getClipLoadPercent(device(), clip), 25.0f);

    juce::Component clipboard, elsewhere;
    EffectOverviewComponent::ClipDragInfo offered;
    strip.setClipboardSource(&clipboard,
                             [&offered](EffectOverviewComponent::ClipDragInfo& info)
                             {
                                 info = offered;
                                 return info.hasSelectedClip;
                             });
    struct Row
    {
        const char* what;
        juce::String description;
        juce::Component* source;
        bool selected;
        int usage;
        float patchLoad;
        bool accepted;
    };
    const Row rows[] = {
        {"fits", "ClipboardItem", &clipboard, true, 2, 0.25f, true},
        {"another drag", "PatchPoolItem", &clipboard, true, 2, 0.25f, false},
        {"another source", "ClipboardItem", &elsewhere, true, 2, 0.25f, false},
        {"no selected clip", "ClipboardItem", &clipboard, false, 2, 0.25f, false},
        {"units to the limit", "ClipboardItem", &clipboard, true, 9, 0.25f, true}, // the empty slot is free
        {"one unit too many", "ClipboardItem", &clipboard, true, 10, 0.25f, false},
        {"load to 100 %", "ClipboardItem", &clipboard, true, 2, 0.75f, true},
        {"load over 100 %", "ClipboardItem", &clipboard, true, 2, 0.76f, false},
    };
    for (const Row& row : rows)
    {
        offered = {};
        offered.hasSelectedClip = row.selected;
        offered.clip = clip;
        offered.usage = row.usage;
        offered.patchLoad = row.patchLoad;
        const juce::DragAndDropTarget::SourceDetails details(row.description, row.source, {10, 10});
        EXPECT_EQ(strip.isInterestedInDragSource(details), row.accepted) << row.what;
    }

    // A clip of another generation does not fit.
    offered.clip.generationMask = 0x4;
    EXPECT_FALSE(strip.isInterestedInDragSource({"ClipboardItem", &clipboard, {10, 10}}));

    // Over the strip the marker follows the gaps; dropped after the second slot, at the
    // front, and away from every gap (which counts as the front too).
    const int x0 = strip.getFirstSlotX();
    for (const auto& [x, index] :
         std::vector<std::pair<int, int>>{{x0 + 88 + 3, 1}, {x0 - 2, -1}, {x0 + 20, -1}})
    {
        const juce::DragAndDropTarget::SourceDetails at("ClipboardItem", &clipboard, {x, 28});
        strip.itemDragEnter(at);
        EXPECT_TRUE(strip.isClipDragOver());
        strip.itemDragMove(at);
        strip.itemDropped(at);
        EXPECT_FALSE(strip.isClipDragOver());
        EXPECT_EQ(recorder.drops.back(), index) << "x " << x;
    }
    EXPECT_EQ(recorder.drops.size(), 3u);
    strip.removeListener(&recorder);
}
