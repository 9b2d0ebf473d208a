// SPDX-License-Identifier: GPL-3.0-or-later
// The effect picker against the simulated pedal: what it lists, what it refuses, what it
// changes on the pedal, its keys and when it closes.
#include "EditorChainFixture.h"

#include "editor/EffectPickerComponent.h"
#include "support/PumpUntil.h"

namespace
{
const std::vector<uint8_t> typeChange2 = SimulatedPedal::fxRequest(0x20);

class EffectPickerTest : public EditorChainTest
{
protected:
    /** Patch 5 holds the chain; the pedal's reverb setting (10) is off, so the reverb
        may go nowhere but where one already is. */
    void editChain(const std::vector<uint32_t>& ids)
    {
        connectAndEdit(5,
                       [&]
                       {
                           pedal->setPatchSlot(5, patchOf("Chain", ids));
                           pedal->setGlobalSetting(10, 0);
                       });
        ASSERT_FALSE(device().getGlobalSetting(10));
    }

    /** Opens the picker's dialog for a position and waits until it is on screen. */
    EffectPickerComponent& open(int effectId, int position)
    {
        window = EffectPickerComponent::launchAsync(effectId, position, [this] { ++closed; });
        EXPECT_TRUE(pumpUntil([this] { return window != nullptr && window->isShowing(); }));
        auto* picker = dynamic_cast<EffectPickerComponent*>(window->getContentComponent());
        // The dialog comes up with its category list focused, ready for the arrow keys.
        EXPECT_TRUE(pumpUntil([picker] { return picker->getCategoryList().hasKeyboardFocus(true); }));
        input = std::make_unique<PeerInput>(*window);
        return *picker;
    }

    /** Puts the keyboard focus where the user's last click would have left it. The
        virtual screen's focus events come late and may hand the focus back to the
        window, so this waits until the list holds it. */
    static void focusOn(juce::Component& list)
    {
        ASSERT_TRUE(pumpUntil(
            [&list]
            {
                if (!list.hasKeyboardFocus(true))
                    list.grabKeyboardFocus();
                return list.hasKeyboardFocus(true);
            },
            5000));
    }

    static juce::Point<int> rowCentre(juce::ListBox& list, int row)
    {
        return list.getRowPosition(row, true).getCentre();
    }

    /** Clicks a category and waits until the effect list shows its effects: the list is
        filled by the category's change message. */
    void chooseCategory(EffectPickerComponent& picker, int row)
    {
        input->click(picker.getCategoryList(), rowCentre(picker.getCategoryList(), row));
        ASSERT_EQ(picker.getCategoryList().getSelectedRow(), row);
        ASSERT_TRUE(drainMessageThread());
    }

    /** Waits until the pedal's edit buffer holds id at position, then until the device
        has read it back. */
    bool pedalHolds(size_t position, uint32_t id)
    {
        return pumpUntil(
            [&]
            {
                const auto onPedal = pedalChain();
                const auto here = editingChain();
                return position < onPedal.size() && onPedal[position] == id && position < here.size() &&
                       static_cast<uint32_t>(here[position]) == id;
            },
            10000);
    }

    void TearDown() override
    {
        // The dialog's closing callback refers to this fixture: it must have run.
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        EXPECT_TRUE(pumpUntil([this] { return window == nullptr; }));
        EditorChainTest::TearDown();
    }

    juce::Component::SafePointer<juce::DialogWindow> window;
    std::unique_ptr<PeerInput> input;
    int closed = 0;
};
} // namespace

// Categories with BYPASS first, then in the pedal's order, each named after its first
// effect's second name; effects sorted by id with their share of the pedal's capacity;
// the reverb greyed where the pedal's setting forbids it. Opening selects the slot's
// effect without sending it again.
TEST_F(EffectPickerTest, ListsEffectsWithLoadsAndSelectsTheSlotsEffectSilently)
{
    editChain({chain::comp, chain::phaser, chain::drive});
    auto& picker = open(static_cast<int>(chain::phaser), 1);
    const auto tree = picker.getCategoryModel().getTree();

    ASSERT_GE(tree.getNumChildren(), 5);
    EXPECT_EQ(tree.getChild(0).getType().toString(), "0");
    EXPECT_EQ(tree.getChild(0)["name"].toString(), "BYPASS");
    EXPECT_EQ(tree.getChild(0).getNumChildren(), 0);

    const auto chorus = tree.getChildWithName("5");
    const auto phaser = tree.getChildWithName("7");
    const auto reverb = tree.getChildWithName("11");
    ASSERT_TRUE(chorus.isValid() && phaser.isValid() && reverb.isValid());
    // Categories are numbered by the ids' top byte and named by their first effect.
    EXPECT_EQ(chorus["name"].toString(), "MOD");
    EXPECT_EQ(phaser["name"].toString(), "MOD");
    EXPECT_EQ(reverb["name"].toString(), "REVERB");

    struct Row
    {
        juce::ValueTree category;
        int index;
        const char* name;
        uint32_t id;
        bool enabled;
    };
    for (const Row& row :
         {Row{chorus, 0, "Chorus", chain::chorus, true}, Row{phaser, 0, "Phaser", chain::phaser, true},
          Row{reverb, 0, "Hall", chain::hall, false}})
    {
        const auto effect = row.category.getChild(row.index);
        EXPECT_EQ(effect["name"].toString(), row.name);
        EXPECT_EQ(static_cast<uint32_t>(static_cast<int>(effect["effectId"])), row.id) << row.name;
        EXPECT_EQ(effect["load"].toString(), "13%") << row.name; // 12.5 of 100
        EXPECT_EQ(static_cast<bool>(effect["enabled"]), row.enabled) << row.name;
    }

    // The phaser's row is selected, and the pedal heard nothing of it.
    EXPECT_EQ(picker.getCategoryList().getSelectedRow(), tree.indexOf(phaser));
    EXPECT_EQ(picker.getEffectList().getSelectedRow(), 0);
    pump(300);
    EXPECT_EQ(pedal->countReceived(typeChange2), 0);
    EXPECT_EQ(closed, 0);
}

// A click on a greyed effect changes nothing; a click on an enabled one changes the
// slot on the pedal at once, and the dialog stays open for the next choice.
TEST_F(EffectPickerTest, ClickedEffectGoesIntoTheSlotOnThePedal)
{
    editChain({chain::comp, chain::phaser, chain::drive});
    auto& picker = open(static_cast<int>(chain::phaser), 1);
    const auto tree = picker.getCategoryModel().getTree();
    const int reverbRow = tree.indexOf(tree.getChildWithName("11"));
    const int chorusRow = tree.indexOf(tree.getChildWithName("5"));

    chooseCategory(picker, reverbRow);
    input->click(picker.getEffectList(), rowCentre(picker.getEffectList(), 0)); // HALL, greyed
    pump(300);
    EXPECT_EQ(pedal->countReceived(typeChange2), 0);

    chooseCategory(picker, chorusRow);
    input->click(picker.getEffectList(), rowCentre(picker.getEffectList(), 0)); // CHORUS
    ASSERT_TRUE(pedalHolds(1, chain::chorus));
    EXPECT_EQ(pedalChain()[0], chain::comp);
    EXPECT_EQ(pedalChain()[2], chain::drive);
    EXPECT_TRUE(window != nullptr && window->isCurrentlyModal());
}

// Behind a double-width effect the unit positions and the effect list's slots differ:
// the picker of the third pedal view (position 2, the list's slot 1) changes position 2.
TEST_F(EffectPickerTest, DoubleWidthEffectInSlotZeroLeavesTheRightSlotChanged)
{
    editChain({chain::chorus, 1, chain::comp, chain::drive});
    auto& picker = open(static_cast<int>(chain::comp), 2);
    const auto tree = picker.getCategoryModel().getTree();
    EXPECT_EQ(picker.getCategoryList().getSelectedRow(), tree.indexOf(tree.getChildWithName("1")));

    chooseCategory(picker, tree.indexOf(tree.getChildWithName("7")));
    input->click(picker.getEffectList(), rowCentre(picker.getEffectList(), 0)); // PHASER
    ASSERT_TRUE(pedalHolds(2, chain::phaser));
    const auto onPedal = pedalChain();
    EXPECT_EQ(onPedal[0], chain::chorus);
    EXPECT_EQ(onPedal[1], 1u);
    EXPECT_EQ(onPedal[3], chain::drive);
}

// Right arrow: the effect list gets the focus and its first row, which an enabled first
// effect sends; a greyed one sends nothing. Left arrow: back to the categories.
TEST_F(EffectPickerTest, ArrowKeysMoveBetweenTheListsAndChooseTheFirstEffect)
{
    editChain({chain::comp, chain::phaser, chain::drive});
    auto& picker = open(static_cast<int>(chain::drive), 2);
    const auto tree = picker.getCategoryModel().getTree();
    auto& categories = picker.getCategoryList();
    auto& effects = picker.getEffectList();

    chooseCategory(picker, tree.indexOf(tree.getChildWithName("11")));
    focusOn(categories);
    input->key(juce::KeyPress::rightKey);
    EXPECT_TRUE(effects.hasKeyboardFocus(true));
    EXPECT_EQ(effects.getSelectedRow(), 0); // the greyed reverb
    pump(300);
    EXPECT_EQ(pedal->countReceived(typeChange2), 0);

    focusOn(effects);
    input->key(juce::KeyPress::leftKey);
    EXPECT_TRUE(categories.hasKeyboardFocus(true));

    chooseCategory(picker, tree.indexOf(tree.getChildWithName("8")));
    focusOn(categories);
    input->key(juce::KeyPress::rightKey);
    EXPECT_TRUE(effects.hasKeyboardFocus(true));
    ASSERT_TRUE(pedalHolds(2, chain::delay));
}

// The dialog opens without a modal loop: the opener returns at once, may be deleted
// while the dialog is open (the page rebuilds its views), and the dialog closes by
// itself within 500 ms once its position holds no effect of its own.
TEST_F(EffectPickerTest, ClosesWhenTheSlotBecomesTheSecondHalfOfADoubleWidthEffect)
{
    editChain({chain::comp, chain::phaser, chain::drive});
    auto view = std::make_unique<juce::Component>();
    juce::Component::SafePointer<juce::Component> safeView(view.get());
    bool viewSeenAtClose = true;
    window = EffectPickerComponent::launchAsync(static_cast<int>(chain::phaser), 1,
                                                [&]
                                                {
                                                    viewSeenAtClose = safeView != nullptr;
                                                    ++closed;
                                                });
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isCurrentlyModal());
    view.reset();

    // The pedal now edits a patch whose position 1 is the second half of the chorus.
    pedal->setPatchSlot(6, patchOf("Wide", {chain::chorus, 1, chain::drive}));
    device().selectEditingPatch(6, false, false);
    ASSERT_TRUE(pumpUntil([this] { return closed == 1; }));
    EXPECT_FALSE(viewSeenAtClose);
    EXPECT_TRUE(pumpUntil([this] { return window == nullptr; }));
    pump(600);
    EXPECT_EQ(closed, 1);
}

// A patch that shrinks below the position closes it too; an unchanged one does not.
TEST_F(EffectPickerTest, ClosesWhenThePatchNoLongerReachesTheSlot)
{
    editChain({chain::comp, chain::phaser, chain::drive});
    auto& picker = open(static_cast<int>(chain::drive), 2);
    pump(700);
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(picker.isSlotStillValid());
    {
        std::lock_guard<std::mutex> guard(device().patchLock);
        device().getEditingPatch()->effectIds.resize(2);
    }
    ASSERT_TRUE(pumpUntil([this] { return closed == 1; }));
}

// Without an editing patch nothing may be chosen, and the picker stays open.
TEST_F(EffectPickerTest, WithoutAnEditingPatchEveryEffectIsGreyAndThePickerStays)
{
    editChain({chain::comp, chain::phaser, chain::drive});
    device().editingPatchIndex = -1;
    auto& picker = open(static_cast<int>(chain::drive), 2);
    const auto tree = picker.getCategoryModel().getTree();
    int effects = 0;
    for (const auto& category : tree)
        for (const auto& effect : category)
        {
            ++effects;
            EXPECT_FALSE(static_cast<bool>(effect["enabled"])) << effect["name"].toString();
        }
    EXPECT_GE(effects, 7);
    input->click(picker.getEffectList(), rowCentre(picker.getEffectList(), 0));
    pump(700);
    EXPECT_EQ(pedal->countReceived(typeChange2), 0);
    EXPECT_EQ(closed, 0);
}

TEST(EffectPickerLoadText, WholePercentOfThePedalsCapacity)
{
    struct Row
    {
        float load;
        int maximum;
        const char* text;
    };
    for (const Row& row : {Row{12.5f, 100, "13%"}, Row{12.4f, 100, "12%"}, Row{0.0f, 100, "0%"},
                           Row{30.0f, 24, "125%"}, Row{12.5f, 0, "0%"}})
        EXPECT_EQ(EffectCategoryModel::formatLoad(row.load, row.maximum), row.text)
            << row.load << " of " << row.maximum;
}
