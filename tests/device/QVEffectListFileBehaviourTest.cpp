// SPDX-License-Identifier: GPL-3.0-or-later
// The pedal's effect list file: the row helpers on hand-built lists, and installs and
// replacements against the simulated pedal.
#include "DeviceBehaviourFixture.h"
#include "EffectFixtures.h"

#include "device/EffectListFile.h"
#include "device/EffectRegistry.h"
#include "online/VersionNumber.h"

#include <cstring>

namespace
{
using Bytes = std::vector<uint8_t>;

Bytes sectionStart(uint32_t category)
{
    Bytes row(26, 0);
    std::memcpy(row.data(), ">>>", 3);
    fixtures::putU32(row, 4, category);
    return row;
}

Bytes sectionEnd()
{
    Bytes row(26, 0);
    std::memcpy(row.data(), "<<<", 3);
    return row;
}

Bytes effectRow(const std::string& name, uint32_t id)
{
    Bytes row(26, 0);
    std::memcpy(row.data(), name.data(), name.size());
    std::memcpy(row.data() + 13, "1.00", 4);
    row[18] = 1;
    fixtures::putU32(row, 19, id);
    row[23] = 0x11;
    return row;
}

juce::MemoryBlock listOf(const std::vector<Bytes>& rows)
{
    juce::MemoryBlock block;
    for (const auto& row : rows)
        block.append(row.data(), row.size());
    return block;
}

constexpr size_t row = EffectListFile::rowSize;
} // namespace

// Where a new row goes in its section: behind the last following row with a smaller id,
// or where the first row is; a following row with the same id means it is there already.
TEST(EffectListFileBehaviour, InsertPositionBehindTheLastSmallerId)
{
    const auto list = listOf({sectionStart(1), effectRow("A.KD2", 0x01000010), effectRow("B.KD2", 0x01000018),
                              effectRow("D.KD2", 0x01000030), sectionEnd()});
    const size_t first = row;
    struct Case
    {
        const char* name;
        uint32_t id;
        bool found;
        size_t insertAt;
    };
    for (const Case& c :
         {Case{"between B and D", 0x01000020, true, 3 * row}, Case{"behind D", 0x01000040, true, 4 * row},
          Case{"smaller than every following row", 0x01000012, true, first},
          Case{"already listed", 0x01000018, false, 0}})
    {
        size_t insertAt = 99, lastRead = 99;
        EXPECT_EQ(EffectListFile::findInsertPosition(list, first, c.id, insertAt, lastRead), c.found)
            << c.name;
        if (c.found)
            EXPECT_EQ(insertAt, c.insertAt) << c.name;
    }

    const auto twoRows = listOf(
        {sectionStart(1), effectRow("A.KD2", 0x01000010), effectRow("D.KD2", 0x01000030), sectionEnd()});
    size_t insertAt = 99, lastRead = 99;
    ASSERT_TRUE(EffectListFile::findInsertPosition(twoRows, first, 0x01000020, insertAt, lastRead));
    EXPECT_EQ(insertAt, first);
}

// Finding rows: by id, or the first row of the first section of the category that holds
// one; an empty section holds none; a list without a section end gets no new section.
TEST(EffectListFileBehaviour, RowsSectionsAndMissingEndMarker)
{
    auto list = listOf({sectionStart(5), sectionEnd(), sectionStart(1), effectRow("A.KD2", 0x01000010),
                        effectRow("B.KD2", 0x01000018), sectionEnd()});
    size_t at = 0;
    ASSERT_TRUE(EffectListFile::findRow(list, 0x01000018, true, false, at));
    EXPECT_EQ(at, 4 * row);
    ASSERT_TRUE(EffectListFile::findRow(list, 0x01000099, true, true, at));
    EXPECT_EQ(at, 3 * row);
    EXPECT_FALSE(EffectListFile::findRow(list, 0x05000040, true, true, at)); // its section is empty
    EXPECT_FALSE(EffectListFile::findRow(list, 0x01000099, true, false, at));

    const size_t before = list.getSize();
    ASSERT_TRUE(EffectListFile::addSection(list, 0x05000040));
    EXPECT_EQ(list.getSize(), before + 22 + 26 + 26 + 4);
    ASSERT_TRUE(EffectListFile::findRow(list, 0x05000040, true, true, at));
    EXPECT_EQ(EffectListFile::rowAt(list, at)[0], EffectListFile::placeholderByte);
    EXPECT_GT(at, before);

    auto noEnd = listOf({sectionStart(1), effectRow("A.KD2", 0x01000010)});
    const juce::MemoryBlock untouched = noEnd;
    EXPECT_FALSE(EffectListFile::addSection(noEnd, 0x05000040));
    EXPECT_EQ(noEnd, untouched);
}

namespace
{
// Ids no other module of this process has: the registry would take another test's module
// of the same id and version for one of these.
constexpr uint32_t idA = 0x01000110, idB = 0x01000118, idC = 0x01000120, idD = 0x01000130;

class QVEffectListFileBehaviourTest : public DeviceBehaviourTest
{
protected:
    /** A guitar pedal whose list holds A, B and D in one section. */
    void connectWithModules()
    {
        connect(SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar),
                [this]
                {
                    pedal->putFile(EffectListFile::fileName, SimulatedPedal::makeEffectListFile({0x01}));
                    for (const auto& [name, id] : {std::pair{"CMPA", idA}, {"CMPB", idB}, {"CMPD", idD}})
                        pedal->installEffectModule(std::string(name) + ".KD2", "1.00", id, module(id, 1));
                });
        for (uint32_t id : {idA, idB, idD})
            ASSERT_NE(device().effects.findLocal(id), nullptr) << std::hex << id;
    }

    Bytes module(uint32_t id, uint8_t version) const
    {
        fixtures::ModuleSpec spec;
        spec.effectId = id;
        spec.generationMask = config.kdlGenerationMask;
        spec.modelMask = config.kdlModelMask;
        spec.modelVersion0 = 0;
        spec.version = version;
        spec.name = "Cmp" + std::to_string(id & 0xFF);
        spec.category = "DYNAMICS";
        return fixtures::makeModule(spec);
    }

    /** A local module file, as a download leaves one. */
    static std::string localModule(const std::string& name, const Bytes& bytes)
    {
        const auto file = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(name);
        file.replaceWithData(bytes.data(), bytes.size());
        return file.getFullPathName().toStdString();
    }

    /** A module the pedal does not have yet, as the effect pool holds it. */
    EffectRecord* poolModule(const std::string& name, uint32_t id, bool compatible)
    {
        EffectRecord* record = EffectRegistry::findOrCreate(pool, name + ".KD2", versionToNumber("1.00"));
        record->effectId = id;
        record->versionText = "1.00";
        record->compatibility = compatible ? device().kdlCompatibility : EffectCompatibility();
        record->modulePath = localModule(name + ".kd2", module(id, 1));
        record->deviceState = EffectRecord::notOnDevice;
        return record;
    }

    /** The module file names of the pedal's list rows, in order. */
    std::vector<std::string> pedalRows() const
    {
        const auto list = pedal->getFile(EffectListFile::fileName);
        std::vector<std::string> names;
        for (size_t at = 0; at + row <= list.size(); at += row)
            if (list[at] != '>' && list[at] != '<' && list[at] != 0)
                names.push_back(EffectListFile::getRowName(list.data() + at));
        return names;
    }

    std::string pedalVersion(const std::string& name) const
    {
        const auto list = pedal->getFile(EffectListFile::fileName);
        for (size_t at = 0; at + row <= list.size(); at += row)
            if (EffectListFile::getRowName(list.data() + at) == name)
                return EffectListFile::getRowVersionText(list.data() + at);
        return "<no row>";
    }

    EffectCollection pool;
};
} // namespace

// A new module's row goes behind the last row with a smaller id; a module the pedal
// cannot run is not installed at all.
TEST_F(QVEffectListFileBehaviourTest, InstallPlacesTheRowAndChecksCompatibility)
{
    connectWithModules();
    EXPECT_EQ(device().installEffects({poolModule("CMPC", idC, true)}), 1);
    EXPECT_EQ(pedalRows(), (std::vector<std::string>{"CMPA.KD2", "CMPB.KD2", "CMPC.KD2", "CMPD.KD2"}));
    EXPECT_TRUE(pedal->hasFile("CMPC.KD2"));

    const auto before = pedal->getFile(EffectListFile::fileName);
    EXPECT_EQ(device().installEffects({poolModule("CMPE", 0x01000040, false)}), 0);
    EXPECT_EQ(pedal->getFile(EffectListFile::fileName), before);
    EXPECT_FALSE(pedal->hasFile("CMPE.KD2"));
}

// Reading the list replaces a module only with a newer version that the pedal can run,
// and tells the listeners of updates only when it replaced something.
TEST_F(QVEffectListFileBehaviourTest, ListReadReplacesOnlyCompatibleNewerModules)
{
    connectWithModules();
    ASSERT_EQ(events.count("updated:0") + events.count("updated:1"), 0);
    EffectRecord* a = device().effects.findLocal(idA);
    EffectRecord* b = device().effects.findLocal(idB);
    const Bytes newerA = module(idA, 1);

    struct Row
    {
        const char* name;
        std::function<void()> serverOffers;
        int updates;
        std::string versionA, versionB;
    };
    const Row rows[] = {
        {"nothing newer", [] {}, 0, "1.00", "1.00"},
        {"newer but incompatible",
         [&]
         {
             b->version = versionToNumber("2.00");
             b->versionText = "2.00";
             b->compatibility = EffectCompatibility();
             b->modulePath = localModule("CMPB_200.kd2", module(idB, 1));
         },
         0, "1.00", "1.00"},
        {"newer and compatible",
         [&]
         {
             a->version = versionToNumber("2.00");
             a->versionText = "2.00";
             a->modulePath = localModule("CMPA_200.kd2", newerA);
         },
         1, "2.00", "1.00"},
    };
    for (const Row& r : rows)
    {
        r.serverOffers();
        const size_t seen = events.size();
        device().readEffectList(false);
        const auto updatesSince = [&]
        {
            const auto all = events.snapshot();
            return static_cast<int>(std::count_if(all.begin() + static_cast<std::ptrdiff_t>(seen), all.end(),
                                                  [](const std::string& e)
                                                  { return e.rfind("updated:", 0) == 0; }));
        };
        // An update is told on the message thread: waited for where one is due; where none
        // is, a while for one that should not come.
        if (r.updates > 0)
            pumpUntil([&] { return updatesSince() >= r.updates; });
        settle(500);
        EXPECT_EQ(updatesSince(), r.updates) << r.name;
        EXPECT_EQ(pedalVersion("CMPA.KD2"), r.versionA) << r.name;
        EXPECT_EQ(pedalVersion("CMPB.KD2"), r.versionB) << r.name;
    }
    EXPECT_EQ(events.count("updated:1"), 1);
    EXPECT_EQ(pedal->getFile("CMPA.KD2"), newerA);
}

// Restoring a removed module whose row is missing from the list writes no module and
// leaves the pedal's list as it was.
TEST_F(QVEffectListFileBehaviourTest, RestoreWithoutARowChangesNothingOnThePedal)
{
    connectWithModules();
    EffectRecord* lost = poolModule("CMPR", 0x05000050, true);
    lost->deviceState = EffectRecord::removedOnDevice;
    const auto before = pedal->getFile(EffectListFile::fileName);
    pedal->clearReceivedMessages();
    EXPECT_EQ(device().updateEffects({lost}, 2, true), 0);
    EXPECT_FALSE(pedal->hasFile("CMPR.KD2"));
    EXPECT_EQ(pedal->getFile(EffectListFile::fileName), before);
    EXPECT_NE(lost->deviceState, EffectRecord::onDevice);
}

// A module the pedal had installed stays known after it is unplugged (the registry and
// the server's lists hold it), but for the next pedal it is not installed until that
// pedal's own list says so.
TEST_F(QVEffectListFileBehaviourTest, NextPedalDoesNotInheritTheInstalledModules)
{
    connectWithModules();
    EffectRecord* a = device().effects.findLocal(idA);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->deviceState, EffectRecord::onDevice);
    device().disconnect();
    pedal->vanishPorts();

    connect(SimulatedPedal::Model::older);
    EXPECT_EQ(device().effects.findLocal(idA), nullptr);
    EXPECT_EQ(a->deviceState, EffectRecord::notOnDevice);
}
