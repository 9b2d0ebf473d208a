// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/EffectRegistry.h"
#include "device/EffectCollection.h"
#include "device/EffectRecord.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

namespace
{
// The registry is process-wide: every test uses names of its own.
std::string unique(const std::string& stem)
{
    // The counter lives as long as the process, so repeated runs get new names too. It is not
    // synchronised: call this from the main thread, as the concurrent test does before it starts
    // its workers.
    static int counter = 0;
    return stem + "_" + std::to_string(++counter);
}

// Polls for at most 400 times 5 ms, about 2 seconds, and reads the state once more at the end so
// that a timeout gives false. A state that passes between two polls is missed, so wait only for
// one that lasts.
bool waitForState(const EffectRecord& r, int wanted)
{
    for (int i = 0; i < 400 && r.loadState.load() != wanted; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return r.loadState.load() == wanted;
}

// Hooks are static and outlast a test. Clearing them in a destructor also covers the early return
// of a failed ASSERT.
struct HooksReset
{
    ~HooksReset() { EffectRecord::setDownloadHooks({}); }
};
} // namespace

TEST(EffectRecordNames, BaseNamesAndDisplayNames)
{
    EffectCollection c;
    struct Case
    {
        // The first two fields are the input, the other four the expected results. With an empty
        // name the display name falls back to the base name. Only the last extension is cut, so
        // A.B.KD2 gives A.B, and the module name ends in upper-case .KD2 whatever the file was
        // called.
        std::string fileName, name;
        std::string base, module, trimmed, untrimmed;
    } cases[] = {
        {"ECHO", "", "ECHO", "ECHO.KD2", "ECHO", "ECHO"},
        {"A.B.KD2", "", "A.B", "A.B.KD2", "A.B", "A.B"},
        {"ROOM.KD2", "", "ROOM", "ROOM.KD2", "ROOM", "ROOM"},
        {"HALL.kd2", "  Hall ", "HALL", "HALL.KD2", "Hall", "  Hall "},
        {"X.zip", "\t\nPlate\r\f\v", "X", "X.KD2", "Plate", "\t\nPlate\r\f\v"},
    };
    for (const auto& k : cases)
    {
        // The record is created under a unique path and only then given the bare file name, since
        // looking up "ECHO" directly could return a record that another test made.
        auto* r = EffectRegistry::findOrCreate(c, unique("n") + "/" + k.fileName, 0);
        r->fileName = k.fileName;
        r->name = k.name;
        EXPECT_EQ(r->getBaseName(), k.base) << k.fileName;
        EXPECT_EQ(r->getModuleFileName(), k.module) << k.fileName;
        EXPECT_EQ(r->getName(true), k.trimmed) << k.fileName;
        EXPECT_EQ(r->getName(false), k.untrimmed) << k.fileName;
        r->fileName = unique("done"); // keep later look-ups by these names clean
    }
    EffectRecord loose;
    loose.fileName = "KEEP.KD2";
    // A file name passed in takes precedence over the record's own; an empty one falls back to it.
    EXPECT_EQ(loose.getBaseName("OTHER.zip"), "OTHER");
    EXPECT_EQ(loose.getBaseName(""), "KEEP");
    EXPECT_EQ(loose.deviceState, 2);
    EXPECT_EQ(loose.loadState.load(), 0);
}

TEST(EffectRegistry, FindOrCreateMatchesBaseNameAndVersion)
{
    EffectCollection a;
    EffectCollection b;
    const auto stem = unique("DELAY");
    bool created = false;

    auto* zip = EffectRegistry::findOrCreate(a, stem + ".zip", 10100, &created);
    EXPECT_TRUE(created);
    EXPECT_EQ(zip->fileName, stem + ".zip");
    EXPECT_EQ(zip->version, 10100u);

    // extension ignored, version 0 matches any
    EXPECT_EQ(EffectRegistry::findOrCreate(b, stem + ".KD2", 0, &created), zip);
    EXPECT_FALSE(created);
    // The record was created through a, yet the look-up through b finds it in the shared registry
    // and adds it to b as well.
    ASSERT_EQ(b.size(), 1u);

    // a different version is a second record; version 0 still finds the first created
    auto* newer = EffectRegistry::findOrCreate(a, stem + ".KD2", 10203, &created);
    EXPECT_TRUE(created);
    EXPECT_NE(newer, zip);
    EXPECT_EQ(EffectRegistry::findOrCreate(a, stem, 0), zip);
    EXPECT_EQ(EffectRegistry::findOrCreate(a, stem, 10203), newer);
    EXPECT_EQ(a.size(), 2u) << "a found record is not appended twice";

    // case matters
    EXPECT_NE(EffectRegistry::findOrCreate(a, "x" + stem, 0, &created), zip);
    EXPECT_TRUE(created);
}

TEST(EffectRegistry, CollectionLookUpsAdoptFromRegistry)
{
    // Ids are process-wide as well: a repeated run takes one that no earlier run left.
    static uint32_t runs = 0;
    const uint32_t id = 0x0A00F001 + runs++;
    EffectCollection owner;
    const auto stem = unique("CHORUS");
    auto* v1 = EffectRegistry::findOrCreate(owner, stem + ".KD2", 10000);
    auto* v2 = EffectRegistry::findOrCreate(owner, stem + ".KD2", 20000);
    // Both versions carry the same id, so from here on only the version number can tell v1 and v2
    // apart.
    v1->effectId = v2->effectId = id;

    EffectCollection other;
    // findLocal searches the collection's own entries and does not turn to the registry, which
    // already knows this id.
    EXPECT_EQ(other.findLocal(id), nullptr);
    EXPECT_EQ(other.findById(id, 20000, false), v2);
    EXPECT_TRUE(other.empty()) << "adopt false leaves the collection alone";
    // Version 0 accepts either record and yields the one created first. With adopt true it also
    // joins the collection, which the size and findLocal checks confirm.
    EXPECT_EQ(other.findById(id, 0, true), v1);
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other.findLocal(id), v1);
    EXPECT_EQ(other.findById(id, 30000, true), nullptr);

    EffectCollection third;
    // This look-up takes no adopt flag and always adds what it finds. The second call meets the
    // entry already held, so the size stays 1.
    EXPECT_EQ(third.findByFileName(stem + ".zip"), v1);
    EXPECT_EQ(third.size(), 1u);
    EXPECT_EQ(third.findByFileName(stem), v1);
    EXPECT_EQ(third.size(), 1u);
    EXPECT_EQ(third.findByFileName(unique("NOPE")), nullptr);

    // copies share the records
    EffectCollection copy(third);
    ASSERT_EQ(copy.size(), 1u);
    EXPECT_EQ(copy[0], v1);
}

TEST(EffectRegistry, VersionCutToFourCharactersStillMatchesItself)
{
    EffectCollection c;
    auto* r = EffectRegistry::findOrCreate(c, unique("COMP") + ".KD2", 11002);
    r->versionText = "1.10.2";
    r->effectId = 0x0200AB01;

    // the pedal lists "1.10" for this very module
    EXPECT_EQ(c.findById(0x0200AB01, 110, false), r);
    EXPECT_FALSE(r->isNewerThanDeviceVersion("1.10"));
    EXPECT_TRUE(r->isNewerThanDeviceVersion("1.09"));
    // The minor part counts as a whole number, 10 against 9. Plain text order would put "1.10"
    // before "1.9" and give the opposite answer.
    EXPECT_TRUE(r->isNewerThanDeviceVersion("1.9"));
    EXPECT_FALSE(r->isNewerThanDeviceVersion("2.00"));
    EXPECT_EQ(c.findById(0x0200AB01, 109, false), nullptr);

    // short texts compare as they are
    r->versionText = "1.2";
    r->version = 102;
    EXPECT_TRUE(r->isNewerThanDeviceVersion("1.1"));
    EXPECT_FALSE(r->isNewerThanDeviceVersion("1.2"));
    // without a text the number decides
    r->versionText.clear();
    EXPECT_TRUE(r->isNewerThanDeviceVersion("1.0"));
}

TEST(EffectRegistry, ConcurrentLookUpsCreateEachRecordOnce)
{
    const auto stem = unique("PAR");
    constexpr int threads = 8;
    constexpr int names = 40;
    // One set per thread, sized before the threads start, so each worker writes to its own element
    // and needs no lock.
    std::vector<std::set<EffectRecord*>> seen(threads);
    // Keep the registry alive while the threads' collections come and go: the last
    // collection to go frees every record.
    EffectCollection keeper;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
    {
        pool.emplace_back(
            [&, t]
            {
                EffectCollection mine;
                for (int round = 0; round < 5; ++round)
                    for (int n = 0; n < names; ++n)
                    {
                        auto* r = EffectRegistry::findOrCreate(mine, stem + std::to_string(n) + ".KD2", 0);
                        seen[static_cast<size_t>(t)].insert(r);
                        // No record here is given these ids. The call is made for its search of
                        // the registry while other threads are adding to it, and its result is
                        // ignored.
                        mine.findById(0x7F000000u + static_cast<uint32_t>(n), 0, true);
                        mine.findByFileName(stem + std::to_string(n));
                    }
                // Five rounds over 40 names still leave 40 entries, because a record already held
                // is not appended again.
                EXPECT_EQ(mine.size(), static_cast<size_t>(names));
            });
    }
    for (auto& th : pool)
        th.join();
    // The sets hold pointers, so equal sets mean that the threads were given the very same
    // records; the size check then shows that each name has its own.
    for (int t = 1; t < threads; ++t)
        EXPECT_EQ(seen[static_cast<size_t>(t)], seen[0]);
    EXPECT_EQ(seen[0].size(), static_cast<size_t>(names));
}

TEST(EffectRegistry, LastCollectionFreesEveryRecord)
{
    // Records are freed when the last collection goes, so a collection alive elsewhere would keep
    // them and make the final checks fail.
    if (EffectCollection::getLiveCount() != 0)
        GTEST_SKIP() << "another part of this process holds a collection";
    {
        // The inner block ends the life of c before the registry is checked again.
        EffectCollection c;
        EXPECT_GE(EffectRegistry::getRecords().capacity(), 500u);
        EffectRegistry::findOrCreate(c, unique("GONE"), 0);
        EXPECT_GE(EffectRegistry::size(), 1u);
    }
    EXPECT_EQ(EffectRegistry::size(), 0u);
    EXPECT_EQ(EffectCollection::getLiveCount(), 0);
}

TEST(EffectRecordDownload, OnlyOneThreadWorksAndStateFollowsTheFetch)
{
    HooksReset reset;
    EffectCollection c;
    std::atomic<int> moduleCalls{0}, svgCalls{0};
    std::atomic<bool> release{false};
    // The module hook holds its thread until release is set, which keeps the record in the
    // downloading state long enough to be seen. It must therefore run on a thread other than the
    // test's, or the test would never reach the line that sets release.
    EffectRecord::setDownloadHooks({[&](EffectRecord* r)
                                    {
                                        ++moduleCalls;
                                        while (!release)
                                            std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                        return r->fileName.find("FAIL") == std::string::npos;
                                    },
                                    [&](EffectRecord*)
                                    {
                                        ++svgCalls;
                                        return true;
                                    }});

    auto* r = EffectRegistry::findOrCreate(c, unique("DL") + ".KD2", 0);
    r->compatibility.generationMask = 0x2; // generation 1: no colour icon
    r->downloadAsync();
    // Called again while the first download is pending; the count of 1 below shows that it starts
    // no second fetch.
    r->downloadAsync();
    ASSERT_TRUE(waitForState(*r, EffectRecord::downloading));
    // Stays true for the rest of the test, so later downloads run straight through.
    release = true;
    ASSERT_TRUE(waitForState(*r, EffectRecord::loaded));
    // Gives a surplus download or icon fetch time to show up in the counters before they are read.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(moduleCalls.load(), 1);
    EXPECT_EQ(svgCalls.load(), 0);

    r->downloadAsync(); // loaded: never again
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(moduleCalls.load(), 1);

    // The first record, with mask 0x2, fetched no icon. GEN2 fetches one with mask 0x4, and IR
    // fetches one with mask 0x1 and a 1B id. FAIL keeps its stem in the unique file name, which
    // makes the module hook return false.
    struct Case
    {
        const char* stem;
        uint32_t generationMask, effectId;
        int svg, state;
    } cases[] = {
        {"GEN2", 0x4, 0x0B000001, 1, EffectRecord::loaded},
        {"IR", 0x1, 0x1B000010, 1, EffectRecord::loaded},
        {"FAIL", 0x0, 0x01000001, 0, EffectRecord::failed},
    };
    for (const auto& k : cases)
    {
        svgCalls = 0;
        auto* rec = EffectRegistry::findOrCreate(c, unique(k.stem), 0);
        rec->compatibility.generationMask = k.generationMask;
        rec->effectId = k.effectId;
        rec->downloadAsync();
        ASSERT_TRUE(waitForState(*rec, k.state)) << k.stem;
        // Read as soon as the final state is seen, so the icon fetch has to finish before the
        // record turns to loaded.
        EXPECT_EQ(svgCalls.load(), k.svg) << k.stem;
    }

    // With empty hooks a download must end as failed and not stay in the downloading state.
    EffectRecord::setDownloadHooks({});
    auto* orphan = EffectRegistry::findOrCreate(c, unique("NOHOOK"), 0);
    orphan->downloadAsync();
    EXPECT_TRUE(waitForState(*orphan, EffectRecord::failed));
}
