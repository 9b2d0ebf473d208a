// SPDX-License-Identifier: GPL-3.0-or-later
#include "online/EffectModuleList.h"
#include "DownloadTestSupport.h"
#include "device/EffectRecord.h"
#include "device/EffectRegistry.h"
#include "online/EffectModuleDownloads.h"
#include "online/KdlListReading.h"
#include "online/LocalFolders.h"
#include "online/ServerNames.h"
#include "online/VersionNumber.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace downloads;

namespace
{
// Tests reading the effect list: text becomes models and shared records, modules are downloaded
// and parsed, listeners are told, and icons follow. The fixture attaches a listener that looks at
// the load states at the moment of the announcement, while the server's request log shows what was
// fetched. Records live in a registry shared by the models, so tests compare pointers as well as
// values. Further tests cover the text reader and the server name rules without a server.
constexpr uint32_t guitarId = 0x6E001A00, bassId = 0x6E001900, emulatorId = 0x6E001000, olderId = 0x6E000C00;

/** Counts effectListReceived and notes whether every listed module had finished then. */
class ListListener : public ConnectionListener
{
public:
    explicit ListListener(EffectModuleList& l) : list(l) {}

    void effectListReceived() override
    {
        bool finished = true;
        // Ids the current list doesn't hold are skipped, so for lists with other models the check
        // passes without looking at a record.
        for (auto id : {guitarId, bassId, emulatorId, olderId})
            if (auto* model = list.findKdlModelById(id))
                for (auto* record : model->effects)
                    finished = finished && (record->loadState == EffectRecord::loaded ||
                                            record->loadState == EffectRecord::failed);
        // Once false this stays false, so a later good announcement can't hide an early one.
        allFinishedEachTime = allFinishedEachTime && finished;
        ++calls;
    }

    EffectModuleList& list;
    std::atomic<int> calls{0};
    std::atomic<bool> allFinishedEachTime{true};
};

class EffectList : public ServedFolder
{
protected:
    void SetUp() override
    {
        ServedFolder::SetUp();
        connection.addListener(&listener);
    }

    void TearDown() override
    {
        // The listener is a member of this fixture and must be detached before it is destroyed, as
        // the connection outlives a single test.
        connection.removeListener(&listener);
        ServedFolder::TearDown();
    }

    EffectRecord* registered(const std::string& fileName)
    {
        // Looks in the shared registry and not in a model, so it also shows whether a refused
        // entry left a record behind. The registry's mutex is held for the whole walk.
        std::lock_guard<std::mutex> guard(EffectRegistry::getMutex());
        for (auto* r : EffectRegistry::getRecords())
            if (r->fileName == fileName)
                return r;
        return nullptr;
    }

    EffectModuleList list{connection};
    // Declared after the list because it keeps a reference to it.
    ListListener listener{list};
};

// Returns null when the model doesn't list the file. The model itself must not be null, as it is
// dereferenced at once.
EffectRecord* find(KdlModel* model, const std::string& fileName)
{
    for (auto* r : model->effects)
        if (r->fileName == fileName)
            return r;
    return nullptr;
}

TEST_F(EffectList, ListedModulesAreDownloadedLoadedAndAnnouncedOnceAllFinished)
{
    ASSERT_TRUE(makeContentFixtures(root, server->downloadBase(), true, "T"));
    // The delay gives a premature announcement time to happen: if the list were announced before
    // this module ended, the listener would see an unfinished load state.
    ASSERT_TRUE(server->control("stall?path=/download/KDLF7_2/HALLT.zip&seconds=1")); // one slow module
    const auto text = root.getChildFile("AllKDL7_2.lst").loadFileAsString();

    list.parseKdlList(text);
    // No wait is needed here: parseKdlList returns after the modules have finished and the
    // listeners were told. Icons are different and are waited for further down.
    EXPECT_EQ(listener.calls, 1);
    EXPECT_TRUE(listener.allFinishedEachTime);
    ASSERT_EQ(list.getModelCount(), 4u);
    EXPECT_EQ(list.getKdlUrl(), server->downloadBase() + "KDLF7_2/");

    auto* guitar = list.findKdlModelById(guitarId);
    ASSERT_NE(guitar, nullptr);
    EXPECT_EQ(list.findKdlModelByName("QV-G11"), guitar);
    // "QV-G1" is the start of a listed name, so a null result shows that whole names are compared.
    EXPECT_EQ(list.findKdlModelByName("QV-G1"), nullptr);
    EXPECT_EQ(guitar->coloriconExtension, "KIC");
    EXPECT_FLOAT_EQ(guitar->irProcessLoad, 2.5f);
    EXPECT_TRUE(guitar->editor);
    ASSERT_EQ(guitar->effects.size(), 10u);

    for (auto* r : guitar->effects)
    {
        // This one entry is listed without a served archive. Its failure must not keep the other
        // nine from loading or hold back the announcement.
        if (r->fileName == "MISSINGT.KD2")
        {
            // The server has no archive: its error page is not an archive.
            EXPECT_EQ(r->loadState, EffectRecord::failed);
            EXPECT_FALSE(juce::File(juce::String(makeKdlFileName("MISSINGT", r->version))).exists());
            const auto address = server->downloadBase() + "KDLF7_2/MISSINGT.zip";
            EXPECT_TRUE(hasError(connection, "Unknown format of " + address + " - 0 zip file entries: 0"));
            continue;
        }
        EXPECT_EQ(r->loadState, EffectRecord::loaded) << r->fileName;
        EXPECT_EQ(r->modulePath, makeKdlFileName(r->getBaseName(), r->version));
        EXPECT_TRUE(juce::File(juce::String(r->modulePath)).existsAsFile());
        // One id was read from the module file, the other from the list, so equality shows that
        // the right archive was unpacked for each record.
        EXPECT_EQ(r->effectId, r->expectedId) << r->fileName;
        EXPECT_EQ(r->parameters.size(), 2u);
        EXPECT_EQ(r->iconFolder, "QVG11");
    }
    auto* comp = find(guitar, "COMPT.KD2");
    auto* delay = find(guitar, "DELAYT.KD2");
    ASSERT_NE(comp, nullptr);
    ASSERT_NE(delay, nullptr);
    EXPECT_EQ(comp->name, "Comp");
    EXPECT_EQ(find(list.findKdlModelById(bassId), "COMPT.KD2"), comp); // one record, two models

    // The pedal keeps 4 characters of "1.0.10"; that copy is this module, not an older one.
    EXPECT_EQ(delay->version, 10010u);
    EXPECT_TRUE(delay->matchesVersion(versionToNumber("1.0.")));
    EXPECT_FALSE(delay->isNewerThanDeviceVersion("1.0."));

    // KIC icons: one file per icon name; the two impulse responses share IR.KIC, fetched once.
    const auto kicFolder = getLocalFolderPath(0) + "KIC/QVG11/";
    auto* ir1 = find(guitar, "IRCAB1T.KD2");
    auto* ir2 = find(guitar, "IRCAB2T.KD2");
    auto kicOf = [](EffectRecord* r)
    {
        // Icons arrive while the test is running, so the path is copied under the record's lock
        // and the copy is returned.
        std::lock_guard<std::mutex> guard(r->iconLock);
        return r->kicIconPath;
    };
    ASSERT_TRUE(
        waitUntil([&] { return !kicOf(ir1).empty() && !kicOf(ir2).empty() && !kicOf(comp).empty(); }));
    EXPECT_EQ(kicOf(ir1), kicFolder + "IR.KIC");
    EXPECT_EQ(kicOf(ir2), kicFolder + "IR.KIC");
    EXPECT_EQ(kicOf(comp), kicFolder + "COMPT.KIC");
    // Both impulse responses have their path by now, so a second download of the shared file would
    // already be in the log.
    EXPECT_EQ(countRequests("/download/KIC/QVG11/IR.zip"), 1u);

    // Colour icons for the newer generation and for impulse responses only.
    EXPECT_EQ(ir1->getSvgIconPath(), getLocalFolderPath(0) + "SVG/IR.svg");
    EXPECT_EQ(comp->getSvgIconPath(), getLocalFolderPath(0) + "SVG/COMPT.svg");
    EXPECT_EQ(find(list.findKdlModelById(olderId), "OLDCHOT.KD2")->getSvgIconPath(), "");

    // Reading the same list again adds nothing and downloads nothing (how quickly it
    // answers is measured by the benchmark).
    const auto requestsBefore = server->requestedPaths().size();
    list.parseKdlList(text);
    // The second reading is announced too, although nothing new was loaded.
    EXPECT_EQ(listener.calls, 2);
    EXPECT_EQ(list.getModelCount(), 4u);
    EXPECT_EQ(server->requestedPaths().size(), requestsBefore);
    EXPECT_EQ(find(list.findKdlModelById(guitarId), "COMPT.KD2"), comp);
    EXPECT_EQ(comp->loadState, EffectRecord::loaded);
}

TEST_F(EffectList, DuplicateModelsAndUnsafeNamesAreLeftOut)
{
    const auto base = server->downloadBase();
    // The five models are First, which is valid, Second, which repeats its id with a 0x prefix,
    // one whose id isn't hexadecimal, one whose name climbs a folder, and one with a good name but
    // bad file names.
    const juce::String text =
        R"({"kdl_url":"k","models":[
        {"modelId":"7A000100","modelName":"First","coloricon_extension":"KIC","coloricon_url":")" +
        base + R"(KIC/..","effects":[{"fileName":"DUPA.KD2","version":"1.00","type":"01000001"}]},
        {"modelId":"0x7A000100","modelName":"Second","effects":[{"fileName":"DUPB.KD2","version":"1.00"}]},
        {"modelId":"nothex","modelName":"Bad","effects":[{"fileName":"BADHEX.KD2","version":"1.00"}]},
        {"modelId":"7A000200","modelName":"../up","effects":[{"fileName":"BADMODEL.KD2","version":"1.00"}]},
        {"modelId":"7A000300","modelName":"Unsafe","effects":[
            {"fileName":"../../evil.KD2","version":"1.00"},{"fileName":"a/b.KD2","version":"1.00"},
            {"fileName":".hidden.KD2","version":"1.00"},{"fileName":"sp ace.KD2","version":"1.00"}]}]})";
    list.parseKdlList(text);
    EXPECT_EQ(listener.calls, 1);
    // First and Unsafe remain. For a repeated id the earlier model wins, and the later one's
    // effects are dropped with it.
    EXPECT_EQ(list.getModelCount(), 2u);
    EXPECT_EQ(list.findKdlModelById(0x7A000100)->modelName, "First");
    // Bad file names are refused one by one, so their model stays, with no effects.
    EXPECT_EQ(list.findKdlModelById(0x7A000300)->effects.size(), 0u);
    for (const auto* name :
         {"DUPB.KD2", "BADHEX.KD2", "BADMODEL.KD2", "../../evil.KD2", "a/b.KD2", ".hidden.KD2"})
        EXPECT_EQ(registered(name), nullptr) << name;
    EXPECT_TRUE(hasError(connection, "Unsafe module name refused: ../../evil.KD2"));

    // The icon folder ".." names nothing: the icon fetch refuses it.
    auto* dup = registered("DUPA.KD2");
    ASSERT_NE(dup, nullptr);
    EXPECT_EQ(dup->iconFolder, "..");
    // The message names folder and icon together: ".." and "DUPA" give "../DUPA". The refusal
    // comes from the icon fetch, which can run after parseKdlList has returned, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return hasError(connection, "Unsafe icon name refused: ../DUPA"); }));
    for (const auto& path : server->requestedPaths())
        EXPECT_EQ(path.find("evil"), std::string::npos) << path;
}

TEST(EffectListReading, ConvertsIdsAndTypesLikeTheList)
{
    KdlList list;
    ASSERT_TRUE(readKdlList(R"({"models":[
        {"modelId":"6E001000","effects":[{"fileName":"A","type":"1B000010"},{"fileName":"B","type":"80000000"},
                                          {"fileName":"C","type":""},{"fileName":"D","type":"-1"}]},
        {"modelId":" 0x6E001A00"},{"modelId":"zz"},{"modelId":"1FFFFFFFF"},{"modelId":""}]})",
                            list));
    // Two of five ids are usable. A leading space and 0x are accepted; "zz" has no hex digits,
    // 1FFFFFFFF needs 33 bits, and an empty id is none.
    ASSERT_EQ(list.models.size(), 2u);
    EXPECT_EQ(list.models[0].modelId, 0x6E001000u);
    EXPECT_EQ(list.models[1].modelId, 0x6E001A00u);
    const auto& e = list.models[0].effects;
    ASSERT_EQ(e.size(), 4u);
    EXPECT_TRUE(e[0].hasType);
    EXPECT_EQ(e[0].type, 0x1B000010u);
    // Types keep to the signed 32-bit range: 80000000 is 2147483648, one above the largest value,
    // and counts as no type, while "-1" fits and is taken.
    EXPECT_FALSE(e[1].hasType);
    EXPECT_FALSE(e[2].hasType);
    EXPECT_TRUE(e[3].hasType);

    // The list still holds two models from the reading above, so the empty check shows that a
    // failed reading clears old content.
    for (const auto* notTheList : {"not json", "[1,2]", R"({"models":{}})"})
    {
        EXPECT_FALSE(readKdlList(notTheList, list)) << notTheList;
        EXPECT_TRUE(list.models.empty());
    }
    // A missing models key is still a list, unlike a models value of the wrong kind.
    EXPECT_TRUE(readKdlList(R"({"kdl_url":"x"})", list));

    // Trailing slashes are skipped and a backslash separates too. Text made of separators alone
    // has no segment and gives an empty name.
    EXPECT_EQ(lastNonEmptySegment("http://h/KIC/QVG11/"), "QVG11");
    EXPECT_EQ(lastNonEmptySegment("a\\b"), "b");
    EXPECT_EQ(lastNonEmptySegment("//"), "");
}

TEST(EffectListReading, EmptyTextThrowsTheErrorStatus)
{
    EffectModuleList list(ServerConnection::getInstance());
    // The status itself is thrown, not an exception class, so callers have to catch ServerStatus.
    EXPECT_THROW(list.parseKdlList({}), ServerStatus);
}

TEST(ServerNames, OnlyPlainNamesPass)
{
    for (const auto* good : {"COMP.KD2", "IR", "QV-G11", "A_b+1.zip"})
        EXPECT_TRUE(isSafeServerName(good)) << good;
    // A single inner dot passes, as in "COMP.KD2", but two in a row or a leading one do not. The
    // long run of digits has no forbidden character and is there for the length limit.
    for (const auto* bad : {"", ".", "..", "../x", "a/b", "a\\b", ".hidden", "a..b", "a b", "C:x", "x\n",
                            "0123456789012345678901234567890123456789012345678901234567890123456789"})
        EXPECT_FALSE(isSafeServerName(bad)) << bad;
    // The second argument allows spaces inside a name, one at a time: a leading space or two
    // together are still refused.
    EXPECT_TRUE(isSafeServerName("QV G11", true));
    EXPECT_FALSE(isSafeServerName(" QV", true));
    EXPECT_FALSE(isSafeServerName("QV  G", true));
}
} // namespace

// A module the pedal handed over before the list came (its header's name, already
// loaded) takes the list's display name when the list names it; nothing is fetched again.
TEST_F(EffectList, AModuleReadBeforeTheListTakesTheListsName)
{
    EffectCollection fromPedal;
    // File name and version match the entry in the list below, so the list finds this record
    // instead of creating another.
    auto* record = EffectRegistry::findOrCreate(fromPedal, "HEADNAME.KD2", versionToNumber("1.00"));
    record->name = "HEADNAME";
    record->effectId = 0x05000077;
    // This state is what spares the module a download. The server has no archive for it, so a
    // fetch would show up both in the log and as a failed state.
    record->loadState = EffectRecord::loaded;
    const juce::String text =
        R"({"kdl_url":"k","models":[{"modelId":"7A000400","modelName":"Named","effects":[
        {"fileName":"HEADNAME.KD2","typename":"Head Name","version":"1.00","type":"05000077"}]}]})";
    list.parseKdlList(text);
    EXPECT_EQ(record->name, "Head Name");
    EXPECT_EQ(record->loadState.load(), EffectRecord::loaded);
    EXPECT_TRUE(server->requestedPaths().empty());
}
