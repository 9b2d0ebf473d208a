// SPDX-License-Identifier: GPL-3.0-or-later
// The effect replies against the simulated pedal: product figures, parameter ranges and
// global data at connect, the pedal's display texts and its edit buffer.
#include "QVTestFixture.h"

#include "simpedal/PedalPatchBuilder.h"

using quorvel::simpedal::PedalPatchContents;
using quorvel::simpedal::PedalPatchPosition;

namespace
{
using Module = SimulatedPedal::EffectModuleInfo;

Module makeModule(std::string fileName, uint32_t effectId, std::vector<Module::Param> params,
                  std::vector<std::string> names = {})
{
    Module module;
    module.fileName = std::move(fileName);
    for (size_t i = 0; i < module.header.size(); ++i)
        module.header[i] = static_cast<uint8_t>(0x10 + i);
    module.paramByte = 0x2A;
    module.params = std::move(params);
    module.effectId = effectId;
    module.paramNames = std::move(names);
    return module;
}

struct ConnectCase
{
    const char* name;
    SimulatedPedal::Model model;
    bool extendedGlobalData;
};

void PrintTo(const ConnectCase& connect, std::ostream* out)
{
    *out << connect.name;
}

class QVEffectConnect : public QVPedalTest, public ::testing::WithParamInterface<ConnectCase>
{
};

struct DisplayDelegate : RecordingDelegate
{
    void displayParamsChanged(int number) override { add("display:" + std::to_string(number)); }
    void editingPatchChanged() override { add("editing"); }
};

class QVDisplayTexts : public QVPedalTest
{
protected:
    void SetUp() override
    {
        QVPedalTest::SetUp();
        device().addListener(&events);
    }
    void TearDown() override
    {
        device().removeListener(&events);
        QVPedalTest::TearDown();
    }

    /** Connects a newer pedal whose patch 3 holds a compressor at 0 (on), a looper at 1
        and a wide effect at 2-3, and selects patch 3 for editing. */
    void connectAndEdit()
    {
        config = SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar);
        attachPedal(config);
        pedal->setEffectModules(
            {makeModule("DTCOMP.KD2", 0x01000020, {{100, 0, 0, 0}, {50, 0, 0, 0}}, {"LEVEL", "TONE"})});
        PedalPatchContents contents;
        contents.name = "Texts";
        contents.modelMask = config.patchModelMask;
        contents.positions.resize(config.maxPositions);
        contents.positions[0].effectId = 0x01000020;
        contents.positions[0].on = true;
        contents.positions[0].params[0] = 77;
        contents.positions[0].params[1] = 12;
        contents.positions[1].effectId = 0x1F000010;
        contents.positions[2].effectId = 0x02000030;
        contents.positions[2].on = true;
        contents.positions[3].effectId = 1;
        contents.patchParams[5] = 1u << 1; // the looper's position
        pedal->setPatchSlot(3, buildPedalPatchData(contents));

        listFirmware(config.modelId, config.firmwareVersion, false);
        ASSERT_EQ(connectDirectly(), 1) << device().getLastError();
        device().setState(DeviceState::Connected);
        device().selectEditingPatch(3, false, false);
        ASSERT_EQ(device().editingPatchIndex, 3);
        ASSERT_EQ(device().lastSelectedPatch, 3);
        // The selection leaves a display refresh of its own behind; a test that sets the
        // pedal's texts must not have it land in the middle of its own requests.
        ASSERT_TRUE(pumpUntil([] { return device().waitForBackgroundJobs(0); }, 30000));
        waitForQuietPedal();
    }

    DisplayUnit unit(size_t position)
    {
        std::lock_guard<std::mutex> guard(device().displayUnitsLock);
        return position < device().displayParams.size() ? device().displayParams[position] : DisplayUnit();
    }

    SimulatedPedal::Config config;
    DisplayDelegate events;
};
} // namespace

// The connect reads the product figures, one parameter table per installed module and
// the global settings; the pedal's own impulse responses become records of their own.
TEST_P(QVEffectConnect, ReadsProductParameterAndGlobalData)
{
    auto config = SimulatedPedal::presetConfig(GetParam().model);
    config.processingCapacity = 321;
    config.footswitchWindowSize = 4;
    config.instrumentKind = 1;
    attachPedal(config);
    pedal->setEffectModules({
        makeModule("CNCOMP.KD2", 0, {{100, 1, 2, 0x1000}, {16383, 127, 0, 0x18000}, {3, 0, 0, 0}}),
        makeModule("IRHALL.KD2", 0, {}),
        makeModule("FLIRTY.KD2", 0, {{9, 0, 0, 0}}),
        makeModule("IRROOM.KD2", 0, {}),
    });
    for (int n : {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 25, 30, 41, 54, 70, 90, 94, 97})
        pedal->setGlobalSetting(n, n == 10 || n == 11 || n == 15 || n == 19 || n == 30 ? 1 : n + 3);
    pedal->setGlobalSetting(2, 187);
    device().globalSettings[25] = 99; // kept by a pedal without the extended block
    listFirmware(config.modelId, config.firmwareVersion, false);

    ASSERT_EQ(connectDirectly(), 1) << device().getLastError();
    QV& qv = device();

    EXPECT_EQ(qv.processingCapacity, 321);
    EXPECT_EQ(qv.footswitchWindowSize, 4);
    EXPECT_EQ(qv.instrumentKind, 1);

    EffectRecord* comp = qv.effects.findByFileName("CNCOMP.KD2");
    ASSERT_NE(comp, nullptr);
    EXPECT_EQ(comp->deviceState, EffectRecord::onDevice);
    EXPECT_FALSE(comp->isDeviceImpulseResponse);
    EXPECT_EQ(comp->deviceParamHeader[0], 0x10);
    EXPECT_EQ(comp->deviceParamHeader[15], 0x1F);
    EXPECT_EQ(comp->deviceParamByte, 0x2A);
    ASSERT_EQ(comp->deviceParams.size(), 3u); // the leading group describes the module
    EXPECT_EQ(comp->deviceParams[0].maxValue, 100);
    EXPECT_EQ(comp->deviceParams[0].secondValue, 1);
    EXPECT_EQ(comp->deviceParams[0].thirdValue, 2);
    EXPECT_EQ(comp->deviceParams[0].flags, 0x1000u);
    EXPECT_EQ(comp->deviceParams[1].maxValue, 16383);
    EXPECT_EQ(comp->deviceParams[1].flags, 0x18000u);

    EffectRecord* hall = qv.effects.findByFileName("IRHALL.KD2");
    EffectRecord* room = qv.effects.findByFileName("IRROOM.KD2");
    EffectRecord* flirty = qv.effects.findByFileName("FLIRTY.KD2");
    ASSERT_TRUE(hall != nullptr && room != nullptr && flirty != nullptr);
    EXPECT_TRUE(hall->isDeviceImpulseResponse);
    EXPECT_EQ(hall->effectId, 0x1B000010u);
    EXPECT_EQ(room->effectId, 0x1B000011u);
    EXPECT_EQ(hall->categoryName, "IR");
    EXPECT_EQ(hall->compatibility.generationMask, 12u);
    EXPECT_EQ(hall->compatibility.modelMask, 0x100000001ull);
    EXPECT_EQ(hall->compatibility.modelVersions[0], 0x80);
    EXPECT_EQ(hall->compatibility.modelVersions[32], 0x80);
    EXPECT_TRUE(hall->deviceParams.empty());
    EXPECT_FALSE(flirty->isDeviceImpulseResponse); // "IR" inside the name does not count
    EXPECT_EQ(flirty->deviceParams.size(), 1u);

    const auto pedalSettings = pedal->getGlobalSettings();
    for (int n : {2, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19})
        EXPECT_EQ(qv.getGlobalSetting(n), pedalSettings.at(n)) << "setting " << n;
    if (GetParam().extendedGlobalData)
    {
        for (int n : {20, 25, 30, 41, 54, 70, 90, 94, 97})
            EXPECT_EQ(qv.getGlobalSetting(n), pedalSettings.at(n)) << "setting " << n;
        EXPECT_EQ(qv.colorTunerDisplay.load(), pedal->isColorTunerDisplay());
        EXPECT_TRUE(qv.colorTunerDisplay.load());
    }
    else
    {
        EXPECT_EQ(qv.getGlobalSetting(25), 99);
        EXPECT_EQ(qv.getGlobalSetting(90), 0);
        EXPECT_FALSE(qv.colorTunerDisplay.load());
    }
}

INSTANTIATE_TEST_SUITE_P(Generations, QVEffectConnect,
                         ::testing::Values(ConnectCase{"NewerPedal", SimulatedPedal::Model::guitar, true},
                                           ConnectCase{"OlderPedal", SimulatedPedal::Model::older, false}),
                         ::testing::PrintToStringParamName());

// The pedal's screen texts land per unit: names and values of the parameters, a glyph
// with its multiplier, the on/off state of a slot and the looper's state.
TEST_F(QVDisplayTexts, UnitsNamesValuesGlyphsAndLooper)
{
    connectAndEdit();
    QV& qv = device();
    pedal->setDisplayRecords({
        {2, 2, 1, "RATE"},
        {2, 2, 0, "\x17 x3"},
        {2, 3, 0, "\x18\x19x12"},
        {1, 0, 0, "REC"},
        {0, 0, 0, "0"},    // the pedal switched the compressor off meanwhile
        {10, 4, 1, "FAR"}, // a unit past those the device knew of
    });
    qv.requestDisplayParams(255, false, 0);
    pedal->waitUntilIdle();

    const DisplayUnit first = unit(0);
    ASSERT_EQ(first.entries.size(), 2u);
    EXPECT_EQ(first.entries[0].name, "LEVEL");
    EXPECT_EQ(first.entries[0].valueText, "77");
    EXPECT_FALSE(first.entries[0].flag1);
    EXPECT_EQ(first.entries[1].name, "TONE");
    EXPECT_EQ(first.entries[1].valueText, "12");
    {
        std::lock_guard<std::mutex> guard(qv.patchLock);
        EXPECT_FALSE(qv.getEditingPatch()->slots[0].on);
        EXPECT_TRUE(qv.getEditingPatch()->slots[2].on);
    }

    const DisplayUnit wide = unit(2);
    ASSERT_EQ(wide.entries.size(), 2u);
    EXPECT_EQ(wide.entries[0].name, "RATE");
    EXPECT_EQ(wide.entries[0].glyph, 0x17);
    EXPECT_EQ(wide.entries[0].multiplier, 3);
    EXPECT_TRUE(wide.entries[0].flag1);
    EXPECT_EQ(wide.entries[1].glyph, 0x1819);
    EXPECT_EQ(wide.entries[1].multiplier, 12);

    EXPECT_EQ(unit(1).looperState, looperRecording);
    // The units grow up to the one named; an entry beyond the last one adds empty ones.
    EXPECT_EQ(qv.displayParams.size(), 11u);
    ASSERT_EQ(unit(10).entries.size(), 3u);
    EXPECT_EQ(unit(10).entries[2].name, "FAR");
    EXPECT_TRUE(unit(10).entries[0].name.empty());

    // Texts are compared exactly: "rec" keeps the state; "STOP" changes it.
    pedal->setDisplayRecords({{1, 0, 0, "rec"}});
    qv.requestDisplayParams(1, false, 0);
    EXPECT_EQ(unit(1).looperState, looperRecording);
    pedal->setDisplayRecords({{1, 0, 0, "STOP"}});
    qv.requestDisplayParams(1, false, 0);
    EXPECT_EQ(unit(1).looperState, looperStopped);
}

// A single unit's refresh tells the listeners once; a refresh of all units does not.
TEST_F(QVDisplayTexts, OnlySingleUnitRefreshNotifies)
{
    connectAndEdit();
    // The follow-up requests of the edit-buffer read run on threads of their own: they
    // are over once those threads are, however long that takes.
    ASSERT_TRUE(pumpUntil([] { return device().waitForBackgroundJobs(0); }, 30000));
    pedal->waitUntilIdle();
    // The notification names the editing patch by its number.
    const std::string display = "display:" + std::to_string(device().editingPatchIndex);
    const int before = events.count(display);
    device().requestDisplayParams(255, false, 0);
    pumpUntil([] { return false; }, 200);
    EXPECT_EQ(events.count(display), before);
    device().requestDisplayParams(0, false, 0);
    EXPECT_TRUE(pumpUntil([&] { return events.count(display) == before + 1; }));
}

// The edit buffer dump replaces the editing patch with what the pedal holds and tells
// the listeners; for a patch other than the one the pedal selected it is ignored.
TEST_F(QVDisplayTexts, EditPatchDumpTakesThePedalsBuffer)
{
    connectAndEdit();
    QV& qv = device();
    PedalPatchContents contents;
    ASSERT_TRUE(pedal->getEditBufferContents(contents));
    contents.name = "Changed";
    contents.positions[0].params[0] = 5;
    pedal->setEditBuffer(buildPedalPatchData(contents));

    const int before = events.count("editing");
    const auto dump = []
    {
        CommandRequest request;
        request.commandId = 0x6413; // "FX Edit Patch Dump"
        request.timeoutMs = 5000;
        return request;
    };
    qv.executeAndWait(dump());
    {
        std::lock_guard<std::mutex> guard(qv.patchLock);
        EXPECT_EQ(qv.getEditingPatch()->name, "Changed");
        EXPECT_EQ(qv.getEditingPatch()->slots[0].params[0], 5);
    }
    EXPECT_TRUE(pumpUntil([&] { return events.count("editing") > before; }));
    EXPECT_EQ(qv.pedalMessagesBeingHandled.load(), 0);

    contents.name = "Ignored";
    pedal->setEditBuffer(buildPedalPatchData(contents));
    qv.lastSelectedPatch = 7;
    qv.executeAndWait(dump());
    std::lock_guard<std::mutex> guard(qv.patchLock);
    EXPECT_EQ(qv.getEditingPatch()->name, "Changed");
}
