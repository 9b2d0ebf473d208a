// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/KestDevice.h"

#include "devicelink/DebugLog.h"
#include "devicelink/Timing.h"

#include <chrono>
#include <thread>

namespace
{
int64_t steadyNowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

KestDevice::KestDevice(std::vector<std::string> acceptedPortNames, MidiBackend* backend)
    : midiManager(std::move(acceptedPortNames), backend)
{
    commandManager.addListener(this);
}

KestDevice::~KestDevice()
{
    stop();
    waitForBackgroundJobs(backgroundJobLimitMs);
}

void KestDevice::start()
{
    midiManager.addListener(&commandManager);
    juce::MessageManager::getInstance()->callFunctionOnMessageThread(
        [](void* device) -> void*
        {
            static_cast<KestDevice*>(device)->timerCallback();
            return nullptr;
        },
        this);
}

void KestDevice::stop()
{
    stopped.exchange(true);
    stopTimer();
    disconnect();
    midiManager.removeListener(&commandManager);
    commandManager.removeListener(this);
}

void KestDevice::reset()
{
    clearErrors();
    disconnectRequested = false;
}

void KestDevice::connect(std::function<void(bool)> done)
{
    // The base only prepares the link; reporting is the derived sequence's job.
    const auto dropped = std::move(done);
    disconnectRequested = false;
    if (isConnected())
        return;

    clearErrors();
    setState(DeviceState::Connecting);
    // Opening must happen on the message thread; a failure is already in the MIDI
    // manager's error list and shows up as a request that gets no reply.
    midiManager.openPortsOnMessageThread();
}

void KestDevice::disconnect()
{
    disconnectRequested = true;
    midiManager.closePorts();
    setState(DeviceState::Disconnected);
    commandManager.failCurrentCommand();
    // A pedal met again through new ports owes nothing of this link.
    commandManager.forgetOwedReplies();
}

int KestDevice::getState()
{
    return state.load();
}

bool KestDevice::isConnected()
{
    return state.load() == DeviceState::Connected;
}

void KestDevice::logErrors()
{
    ErrorReporter::logErrors("Kest Device");
    midiManager.logErrors("Midi Manager");
    commandManager.logErrors("Command Manager");
}

void KestDevice::setState(int newState)
{
    state.exchange(newState);
    stateHistory.record(newState);
}

void KestDevice::sendMidiMessage(const juce::MidiMessage& message)
{
    midiManager.sendMessage(message);
}

void KestDevice::armPortCheck()
{
    startTimer(quorvel::scaledMs(portCheckPeriodMs));
}

void KestDevice::awaitRestartAfterUpdate()
{
    restartAwaitedSinceMs = std::max<int64_t>(steadyNowMs(), 1);
    armPortCheck();
}

void KestDevice::timerCallback()
{
    stopTimer();

    bool present = !midiManager.findPortName(true).empty();
    if (present)
        present = !midiManager.findPortName(false).empty();

    const bool previous = portsPresent.exchange(present);

    // During a firmware update the pedal is left alone until it restarts: it is only
    // noticed that its ports went, so that their return connects the new firmware.
    if (disconnectRequested || getState() == DeviceState::UpdatingFirmware)
    {
        if (present != previous && !present)
        {
            restartAwaitedSinceMs = 0;
            setState(DeviceState::NoDevice);
            disconnectRequested = false;
        }
        else if (present && getState() == DeviceState::UpdatingFirmware &&
                 restartAwaitedSinceMs.load() != 0 &&
                 steadyNowMs() - restartAwaitedSinceMs.load() >= quorvel::scaledMs(restartNoticeLimitMs))
        {
            // The pedal's restart fell between two checks (or it has not restarted): its
            // ports are taken as new, and the next check connects whatever firmware runs.
            debugLog("No restart seen after the firmware update: connecting the pedal again");
            restartAwaitedSinceMs = 0;
            midiManager.closePorts();
            commandManager.forgetOwedReplies();
            setState(DeviceState::NoDevice);
        }
        armPortCheck();
        return;
    }

    if (DeviceState::blocksPortCheck(getState()))
    {
        armPortCheck();
        return;
    }

    // A pedal unplugged and plugged back between two checks looks connected, but the
    // transfer that found it gone was cut and what the pedal holds is known only after a
    // new connect: disconnect it now, and the next check connects it again.
    if (present && isConnected() && portsSeenGone.exchange(false))
        present = false;

    if (present == isConnected())
    {
        armPortCheck();
        return;
    }

    // The thread re-arms the check when it is done, so connects and disconnects never overlap.
    ++portChangeThreads;
    runInBackground([this, present] { runPortChange(present); });
}

void KestDevice::runPortChange(bool present)
{
    if (present)
    {
        portsSeenGone = false;
        debugLog("Device ports found: connecting");
        connect([this](bool ok) { connectFinished(ok); });
    }
    else
    {
        debugLog("Device ports gone: disconnecting");
        state.exchange(DeviceState::PortsGone);
        stateHistory.record(DeviceState::PortsGone);
        disconnect();
        // An unplugged pedal is not an explicit disconnect: plugging it in again reconnects.
        disconnectRequested = false;
        if (!stopped)
            armPortCheck();
    }
    --portChangeThreads;
}

void KestDevice::runInBackground(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> guard(jobLock);
        ++runningJobs;
    }
    std::thread(
        [this, job = std::move(job)]
        {
            try
            {
                job();
            }
            catch (const std::exception& e)
            {
                debugLog("background job: %s", e.what());
            }
            std::lock_guard<std::mutex> guard(jobLock);
            --runningJobs;
            jobsDone.notify_all();
        })
        .detach();
}

bool KestDevice::arePedalPortsGone()
{
    if (!midiManager.arePortsOpen())
        return true;
    const bool gone = midiManager.findPortName(true).empty() || midiManager.findPortName(false).empty();
    if (gone)
        portsSeenGone = true;
    return gone;
}

void KestDevice::runInOrder(std::function<void()> job, int supersedeKey)
{
    worker.post(std::move(job), supersedeKey);
}

bool KestDevice::waitForOrderedJobs(int limitMs)
{
    return worker.isWorkerThread() || worker.waitUntilIdle(limitMs);
}

bool KestDevice::waitForBackgroundJobs(int limitMs)
{
    if (!waitForOrderedJobs(limitMs))
        return false;
    std::unique_lock<std::mutex> guard(jobLock);
    return jobsDone.wait_for(guard, std::chrono::milliseconds(limitMs), [this] { return runningJobs == 0; });
}

void KestDevice::connectFinished(bool ok)
{
    if (stopped)
        return;
    // A pedal unplugged during its connect is no pedal, not one that failed: the ports
    // are closed, and its return is a new connect.
    const bool gone =
        !ok && (midiManager.findPortName(true).empty() || midiManager.findPortName(false).empty());
    if (gone)
    {
        midiManager.closePorts();
        commandManager.forgetOwedReplies();
        portsPresent = false;
        portsSeenGone = false;
    }
    setState(ok ? DeviceState::Connected : gone ? DeviceState::NoDevice : DeviceState::Error);
    armPortCheck();
}
