// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "devicelink/ErrorReporter.h"
#include "devicelink/ThreadSafeBroadcaster.h"
#include "online/AppVersionRecord.h"
#include "online/ConnectionListener.h"
#include "online/FirmwareVersionRecord.h"
#include "online/ServerStatus.h"
#include "online/TransferLimits.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct EmulatableModel;

/** The program's one way to the content server.

    A monitor thread probes the web root and, whenever the server comes (back), runs the
    list loader on a detached thread; while the server cannot be reached, or a list is
    bad, the lists come from the local cache instead. Listeners hear about the status
    and about each list as it is read, synchronously on the thread that made the change.

    Every fetch fails once it stops making progress (setRequestDeadline) and is bounded
    in size (setTransferLimits); a list is cached and used only when the server answered
    200 with the whole list in its expected shape; anything else is a failure that
    leaves the cached copy as it was. A server under the reserved ".invalid" domain (the
    default addresses) counts as offline without any name lookup.

    The instance lives until the process ends: loader threads keep a plain pointer to
    it. start() and stop() are called once each by the application's main component.
*/
class ServerConnection : public ErrorReporter, public ThreadSafeBroadcaster<ConnectionListener*>
{
public:
    static ServerConnection& getInstance();

    ~ServerConnection() override;

    //==============================================================================
    /** Starts the monitor and returns at once: its thread probes the server first, and
        loads the lists from it, or the cached lists when it did not answer. */
    void start();

    /** Ends the monitor and joins it, and silences the connection towards every
        listener registered now: it returns once notifications already running on other
        threads have finished, and none reaches those listeners afterwards (loaders that
        still run carry on quietly) until start() or until the listener is added again.
        It never delivers messages, so it is safe in a destructor on the message thread;
        listeners must therefore hand their work to the message thread without waiting
        for it. */
    void stop();

    /** True when a connection to the web root opens within the probe time-out. */
    bool isServerReachable();

    void startListLoading();
    void loadCachedLists();

    ServerStatus getStatus() const { return (ServerStatus)status.load(); }

    /** Stores a new status and tells every listener; the same status again tells no one. */
    void setStatus(ServerStatus newStatus);

    /** Registers the listener and tells it the current status at once (false, and no
        call, when it was registered already). */
    bool addListener(ConnectionListener* listener) override;

    /** "en" unless a listener's getLanguage says otherwise (the last one wins). */
    bool isEnglish();

    /** Calls fn for every listener, synchronously on this thread, except for listeners
        that stop() has silenced. Every notification of the connection goes through here. */
    void notifyListeners(const std::function<void(ConnectionListener*)>& fn);

    /** The setting "language" that chooses the news list ("en" until the application
        installs its settings through setLanguageSetting). */
    std::string newsLanguage() const;
    void setLanguageSetting(std::function<std::string()> readSetting);

    //==============================================================================
    /** What fetchListText does with a whole answer of the wrong shape. */
    enum class BadShape
    {
        fail,      ///< throw ServerStatusError, as for a list that could not be fetched
        giveEmpty, ///< return an empty text: the list is optional, its reader carries on
    };

    /** Reads base + name with the request deadline, at most the list size limit of it.
        Throws ServerStatusError unless the server answered 200 with a whole, non-empty
        text (of the expected shape, see BadShape); only a text that hasExpectedShape
        accepts is written to the cache entry called name (not for a "file://" base). */
    juce::String fetchListText(const std::string& base, const std::string& name,
                               const std::function<bool(const juce::String&)>& hasExpectedShape,
                               BadShape badShape = BadShape::fail);

    /** Copies the file at url into the cache under its last path segment. With
        keepExisting set, an entry already cached is kept without asking the server.
        Throws ServerStatusError when the segment is not a plain file name or the server
        does not answer 200 with the whole file. */
    void cacheRemoteFile(const std::string& url, bool keepExisting);

    //==============================================================================
    /** Replaces the application-version list; throws ServerStatusError, leaving the list
        as it was, when the text is empty or not that list. Tells the listeners when
        notify is set and the list is not empty. */
    void parseAppVersionList(const juce::String& text, bool notify);

    /** The same for the firmware-version list. */
    void parseModelVersionList(const juce::String& text, bool notify);

    /** Hands the accepted MIDI port names to the device (see setPortNameReceiver).
        Empty names are left out; a text that is not an array, an empty array or one of
        empty names only changes nothing. Throws ServerStatusError when the text is
        empty. */
    void parsePortNameList(juce::String text);

    /** This program's entry of the application list; the first entry when none is named
        so; empty texts when the list is empty. */
    AppVersionRecord getAppVersion() const;

    /** The model's entry of the firmware list, or a record of model id 0 when unlisted. */
    FirmwareVersionRecord getFirmwareVersion(uint32_t modelId) const;

    /** Where the accepted port names go: the device installs its MidiManager's
        setPortNames here. Names read before a receiver was installed are handed to it
        at once. */
    void setPortNameReceiver(std::function<void(const std::vector<std::string>&)> receiver);

    /** The accepted port names of the last port-name list read (empty before). */
    std::vector<std::string> getPortNames() const;

    /** The models of the emulatable-model list whose files are in place, in list order
        (EmulatableModelList::getEmulatableModels of the program's list). */
    std::vector<const EmulatableModel*> getEmulatableModels() const;

    /** Downloads the zip archive at url and unpacks it to destination, through this
        connection (the free downloadAndUnzip of Downloads.h). Throws std::runtime_error
        with the failure's text. */
    juce::Array<juce::File> downloadAndUnzip(std::string url, std::string destination);

    //==============================================================================
    /** The longest a fetch or download may go without receiving anything, connecting
        included (default 30000 ms; the application's settings may change it). A slow
        transfer that keeps moving is never cut off. */
    void setRequestDeadline(int milliseconds) { requestDeadlineMs.store(milliseconds); }
    int getRequestDeadline() const { return requestDeadlineMs.load(); }

    /** The size limits of lists, archives, their entries, modules and icons (defaults:
        TransferLimits; the application's settings or a test may change them). */
    void setTransferLimits(const TransferLimits& limits);
    TransferLimits getTransferLimits() const;

    /** The web root probed for reachability and the base of every download. They start
        as the ServerConstants addresses; tests point them at their own server before
        start(). */
    void setServerAddresses(std::string webRoot, std::string downloadBase);
    std::string getWebRoot() const;
    std::string getDownloadBase() const;

    /** Number of list loaders and cached-list loaders still running. */
    int getRunningLoaderCount() const { return runningLoaders.load(); }

private:
    std::function<std::string()> languageSetting;
    mutable std::mutex languageSettingLock;
    ServerConnection();

    void serverMonitorLoop();
    void loadLists();
    void loadListsFromCache();
    bool isSilenced(ConnectionListener* listener);

    std::atomic<int> status{ServerStatusUnknown};

    std::vector<AppVersionRecord> appVersions;
    std::vector<FirmwareVersionRecord> firmwareVersions;
    std::vector<std::string> portNames;
    std::function<void(const std::vector<std::string>&)> portNameReceiver;
    /** Guards the lists above: loaders replace them while the device and the pages
        read them; readers get copies. */
    mutable std::mutex listLock;

    std::mutex monitorMutex;
    std::condition_variable monitorCondition;
    std::atomic<bool> stopRequested{false};
    std::thread monitorThread;

    /** Listeners that stop() silenced, and the threads inside notifyListeners now. */
    std::mutex notifyMutex;
    std::condition_variable notifyIdle;
    std::vector<ConnectionListener*> silencedListeners;
    std::vector<std::thread::id> notifyingThreads;

    std::atomic<int> requestDeadlineMs{30000};
    mutable std::mutex limitsLock;
    TransferLimits transferLimits;
    std::atomic<int> runningLoaders{0};
    mutable std::mutex addressLock;
    std::string webRootAddress;
    std::string downloadBaseAddress;
};
