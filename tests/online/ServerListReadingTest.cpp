// SPDX-License-Identifier: GPL-3.0-or-later
#include "online/ServerListReading.h"
#include "RecordingListener.h"
#include "device/EffectCollection.h"
#include "device/EffectFixtures.h"
#include "device/EffectModuleFile.h"
#include "device/EffectRecord.h"
#include "device/EffectRegistry.h"
#include "online/EmulatableModelReading.h"
#include "online/JsonNesting.h"
#include "online/KdlListReading.h"
#include "online/NewsList.h"
#include "online/ServerConnection.h"

#include <gtest/gtest.h>

TEST(ServerListReading, HexModelIds)
{
    const std::tuple<const char*, bool, uint32_t> cases[] = {
        {"6E001900", true, 0x6E001900},
        {"  0x6e001000", true, 0x6E001000},
        {"1B000010zz", true, 0x1B000010},
        {"FFFFFFFF", true, 0xFFFFFFFF},
        {"100000000", false, 0},
        {"", false, 0},
        {"xyz", false, 0},
        {"-1", false, 0},
    };
    for (const auto& [text, ok, value] : cases)
    {
        uint32_t parsed = 0;
        EXPECT_EQ(parseHexUnsigned32(text, parsed), ok) << text;
        if (ok)
            EXPECT_EQ(parsed, value) << text;
    }
}

TEST(ServerListReading, ShapesDecideWhatIsAList)
{
    std::vector<AppVersionRecord> apps;
    std::vector<FirmwareVersionRecord> models;
    std::vector<std::string> names;
    const char* notLists[] = {"", "<html><body>404 Not Found</body></html>", "[]", "{\"apps\":{}}", "null",
                              "{"};
    for (const char* text : notLists)
    {
        EXPECT_FALSE(readAppVersionList(text, apps)) << text;
        EXPECT_FALSE(readModelVersionList(juce::String(text).replace("apps", "models"), models)) << text;
    }
    EXPECT_FALSE(readPortNameList("{\"names\":[]}", names));
    EXPECT_FALSE(readPortNameList("<html>", names));

    ASSERT_TRUE(readPortNameList(R"(["B port", "", 7, "A port", "B port"])", names));
    EXPECT_EQ(names, (std::vector<std::string>{"B port", "", "7", "A port", "B port"}));

    ASSERT_TRUE(readModelVersionList(R"({"models":[
        {"modelId":"6E001900","modelVersion":"1.20","update":true},
        {"modelId":"nothex","modelVersion":"9.99"},
        {"modelId":"6E001900","modelVersion":"0.10","update":false},
        {"modelId":"0x6E001A00","modelVersion":"2.00"}, 5]})",
                                     models));
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(models[0].modelVersion, "1.20");
    EXPECT_TRUE(models[0].update);
    EXPECT_EQ(models[1].modelId, 0x6E001A00u);
    EXPECT_FALSE(models[1].update);
    EXPECT_TRUE(models[1].presetVersion.empty() && models[1].panelVersion.empty());
}

TEST(ServerListReading, TextsNestedTooDeeplyAreRefusedWithoutParsing)
{
    // Deep enough to overflow the stack of a recursive parser many times over.
    const std::string deep(50000, '[');
    const std::string inString = "[\"" + std::string(100, '[') + "\\\"\"]"; // brackets in a string count not
    const auto nested = [](int depth)
    { return std::string((size_t)depth, '[') + std::string((size_t)depth, ']'); };

    std::vector<AppVersionRecord> apps;
    std::vector<FirmwareVersionRecord> models;
    std::vector<std::string> names;
    KdlList kdl;
    for (const auto& text : {deep, "{\"apps\":" + deep, "{\"models\":[" + deep, nested(maxJsonNesting + 1)})
    {
        EXPECT_FALSE(readAppVersionList(text, apps));
        EXPECT_FALSE(readModelVersionList(text, models));
        EXPECT_FALSE(readPortNameList(text, names));
        EXPECT_FALSE(readKdlList(text, kdl));
        EXPECT_FALSE(isEmulatableModelList(text));
        EXPECT_TRUE(readEmulatableModelList(text, nullptr).empty());
        EXPECT_FALSE(isNewsList(text));
        EXPECT_EQ(buildNewsTree(text).getNumChildren(), 0);
    }
    EXPECT_TRUE(readPortNameList(nested(maxJsonNesting), names));
    EXPECT_TRUE(readPortNameList(inString, names));
    EXPECT_EQ(names.size(), 1u);

    // A module carries its parameter descriptions as JSON too; a cached one is read at
    // every start.
    fixtures::ModuleSpec spec;
    spec.prmE = "{\"Parameters\":" + deep + "}";
    const auto module = fixtures::makeModule(spec);
    EffectCollection collection;
    auto* record = EffectRegistry::findOrCreate(collection, "DEEPJSON.KD2", 0);
    record->modulePath = "/tmp/DEEPJSON.kd2";
    ErrorReporter errors;
    EXPECT_THROW(parseKdlData(errors, true, module.data(), module.size(), record, false), std::runtime_error);
    EXPECT_EQ(errors.getLastError(), "Invalid KDL file: /tmp/DEEPJSON.kd2 (DEEPJSON.KD2)");
    EXPECT_TRUE(record->parameters.empty());
}

// The framework's parser reads a number's whole part into a 64-bit integer as it goes and
// its exponent into an int, and overflows them past 18 and 9 digits: such a text is refused
// before it is parsed, wherever the digits stand; fractions and strings are read as they
// were. So is a text that is not UTF-8, which the parser decodes in one place and steps
// over in another.
TEST(ServerListReading, NumbersPastASixtyFourBitIntegerAreRefusedWithoutParsing)
{
    const struct
    {
        const char* text;
        bool readable;
    } cases[] = {
        {R"({"names":["a"],"n":1111111111111111111})", false},
        {R"({"names":["a"],"n":-22222222222222222222.5})", false},
        {R"({"names":["a"],"n":[3,99999999999999999999999e2]})", false},
        {R"({"names":["a"],"n":123456789012345678})", true},
        {R"({"names":["a"],"n":1.11111111111111111111111111})", true},
        {R"({"names":["a"],"n":2e-111111111})", true},
        {R"({"names":["a"],"n":2e-1111111111})", false},
        {R"({"names":["a"],"n":7.5E+99999999999})", false},
        {R"({"names":["a"],"n":"11111111111111111111111111"})", true},
        {R"({"names":["a"],"n":'11111111111111111111111111'})", true},
        // After a minus the parser takes any character for the first digit, a quote too.
        {R"({"names":["a"],"n":-"000000000000000000000"})", false},
        {R"({"names":["a"],"n":- "000000000000000000"})", false},
        {R"({"names":["a"],"n":[- 123456789012345678, -5]})", true},
        // Stray continuation bytes, which the framework's decoder reads as the digit "1".
        {"{\"n\":\xb1\xb1\xb1\xb1\xb1\xb1\xb1\xb1\xb1\xb1\xb1\xb1\xb1\xb1\xb1\xb1\xb1\xb1\xb1\xb1}", false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(areJsonNumbersWithinLimits(c.text, std::strlen(c.text)), c.readable) << c.text;
        juce::var parsed;
        EXPECT_EQ(parseOutsideJson(juce::String::fromUTF8(c.text), parsed).wasOk(), c.readable) << c.text;
    }
    // A stray byte the decoder reads as a quote ends the string there for the parser, so the
    // brackets after it count.
    const std::string fakeQuote = "[\"a\xa2" + std::string(50000, '[');
    EXPECT_FALSE(isJsonNestingWithin(fakeQuote.data(), fakeQuote.size()));
    // A quote taken for a minus's first digit opens no string, so the brackets after it count.
    const std::string quoteAsDigit = "[-\",[" + std::string(50000, '[');
    EXPECT_FALSE(isJsonNestingWithin(quoteAsDigit.data(), quoteAsDigit.size()));
    juce::var parsed;
    EXPECT_FALSE(
        parseOutsideJson(juce::String::fromUTF8("\xfb\"m[[[[77777777777777777777777]]]]"), parsed).wasOk());
    EXPECT_TRUE(parseOutsideJson(juce::String::fromUTF8("{\"name\":\"\xc3\xa9\"}"), parsed).wasOk());
    // Bytes after a zero are kept in the text but never seen by the checks.
    const char afterZero[] = "[-\0"
                             "88888888888888888888888888888]";
    EXPECT_FALSE(parseOutsideJson(juce::String::fromUTF8(afterZero, sizeof(afterZero) - 1), parsed).wasOk());
    EXPECT_TRUE(parsed.isVoid());
}

namespace
{
class ServerLists : public ::testing::Test
{
protected:
    void SetUp() override { connection.addListener(&listener); }
    void TearDown() override
    {
        connection.removeListener(&listener);
        connection.setPortNameReceiver({});
    }

    ServerConnection& connection = ServerConnection::getInstance();
    RecordingListener listener;
};
} // namespace

TEST_F(ServerLists, AppVersionEntryAndNotification)
{
    connection.parseAppVersionList(R"({"apps":[{"appName":"Other","appVersionWin":"1.0"},
        {"appName":"Brenvick","appVersionWin":"3.1.0","appVersionMac":"3.0.9"}]})",
                                   true);
    EXPECT_EQ(connection.getAppVersion().appVersionWin, "3.1.0");
    EXPECT_EQ(connection.getAppVersion().appVersionMac, "3.0.9");
    EXPECT_EQ(listener.appCalls(), 1);

    connection.parseAppVersionList(R"({"apps":[{"appName":"A","appVersionWin":"1"},{"appName":"B"}]})",
                                   false);
    EXPECT_EQ(connection.getAppVersion().appName, "A");
    EXPECT_EQ(listener.appCalls(), 1);

    // Not the list, or nothing at all: a failure, and the list read before stays.
    EXPECT_THROW(connection.parseAppVersionList("<html>error</html>", true), ServerStatus);
    EXPECT_THROW(connection.parseAppVersionList("", true), ServerStatus);
    EXPECT_EQ(connection.getAppVersion().appName, "A");

    connection.parseAppVersionList(R"({"apps":[]})", true);
    EXPECT_EQ(connection.getAppVersion().appName, "");
    EXPECT_EQ(connection.getAppVersion().appVersionWin, "");
    EXPECT_EQ(listener.appCalls(), 1);
}

TEST_F(ServerLists, FirmwareVersionLookup)
{
    connection.parseModelVersionList(
        R"({"models":[{"modelId":"6E001900","modelVersion":"1.20","update":true}]})", true);
    EXPECT_EQ(listener.firmwareCalls(), 1);
    EXPECT_EQ(connection.getFirmwareVersion(0x6E001900).modelVersion, "1.20");
    EXPECT_TRUE(connection.getFirmwareVersion(0x6E001900).update);

    const auto unknown = connection.getFirmwareVersion(0x6E00FFFF);
    EXPECT_EQ(unknown.modelId, 0u);
    EXPECT_TRUE(unknown.modelVersion.empty());
    EXPECT_FALSE(unknown.update);

    EXPECT_THROW(connection.parseModelVersionList("{\"apps\":[]}", true), ServerStatus);
    EXPECT_EQ(connection.getFirmwareVersion(0x6E001900).modelVersion, "1.20");
}

TEST_F(ServerLists, PortNamesReachTheReceiverInOrder)
{
    std::vector<std::vector<std::string>> received;
    connection.parsePortNameList(R"(["Early name"])");
    // A receiver installed later gets the names read before it.
    connection.setPortNameReceiver([&](const std::vector<std::string>& names) { received.push_back(names); });
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], std::vector<std::string>{"Early name"});

    connection.parsePortNameList(R"(["Second pedal", "First pedal"])");
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1], (std::vector<std::string>{"Second pedal", "First pedal"}));

    // Nothing that is not a list of names changes the names in force; only an empty
    // text is an error.
    for (const char* text : {"[]", R"({"a":1})", "not json", R"(["", ""])"})
        EXPECT_NO_THROW(connection.parsePortNameList(text)) << text;
    EXPECT_THROW(connection.parsePortNameList(""), ServerStatus);
    EXPECT_EQ(received.size(), 2u);

    // Empty names among real ones are left out.
    connection.parsePortNameList(R"(["", "Only pedal"])");
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[2], std::vector<std::string>{"Only pedal"});
    connection.parsePortNameList(R"(["Second pedal", "First pedal"])");
    EXPECT_EQ(connection.getPortNames(), (std::vector<std::string>{"Second pedal", "First pedal"}));
}

TEST_F(ServerLists, StatusAndLanguageNotifications)
{
    connection.setStatus(ServerStatusOnline);
    RecordingListener late;
    EXPECT_TRUE(connection.addListener(&late));
    EXPECT_EQ(late.recorded(), std::vector<ServerStatus>{ServerStatusOnline});
    EXPECT_FALSE(connection.addListener(&late));
    connection.setStatus(ServerStatusOnline);
    EXPECT_EQ(late.count(), 1u);
    connection.setStatus(ServerStatusError);
    EXPECT_EQ(late.recorded(), (std::vector<ServerStatus>{ServerStatusOnline, ServerStatusError}));

    EXPECT_TRUE(connection.isEnglish());
    late.answer = "ja";
    EXPECT_FALSE(connection.isEnglish());
    listener.answer = "en"; // listeners answer in order; the last one wins
    EXPECT_FALSE(connection.isEnglish());
    connection.removeListener(&late);
    EXPECT_TRUE(connection.isEnglish());
    connection.setStatus(ServerStatusUnknown);
}
