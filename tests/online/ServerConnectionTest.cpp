// SPDX-License-Identifier: GPL-3.0-or-later
#include "online/ServerConnection.h"
#include "OnlineTestFiles.h"
#include "RecordingListener.h"
#include "devicelink/Timing.h"
#include "online/Downloads.h"
#include "online/ListCache.h"
#include "support/ContentServer.h"
#include "support/PumpUntil.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace std::chrono_literals;

namespace
{
// The same names serve as cache file names and, after "/download/", as the paths in the server's
// request log; the tests build both from these constants.
const std::string appList = "AppVersion.lst";
const std::string modelList = "ModelVersion7_2.lst";
const std::string portList = "QuorvelMIDIPortName7.json";

const std::string cachedApps = R"({"apps":[{"appName":"Brenvick","appVersionWin":"2.5.0"}]})";
const std::string cachedModels = R"({"models":[{"modelId":"6E001900","modelVersion":"0.50"}]})";
const std::string cachedPorts = R"(["Cached port"])";

/** A fresh copy of the fixture lists, a content server serving it, and the one
    connection pointed at that server with an empty cache. */
class Connection : public ::testing::Test
{
protected:
    // The connection is one object for the whole process, so whatever an earlier test changed in
    // its addresses, deadline or status is set again here. Transfer limits are not, and a test
    // that changes them has to restore them itself.
    void SetUp() override
    {
        // createTempFile picks an unused path without creating anything there; the copy below
        // creates the folder.
        content = juce::File::createTempFile("content");
        ASSERT_TRUE(juce::File(QUORVEL_SOURCE_DIR "/tools/content").copyDirectoryTo(content));
        server = std::make_unique<ContentServer>(content.getFullPathName().toStdString());
        ASSERT_TRUE(server->start()); // learns its port; tests stop it when they start offline
        testCacheFolder().deleteRecursively();
        connection.setServerAddresses(server->webRoot(), server->downloadBase());
        connection.setRequestDeadline(30000);
        // Set before the listener is added, because addListener reports the status in force at
        // once: a status left by an earlier test would otherwise be the first one recorded.
        connection.setStatus(ServerStatusUnknown);
        connection.addListener(&listener);
    }

    // A loader can go on running after stop() has returned, so the loaders are waited for before
    // the listener, the server and the served folder they may still use are taken away.
    void TearDown() override
    {
        connection.stop();
        waitForLoaders();
        connection.removeListener(&listener);
        server.reset();
        content.deleteRecursively();
    }

    // Gives the loaders 2000 pauses of 10 ms, about 20 seconds. The fatal assertion leaves this
    // helper alone, so a caller goes on after a failure.
    void waitForLoaders()
    {
        for (int i = 0; i < 2000 && connection.getRunningLoaderCount() > 0; ++i)
            std::this_thread::sleep_for(10ms);
        ASSERT_EQ(connection.getRunningLoaderCount(), 0);
    }

    static void seedCache()
    {
        // A cached list ends in a zero byte that the served file does not have. The tests that
        // compare a cached list with its source add the same byte.
        writeBytes(testCacheFolder().getChildFile(appList), cachedApps + '\0');
        writeBytes(testCacheFolder().getChildFile(modelList), cachedModels + '\0');
        writeBytes(testCacheFolder().getChildFile(portList), cachedPorts + '\0');
        // The cached load reads the effect-module list before the port names.
        writeBytes(testCacheFolder().getChildFile("AllKDL7_2.lst"), std::string("{\"models\": []}") + '\0');
    }

    static std::string fixture(const std::string& name)
    {
        // Read from the source tree and not from the temporary copy, so a test that overwrites a
        // served list does not change what this returns.
        return readBytes(juce::File(QUORVEL_SOURCE_DIR "/tools/content/" + name));
    }

    static std::string cached(const std::string& name)
    {
        return readBytes(testCacheFolder().getChildFile(name));
    }

    // A reference to the shared instance: the fixture does not own it, and its state outlives each
    // test.
    ServerConnection& connection = ServerConnection::getInstance();
    RecordingListener listener;
    juce::File content;
    std::unique_ptr<ContentServer> server;
};
} // namespace

TEST_F(Connection, OfflineStartThenServerComesAndGoesAndComesBack)
{
    seedCache();
    // The connection keeps the address it was given in SetUp, so when the server is started again
    // below it has to come back on the same port.
    server->stop();
    connection.start();
    ASSERT_TRUE(listener.waitForSequence(0, {ServerStatusUnknown, ServerStatusOffline}));
    // The offline status can arrive before the cached lists have been read, as a loader does that
    // on its own; the values are looked at once it is done.
    waitForLoaders();
    EXPECT_EQ(connection.getAppVersion().appVersionWin, "2.5.0");
    EXPECT_EQ(connection.getFirmwareVersion(0x6E001900).modelVersion, "0.50");
    EXPECT_EQ(connection.getPortNames(), std::vector<std::string>{"Cached port"});
    // Lists taken from the cache are put in force without telling the listeners that versions have
    // arrived.
    EXPECT_EQ(listener.appCalls() + listener.firmwareCalls(), 0);

    // A mark is the number of statuses recorded so far; waiting from it keeps an earlier status
    // from satisfying the wait.
    size_t mark = listener.count();
    ASSERT_TRUE(server->start());
    ASSERT_TRUE(listener.waitForSequence(mark, {ServerStatusLoading, ServerStatusOnline}));
    EXPECT_EQ(listener.appCalls(), 1);
    EXPECT_EQ(listener.firmwareCalls(), 1);
    EXPECT_EQ(connection.getAppVersion().appVersionWin, "3.0.0");
    EXPECT_EQ(connection.getFirmwareVersion(0x6E001A00).modelVersion, "1.00");
    for (const auto& name : {appList, modelList, portList})
        EXPECT_EQ(cached(name), fixture(name) + '\0') << name;
    // The log also holds requests other than these five, such as the reachability checks, so it is
    // filtered first. Comparing the whole remainder checks the order and also that each list was
    // asked for exactly once.
    const auto paths = server->requestedPaths();
    const std::vector<std::string> expectedOrder = {"/download/" + appList, "/download/" + modelList,
                                                    "/download/" + portList, "/download/AllKDL7_2.lst",
                                                    "/download/news/QV3Newsnav_e.txt"};
    std::vector<std::string> lists;
    std::copy_if(paths.begin(), paths.end(), std::back_inserter(lists),
                 [&](const std::string& p)
                 { return std::find(expectedOrder.begin(), expectedOrder.end(), p) != expectedOrder.end(); });
    EXPECT_EQ(lists, expectedOrder);

    mark = listener.count();
    server->stop();
    ASSERT_TRUE(listener.waitForSequence(mark, {ServerStatusOffline}));

    mark = listener.count();
    ASSERT_TRUE(server->start());
    ASSERT_TRUE(listener.waitForSequence(mark, {ServerStatusLoading, ServerStatusOnline}));
    // The second return of the server loads the lists again, though they were already read in this
    // run.
    EXPECT_EQ(listener.appCalls(), 2);
}

TEST_F(Connection, BadAnswersFailTheLoadAndKeepTheCachedList)
{
    struct Case
    {
        const char* what;
        std::string list;
        std::string control; // %s: the list's path
    };
    // Two answers fail by their HTTP code and two arrive as a 200 that has to be refused by its
    // content. The last is well-formed JSON, but with the key of the app list where the model list
    // is expected.
    const Case cases[] = {
        {"404", modelList, "fail?path=%s&code=404"},
        {"server error", appList, "fail?path=%s&code=500"},
        {"error page with 200", appList,
         "body?path=%s&text=%3Chtml%3E%3Cbody%3EMaintenance%3C%2Fbody%3E%3C%2Fhtml%3E"},
        {"wrong JSON shape", modelList, "body?path=%s&text=%7B%22apps%22%3A%5B%5D%7D"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        seedCache();
        const auto before = cached(c.list);
        ASSERT_TRUE(server->control("reset"));
        // For the first case this gives "fail?path=/download/ModelVersion7_2.lst&code=404".
        auto request = juce::String(c.control).replace("%s", "/download/" + c.list).toStdString();
        ASSERT_TRUE(server->control(request));

        const size_t mark = listener.count();
        connection.start();
        ASSERT_TRUE(listener.waitForSequence(mark, {ServerStatusLoading, ServerStatusError}));
        waitForLoaders();
        // The refused answer must not have replaced the cached bytes, trailing zero included.
        EXPECT_EQ(cached(c.list), before);
        // The cached loader read the lists again, so the failed one is the cached copy.
        if (c.list == modelList)
            EXPECT_EQ(connection.getFirmwareVersion(0x6E001900).modelVersion, "0.50");
        if (c.list == portList)
            EXPECT_EQ(connection.getPortNames(), std::vector<std::string>{"Cached port"});
        if (c.list == appList)
            EXPECT_EQ(connection.getAppVersion().appVersionWin, "2.5.0");

        // stop() leaves the status as it is, so it is put back by hand; the next case then starts
        // from the same state as the first.
        connection.stop();
        connection.setStatus(ServerStatusUnknown);
    }

    // The error status stays while the server keeps answering: no new load starts.
    const size_t mark = listener.count();
    // No reset follows the loop, so the last case's wrong model list is still being served and the
    // start below fails again. The count is taken before that start, to leave out the requests of
    // the loop.
    const size_t served = server->requestedPaths().size();
    connection.start();
    ASSERT_TRUE(listener.waitForSequence(mark, {ServerStatusError}));
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * quorvel::scaledMs(10000)));
    EXPECT_EQ(connection.getStatus(), ServerStatusError);
    const auto paths = server->requestedPaths();
    // The app list is the first one a load asks for, ahead of the failing model list, so a further
    // load would show here as a second request. The one counted belongs to the start above.
    EXPECT_EQ(std::count(paths.begin() + (long)served, paths.end(), "/download/" + appList), 1);
}

TEST_F(Connection, StalledListEndsAtTheDeadline)
{
    seedCache();
    const auto before = cached(modelList);
    // Has to be far below the 60 seconds of the stall. An error within 10 seconds can then come
    // from the deadline and not from the server finally answering.
    connection.setRequestDeadline(1500);
    ASSERT_TRUE(server->control("stall?path=/download/" + modelList + "&seconds=60"));

    const auto started = std::chrono::steady_clock::now();
    connection.start();
    ASSERT_TRUE(listener.waitForSequence(0, {ServerStatusLoading, ServerStatusError}, 20s));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    waitForLoaders();
    EXPECT_EQ(cached(modelList), before);
}

// A server that takes the connection but never answers holds the first check for its
// whole time-out; the start (made while the window is built) does not wait for it, and
// the check still decides as before: no answer is offline, with the cached lists.
TEST_F(Connection, StartReturnsAtOnceWhileTheFirstCheckWaitsForASilentServer)
{
    seedCache();
    // The reachability check asks for "/", so stalling that path holds up the check itself and not
    // a list.
    ASSERT_TRUE(server->control("stall?path=/&seconds=60"));
    const auto probeTimeout = std::chrono::milliseconds(quorvel::scaledMs(7000));

    const auto started = std::chrono::steady_clock::now();
    connection.start();
    EXPECT_LT(std::chrono::steady_clock::now() - started, probeTimeout)
        << "the start waited for the server's answer";

    // The wait must outlast the check's time-out, since the offline status is set after it has run
    // out.
    ASSERT_TRUE(listener.waitForSequence(0, {ServerStatusUnknown, ServerStatusOffline}, 20s));
    waitForLoaders();
    EXPECT_EQ(connection.getPortNames(), std::vector<std::string>{"Cached port"});
}

TEST_F(Connection, RemoteFilesAreCachedUnderPlainNamesOnly)
{
    // The escape \xd8 ends at "j" because that is no hex digit; a letter from a to f in its place
    // would be taken into the escape.
    writeBytes(content.getChildFile("pic.jpg"), "\xff\xd8jpeg");
    const auto url = server->downloadBase() + "pic.jpg";
    connection.cacheRemoteFile(url, true);
    // A remote file is stored byte for byte, without the zero that is added to a list.
    EXPECT_EQ(cached("pic.jpg"), "\xff\xd8jpeg");

    writeBytes(content.getChildFile("pic.jpg"), "newer");
    const auto served = server->requestedPaths().size();
    connection.cacheRemoteFile(url, true); // kept: the server is not asked
    EXPECT_EQ(server->requestedPaths().size(), served);
    EXPECT_EQ(cached("pic.jpg"), "\xff\xd8jpeg");
    // With false the file is fetched again and replaces the cached copy; with true, as above, an
    // existing copy is enough.
    connection.cacheRemoteFile(url, false);
    EXPECT_EQ(cached("pic.jpg"), "newer");

    ASSERT_TRUE(server->control("fail?path=/download/pic.jpg&code=404"));
    EXPECT_THROW(connection.cacheRemoteFile(url, false), ServerStatus);
    // A failed fetch leaves the earlier copy in place, even when a fresh one was demanded.
    EXPECT_EQ(cached("pic.jpg"), "newer");

    // What follows the last slash becomes the file name: here "..", nothing, ".", "~" and a long
    // name starting with "~". On POSIX systems juce::File takes a path with a leading "~" as
    // absolute, so it would not stay inside the cache folder.
    const std::vector<std::string> badNames = {"/download/..", "/download/", "/download/sub/.", "/download/~",
                                               "/download/~" + std::string(100, 'a')};
    // Served, so that only the name can refuse them.
    for (const auto& bad : badNames)
        ASSERT_TRUE(server->control("body?path=" + bad + "&text=x"));
    for (const auto& bad : badNames)
        EXPECT_THROW(connection.cacheRemoteFile(server->webRoot() + bad.substr(1), false), ServerStatus)
            << bad;
    // The one entry is pic.jpg; none of the refused names left a file or folder behind.
    EXPECT_EQ(testCacheFolder().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
}

TEST_F(Connection, APortNameListOfTheWrongShapeKeepsTheNamesAndTheLoadGoesOn)
{
    const std::pair<const char*, const char*> bodies[] = {
        {"an object", "%7B%22names%22%3A%5B%22X%22%5D%7D"},
        {"an error page", "%3Chtml%3E%3Cbody%3EMaintenance%3C%2Fbody%3E%3C%2Fhtml%3E"},
        {"an empty array", "%5B%5D"},
        {"empty names only", "%5B%22%22%2C%22%22%5D"},
    };
    for (const auto& [what, body] : bodies)
    {
        SCOPED_TRACE(what);
        seedCache();
        // Puts a third name in force, different from both the cached and the served ones, so the
        // check below shows that the load neither read the cache nor took anything from the bad
        // answer.
        connection.parsePortNameList(R"(["Earlier name"])");
        ASSERT_TRUE(server->control("reset"));
        ASSERT_TRUE(server->control("body?path=/download/" + portList + "&text=" + body));
        const size_t served = server->requestedPaths().size();

        const size_t mark = listener.count();
        connection.start();
        // Unlike a bad app or model list, a port name list of the wrong shape does not end the
        // load in an error.
        ASSERT_TRUE(listener.waitForSequence(mark, {ServerStatusLoading, ServerStatusOnline}));
        EXPECT_EQ(connection.getPortNames(), std::vector<std::string>{"Earlier name"});
        const auto paths = server->requestedPaths();
        // The effect-module list and the news are asked for after the port names, so one request
        // for each shows that the load went on past the bad list.
        EXPECT_EQ(std::count(paths.begin() + (long)served, paths.end(), "/download/AllKDL7_2.lst"), 1);
        EXPECT_EQ(std::count(paths.begin() + (long)served, paths.end(), "/download/news/QV3Newsnav_e.txt"),
                  1);

        connection.stop();
        waitForLoaders();
        connection.setStatus(ServerStatusUnknown);
    }
}

TEST_F(Connection, ListsOverTheSizeLimitAreNeitherReadNorCached)
{
    // Grows to at least 204800 bytes, over three times the limit of 65536 set below. The last
    // entry has no comma after it, so the text is valid JSON and its size is the reason left to
    // refuse it.
    std::string big = R"({"models":[)";
    while (big.size() < 200 * 1024)
        big += R"({"modelId":"6E001A00","modelVersion":"1.00"},)";
    big += R"({"modelId":"6E001A00","modelVersion":"1.00"}]})";
    writeBytes(content.getChildFile(modelList), big);
    TransferLimits limits;
    limits.listBytes = 64 * 1024;
    connection.setTransferLimits(limits);
    // SetUp does not reset the limits, so they are restored by a destructor, which also runs when
    // a fatal assertion leaves the test early.
    struct RestoreLimits
    {
        ~RestoreLimits() { ServerConnection::getInstance().setTransferLimits({}); }
    } restore;

    // Announced by its length, and sent without one until the connection closes.
    for (const std::string& trickle :
         {std::string(), "trickle?path=/download/" + modelList + "&bytes=65536&seconds=0&length=0"})
    {
        SCOPED_TRACE(trickle);
        seedCache();
        const auto before = cached(modelList);
        ASSERT_TRUE(server->control("reset"));
        // On the first pass the server sends the file in its normal way, with a length that can be
        // refused beforehand. On the second there is no length, and the excess has to be noticed
        // while reading.
        if (!trickle.empty())
            ASSERT_TRUE(server->control(trickle));
        const size_t mark = listener.count();
        connection.start();
        ASSERT_TRUE(listener.waitForSequence(mark, {ServerStatusLoading, ServerStatusError}));
        waitForLoaders();
        EXPECT_EQ(cached(modelList), before);
        EXPECT_EQ(connection.getFirmwareVersion(0x6E001900).modelVersion, "0.50"); // the cached list
        connection.stop();
        connection.setStatus(ServerStatusUnknown);
    }

    // 102400 bytes, also over the 65536 set above: the limit holds for single remote files too,
    // and no partial file may remain.
    writeBytes(content.getChildFile("big.jpg"), std::string(100 * 1024, 'j'));
    EXPECT_THROW(connection.cacheRemoteFile(server->downloadBase() + "big.jpg", false), ServerStatus);
    EXPECT_FALSE(testCacheFolder().getChildFile("big.jpg").exists());
}

TEST_F(Connection, ASlowListThatKeepsMovingIsRead)
{
    // Longer in all than the deadline, with each pause far shorter than it: a loaded
    // machine may hold the server or the reader up for a while between two pieces.
    std::string slow = "[";
    while (slow.size() < 60000)
        slow += "\"Some pedal port name\",";
    slow += "\"Last\"]";
    writeBytes(content.getChildFile("slow.json"), slow);
    // The text is 60015 bytes, so pieces of 4096 make 15 pieces with 14 pauses of 0.25 seconds,
    // about 3.5 seconds in all. A deadline counted over the whole transfer would end it at 2; one
    // counted from the last data received does not.
    connection.setRequestDeadline(2000);
    ASSERT_TRUE(server->control("trickle?path=/download/slow.json&bytes=4096&seconds=0.25"));
    const auto text = connection.fetchListText(server->downloadBase(), "slow.json",
                                               [](const juce::String&) { return true; });
    EXPECT_EQ(text.toStdString(), slow);
    // The zero byte is added to the cached copy and is not part of the text returned.
    EXPECT_EQ(cached("slow.json"), slow + '\0');
}

TEST_F(Connection, AServerUnderTheInvalidDomainIsOfflineWithoutALookup)
{
    // With a proxy, any host name "resolves": the proxy (our server) answers for it. So a
    // request that is made at all shows in its log.
    setenv("http_proxy", server->webRoot().c_str(), 1);
    // The variable belongs to the process and would send the requests of later tests to a server
    // that is gone.
    struct ClearProxy
    {
        ~ClearProxy() { unsetenv("http_proxy"); }
    } clearProxy;
    connection.setServerAddresses("http://www.quorvel.example/", "http://download.quorvel.example/archive/");
    // Without this, the refusals below could merely mean that the proxy was not used.
    ASSERT_TRUE(connection.isServerReachable()); // the proxy route works

    const size_t served = server->requestedPaths().size();
    // The domain has to be recognised whatever its case, with the trailing dot of a full name, and
    // as a bare host name.
    for (const std::string host : {"www.quorvel.invalid", "WWW.Quorvel.INVALID.", "invalid"})
    {
        SCOPED_TRACE(host);
        connection.setServerAddresses("http://" + host + "/", "http://" + host + "/archive/");
        EXPECT_FALSE(connection.isServerReachable());
        EXPECT_THROW(connection.fetchListText("http://" + host + "/archive/", appList,
                                              [](const juce::String&) { return true; }),
                     ServerStatus);
        EXPECT_THROW(
            downloadAndUnzip(connection, "http://" + host + "/archive/a.zip",
                             testCacheFolder().getChildFile("a.bin").getFullPathName().toStdString()),
            std::runtime_error);
    }
    // The connection is not started in this test, so no background check adds to the log, and an
    // equal count means none of the attempts sent a request.
    EXPECT_EQ(server->requestedPaths().size(), served);
    connection.clearErrors();
}

namespace
{
/** Takes its time over the offline notification, as a listener may; it hands nothing to
    the message thread and waits for nothing there. */
class SlowListener : public ConnectionListener
{
public:
    void serverStatusChanged(ServerStatus status) override
    {
        // Other statuses pass at once, including the one addListener reports while the test is
        // still setting up.
        if (status != ServerStatusOffline)
            return;
        entered = true;
        std::this_thread::sleep_for(500ms);
        finished = true;
    }

    // Atomic because the notification sets them on another thread while the test polls.
    std::atomic<bool> entered{false};
    std::atomic<bool> finished{false};
};
} // namespace

TEST_F(Connection, StopWaitsForRunningNotificationsAndDispatchesNoMessage)
{
    auto* messageManager = juce::MessageManager::getInstance();
    ASSERT_TRUE(messageManager->isThisTheMessageThread());
    server->stop();
    SlowListener slow;
    connection.addListener(&slow);
    // Declared after the listener, so it is destroyed first: the connection is stopped and lets go
    // of the listener before that object ends, on an early return as well.
    struct Remove
    {
        SlowListener& l;
        ~Remove()
        {
            ServerConnection::getInstance().stop();
            ServerConnection::getInstance().removeListener(&l);
        }
    } removeOnExit{slow};
    connection.start();
    for (int i = 0; i < 1000 && !slow.entered; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(slow.entered);

    // Shared with the queued callback, which may run after this test has returned if an assertion
    // fails first.
    auto dispatched = std::make_shared<std::atomic<bool>>(false);
    juce::MessageManager::callAsync([dispatched] { *dispatched = true; });
    // Called while the listener is still in its 500 ms sleep, so stop() has to wait for the
    // notification to end.
    connection.stop();
    EXPECT_TRUE(slow.finished);
    EXPECT_FALSE(*dispatched); // a nested message loop would have run it
    // Shows that the message really was queued, so the false above means that stop() did not
    // dispatch it.
    EXPECT_TRUE(pumpUntil([dispatched] { return dispatched->load(); }));
}

TEST_F(Connection, NoListenerHearsAnythingAfterStop)
{
    // A list load that is still on its way when the connection stops.
    ASSERT_TRUE(server->control("stall?path=/download/" + appList + "&seconds=2"));
    connection.start();
    // Makes sure the load has begun before the stop; the stalled app list then keeps it running
    // for about 2 seconds.
    ASSERT_TRUE(listener.waitForSequence(0, {ServerStatusLoading}));
    connection.stop();
    // Copied after stop() has returned but before the load ends, so a notification from the rest
    // of the load would make a difference below.
    const auto heard = listener.recorded();
    waitForLoaders();
    EXPECT_EQ(connection.getStatus(), ServerStatusOnline); // the load did finish
    EXPECT_EQ(listener.recorded(), heard);
    EXPECT_EQ(listener.appCalls(), 0);

    // Registering again asks to hear again.
    connection.removeListener(&listener);
    connection.addListener(&listener);
    connection.setStatus(ServerStatusOffline);
    EXPECT_EQ(listener.recorded().back(), ServerStatusOffline);
    // Two more than before: the online status reported on registering, then the offline one just
    // set.
    EXPECT_EQ(listener.count(), heard.size() + 2);
}
