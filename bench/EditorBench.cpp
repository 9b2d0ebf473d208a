// SPDX-License-Identifier: GPL-3.0-or-later
// The editor page's two figures: a knob's mouse drag event until the parameter message
// has reached the pedal over the loopback wire (median and 99th percentile; goal one
// frame, 16 ms), and the page's full rebuild after a patch change for an 11-slot patch,
// painted once (goal under 50 ms). Then the waits for the pedal that must stay off the
// message thread: a footswitch press until its message is on the wire (goal one frame),
// and the longest stand-still of the message thread while the EDITOR tab's edit mode is
// entered with the pedal answering after 1 s (goal under 50 ms).
// Run under a display (xvfb-run): the components paint with the program's fonts.
#include "BenchPedal.h"
#include "device/QV.h"
#include "editor/EditorPageComponent.h"
#include "editor/EffectPedalComponent.h"
#include "simpedal/PedalPatchBuilder.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

namespace
{
using quorvel::simpedal::PedalPatchContents;
using quorvel::simpedal::SimulatedPedal;

constexpr int elevenSlotPatch = 7;

/** The shared pedal with its factory modules and their parameter tables, patch 8 holding
    eleven single effects, connected and editing that patch. Made once. */
struct EditorRig
{
    EditorRig()
    {
        auto& bench = BenchPedal::get();
        auto& pedal = *bench.pedal;
        pedal.installFactoryEffects();
        const uint32_t ids[] = {0x01000010, 0x02000020, 0x0B000030, 0x05000040,
                                0x07000050, 0x08000060, 0x09000070};
        const char* files[] = {"COMP.KD2",   "DRIVE.KD2", "HALL.KD2",   "CHORUS.KD2",
                               "PHASER.KD2", "DELAY.KD2", "FLANGER.KD2"};
        std::vector<SimulatedPedal::EffectModuleInfo> modules;
        for (size_t m = 0; m < 7; ++m)
        {
            SimulatedPedal::EffectModuleInfo info;
            info.fileName = files[m];
            info.effectId = ids[m];
            info.params = {{100, 0, 0, 0}, {100, 0, 0, 0}, {100, 0, 0, 0}, {100, 0, 0, 0}};
            info.paramNames = {"GAIN", "TONE", "LEVEL", "MIX"};
            modules.push_back(info);
        }
        pedal.setEffectModules(modules);

        const auto config = pedal.getConfig();
        PedalPatchContents contents;
        contents.name = "Eleven";
        contents.modelMask = config.patchModelMask;
        contents.positions.resize(config.maxPositions);
        for (size_t p = 0; p < contents.positions.size(); ++p)
        {
            contents.positions[p].effectId = ids[p % 7];
            contents.positions[p].on = true;
        }
        contents.patchParams[3] = 0x7FF; // the reverbs are enabled
        contents.patchParams[7] = 90;
        for (int k = 0; k < 5; ++k)
            contents.patchParams[static_cast<size_t>(8 + k)] = static_cast<uint32_t>(k);
        pedal.setPatchSlot(elevenSlotPatch, quorvel::simpedal::buildPedalPatchData(contents));

        QV& device = QV::getInstance();
        bool ok = false;
        device.connect([&ok](bool result) { ok = result; });
        if (!ok)
            throw std::runtime_error("the pedal did not connect");
        device.setState(DeviceState::Connected);
        device.enterEditMode();
        device.selectEditingPatch(elevenSlotPatch, false, false);
        device.editingPatchIndex = elevenSlotPatch;
        if (device.getEditingPatch() == nullptr || device.getEditingPatch()->slots.size() != 11)
            throw std::runtime_error("the pedal does not edit the 11-slot patch");
    }
};

EditorRig& rig()
{
    static EditorRig instance;
    return instance;
}

juce::MouseEvent mouseOn(juce::Component& component, juce::Point<float> at, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return {juce::Desktop::getInstance().getMainMouseSource(),
            at,
            mods,
            juce::MouseInputSource::defaultPressure,
            juce::MouseInputSource::defaultOrientation,
            juce::MouseInputSource::defaultRotation,
            juce::MouseInputSource::defaultTiltX,
            juce::MouseInputSource::defaultTiltY,
            &component,
            &component,
            now,
            at,
            now,
            1,
            false};
}

void BM_KnobDragToWire(benchmark::State& state)
{
    rig();
    auto& pedal = *BenchPedal::get().pedal;
    EffectPedalComponent view(1, 1, EffectPedalComponent::singlePart);
    view.setSize(244, 268);
    auto& knob = view.getKnob(0);
    const auto centre = knob.getLocalBounds().getCentre().toFloat();
    const auto down = juce::ModifierKeys::leftButtonModifier;
    knob.mouseDown(mouseOn(knob, centre, down));

    const auto edit = SimulatedPedal::fxRequest(0x20);
    std::vector<double> ms;
    int step = 0;
    for (auto _ : state)
    {
        // Up and down by 10 px: every event moves the knob by 8 values.
        step = (step + 1) % 8;
        const float dy = static_cast<float>(step < 4 ? -10 * step : -10 * (8 - step));
        const int before = pedal.countReceived(edit);
        const auto start = std::chrono::steady_clock::now();
        knob.mouseDrag(mouseOn(knob, centre.translated(0, dy == 0 ? -5.0f : dy), down));
        if (!pedal.waitForReceived(edit, before + 1, 5000))
        {
            state.SkipWithError("no parameter message reached the pedal");
            break;
        }
        const auto took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
        state.SetIterationTime(took.count() / 1000.0);
        ms.push_back(took.count());
        // Let the pedal's reply come back before the next event, as between two frames.
        QV::getInstance().getCommandManager().waitUntilIdle(std::chrono::milliseconds(1000));
    }
    knob.mouseUp(mouseOn(knob, centre, {}));
    if (!ms.empty())
    {
        std::sort(ms.begin(), ms.end());
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    }
}
BENCHMARK(BM_KnobDragToWire)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(300);

void BM_EditorPageRebuild11Slots(benchmark::State& state)
{
    rig();
    EditorPageComponent page;
    page.setSize(1600, 900);
    page.getPatchList().rebuildRows();
    page.getPatchList().selectRow(elevenSlotPatch, false, true);
    for (auto _ : state)
    {
        page.rebuildFromPatch();
        auto image = page.createComponentSnapshot(page.getLocalBounds());
        benchmark::DoNotOptimize(image);
    }
    if (page.getPedalViews().size() != 11)
        state.SkipWithError("the page did not show the 11 slots");
}
BENCHMARK(BM_EditorPageRebuild11Slots)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

/** A 5 ms timer on the message thread keeping the longest time between its ticks. */
struct GapTimer : juce::Timer
{
    double last = juce::Time::getMillisecondCounterHiRes();
    double longest = 0.0;
    GapTimer() { startTimer(5); }
    ~GapTimer() override { stopTimer(); }
    void timerCallback() override
    {
        const double now = juce::Time::getMillisecondCounterHiRes();
        longest = std::max(longest, now - last);
        last = now;
    }
};

void BM_FootswitchPressToWire(benchmark::State& state)
{
    rig();
    auto& pedal = *BenchPedal::get().pedal;
    EffectPedalComponent view(1, 1, EffectPedalComponent::singlePart);
    view.setSize(244, 268);
    // Through the component's public handlers, as the window delivers them.
    juce::Component& footswitch = view.getFootswitch();
    const auto centre = footswitch.getLocalBounds().getCentre().toFloat();
    const auto edit = SimulatedPedal::fxRequest(0x20);
    std::vector<double> ms, handler;
    for (auto _ : state)
    {
        // The window select and the switch's own message: the press is on the wire with
        // the second.
        const int before = pedal.countReceived(edit);
        const auto start = std::chrono::steady_clock::now();
        footswitch.mouseDown(mouseOn(footswitch, centre, juce::ModifierKeys::leftButtonModifier));
        const auto returned = std::chrono::steady_clock::now();
        footswitch.mouseUp(mouseOn(footswitch, centre, {}));
        if (!pedal.waitForReceived(edit, before + 2, 5000))
        {
            state.SkipWithError("the footswitch message did not reach the pedal");
            break;
        }
        const auto took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
        state.SetIterationTime(took.count() / 1000.0);
        ms.push_back(took.count());
        handler.push_back(std::chrono::duration<double, std::milli>(returned - start).count());
        QV::getInstance().getCommandManager().waitUntilIdle(std::chrono::milliseconds(1000));
    }
    if (!ms.empty())
    {
        std::sort(ms.begin(), ms.end());
        std::sort(handler.begin(), handler.end());
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
        state.counters["click_handler_max_ms"] = handler.back();
    }
}
BENCHMARK(BM_FootswitchPressToWire)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);

// What the page container runs for the EDITOR tab: the page busy, edit mode entered on
// the device's worker, the page back once the pedal answered. The message loop runs a
// 5 ms timer meanwhile; the figure is its longest gap.
void BM_EditorSwitchLongestGap(benchmark::State& state)
{
    rig();
    auto& pedal = *BenchPedal::get().pedal;
    auto& device = QV::getInstance();
    EditorPageComponent page;
    page.setSize(1600, 900);
    pedal.setReplyDelayMs(1000);
    double longest = 0.0;
    for (auto _ : state)
    {
        GapTimer gaps;
        auto entered = std::make_shared<std::atomic<bool>>(false);
        const auto start = std::chrono::steady_clock::now();
        page.showPreparing(true);
        device.runInOrder(
            [&device, entered]
            {
                device.enterEditMode();
                juce::MessageManager::callAsync([entered] { *entered = true; });
            });
        while (!*entered && std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        page.showPreparing(false);
        if (!*entered || !device.editMode)
        {
            state.SkipWithError("edit mode was not entered");
            break;
        }
        const auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
        state.SetIterationTime(took.count());
        longest = std::max(longest, gaps.longest);
    }
    pedal.setReplyDelayMs(0);
    state.counters["longest_gap_ms"] = longest;
}
BENCHMARK(BM_EditorSwitchLongestGap)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
} // namespace
