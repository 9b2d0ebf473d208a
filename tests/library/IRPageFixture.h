// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The IR page against the simulated pedal with 50 factory and 50 user IR slots: wave
// files to drop, the pedal's IR requests, and the page in the test's temporary home.

#include "LibraryFixture.h"
#include "device/EffectFixtures.h"
#include "library/IRPageComponent.h"

inline constexpr uint32_t firstIrId = 0x1B000010;
inline const std::vector<uint8_t> analyzeIrPrefix{0x7D, 0x00, 0x6E, 0x64, 0x27};
inline const std::vector<uint8_t> startIrLoadPrefix{0x7D, 0x00, 0x6E, 0x64, 0x21};

/** 200 bytes of a mono 16-bit PCM wave: its format, then samples of fill. */
inline std::vector<uint8_t> waveBytes(uint8_t fill)
{
    std::vector<uint8_t> bytes{'R', 'I', 'F', 'F', 192, 0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm', 't',
                               ' ', 16,  0,   0,   0,   1, 0,   1,   0,   0x80, 0xbb, 0,   0,   0,   0x77,
                               1,   0,   2,   0,   16,  0, 'd', 'a', 't', 'a',  156,  0,   0,   0};
    bytes.resize(200, fill);
    return bytes;
}

inline juce::String writeFile(const juce::String& name, const std::vector<uint8_t>& bytes)
{
    auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("ir-drops");
    folder.createDirectory();
    auto file = folder.getChildFile(name);
    EXPECT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
    return file.getFullPathName();
}

inline juce::DialogWindow* findDialog(const juce::String& title)
{
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* window = dynamic_cast<juce::DialogWindow*>(juce::Desktop::getInstance().getComponent(i)))
            if (window->getName() == title)
                return window;
    return nullptr;
}

class IRListTest : public LibraryTest
{
protected:
    /** A guitar pedal with 50 factory and 50 user IR slots (or the counts given), each
        slot with its IR effect. */
    void connectIrPedal(const std::function<void(SimulatedPedal&)>& prepare = {}, int slots = 100,
                        int factoryIrs = 50)
    {
        auto config = SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar);
        config.irSlotCount = slots;
        config.factoryIrCount = factoryIrs;
        irSlotCount = slots;
        pedal = std::make_shared<SimulatedPedal>(config);
        for (uint32_t slot = 0; slot < static_cast<uint32_t>(slots); ++slot)
        {
            fixtures::ModuleSpec module;
            module.effectId = firstIrId + slot;
            module.generationMask = config.kdlGenerationMask;
            module.modelMask = config.kdlModelMask;
            module.modelVersion0 = 0;
            module.version = 1;
            module.name = "IRFX" + std::to_string(slot);
            module.category = "IR";
            pedal->installEffectModule(module.name + ".KD2", "1.00", module.effectId,
                                       fixtures::makeModule(module));
        }
        if (prepare)
            prepare(*pedal);
        ASSERT_NO_FATAL_FAILURE(attachAndConnect(120000));
    }

    void makePage()
    {
        page = std::make_unique<IRPageComponent>();
        page->setSize(1200, 800);
        ASSERT_TRUE(pumpUntil([this] { return list().getNumRows() == irSlotCount; }, 30000))
            << list().getNumRows();
    }

    IRListComponent& list() { return page->getList(); }

    /** A y position in the list whose insertion index is index. */
    int yForIndex(int index)
    {
        auto* viewport = list().getViewport();
        return viewport->getY() - viewport->getViewPositionY() + index * list().getRowHeight();
    }

    /** The slots named in the pedal's "Analyze IR" requests, in order. */
    std::vector<int> analyzedSlots() const
    {
        std::vector<int> slots;
        for (const auto& message : pedal->getReceivedMessages())
            if (message.bytes.size() > 7 &&
                std::equal(analyzeIrPrefix.begin(), analyzeIrPrefix.end(), message.bytes.begin() + 1))
                slots.push_back(message.bytes[6] + 128 * message.bytes[7]);
        return slots;
    }

    int startedLoads() const
    {
        int count = 0;
        for (const auto& message : pedal->getReceivedMessages())
            count +=
                message.bytes.size() > 5 &&
                std::equal(startIrLoadPrefix.begin(), startIrLoadPrefix.end(), message.bytes.begin() + 1);
        return count;
    }

    /** Waits until the list has ended its count-th import since the page was made (its
        progress notice closed, its result told): the end is counted, so an import that
        ends at once is seen as surely as a slow one. */
    bool waitForImportEnd(int count = 1)
    {
        return pumpUntil([this, count] { return list().getFinishedImportCount() >= count; }, 60000);
    }

    void TearDown() override
    {
        page.reset();
        LibraryTest::TearDown();
    }

    std::unique_ptr<IRPageComponent> page;
    int irSlotCount = 100;
};
