// SPDX-License-Identifier: GPL-3.0-or-later
// The patch page's two loads: a pool of 5,000 patches in 50 groups read from
// "PatchPool.db" and its tree shown (laid out and painted once), and the connected
// pedal's 100 patches filling the patch list (rows rebuilt and painted once).
// Run under a display (xvfb-run): the components paint with the program's fonts.
#include "device/QV.h"
#include "library/PatchListComponent.h"
#include "library/PatchPoolComponent.h"
#include "online/ServerConnection.h"
#include "simpedal/SimulatedPedal.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace
{
using quorvel::simpedal::SimulatedPedal;

constexpr int groupCount = 50;

/** A connected 100-patch pedal and, in a temporary home, a pool of 50 groups of its
    100 patches, written through the pool's own add and save paths. Made once. */
struct LibraryRig
{
    LibraryRig()
    {
        std::string home = (std::filesystem::temp_directory_path() / "quorvel-library-bench-XXXXXX").string();
        if (mkdtemp(home.data()) == nullptr)
            throw std::runtime_error("no temporary home");
        setenv("HOME", home.c_str(), 1);
        setenv("QUORVEL_SIMULATED_PEDAL", "1", 1);
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();

        auto config = SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar);
        config.patchCount = 100;
        pedal = std::make_shared<SimulatedPedal>(config);
        // Another benchmark of this run may own the ports already, with the same pedal.
        pedal->attachToLoopback("Unknown-test MIDI In", "Unknown-test MIDI Out");
        const std::string list = "{\"models\":[{\"modelId\":\"6E001A00\",\"modelVersion\":\"" +
                                 config.firmwareVersion + "\",\"update\":false}]}";
        ServerConnection::getInstance().parseModelVersionList(juce::String(list), false);

        QV& device = QV::getInstance();
        device.connectPauseMs = 0;
        device.getMidiManager().addListener(&device.getCommandManager());
        bool ok = false;
        device.connect([&ok](bool result) { ok = result; });
        if (!ok || device.patches.size() != 100)
            throw std::runtime_error("the pedal did not connect");
        device.setState(DeviceState::Connected);

        std::vector<PatchRecord> records(device.patches);
        std::vector<PatchRecord*> pointers;
        for (auto& record : records)
            pointers.push_back(&record);
        PatchPoolComponent pool;
        for (int g = 0; g < groupCount; ++g)
            pool.addPatches(pointers, -1, false, "Group " + juce::String(g + 1));
    }

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
    std::shared_ptr<SimulatedPedal> pedal;
};

LibraryRig& rig()
{
    // Left to the end of the process: the connect benchmark's rig shares the device and
    // the framework with this one, and their destruction order is not ours to choose.
    static LibraryRig* instance = new LibraryRig;
    return *instance;
}

void BM_PatchPoolLoad5000AndShowTree(benchmark::State& state)
{
    rig();
    int64_t shown = 0;
    for (auto _ : state)
    {
        auto pool = std::make_unique<PatchPoolComponent>();
        pool->setBounds(0, 0, 360, 700);
        auto image = pool->createComponentSnapshot(pool->getLocalBounds());
        benchmark::DoNotOptimize(image);
        state.PauseTiming();
        shown += pool->getTreeView().getNumRowsInTree();
        if (pool->getRootTree().getNumChildren() != groupCount)
            state.SkipWithError("the pool did not load its groups");
        pool.reset();
        state.ResumeTiming();
    }
    state.counters["groups shown"] =
        benchmark::Counter(static_cast<double>(shown), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PatchPoolLoad5000AndShowTree)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_PatchListFill100(benchmark::State& state)
{
    rig();
    PatchListComponent list(0);
    list.setSize(1000, 800);
    for (auto _ : state)
    {
        list.rebuildRows();
        auto image = list.createComponentSnapshot(list.getLocalBounds());
        benchmark::DoNotOptimize(image);
    }
    if (list.getNumRows() != 100)
        state.SkipWithError("the list did not fill");
}
BENCHMARK(BM_PatchListFill100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
} // namespace
