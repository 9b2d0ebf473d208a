// SPDX-License-Identifier: GPL-3.0-or-later
#include "EffectFixtures.h"

#include "device/EffectCollection.h"
#include "device/EffectModuleFile.h"
#include "device/EffectRecord.h"
#include "device/EffectRegistry.h"
#include "devicelink/ErrorReporter.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <fstream>

using namespace fixtures;

namespace
{
// Runs each module image through the parser in memory, or from a file under the home directory,
// and compares the resulting record or the exact failure text. GoogleTest builds a fresh fixture
// for each test, so the collection is new each time while the static counter runs on through the
// whole process.
class EffectModuleFileTest : public ::testing::Test
{
protected:
    EffectRecord* makeRecord()
    {
        // The counter is raised before use, so the names run MOD1.KD2, MOD2.KD2 and so on, and no
        // two calls ask for the same one. The number depends on which tests ran before, so
        // expected texts stop at "MOD".
        auto* r = EffectRegistry::findOrCreate(collection, "MOD" + std::to_string(++counter) + ".KD2", 0);
        r->modulePath = "/tmp/mod.kd2";
        return r;
    }

    /** Parses and returns the failure text, or "" on success; checks that the error list
        got the same text. */
    std::string parse(const Bytes& bytes, EffectRecord* r, bool english = true, bool markLoaded = false)
    {
        // A new reporter for each call keeps an earlier failure from satisfying the check below.
        // With nothing reported, its last error is expected to read "-".
        ErrorReporter errors;
        try
        {
            parseKdlData(errors, english, bytes.data(), bytes.size(), r, markLoaded);
        }
        catch (const std::runtime_error& e)
        {
            // Only std::runtime_error is turned into a text; another exception type leaves this
            // helper and fails the test.
            EXPECT_EQ(errors.getLastError(), e.what());
            return e.what();
        }
        EXPECT_EQ(errors.getLastError(), "-");
        return {};
    }

    std::string home() const
    {
        return juce::File::getSpecialLocation(juce::File::userHomeDirectory).getFullPathName().toStdString();
    }

    EffectCollection collection;
    static inline int counter = 0;
};
} // namespace

TEST_F(EffectModuleFileTest, GoodModuleFillsTheRecord)
{
    ModuleSpec spec;
    spec.icon = makeOneBitIcon(8);
    auto* r = makeRecord();
    // Equal ids let the module pass the id check that the "wrong id" case below trips.
    r->expectedId = spec.effectId;
    ASSERT_EQ(parse(makeModule(spec), r, true, true), "");

    EXPECT_EQ(r->compatibility.generationMask, 0x4u);
    EXPECT_EQ(r->compatibility.modelMask, 0x3u);
    EXPECT_EQ(r->compatibility.modelVersions[0], 7);
    EXPECT_EQ(r->compatibility.version, 2);
    EXPECT_EQ(r->effectId, spec.effectId);
    EXPECT_EQ(r->name, "Hall");
    EXPECT_EQ(r->categoryName, "REVERB");
    EXPECT_EQ(r->colour[0], 10);
    EXPECT_EQ(r->colour[2], 30);
    // This must stop the test on a mismatch, because the next line reads iconBitmapSize bytes
    // through the raw pointer.
    ASSERT_EQ(r->iconBitmapSize, spec.icon.size());
    EXPECT_EQ(Bytes(r->iconBitmap.get(), r->iconBitmap.get() + r->iconBitmapSize), spec.icon);
    // The fixture stores the text with a closing zero byte, which must not end up in the
    // description.
    EXPECT_EQ(r->description, "A warm hall.");
    EXPECT_EQ(r->infoFlags, 5);
    EXPECT_FLOAT_EQ(r->processLoad, 12.5f);
    EXPECT_EQ(r->loadState.load(), EffectRecord::loaded);

    ASSERT_EQ(r->parameters.size(), 3u);
    EXPECT_EQ(r->parameters[0].name, "Mix");
    EXPECT_EQ(r->parameters[0].explanation, "Wet level");
    EXPECT_TRUE(r->parameters[0].blackback);
    EXPECT_FALSE(r->parameters[1].blackback) << "missing blackback reads as false";
    EXPECT_TRUE(r->parameters[1].pedal);
    EXPECT_EQ(r->parameters[2].explanation, "High cut {brace}");
}

TEST_F(EffectModuleFileTest, HeaderEdgeCases)
{
    // a name from the server list is kept; an 11-byte name without zero is whole
    ModuleSpec spec;
    // The category fills bytes 111 to 121 completely, and the red value 10 follows at byte 122. A
    // reader that went on to the next zero would add the three colour bytes and return 14
    // characters instead of 11.
    spec.category = "ABCDEFGHIJK";
    auto* r = makeRecord();
    r->name = "From List";
    ASSERT_EQ(parse(makeModule(spec), r), "");
    EXPECT_EQ(r->name, "From List");
    EXPECT_EQ(r->categoryName, "ABCDEFGHIJK");
    EXPECT_EQ(r->iconBitmapSize, 0u);
    EXPECT_EQ(r->iconBitmap, nullptr);
    EXPECT_EQ(r->loadState.load(), EffectRecord::notRequested) << "not marked loaded unless asked";

    // parameters are appended, not replaced
    ASSERT_EQ(parse(makeModule(spec), r), "");
    // The module lists three parameters and this record has now been parsed twice: 3 + 3 = 6.
    EXPECT_EQ(r->parameters.size(), 6u);

    // invalid JSON adds no parameters and is no error
    spec.prmE = "{not json}";
    auto* q = makeRecord();
    ASSERT_EQ(parse(makeModule(spec), q), "");
    EXPECT_TRUE(q->parameters.empty());

    // the INFO word inside the text is not taken for the chunk
    spec = ModuleSpec{};
    // The bytes behind the word would give a chunk length of 0x7F7F7F7F, far past the end of the
    // module. The reader has to go on to the real chunk, whose flags are 5.
    spec.textE = std::string("see INFO") + std::string(8, '\x7f') + " here";
    auto* t = makeRecord();
    ASSERT_EQ(parse(makeModule(spec), t), "");
    EXPECT_EQ(t->infoFlags, 5);
}

TEST_F(EffectModuleFileTest, JapaneseChunksAreConvertedFromCodePage932)
{
    ModuleSpec spec;
    spec.withTextJ = true;
    spec.withPrmJ = true;
    // Three two-byte characters, 83 6E, 81 5B and 83 8B, become nine bytes of UTF-8. Two of the
    // second bytes, 6E and 5B, lie in the ASCII range, so converting byte by byte would garble
    // them.
    spec.textJ = "\x83\x6E\x81\x5B\x83\x8B"; // katakana "ha-ru" in code page 932
    spec.prmJ = R"({"Parameters":[{"name":"Mix","explanation":"x","blackback":false,"pedal":true}]})";
    auto* r = makeRecord();
    ASSERT_EQ(parse(makeModule(spec), r, false), "");
    EXPECT_EQ(r->description, "\xE3\x83\x8F\xE3\x83\xBC\xE3\x83\xAB");
    // The English chunks are in the module too; one parameter instead of their three shows that
    // PRMJ was read.
    ASSERT_EQ(r->parameters.size(), 1u);
    EXPECT_TRUE(r->parameters[0].pedal);
}

TEST_F(EffectModuleFileTest, EachFailureHasItsText)
{
    struct Case
    {
        const char* what;
        std::function<void(ModuleSpec&)> change;
        bool english;
        // Zero means no particular id is expected: the cases with 0 hold the id 0x0B000123 and
        // still fail for their own reason.
        uint32_t expectedId;
        std::string prefix;
    };
    const Case cases[] = {
        {"no tag", [](ModuleSpec& s) { s.magic = false; }, true, 0, "Invalid KDL file: /tmp/mod.kd2 (MOD"},
        {"japanese without PRMJ", [](ModuleSpec& s) { s.withTextJ = true; }, false, 0,
         "PRMx chunk not found in /tmp/mod.kd2 (MOD"},
        {"english without PRME", [](ModuleSpec& s) { s.withPrmE = false; }, true, 0,
         "PRMx chunk not found in /tmp/mod.kd2 (MOD"},
        {"wrong id", [](ModuleSpec&) {}, true, 0x0B000999, "Invalid KDL effect ID of MOD"},
        {"no text", [](ModuleSpec& s) { s.withTextE = false; }, true, 0,
         "TEXT chunk not found in /tmp/mod.kd2"},
        {"no info", [](ModuleSpec& s) { s.withInfo = false; }, true, 0,
         "INFO chunk not found in /tmp/mod.kd2"},
    };
    for (const auto& k : cases)
    {
        ModuleSpec spec;
        k.change(spec);
        auto* r = makeRecord();
        r->expectedId = k.expectedId;
        const auto text = parse(makeModule(spec), r, k.english, true);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(text.rfind(k.prefix, 0), 0u) << k.what << ": " << text;
        EXPECT_NE(r->loadState.load(), EffectRecord::loaded) << k.what;
        if (k.expectedId != 0)
            EXPECT_EQ(r->effectId, spec.effectId) << "the header's id is already stored";
    }

    // the two file-level texts
    auto* r = makeRecord();
    r->modulePath = home() + "/missing.kd2";
    // Shared by both file failures below, so that the list holds two entries at the end.
    ErrorReporter errors;
    try
    {
        parseKdlFile(errors, true, r);
        // Without this, a call that throws nothing would pass unnoticed.
        ADD_FAILURE() << "missing file parsed";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ(std::string(e.what()),
                  "parseKdlFile: Unable to create input stream for file " + r->modulePath);
    }
    r->modulePath = home() + "/empty.kd2";
    std::ofstream(r->modulePath).close();
    try
    {
        parseKdlFile(errors, true, r);
        ADD_FAILURE() << "empty file parsed";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ(std::string(e.what()), "KDL file: " + r->modulePath + " - zero length!");
    }
    std::vector<std::string> list;
    errors.getErrors(list);
    EXPECT_EQ(list.size(), 2u);

    // and a good file from disk
    r->modulePath = home() + "/good.kd2";
    const auto bytes = makeModule(ModuleSpec{});
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // the parser opens the file.
    std::ofstream(r->modulePath, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    EXPECT_NO_THROW(parseKdlFile(errors, true, r));
    EXPECT_EQ(r->description, "A warm hall.");
}

TEST_F(EffectModuleFileTest, TruncatedAndLyingModulesAreRejected)
{
    ModuleSpec spec;
    spec.icon = makeOneBitIcon(8);
    // With the parameters ahead of the text, a cut into the text or INFO leaves PRME whole, and
    // INFO becomes the last chunk before the tail.
    spec.parametersFirst = true;
    const auto good = makeModule(spec);

    // every prefix that cuts into the header, icon, text or info fails cleanly
    const size_t infoEnd = good.size() - 16;
    // Leaving out the 16 opaque tail bytes makes infoEnd the first length that parses, as the
    // check after the loop shows. Length 0 passes an empty buffer, whose data pointer may be null.
    for (size_t length = 0; length < infoEnd; ++length)
    {
        const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_NE(parse(cut, makeRecord()), "") << "length " << length;
    }
    EXPECT_EQ(parse(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(infoEnd)), makeRecord()),
              "");

    // a header cut short, with a parameter chunk so the header check is reached
    Bytes shortHeader = {'K', 'D', 'L', 'F'};
    appendChunk(shortHeader, "PRME", spec.prmE);
    EXPECT_EQ(parse(shortHeader, makeRecord()).rfind("Invalid KDL file: ", 0), 0u);

    // an icon length past the end
    auto lying = good;
    // Adding the 136 header bytes to this length gives 0x80000078, which no longer fits a signed
    // 32-bit integer.
    putU32(lying, 132, 0x7FFFFFF0);
    EXPECT_EQ(parse(lying, makeRecord()).rfind("Invalid KDL file: ", 0), 0u);

    // a text chunk whose length runs past the end is not taken
    spec = ModuleSpec{};
    auto longText = makeModule(spec);
    // Without an icon the first chunk, TXE1, starts at 136, so its length field is at 140.
    putU32(longText, 140, 0xFFFFFF00);
    EXPECT_EQ(parse(longText, makeRecord()).rfind("TEXT chunk not found", 0), 0u);

    // an INFO chunk too short for the load
    spec = ModuleSpec{};
    spec.withInfo = false;
    auto shortInfo = makeModule(spec);
    // The fixture keeps the load in bytes 16 to 19 of INFO; eight bytes hold the flags but end
    // before it. The chunk is found all the same, so the error is not "INFO chunk not found".
    appendChunk(shortInfo, "INFO", std::string(8, '\0'));
    EXPECT_EQ(parse(shortInfo, makeRecord()).rfind("Invalid KDL file: ", 0), 0u);
}
