// SPDX-License-Identifier: GPL-3.0-or-later
// The picker's order when the pedal's list gives a category's effects out of order:
// effects by the low 24 bits of their ids, categories as they first appear.
#include "EditorChainFixture.h"

#include "device/EffectFixtures.h"
#include "device/EffectRecord.h"
#include "device/EffectRegistry.h"
#include "editor/EffectPickerComponent.h"

#include <algorithm>

namespace
{
/** Drives beside the factory one (0x02000020), installed in an order of their own. */
const std::vector<uint32_t> moreDrives{0x02000090, 0x02000003, 0x0200005A};

class EffectPickerOrderTest : public EditorChainTest
{
protected:
    void TearDown() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpUntil([this] { return window == nullptr; }, 5000);
        EditorChainTest::TearDown();
    }

    juce::Component::SafePointer<juce::DialogWindow> window;
};
} // namespace

TEST_F(EffectPickerOrderTest, EffectsOfACategoryGivenOutOfOrderAreListedByTheirIdsLowBits)
{
    connectAndEdit(5,
                   [this]
                   {
                       pedal->setPatchSlot(5, patchOf("Chain", {chain::comp, chain::drive, chain::hall}));
                       int n = 0;
                       for (uint32_t id : moreDrives)
                       {
                           fixtures::ModuleSpec module;
                           module.effectId = id;
                           module.generationMask = pedal->getConfig().kdlGenerationMask;
                           module.modelMask = pedal->getConfig().kdlModelMask;
                           module.modelVersion0 = 0;
                           module.version = 1;
                           module.name = "Drive" + std::to_string(++n);
                           module.category = "DRIVE";
                           pedal->installEffectModule("DRV" + std::to_string(n) + ".KD2", "1.00", id,
                                                      fixtures::makeModule(module));
                       }
                   });

    // The device's list, turned round: every category's effects now come highest first.
    std::vector<uint32_t> listed;
    {
        std::lock_guard<std::mutex> guard(EffectRegistry::getMutex());
        std::reverse(device().effects.begin(), device().effects.end());
        for (const EffectRecord* effect : device().effects)
            if (effect != nullptr && effect->deviceState == EffectRecord::onDevice)
                listed.push_back(effect->effectId);
    }
    std::vector<juce::String> categoriesAsListed{"0"};
    std::vector<uint32_t> drivesAsListed;
    for (uint32_t id : listed)
    {
        const juce::String category(static_cast<int>(id >> 24));
        if (std::find(categoriesAsListed.begin(), categoriesAsListed.end(), category) ==
            categoriesAsListed.end())
            categoriesAsListed.push_back(category);
        if ((id >> 24) == 0x02)
            drivesAsListed.push_back(id);
    }
    ASSERT_EQ(drivesAsListed.size(), 4u) << "the extra drives did not reach the device's list";
    ASSERT_FALSE(std::is_sorted(drivesAsListed.begin(), drivesAsListed.end()));

    window = EffectPickerComponent::launchAsync(static_cast<int>(chain::drive), 1, [] {});
    ASSERT_TRUE(pumpUntil([this] { return window != nullptr && window->isShowing(); }));
    auto* picker = dynamic_cast<EffectPickerComponent*>(window->getContentComponent());
    ASSERT_NE(picker, nullptr);
    const auto tree = picker->getCategoryModel().getTree();

    std::vector<juce::String> categories;
    for (const auto& category : tree)
        categories.push_back(category.getType().toString());
    EXPECT_EQ(categories, categoriesAsListed);

    // The drive category, selected for the slot's drive, lists them in id order, and the
    // slot's own drive is the row selected.
    const auto drives = tree.getChildWithName("2");
    std::vector<uint32_t> shown;
    for (const auto& effect : drives)
        shown.push_back(static_cast<uint32_t>(static_cast<int>(effect["effectId"])));
    EXPECT_EQ(shown, (std::vector<uint32_t>{0x02000003, chain::drive, 0x0200005A, 0x02000090}));
    EXPECT_EQ(picker->getCategoryList().getSelectedRow(), tree.indexOf(drives));
    EXPECT_EQ(picker->getEffectList().getSelectedRow(), 1);
    EXPECT_EQ(picker->getEffectList().getModel()->getNumRows(), 4);
}
