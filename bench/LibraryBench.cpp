// SPDX-License-Identifier: GPL-3.0-or-later
// The patch page's two loads: a pool of 5,000 patches in 50 groups read from
// "PatchPool.db" and its tree shown (laid out and painted once), and the connected
// pedal's 100 patches filling the patch list (rows rebuilt and painted once).
// Run under a display (xvfb-run): the components paint with the program's fonts.
#include "BenchPedal.h"
#include "device/QV.h"
#include "library/PatchListComponent.h"
#include "library/PatchPoolComponent.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace
{
constexpr int groupCount = 50;

/** The shared pedal, connected, and in the run's temporary home a pool of 50 groups of
    its 100 patches, written through the pool's own add and save paths. Made once. */
struct LibraryRig
{
    LibraryRig()
    {
        BenchPedal::get();
        QV& device = QV::getInstance();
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
};

LibraryRig& rig()
{
    static LibraryRig instance;
    return instance;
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
