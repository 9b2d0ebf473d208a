// SPDX-License-Identifier: GPL-3.0-or-later
#include "online/ServerConnection.h"

#include "devicelink/DebugLog.h"
#include "devicelink/Timing.h"
#include "online/Downloads.h"
#include "online/EffectModuleList.h"
#include "online/EmulatableModelList.h"
#include "online/HttpFetch.h"
#include "online/ListCache.h"
#include "online/LocalFolders.h"
#include "online/NewsList.h"
#include "online/ServerConstants.h"
#include "online/ServerListReading.h"

#include <algorithm>
#include <chrono>

namespace
{
// Keeps the program's server lists current through background threads. The monitor thread probes
// the web root and, on its first cycle or when the answer changes, either starts a detached loader
// or reports the connection offline. The loader fetches one list after another, hands each text to
// its parser, and starts a load from the cache if anything throws on the way. Status changes and
// list arrivals go out through notifyListeners, which records the threads inside it so that stop()
// can silence the listeners and wait for deliveries in progress. Addresses, limits, language
// setting, monitor and notification state are guarded by separate mutexes.
constexpr int probeTimeoutMs = 7000;
// Counted from the end of a cycle, not from its start: with unscaled times, a probe that runs into
// its 7000 ms time-out is followed by the next one 17000 ms after it began.
constexpr int monitorPeriodMs = 10000;

/** Counts a loader thread for as long as it runs. */
struct LoaderCount
{
    std::atomic<int>& count;
    // The increment happens in the function that starts the thread; only the decrement belongs
    // here, so that it runs on every way out of the thread's function.
    ~LoaderCount() { --count; }
};

// Uses the same reader as parseAppVersionList, so a text that passes here and is cached is also
// one the parser accepts. The records themselves are thrown away.
bool isAppVersionList(const juce::String& text)
{
    std::vector<AppVersionRecord> records;
    return readAppVersionList(text, records);
}

bool isModelVersionList(const juce::String& text)
{
    std::vector<FirmwareVersionRecord> records;
    return readModelVersionList(text, records);
}

// An empty array passes too: it is cached like a filled one, and parsePortNameList then leaves the
// accepted names alone.
bool isPortNameList(const juce::String& text)
{
    std::vector<std::string> names;
    return readPortNameList(text, names);
}
} // namespace

// The constructor copies strings from ServerConstants, which are themselves set up during static
// initialisation, so the first call must not come from another static object's constructor.
ServerConnection& ServerConnection::getInstance()
{
    static ServerConnection instance;
    return instance;
}

ServerConnection::ServerConnection()
    : webRootAddress(ServerConstants::webRoot), downloadBaseAddress(ServerConstants::downloadBase)
{
}

ServerConnection::~ServerConnection()
{
    // A monitor still running here would end the process; stop it instead.
    stop();
}

void ServerConnection::setServerAddresses(std::string webRoot, std::string downloadBase)
{
    std::lock_guard<std::mutex> guard(addressLock);
    webRootAddress = std::move(webRoot);
    downloadBaseAddress = std::move(downloadBase);
}

std::string ServerConnection::getWebRoot() const
{
    std::lock_guard<std::mutex> guard(addressLock);
    return webRootAddress;
}

std::string ServerConnection::getDownloadBase() const
{
    std::lock_guard<std::mutex> guard(addressLock);
    return downloadBaseAddress;
}

//==============================================================================
void ServerConnection::start()
{
    {
        // Cleared before the thread exists, so that even the monitor's first notification reaches
        // listeners an earlier stop() had silenced.
        std::lock_guard<std::mutex> guard(notifyMutex);
        silencedListeners.clear();
    }
    // The first check waits up to its time-out for a server that takes the connection but
    // does not answer: it runs on the monitor's thread, so the caller (the window being
    // built) goes on at once.
    monitorThread = std::thread(&ServerConnection::serverMonitorLoop, this);
}

void ServerConnection::stop()
{
    {
        std::lock_guard<std::mutex> guard(monitorMutex);
        // Set under monitorMutex so that the request cannot slip in between the monitor's check of
        // the flag and its wait, where the wake-up would be lost. Without a thread the flag stays
        // false; otherwise the next start() would end at once.
        stopRequested = monitorThread.joinable();
    }
    monitorCondition.notify_all();

    // Silence first, then wait for what is already being delivered elsewhere; a
    // notification running on this very thread (stop from inside one) is not waited for.
    {
        const auto self = std::this_thread::get_id();
        std::unique_lock<std::mutex> guard(notifyMutex);
        silencedListeners = getListeners();
        // The wait gives up notifyMutex, which the notifying threads need to check for silence and
        // to sign off. With no thread listed all_of is true and the wait ends immediately.
        notifyIdle.wait(guard,
                        [&]
                        {
                            return std::all_of(notifyingThreads.begin(), notifyingThreads.end(),
                                               [&](std::thread::id id) { return id == self; });
                        });
    }
    // A probe in flight is not interrupted, so the join may last until that probe returns.
    if (monitorThread.joinable())
        monitorThread.join();
}

bool ServerConnection::isServerReachable()
{
    // probeUrl makes no lookup for the reserved ".invalid" domain of the default
    // addresses: those count as offline at once instead of every cycle asking the
    // resolver for a name that never resolves.
    return probeUrl(juce::URL(juce::String(getWebRoot())), quorvel::scaledMs(probeTimeoutMs));
}

void ServerConnection::serverMonitorLoop()
{
    // An exception that left the thread's function would terminate the process; startListLoading,
    // for one, rethrows when no thread can be created.
    try
    {
        // The first probe stands before the loop so that the cached lists are already being loaded
        // when the first cycle reports the server offline.
        bool previous = isServerReachable();
        if (!previous)
            loadCachedLists();
        bool firstCycle = true;
        for (;;)
        {
            {
                std::lock_guard<std::mutex> guard(monitorMutex);
                if (stopRequested)
                    break;
            }
            // While a load runs, the probe would only race it; keep the last result.
            bool result = previous;
            if (!firstCycle && status.load() != ServerStatusLoading)
                result = isServerReachable();

            // Acts on changes only: the results true, true, false, true start a load, do nothing,
            // report offline and start a load again.
            if (firstCycle || result != previous)
            {
                // Reaching the server does not make the status online yet; loadLists sets that
                // after its last list.
                if (result)
                    startListLoading();
                else
                    setStatus(ServerStatusOffline);
            }
            previous = result;
            firstCycle = false;

            std::unique_lock<std::mutex> guard(monitorMutex);
            const auto period = std::chrono::milliseconds(quorvel::scaledMs(monitorPeriodMs));
            auto deadline = std::chrono::steady_clock::now() + period;
            // Only a time-out leads to the next probe. A wake-up without a stop request starts a
            // full new period.
            while (!stopRequested)
            {
                if (monitorCondition.wait_until(guard, deadline) == std::cv_status::timeout)
                    break;
                if (!stopRequested)
                    deadline = std::chrono::steady_clock::now() + period;
            }
            if (stopRequested)
                break;
        }
    }
    catch (...)
    {
        // A monitor that cannot go on ends quietly; stop() still joins it.
        debugLog("server monitor ended by an exception");
    }
    stopRequested = false;
}

void ServerConnection::startListLoading()
{
    // Counted before the thread starts: if the thread counted itself, getRunningLoaderCount could
    // miss a loader already launched.
    ++runningLoaders;
    try
    {
        std::thread(
            [this]
            {
                LoaderCount count{runningLoaders};
                loadLists();
            })
            .detach();
    }
    catch (...)
    {
        // No thread was created, so no LoaderCount will take this one back.
        --runningLoaders;
        throw;
    }
}

void ServerConnection::loadCachedLists()
{
    ++runningLoaders;
    try
    {
        std::thread(
            [this]
            {
                LoaderCount count{runningLoaders};
                loadListsFromCache();
            })
            .detach();
    }
    catch (...)
    {
        --runningLoaders;
        throw;
    }
}

void ServerConnection::loadLists()
{
    try
    {
        // Set before the first fetch because the monitor skips its probe while it sees this
        // status.
        setStatus(ServerStatusLoading);
        // Read once, so that all lists of this load come from the same base even if
        // setServerAddresses is called meanwhile.
        const auto base = getDownloadBase();
        parseAppVersionList(fetchListText(base, ServerConstants::appVersionList, isAppVersionList), true);
        parseModelVersionList(fetchListText(base, ServerConstants::modelVersionList, isModelVersionList),
                              true);
        // A port-name list of the wrong shape leaves the accepted names as they are.
        const auto portNameText =
            fetchListText(base, ServerConstants::portNameList, isPortNameList, BadShape::giveEmpty);
        if (portNameText.isNotEmpty())
            parsePortNameList(portNameText);
        // Returns only once every listed module has loaded or failed and
        // effectListReceived has gone out.
        EffectModuleList::getInstance().parseKdlList(
            fetchListText(base, ServerConstants::kdlList, EffectModuleList::isKdlList));
        parseNewsList(*this, fetchListText(base, newsListNameFor(newsLanguage()), isNewsList));
        setStatus(ServerStatusOnline);
    }
    catch (...)
    {
        try
        {
            loadCachedLists();
            setStatus(ServerStatusError);
        }
        catch (...)
        {
            // Nothing may leave this function: it runs on a detached thread, where an uncaught
            // exception would terminate the process.
            debugLog("list loader: falling back to the cache failed");
        }
    }
}

void ServerConnection::loadListsFromCache()
{
    try
    {
        // The version lists are read without notifying, so listeners get no appVersionsReceived or
        // firmwareVersionsReceived for cached data. The order matters, since the first list that
        // throws keeps those after it from being read.
        parseAppVersionList(loadCachedText(ServerConstants::appVersionList), false);
        parseModelVersionList(loadCachedText(ServerConstants::modelVersionList), false);
        EffectModuleList::getInstance().parseKdlList(loadCachedText(ServerConstants::kdlList));
        parsePortNameList(loadCachedText(ServerConstants::portNameList));
        parseNewsList(*this, loadCachedText(newsListNameFor(newsLanguage())));
    }
    catch (...)
    {
        // A missing or bad cached list ends the cached load there, by design.
    }
}

std::string ServerConnection::newsLanguage() const
{
    std::lock_guard<std::mutex> guard(languageSettingLock);
    // The setting is read with the lock held, so the installed function must not call newsLanguage
    // or setLanguageSetting itself; the mutex is not recursive.
    return languageSetting ? languageSetting() : std::string("en");
}

void ServerConnection::setLanguageSetting(std::function<std::string()> readSetting)
{
    std::lock_guard<std::mutex> guard(languageSettingLock);
    languageSetting = std::move(readSetting);
}

//==============================================================================
void ServerConnection::notifyListeners(const std::function<void(ConnectionListener*)>& fn)
{
    const auto self = std::this_thread::get_id();
    {
        std::lock_guard<std::mutex> guard(notifyMutex);
        // Signed in before any listener is checked: stop() then either finds this thread and waits
        // for it, or has already silenced the listeners this round will check.
        notifyingThreads.push_back(self);
    }
    // Signs the thread off in a destructor so that it also happens when a listener throws; a
    // leftover entry would make stop() on another thread wait forever.
    struct Leave
    {
        ServerConnection& connection;
        std::thread::id id;
        ~Leave()
        {
            std::lock_guard<std::mutex> guard(connection.notifyMutex);
            auto& threads = connection.notifyingThreads;
            // Removes one entry only. A listener that causes another notification from inside its
            // call lists the same thread twice, and the outer round must stay listed.
            threads.erase(std::find(threads.begin(), threads.end(), id));
            connection.notifyIdle.notify_all();
        }
    } leave{*this, self};
    call(
        [this, &fn](ConnectionListener*& listener)
        {
            // Checked anew for each listener, so a stop() in the middle of a round spares the
            // remaining ones. notifyMutex is free again when fn runs, which lets a listener call
            // stop() or setStatus.
            if (!isSilenced(listener))
                fn(listener);
        });
}

bool ServerConnection::isSilenced(ConnectionListener* listener)
{
    std::lock_guard<std::mutex> guard(notifyMutex);
    return std::find(silencedListeners.begin(), silencedListeners.end(), listener) != silencedListeners.end();
}

void ServerConnection::setTransferLimits(const TransferLimits& limits)
{
    std::lock_guard<std::mutex> guard(limitsLock);
    transferLimits = limits;
}

TransferLimits ServerConnection::getTransferLimits() const
{
    std::lock_guard<std::mutex> guard(limitsLock);
    return transferLimits;
}

void ServerConnection::setStatus(ServerStatus newStatus)
{
    // The exchange makes comparing and storing one step: when two threads set the same new status,
    // only one of them notifies.
    if (status.exchange(newStatus) == newStatus)
        return;
    notifyListeners([newStatus](ConnectionListener* l) { l->serverStatusChanged(newStatus); });
}

bool ServerConnection::addListener(ConnectionListener* listener)
{
    if (!ThreadSafeBroadcaster<ConnectionListener*>::addListener(listener))
        return false;
    {
        // Registering again after a stop asks to hear again.
        std::lock_guard<std::mutex> guard(notifyMutex);
        silencedListeners.erase(std::remove(silencedListeners.begin(), silencedListeners.end(), listener),
                                silencedListeners.end());
    }
    // The status is read after registering: a change in between may be told twice, but with the
    // steps reversed it could be missed.
    listener->serverStatusChanged(getStatus());
    return true;
}

// Asks through notifyListeners, so silenced listeners are not heard; with no listener answering,
// the result is true.
bool ServerConnection::isEnglish()
{
    std::string language = "en";
    notifyListeners([&language](ConnectionListener* l) { l->getLanguage(language); });
    return language == "en";
}

//==============================================================================
juce::String ServerConnection::fetchListText(const std::string& base, const std::string& name,
                                             const std::function<bool(const juce::String&)>& hasExpectedShape,
                                             BadShape badShape)
{
    const auto response =
        fetchUrl(juce::URL(juce::String(base + name)), getRequestDeadline(), getTransferLimits().listBytes);
    if (!response.isWholeOk())
    {
        debugLog("list %s: no whole answer (status %d%s)", name.c_str(), response.statusCode,
                 response.tooLarge ? ", too large" : "");
        throw ServerStatusError;
    }
    const auto text = response.body.toString();
    if (text.isEmpty())
    {
        debugLog("list %s: empty", name.c_str());
        throw ServerStatusError;
    }
    if (!hasExpectedShape(text))
    {
        debugLog("list %s: not the list", name.c_str());
        if (badShape == BadShape::giveEmpty)
            return {};
        throw ServerStatusError;
    }
    // Reached only by a whole, non-empty text of the right shape, so a bad answer cannot replace a
    // good cached copy.
    if (!juce::String(base).startsWith("file://"))
        saveCachedText(name, text);
    return text;
}

void ServerConnection::cacheRemoteFile(const std::string& url, bool keepExisting)
{
    const auto name = getLastPathComponent(url);
    // Checked before the name is used for any cache access, because it comes from the url.
    if (!isPlainCacheName(name))
    {
        debugLog("cache: refusing remote name '%s'", name.c_str());
        throw ServerStatusError;
    }
    // The entry is found by its last segment alone, so two urls ending in the same name share it
    // and the first one cached stays.
    if (keepExisting && cachedFileExists(name))
        return;
    const auto response =
        fetchUrl(juce::URL(juce::String(url)), getRequestDeadline(), getTransferLimits().listBytes);
    if (!response.isWholeOk())
        throw ServerStatusError;
    saveCachedFile(name, response.body, 0);
}

std::vector<const EmulatableModel*> ServerConnection::getEmulatableModels() const
{
    const auto models = EmulatableModelList::getInstance().getEmulatableModels();
    return std::vector<const EmulatableModel*>(models.begin(), models.end());
}

juce::Array<juce::File> ServerConnection::downloadAndUnzip(std::string url, std::string destination)
{
    // The leading :: selects the free function; without it the lookup would stop at this member.
    return ::downloadAndUnzip(*this, std::move(url), std::move(destination));
}
