// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/DeviceRun.h"
#include "device/DeviceState.h"
#include "device/DeviceStateHistory.h"
#include "device/DeviceWorker.h"
#include "devicelink/CommandDelegate.h"
#include "devicelink/CommandManager.h"
#include "devicelink/ErrorReporter.h"
#include "devicelink/MidiBackend.h"
#include "devicelink/MidiManager.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

/** The base of the connected pedal.

    Owns the device link of one pedal (its CommandManager and MidiManager), holds the
    DeviceState number and watches the pedal's MIDI ports: every 2000 ms the port check
    looks for the accepted input and output ports and, when their presence no longer
    matches the connection, starts a connect or a disconnect on a detached thread of its
    own. While that thread runs no port check runs; the thread re-arms the check when it
    has finished. It is also the CommandDelegate through which the command queue sends
    every built message. The base never sends a request itself.

    The derived device overrides start, connect, disconnect and setState. */
class KestDevice : public ErrorReporter, public juce::Timer, public CommandDelegate
{
public:
    /** Builds the device link for ports whose system names contain one of these
        fragments. No port is opened and the port check is not started. The ports come
        from the given backend, or from the default one when it is null; the backend
        must outlive the device. */
    explicit KestDevice(std::vector<std::string> acceptedPortNames, MidiBackend* backend = nullptr);

    /** Stops the device (which disconnects it) before the link is destroyed. */
    ~KestDevice() override;

    /** Routes the MIDI input to the command queue and runs the first port check on the
        message thread, waiting for it; that check arms the periodic one. */
    virtual void start();

    /** Stops the port check, disconnects and removes both registrations. Afterwards a
        finishing connect changes neither the state nor the timer. */
    virtual void stop();

    /** Clears the error list and the explicit-disconnect flag, so the next port check
        connects again when the ports are present. */
    virtual void reset();

    /** Opens the ports and enters Connecting when not yet connected. The base never
        calls `done`; the derived device runs its connect sequence and reports through it. */
    virtual void connect(std::function<void(bool)> done);

    /** Marks an explicit disconnect, closes the ports, enters Disconnected and fails the
        command being executed, which releases a caller waiting for it. */
    virtual void disconnect();

    virtual int getState();
    /** Every state stored, in order, also those that lasted only a moment. */
    const DeviceStateHistory& getStateHistory() const { return stateHistory; }
    /** True exactly in DeviceState::Connected. */
    virtual bool isConnected();

    /** Dumps the device's, the MIDI manager's and the command manager's error lists. */
    virtual void logErrors();

    /** Stores the new state. The derived device also announces it. */
    virtual void setState(int newState);

    /** The port check; runs on the message thread. */
    void timerCallback() override;

    /** Sends a built message through the open output at once; nothing when no output is open. */
    void sendMidiMessage(const juce::MidiMessage& message) override;

    CommandManager& getCommandManager() { return commandManager; }
    MidiManager& getMidiManager() { return midiManager; }

    /** True while a connect or disconnect started by the port check is still running. */
    bool isPortChangeRunning() const { return portChangeThreads.load() > 0; }

    /** True when the pedal's input or output port is no longer there, or not open: what a
        failed transfer is then put down to (the pedal was unplugged). Open ports found gone
        are remembered, so that the port check connects the pedal again even when it was
        plugged back before the check looked. */
    bool arePedalPortsGone();

    /** True while open ports were found gone and the port check has not yet disconnected
        the pedal for its new connect (it was plugged back before the check looked). */
    bool isReconnectOwed() const { return portsSeenGone.load(); }

    /** True after an explicit disconnect until reset(): the port check connects no more. */
    bool isEjected() const { return disconnectRequested.load(); }

    /** The port-check period in milliseconds, before test scaling. */
    static constexpr int portCheckPeriodMs = 2000;
    /** After an update the pedal took, how long its ports may stay present before their
        restart is taken to have fallen between two port checks: the pedal is then
        connected again, and its version tells which firmware runs. Before test scaling. */
    static constexpr int restartNoticeLimitMs = 10 * portCheckPeriodMs;

    /** Runs a job on a thread of its own. The device keeps count, so a derived device can
        wait for its jobs before its members go (see waitForBackgroundJobs). */
    void runInBackground(std::function<void()> job);

    /** Runs a job on the device's own worker thread, after every job posted before it.
        A job with a supersede key replaces a waiting one of the same key (see
        DeviceWorker), so of a burst only the newest waits. Counted like a background job. */
    void runInOrder(std::function<void()> job, int supersedeKey = DeviceWorker::noKey);

    /** Supersede keys of the jobs run in order. */
    enum OrderedJobKey
    {
        editorSelectionJob = 1,   ///< a patch selected for editing
        pedalSelectionJob = 2,    ///< the edit buffer read after the pedal selected a patch
        displayRefreshJob = 1000, ///< + unit: the display texts of one unit read again
        pedalChangeJob = 1 << 16, ///< + code * 256 + unit: a change made on the pedal told
        settingCheckJob = 1 << 20 ///< + setting number: the read-back after a user's change
    };

    /** Waits up to limitMs until every job posted with runInOrder has run; false when some
        still run or wait. Immediately true on the worker itself. */
    bool waitForOrderedJobs(int limitMs);

    /** Waits until no background job runs, at most limitMs; false when some still run. */
    bool waitForBackgroundJobs(int limitMs);

    /** How long destruction waits for background jobs. */
    static constexpr int backgroundJobLimitMs = 5000;

protected:
    /** Completion of a connect started by the port check: Connected, Error, or NoDevice
        when the pedal's ports went during it; then the port check is re-armed. Does nothing
        once the device has been stopped. */
    void connectFinished(bool ok);

    /** Drops the ordered jobs still waiting and ends the worker once its job is done;
        for a derived device's destructor, before its members go. */
    void stopOrderedJobs() { worker.stop(); }

    /** Re-arms the one-shot port check. */
    void armPortCheck();
    /** Re-arms the port check for the pedal's restart after an update it took, which it
        watches for at most restartNoticeLimitMs. */
    void awaitRestartAfterUpdate();

    /** What this run of the device holds; the derived device starts a new run. */
    DeviceRun run;
    std::atomic<int>& state = run.state;
    DeviceStateHistory stateHistory;
    CommandManager commandManager;
    MidiManager midiManager;
    std::atomic<bool>& stopped = run.stopped;
    // Only whole-value stores and loads; atomics so a stale read costs at most one check.
    std::atomic<bool>& disconnectRequested = run.disconnectRequested;
    std::atomic<bool>& portsPresent = run.portsPresent;
    std::atomic<bool>& portsSeenGone = run.portsSeenGone;

private:
    void runPortChange(bool present);

    std::atomic<int> portChangeThreads{0};
    /** When the update whose restart is awaited ended (steady clock, ms); 0: none awaited. */
    std::atomic<int64_t> restartAwaitedSinceMs{0};

    std::mutex jobLock;
    std::condition_variable jobsDone;
    int runningJobs = 0;

    // Last, so it is stopped before the rest of the device goes.
    DeviceWorker worker;

    JUCE_DECLARE_NON_COPYABLE(KestDevice)
};
