// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The editor page against the simulated pedal over the loopback MIDI ports, in the
// test's temporary home, on a window of its own so that mouse events travel the way a
// user's do. Each test runs in a process of its own (ctest).

#include "app/AppFolders.h"
#include "device/QV.h"
#include "editor/EditorPageComponent.h"
#include "library/PatchWriteQueue.h"
#include "online/ServerConnection.h"
#include "simpedal/PedalPatchBuilder.h"
#include "simpedal/SimulatedPedal.h"
#include "support/DeviceNotifications.h"
#include "support/PumpUntil.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

using quorvel::simpedal::PedalPatchContents;
using quorvel::simpedal::SimulatedPedal;

class EditorTest : public ::testing::Test
{
public:
    /** The patch slot the fixture patch lives in. */
    static constexpr int editedPatch = 5;

    /** Effect ids of the fixture's modules (the pedal's factory modules). */
    static constexpr uint32_t compId = 0x01000010, driveId = 0x02000020, hallId = 0x0B000030,
                              chorusId = 0x05000040, delayId = 0x08000060;

protected:
    void SetUp() override
    {
        setenv("QUORVEL_SIMULATED_PEDAL", "1", 1);
        getDocumentsFolder().deleteRecursively();
    }

    void TearDown() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        page.reset();
        PatchWriteQueue::getInstance().waitUntilIdle();
        if (device().getState() == DeviceState::Connected)
            device().disconnect();
        if (pedal)
            pedal->vanishPorts();
        device().waitForBackgroundJobs(10000);
        pump(50);
    }

    static QV& device() { return QV::getInstance(); }

    static void pump(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

    /** The fixture patch: a double-width compressor (units 0-1), a drive, a reverb
        enabled for its unit, a delay whose third knob is the tempo, a chorus the pedal
        marks missing, the rest empty. */
    PedalPatchContents fixturePatch() const
    {
        const auto config = pedal->getConfig();
        PedalPatchContents contents;
        contents.name = "Edit Me";
        contents.englishComment = "fixture";
        contents.japaneseComment = "fixture";
        contents.generationMask = 2;
        contents.modelMask = config.patchModelMask;
        contents.positions.resize(config.maxPositions);
        const uint32_t ids[] = {compId, 1, driveId, hallId, delayId, chorusId};
        for (size_t p = 0; p < 6; ++p)
        {
            contents.positions[p].effectId = ids[p];
            contents.positions[p].on = ids[p] != 1;
            for (size_t k = 0; k < 8; ++k)
                contents.positions[p].params[k] = static_cast<uint32_t>(3 + k);
        }
        contents.patchParams[3] = 1u << 3; // the reverb is enabled
        contents.patchParams[6] = 1u << 4; // the delay's third knob is the tempo
        contents.patchParams[2] = 1u << 5; // the chorus is missing
        contents.patchParams[7] = 80;
        for (int k = 0; k < 5; ++k)
            contents.patchParams[static_cast<size_t>(8 + k)] = static_cast<uint32_t>(k);
        return contents;
    }

    /** A guitar pedal with its factory modules and their parameter tables, the fixture
        patch in slot editedPatch, connected; then the page, on screen, editing it. */
    void connectAndOpen(const std::function<void(SimulatedPedal&)>& prepare = {})
    {
        pedal = std::make_shared<SimulatedPedal>(SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar));
        pedal->installFactoryEffects();
        using Param = SimulatedPedal::EffectModuleInfo::Param;
        const auto module =
            [](const char* file, uint32_t id, std::vector<Param> params, std::vector<std::string> names)
        {
            SimulatedPedal::EffectModuleInfo info;
            info.fileName = file;
            info.effectId = id;
            info.params = std::move(params);
            info.paramNames = std::move(names);
            return info;
        };
        pedal->setEffectModules({
            module("COMP.KD2", compId,
                   {{10, 0, 0, 0},
                    {100, 0, 0, 0},
                    {50, 0, 0, 0},
                    {20, 0, 0, 0},
                    {10, 0, 0, 0},
                    {100, 0, 0, 0},
                    {50, 0, 0, 0},
                    {20, 0, 0, 0}},
                   {"LEVEL", "ATTACK", "TONE", "RATIO", "MIX", "GAIN", "KNEE", "BLEND"}),
            module("DRIVE.KD2", driveId,
                   {{100, 0, 0, driveGainFlags}, {100, 0, 0, 0}, {10, 0, 0, 0}, {0, 0, 0, 0}},
                   {"GAIN", "TONE", "LEVEL", "FLAT"}),
            module("HALL.KD2", hallId, {{100, 0, 0, 0}, {100, 0, 0, 0}}, {"DECAY", "MIX"}),
            module("DELAY.KD2", delayId, {{100, 0, 0, 0}, {100, 0, 0, 0}, {4000, 0, 0, 0}, {100, 0, 0, 0}},
                   {"FDBK", "MIX", "TIME", "TONE"}),
            module("CHORUS.KD2", chorusId, {{100, 0, 0, 0}}, {"DEPTH"}),
        });
        pedal->setPatchSlot(editedPatch, quorvel::simpedal::buildPedalPatchData(fixturePatch()));
        if (prepare)
            prepare(*pedal);
        ASSERT_TRUE(pedal->attachToLoopback("Unknown-test MIDI In", "Unknown-test MIDI Out"));
        ServerConnection::getInstance().parseModelVersionList(
            juce::String(
                "{\"models\":[{\"modelId\":\"6E001A00\",\"modelVersion\":\"1.00\",\"update\":false}]}"),
            false);
        device().reset(); // an earlier test's disconnect would keep the port check from connecting
        device().start();
        ASSERT_TRUE(pumpUntil([] { return device().getState() == DeviceState::Connected; }, 60000))
            << "state " << device().getState() << ", last error " << device().getLastError();
        ASSERT_TRUE(settleDeviceNotifications());

        page = std::make_unique<EditorPageComponent>();
        page->setSize(1600, 900);
        page->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        page->setVisible(true);
        device().enterEditMode();
        // The edit mode's own reselection of the pedal's patch is handled before the
        // test chooses another.
        ASSERT_TRUE(settleDeviceNotifications());
        editPatch(editedPatch);
    }

    /** Makes the page edit this patch and waits until it shows it. */
    void editPatch(int number)
    {
        ASSERT_TRUE(pumpUntil([this, number] { return page->getPatchList().getNumRows() > number; }))
            << "the list shows " << page->getPatchList().getNumRows() << " rows";
        page->getPatchList().selectRowAndMakeCurrent(number);
        ASSERT_TRUE(pumpUntil(
            [this, number]
            {
                return device().editingPatchIndex == number &&
                       page->getPatchList().getLastRowSelected() == number && !page->getPedalViews().empty();
            }))
            << "editing " << device().editingPatchIndex << ", row "
            << page->getPatchList().getLastRowSelected() << ", " << page->getPedalViews().size() << " views";
        ASSERT_TRUE(settleDeviceNotifications());
    }

    /** Waits until the page shows this many pedal views again after a chain change. */
    bool waitForViews(size_t count, int timeoutMs = 30000)
    {
        return pumpUntil([this, count] { return page->getPedalViews().size() == count; }, timeoutMs);
    }

    /** The effect ids of the pedal's edit buffer, per position, up to the last effect. */
    std::vector<uint32_t> pedalChain() const
    {
        PedalPatchContents contents;
        std::vector<uint32_t> ids;
        if (pedal->getEditBufferContents(contents))
            for (const auto& position : contents.positions)
                ids.push_back(position.effectId);
        while (!ids.empty() && ids.back() == 0)
            ids.pop_back();
        return ids;
    }

    /** A parameter of the pedal's edit buffer. */
    uint32_t pedalParam(size_t position, size_t index) const
    {
        PedalPatchContents contents;
        if (!pedal->getEditBufferContents(contents) || position >= contents.positions.size())
            return 0xFFFFFFFF;
        return contents.positions[position].params[index];
    }

    /** The device's effect ids of the editing patch, the same way. */
    static std::vector<uint32_t> deviceChain()
    {
        std::lock_guard<std::mutex> guard(device().patchLock);
        std::vector<uint32_t> ids;
        if (const PatchRecord* patch = device().getEditingPatch())
            for (int32_t id : patch->effectIds)
                ids.push_back(static_cast<uint32_t>(id));
        while (!ids.empty() && ids.back() == 0)
            ids.pop_back();
        return ids;
    }

    /** Mouse events through the page's window, as the user's arrive. */
    void mouse(juce::Point<int> pagePoint, juce::ModifierKeys mods, juce::int64 time)
    {
        page->getPeer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, pagePoint.toFloat(),
                                          mods, juce::MouseInputSource::defaultPressure,
                                          juce::MouseInputSource::defaultOrientation, time);
    }

    /** Presses at from, drags to to in steps and lets go. */
    void drag(juce::Component& on, juce::Point<int> from, juce::Point<int> to)
    {
        const auto start = page->getLocalPoint(&on, from);
        const auto end = page->getLocalPoint(&on, to);
        auto t = juce::Time::currentTimeMillis();
        const auto down = juce::ModifierKeys::leftButtonModifier;
        mouse(start, {}, t);
        mouse(start, down, t += 10);
        for (int i = 1; i <= 10; ++i)
        {
            mouse(start + (end - start) * i / 10, down, t += 10);
            pump(5);
        }
        mouse(end, {}, t += 10);
        pump(20);
    }

    void click(juce::Component& on, juce::int64& t) { clickAt(on, on.getLocalBounds().getCentre(), t); }

    void clickAt(juce::Component& on, juce::Point<int> point, juce::int64& t)
    {
        const auto at = page->getLocalPoint(&on, point);
        mouse(at, {}, t);
        mouse(at, juce::ModifierKeys::leftButtonModifier, t += 10);
        mouse(at, {}, t += 10);
        t += 10;
        pump(20);
    }

    /** Parameter edits the pedal received ("... 2" form): unit, parameter, value. */
    struct Edit
    {
        int unit = 0, param = 0, value = 0;
        bool operator==(const Edit& o) const
        {
            return unit == o.unit && param == o.param && value == o.value;
        }
    };
    std::vector<Edit> receivedEdits() const
    {
        std::vector<Edit> edits;
        for (const auto& message : pedal->getReceivedMessages())
        {
            const auto& b = message.bytes;
            if (b.size() != 15 || b[1] != 0x7D || b[3] != 0x6E || b[4] != 0x64 || b[5] != 0x20)
                continue;
            int value = 0;
            for (int i = 0; i < 5; ++i)
                value |= (b[static_cast<size_t>(9 + i)] & 0x7F) << (7 * i);
            edits.push_back({b[7], b[8], value});
        }
        return edits;
    }

    std::shared_ptr<SimulatedPedal> pedal;
    std::unique_ptr<EditorPageComponent> page;
    /** The parameter flags of the drive's first parameter, set before connectAndOpen
        (0x8000: shown without a fader). */
    uint32_t driveGainFlags = 0;
};
