// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The effect page against the simulated pedal and the content server's module archives
// (tools/make_content_fixtures.py). The pedal holds some of the guitar model's modules,
// one of them deleted (listed, not installed), and modules the server does not list: the
// kinds the effect list leaves out (id 0, categories 26, 27, 30 and 31) and two whose
// longest parameter explanations are 150 and 151 bytes long.

#include "LibraryFixture.h"
#include "device/EffectFixtures.h"
#include "device/EffectListFile.h"
#include "device/EffectRecord.h"
#include "online/DownloadTestSupport.h"
#include "online/EffectModuleList.h"
#include "online/KdlModel.h"

#include <cstring>
#include <string>
#include <vector>

namespace effectpage
{
using Bytes = std::vector<uint8_t>;
constexpr uint32_t guitarId = 0x6E001A00;
constexpr uint32_t compId = 0x01000010, driveId = 0x02000020, hallId = 0x0B000030, chorusId = 0x05000040,
                   delayId = 0x08000060, oldChorusId = 0x05000041;
constexpr uint32_t placeholderId = 0, category26Id = 0x1A000001, category30Id = 0x1E000001,
                   category31Id = 0x1F000001, category27Id = 0x1B0000F0, long150Id = 0x04000101,
                   long151Id = 0x04000102;

inline Bytes archiveEntry(const juce::File& archive)
{
    juce::ZipFile zip(archive);
    std::unique_ptr<juce::InputStream> in(zip.createStreamForEntry(0));
    juce::MemoryBlock block;
    if (in != nullptr)
        in->readIntoMemoryBlock(block);
    const auto* p = static_cast<const uint8_t*>(block.getData());
    return Bytes(p, p + block.getSize());
}

/** A module the pedal holds but the server does not list. */
inline Bytes unlistedModule(uint32_t id, const std::string& name, const std::string& explanation = "x")
{
    fixtures::ModuleSpec module;
    module.effectId = id;
    module.name = name;
    module.category = "ODD";
    module.generationMask = 0x8;
    module.modelMask = uint64_t(1) << ((guitarId >> 8) & 0x3F);
    module.modelVersion0 = 1;
    module.version = 1;
    module.icon = fixtures::makeOneBitIcon(8);
    module.prmE = R"({"Parameters":[{"name":"Mix","explanation":"short","blackback":true,"pedal":true},)"
                  R"({"name":"Time","explanation":")" +
                  explanation + R"(","pedal":true}]})";
    return fixtures::makeModule(module);
}
} // namespace effectpage

class EffectPageTest : public LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        root = juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getChildFile("effect-page-content")
                   .getNonexistentSibling();
        ASSERT_TRUE(root.createDirectory());
        server = std::make_unique<ContentServer>(root.getFullPathName().toStdString());
        ASSERT_TRUE(server->start());
        ServerConnection::getInstance().setServerAddresses(server->webRoot(), server->downloadBase());
        ASSERT_TRUE(downloads::makeContentFixtures(root, server->downloadBase(), false, "E"));
        listIncompatibleModule();
        EffectModuleList::getInstance().parseKdlList(root.getChildFile("AllKDL7_2.lst").loadFileAsString());
        guitar = EffectModuleList::getInstance().findKdlModelById(effectpage::guitarId);
        ASSERT_NE(guitar, nullptr);
        // Modules and KIC icons come on threads of their own.
        ASSERT_TRUE(pumpUntil(
            [this]
            {
                for (auto* r : guitar->effects)
                {
                    std::lock_guard<std::mutex> guard(r->iconLock);
                    // The other model's module has no icon for this one.
                    if (r->loadState.load() < EffectRecord::loaded ||
                        (r->kicIconPath.empty() && r->effectId != effectpage::oldChorusId))
                        return false;
                }
                return true;
            },
            60000));
    }

    void TearDown() override
    {
        ASSERT_TRUE(pumpUntil([] { return device().effectUpdateCount.load() == 0; }, 60000));
        LibraryTest::TearDown();
        server.reset();
        root.deleteRecursively();
    }

    /** The guitar model also lists a module made for another model only. */
    void listIncompatibleModule()
    {
        const auto file = root.getChildFile("AllKDL7_2.lst");
        auto list = juce::JSON::parse(file.loadFileAsString());
        auto* models = list["models"].getArray();
        ASSERT_NE(models, nullptr);
        for (auto& model : *models)
            if (model["modelId"].toString() == "6E001A00")
            {
                auto* object = new juce::DynamicObject();
                object->setProperty("fileName", "OLDCHOE.KD2");
                object->setProperty("typename", "Oldcho");
                object->setProperty("version", "1.00");
                object->setProperty("type", "05000041");
                model["effects"].getArray()->add(juce::var(object));
            }
        ASSERT_TRUE(file.replaceWithText(juce::JSON::toString(list)));
    }

    effectpage::Bytes served(const std::string& base) const
    {
        return effectpage::archiveEntry(root.getChildFile("KDLF7_2/" + base + ".zip"));
    }
    effectpage::Bytes servedIcon(const std::string& base) const
    {
        return effectpage::archiveEntry(root.getChildFile("KIC/QVG11/" + base + ".zip"));
    }

    /** The guitar pedal with COMP, DRIVE and HALL installed, DELAY deleted, CHORUS,
        PHASER and FLANGER not on it, and the unlisted modules; connected on this thread. */
    void connectEffectPedal()
    {
        using namespace effectpage;
        pedal = std::make_shared<SimulatedPedal>(SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar));
        pedal->putFile(EffectListFile::fileName, SimulatedPedal::makeEffectListFile({0x01}));
        pedal->installEffectModule("COMPE.KD2", "1.00", compId, served("COMPE"));
        pedal->installEffectModule("DRIVEE.KD2", "1.10", driveId, served("DRIVEE"));
        pedal->installEffectModule("HALLE.KD2", "1.20", hallId, served("HALLE"));
        pedal->installEffectModule("DELAYE.KD2", "1.0.", delayId, served("DELAYE"), false, false);
        pedal->installEffectModule("NOEFFECT.KD2", "1.00", placeholderId,
                                   unlistedModule(placeholderId, "NoEffect"));
        pedal->installEffectModule("CAT26.KD2", "1.00", category26Id, unlistedModule(category26Id, "Cat26"));
        pedal->installEffectModule("CAT30.KD2", "1.00", category30Id, unlistedModule(category30Id, "Cat30"));
        pedal->installEffectModule("CAT27.KD2", "1.00", category27Id, unlistedModule(category27Id, "Cat27"));
        pedal->installEffectModule("CAT31.KD2", "1.00", category31Id, unlistedModule(category31Id, "Cat31"));
        pedal->installEffectModule("LONG150.KD2", "1.00", long150Id,
                                   unlistedModule(long150Id, "Long150", std::string(150, 'a')));
        pedal->installEffectModule("LONG151.KD2", "1.00", long151Id,
                                   unlistedModule(long151Id, "Long151", std::string(151, 'b')));
        ASSERT_NO_FATAL_FAILURE(attachAndConnect());
        ASSERT_TRUE(settleDeviceNotifications());
    }

    /** The row of the pedal's effect list file for a module, empty when it has none. */
    effectpage::Bytes pedalListRow(const std::string& moduleFileName) const
    {
        const auto list = pedal->getFile(EffectListFile::fileName);
        for (size_t at = 0; at + EffectListFile::rowSize <= list.size(); at += EffectListFile::rowSize)
            if (std::memcmp(list.data() + at, moduleFileName.c_str(), moduleFileName.size() + 1) == 0)
                return effectpage::Bytes(list.begin() + static_cast<long>(at),
                                         list.begin() + static_cast<long>(at + EffectListFile::rowSize));
        return {};
    }

    bool pedalFavourite(const std::string& moduleFileName) const
    {
        const auto row = pedalListRow(moduleFileName);
        return !row.empty() && row[EffectListFile::favoriteOffset] != 0;
    }

    juce::File root;
    std::unique_ptr<ContentServer> server;
    KdlModel* guitar = nullptr;
};
