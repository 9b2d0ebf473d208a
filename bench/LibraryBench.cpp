// SPDX-License-Identifier: GPL-3.0-or-later
// The patch page's loads: a pool of 5,000 patches in 50 groups read from "PatchPool.db"
// and its tree shown (laid out and painted once); the connected pedal's 100 patches filling
// the patch list; the longest message-thread callback while a group of 5,000 patches is
// opened with the pedal connected and while a device state change re-decides it; and the
// first frame of the program's window with a 50,000-patch pool beside one with none.
// Run under a display (xvfb-run): the components paint with the program's fonts.
#include "BenchPedal.h"
#include "device/QV.h"
#include "library/PatchListComponent.h"
#include "library/PatchPageComponent.h"
#include "library/PatchPoolComponent.h"
#include "library/PatchPoolDatabase.h"
#include "library/PatchPoolFiles.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace
{
constexpr int groupCount = 50;

using Clock = std::chrono::steady_clock;

/** CPU time of the calling thread: what the message thread itself spends, apart from the
    waits a loaded machine adds. */
double threadCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1.0e6;
}

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void connectBenchPedal()
{
    BenchPedal::get();
    QV& device = QV::getInstance();
    if (device.getState() == DeviceState::Connected && device.patches.size() == 100)
        return;
    bool ok = false;
    device.connect([&ok](bool result) { ok = result; });
    if (!ok || device.patches.size() != 100)
        throw std::runtime_error("the pedal did not connect");
    device.setState(DeviceState::Connected);
}

/** "PatchPool.db" of groups x perGroup patches. With files, each node has a file of its own
    (the pedal's patches in turn), written plainly: this is set-up, not what is measured. */
void writePool(int groups, int perGroup, bool withFiles)
{
    auto folder = getPatchPoolFolder();
    folder.deleteRecursively();
    folder.createDirectory();
    std::vector<PatchRecord> patches;
    if (withFiles)
        patches = QV::getInstance().patches;
    auto root = makeEmptyPatchPool();
    int n = 0;
    for (int g = 0; g < groups; ++g)
    {
        juce::ValueTree group("PatchGroup");
        group.setProperty("name", "Group " + juce::String(g + 1), nullptr);
        for (int i = 0; i < perGroup; ++i, ++n)
        {
            juce::ValueTree patch("Patch");
            const juce::String fileName = "P" + juce::String(n) + ".kptc";
            patch.setProperty("name", "Patch " + juce::String(n), nullptr);
            patch.setProperty("filename", fileName, nullptr);
            group.addChild(patch, -1, nullptr);
            if (withFiles)
            {
                const auto& raw = *patches[static_cast<size_t>(n) % patches.size()].rawData;
                folder.getChildFile(fileName).replaceWithData(raw.getData(), raw.getSize());
            }
        }
        root.addChild(group, -1, nullptr);
    }
    juce::MemoryOutputStream bytes;
    root.writeToStream(bytes);
    folder.getChildFile("PatchPool.db").replaceWithData(bytes.getData(), bytes.getDataSize());
}

/** The longest message-thread turn, in wall-clock and in the thread's own CPU time. */
struct Longest
{
    double wall = 0.0, cpu = 0.0;
    void add(double w, double c)
    {
        wall = std::max(wall, w);
        cpu = std::max(cpu, c);
    }
};

/** Runs the message loop until done(), noting its longest single turn (a turn waits at
    most 1 ms for a message, so a callback of c ms shows as c + 1 at most). */
void longestTurnUntil(const std::function<bool()>& done, Longest& longest)
{
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    while (!done() && Clock::now() < deadline)
    {
        const auto start = Clock::now();
        const double cpu = threadCpuMilliseconds();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        longest.add(millisecondsSince(start), threadCpuMilliseconds() - cpu);
    }
}

/** The shared pedal, connected, and a pool of 50 groups of its 100 patches. Made once. */
struct LibraryRig
{
    LibraryRig()
    {
        connectBenchPedal();
        writePool(groupCount, 100, true);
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
        pool->ensureLoaded();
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

/** A group of 5,000 patches opened with the pedal connected, then a device state change:
    the longest message-thread callback of each, while the compatibility of every open
    patch is decided (on the pool's worker). Goal: both under 50 ms. */
void BM_OpenGroupOf5000WithThePedalConnected(benchmark::State& state)
{
    connectBenchPedal();
    writePool(1, 5000, true);
    Longest opening, afterOpening, stateChange;
    // Once untimed: by the time a user opens a group the window has painted before, so the
    // fonts and the first paint are not this group's cost.
    bool warm = false;
    for (auto _ : state)
    {
        for (;;)
        {
            state.PauseTiming();
            auto pool = std::make_unique<PatchPoolComponent>();
            pool->setBounds(0, 0, 360, 700);
            pool->ensureLoaded();
            Longest ignored;
            longestTurnUntil([&pool] { return !pool->isBusy(); }, ignored);
            auto* group = pool->getTreeView().getRootItem()->getSubItem(0);
            state.ResumeTiming();

            Longest open, turns, change;
            auto start = Clock::now();
            double cpu = threadCpuMilliseconds();
            group->setOpen(true);
            open.add(millisecondsSince(start), threadCpuMilliseconds() - cpu);
            // The next frame, and everything until every patch is decided.
            start = Clock::now();
            cpu = threadCpuMilliseconds();
            auto image = pool->createComponentSnapshot(pool->getLocalBounds());
            benchmark::DoNotOptimize(image);
            turns.add(millisecondsSince(start), threadCpuMilliseconds() - cpu);
            longestTurnUntil([&pool] { return !pool->isBusy(); }, turns);

            start = Clock::now();
            cpu = threadCpuMilliseconds();
            pool->deviceStateChanged();
            change.add(millisecondsSince(start), threadCpuMilliseconds() - cpu);
            longestTurnUntil([&pool] { return !pool->isBusy(); }, change);

            state.PauseTiming();
            if (group->getNumSubItems() != 5000)
                state.SkipWithError("the group did not open");
            pool.reset();
            state.ResumeTiming();
            if (std::exchange(warm, true))
            {
                opening.add(open.wall, open.cpu);
                afterOpening.add(turns.wall, turns.cpu);
                stateChange.add(change.wall, change.cpu);
                break;
            }
        }
    }
    state.counters["open ms"] = opening.wall;
    state.counters["open cpu ms"] = opening.cpu;
    state.counters["after open longest ms"] = afterOpening.wall;
    state.counters["after open longest cpu ms"] = afterOpening.cpu;
    state.counters["state change longest ms"] = stateChange.wall;
    state.counters["state change longest cpu ms"] = stateChange.cpu;
}
BENCHMARK(BM_OpenGroupOf5000WithThePedalConnected)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

/** The program's first frame while it opens on another page: the patch page is built (as
    the page container builds it, hidden) and the window's first frame painted, with a pool
    of 50,000 patches and with an empty one. Goal: the difference under 50 ms. */
void BM_FirstFrameWithAPoolOf(benchmark::State& state)
{
    connectBenchPedal();
    const int patches = static_cast<int>(state.range(0));
    if (patches > 0)
        writePool(patches / 100, 100, false);
    else
        writePool(0, 0, false);
    for (auto _ : state)
    {
        juce::Component window;
        window.setSize(1400, 800);
        auto page = std::make_unique<PatchPageComponent>();
        page->setBounds(window.getLocalBounds());
        window.addChildComponent(*page);
        juce::Component shownPage;
        shownPage.setBounds(window.getLocalBounds());
        window.addAndMakeVisible(shownPage);
        // The frame: whatever is due on the message thread, then the paint.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        auto image = window.createComponentSnapshot(window.getLocalBounds());
        benchmark::DoNotOptimize(image);
        state.PauseTiming();
        page->getPool().ensureLoaded();
        if (page->getPool().getRootTree().getNumChildren() != patches / 100)
            state.SkipWithError("the pool did not load");
        page.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstFrameWithAPoolOf)
    ->Arg(0)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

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
