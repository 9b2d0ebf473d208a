// SPDX-License-Identifier: GPL-3.0-or-later
// The effect page against the shared simulated pedal, with the modules a pedal leaves
// the factory with: the time from the start of a connect to a filled and painted effect
// list, and a load from the effect pool (one module written to the pedal) with the
// longest stretch the message thread was not free meanwhile (a 2 ms timer's longest gap
// between two of its callbacks: every callback that ran in between fits into it).
// Run under a display (xvfb-run): the page paints with the program's fonts, and the
// load's busy notice is a window.
#include "BenchPedal.h"
#include "device/EffectRecord.h"
#include "device/QV.h"
#include "library/EffectListComponent.h"
#include "library/EffectPageComponent.h"
#include "library/EffectPoolComponent.h"
#include "library/EffectPoolItem.h"
#include "online/EffectModuleList.h"
#include "online/KdlModel.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr int factoryModuleCount = 7;
constexpr uint32_t chorusId = 0x05000040;

// The busy notice opens a window: with an application factory set, the framework
// installs its X error handlers, as it does for the program itself.
[[maybe_unused]] const bool treatedAsApplication = []
{
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    return true;
}();

bool pumpUntil(const std::function<bool()>& condition, int limitMs = 60000)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    while (!condition())
    {
        if (Clock::now() > deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }
    return true;
}

/** Runs the connect sequence on a thread of its own, as the port check does, while the
    message thread runs; false when it failed. */
bool connectWhilePumping(const std::function<bool()>& alsoWaitFor)
{
    QV& device = QV::getInstance();
    std::atomic<bool> finished{false}, ok{false};
    std::thread connecting(
        [&]
        {
            device.connect([&ok](bool result) { ok = result; });
            if (ok)
                device.setState(DeviceState::Connected);
            finished = true;
        });
    const bool done = pumpUntil([&] { return finished.load() && alsoWaitFor(); });
    connecting.join();
    return done && ok;
}

void disconnectWhilePumping()
{
    QV& device = QV::getInstance();
    std::atomic<bool> finished{false};
    std::thread leaving(
        [&]
        {
            device.disconnect();
            device.reset();
            finished = true;
        });
    pumpUntil([&] { return finished.load(); });
    leaving.join();
}

struct EffectRig
{
    EffectRig()
    {
        BenchPedal::get().pedal->installFactoryEffects();
        page = std::make_unique<EffectPageComponent>();
        page->setSize(1280, 660);
    }
    std::unique_ptr<EffectPageComponent> page;
};

EffectRig& rig()
{
    static EffectRig* instance = new EffectRig;
    return *instance;
}

/** The longest gap between the callbacks of a 2 ms timer. */
struct GapMeter : juce::Timer
{
    Clock::time_point last = Clock::now();
    double longestMs = 0.0;
    void start()
    {
        last = Clock::now();
        longestMs = 0.0;
        startTimer(2);
    }
    /** Counts the stretch since the last callback too: a stall that outlasts the load
        would otherwise end before any callback saw it. */
    void stop()
    {
        timerCallback();
        stopTimer();
    }
    void timerCallback() override
    {
        const auto now = Clock::now();
        longestMs = std::max(longestMs, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    }
};

void BM_EffectPageConnectToPaintedList(benchmark::State& state)
{
    auto& page = *rig().page;
    for (auto _ : state)
    {
        const auto started = Clock::now();
        if (!connectWhilePumping([&] { return page.getList().getNumRows() == factoryModuleCount; }))
        {
            state.SkipWithError("the list did not fill");
            break;
        }
        auto image = page.createComponentSnapshot(page.getLocalBounds());
        benchmark::DoNotOptimize(image);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
        disconnectWhilePumping();
        pumpUntil([&] { return page.getList().getNumRows() == 0; });
    }
}
BENCHMARK(BM_EffectPageConnectToPaintedList)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_EffectPoolLoadOneModule(benchmark::State& state)
{
    auto& page = *rig().page;
    auto& pool = page.getPool();
    QV& device = QV::getInstance();
    if (!connectWhilePumping([&] { return page.getList().getNumRows() == factoryModuleCount; }))
    {
        state.SkipWithError("the pedal did not connect");
        return;
    }
    // The server's list for the pedal's model names the modules the pedal holds.
    EffectModuleList::getInstance().parseKdlList(
        R"({"kdl_url":"http://127.0.0.1:9/","models":[{"modelId":"6E001A00","modelName":"QV-G11","editor":true,)"
        R"("patch":true,"effects":[{"fileName":"COMP.KD2","typename":"Comp","version":"1.00","type":"01000010"},)"
        R"({"fileName":"CHORUS.KD2","typename":"Chorus","version":"1.00","type":"05000040"}]}]})");
    pool.rebuildTree();

    GapMeter meter;
    double longestMs = 0.0, loadMs = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        // Off the pedal again (listed, not installed), then selected in the pool.
        std::atomic<bool> deleted{false};
        std::thread deleting(
            [&]
            {
                device.updateEffects({device.findInstalledEffect(chorusId)}, 1, true);
                deleted = true;
            });
        pumpUntil([&] { return deleted.load(); });
        deleting.join();
        pool.rebuildTree();
        EffectPoolItem* chorus = nullptr;
        auto* root = pool.getTreeView().getRootItem();
        for (int g = 0; root != nullptr && g < root->getNumSubItems() && chorus == nullptr; ++g)
        {
            auto* group = root->getSubItem(g);
            group->setOpen(true);
            for (int i = 0; i < group->getNumSubItems(); ++i)
                if (auto* item = dynamic_cast<EffectPoolItem*>(group->getSubItem(i));
                    static_cast<uint32_t>(static_cast<int>(item->getTree()["id"])) == chorusId)
                    chorus = item;
        }
        if (chorus == nullptr)
        {
            state.SkipWithError("the pool does not list the module");
            break;
        }
        chorus->setSelected(true, true);
        meter.start();
        state.ResumeTiming();

        const auto started = Clock::now();
        pool.loadSelectedToDevice();
        pumpUntil([&] { return !pool.isLoading(); });
        loadMs += std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        meter.stop();
        longestMs = std::max(longestMs, meter.longestMs);
        if (device.findInstalledEffect(chorusId)->deviceState != EffectRecord::onDevice)
            state.SkipWithError("the module did not reach the pedal");
    }
    state.counters["load ms"] = benchmark::Counter(loadMs, benchmark::Counter::kAvgIterations);
    state.counters["longest message-thread gap ms"] = longestMs;
    disconnectWhilePumping();
}
BENCHMARK(BM_EffectPoolLoadOneModule)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
} // namespace
