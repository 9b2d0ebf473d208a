// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/QV.h"
#include "device/DeviceRequest.h"

#include "device/QVCommandIds.h"
#include "devicelink/DebugLog.h"
#include "devicelink/ExecuteAndCheck.h"
#include "devicelink/PedalGoneError.h"
#include "devicelink/PedalRefusedError.h"
#include "devicelink/SysExTemplates.h"
#include "devicelink/Timing.h"
#include "online/ServerConnection.h"

#include <chrono>
#include <stdexcept>
#include <thread>
#include <utility>

namespace
{
/** How long a task waits for the pedal's general status message. */
constexpr int respondenceWaitMs = 40000;

std::vector<std::string> makeTunerTypeNames()
{
    return {"Chromatic", "Guitar", "Open A", "Open D", "Open E", "Open G", "DADGAD"};
}

std::array<std::string, 68> makeRhythmNames()
{
    return {"GUIDE",    "8Beats1",   "8Beats2",   "8Beats3",  "16Beats1", "16Beats2", "16Beats3", "Rock1",
            "Rock2",    "Rock3",     "ROCKABLY",  "R'n'R",    "HardRock", "HeavyMtl", "MtlCore",  "Punk",
            "FastPunk", "Emo",       "TomTomBt",  "Funk1",    "Funk2",    "FunkRock", "JazzFunk", "R&B1",
            "R&B2",     "70's Soul", "90's Soul", "Motown",   "HipHop",   "Disco",    "Pop",      "PopRock",
            "IndiePop", "EuroPop",   "NewWave",   "OneDrop",  "Steppers", "Rockers",  "Ska",      "2nd Line",
            "Country",  "Shuffle1",  "Shuffle2",  "Blues1",   "Blues2",   "Jazz1",    "Jazz2",    "Fusion",
            "Swing1",   "Swing2",    "Bossa1",    "Bossa2",   "Samba1",   "Samba2",   "Breaks1",  "Breaks2",
            "Breaks3",  "12/8 Grv",  "Waltz",     "JzWaltz1", "JzWaltz2", "CtWaltz1", "CtWaltz2", "5/4 Grv",
            "Metro3",   "Metro4",    "Metro5",    "Metro"};
}

/** The accepted port names until the server's port-name list replaces them. */
std::vector<std::string> builtInPortNames()
{
    static const std::vector<std::string> names{"Unknown-test"};
    return names;
}

} // namespace

QV& QV::getInstance()
{
    static QV instance;
    return instance;
}

QV::QV()
    : KestDevice(builtInPortNames()), tunerTypeNames(makeTunerTypeNames()),
      bassTunerTypeNames({"Chromatic", "Bass"}), rhythmNames(makeRhythmNames())
{
    bypassEffect.name = "Bypass";
    bypassEffect.effectId = 0;
    invalidEffect.name = "Invalid";
    invalidEffect.effectId = 0xFFFFFFFF;
    respondenceSignal = std::make_unique<RespondenceSignal>();
    registerCommands();
    // The fence after a transfer given up needs an answer of its own pattern from the pedal
    // in whatever mode it is: the identity request gets one in every state the connect
    // meets (FX Product Info outside sync mode gets a status). Its reply goes unread: the
    // identity is the connect's own to take.
    commandManager.addCommand(
        Command("Identity Fence", QVCommandId::identityFence, SysExTemplates[1], SysExTemplates[2], nullptr));
    commandManager.setFenceCommand(QVCommandId::identityFence);
    ServerConnection::getInstance().setPortNameReceiver([this](const std::vector<std::string>& names)
                                                        { midiManager.setPortNames(names); });
}

QV::~QV()
{
    ServerConnection::getInstance().setPortNameReceiver({});
    disconnect();
    // Jobs still on threads of their own use this object; with the ports closed their
    // requests fail quickly.
    waitForBackgroundJobs(backgroundJobLimitMs);
    stopOrderedJobs();
    respondenceSignal.reset();
}

void QV::start()
{
    if (started)
        return;
    started = true;
    KestDevice::start();
}

void QV::prepareNewStartForTesting()
{
    stop();
    waitForBackgroundJobs(backgroundJobLimitMs);
    beginNewRun();
    commandManager.addListener(this);
    reset();
}

void QV::beginNewRun()
{
    std::scoped_lock guard(firmwareProgressLock, emulationFailureLock, unfinishedEffectFilesLock);
    run = DeviceRun();
}

void QV::setState(int newState)
{
    KestDevice::setState(newState);
    if (!stopped.load())
        callAsync([](QuorvelDeviceDelegate*& listener) { listener->deviceStateChanged(); });
}

//==============================================================================
Command& QV::executeAndWait(CommandRequest request)
{
    try
    {
        return *commandManager.executeAndWait(request);
    }
    catch (const PedalRefusedError&)
    {
        throw;
    }
    catch (const CommandFailure& e)
    {
        // A request cut off by an unplug ends as an error or a time-out like any other;
        // what the caller must know is that nobody is left to ask.
        if (isPedalGone(e))
            throw PedalGoneError(e.what());
        throw;
    }
}

Command* QV::executeAndCheck(CommandRequest request)
{
    try
    {
        return ::executeAndCheck(commandManager, request, *this);
    }
    catch (const PedalRefusedError&)
    {
        throw; // it answered
    }
    catch (const CommandFailure& e)
    {
        // A request cut off by an unplug ends as an error or a time-out like any other;
        // what the caller must know is that nobody is left to ask.
        if (isPedalGone(e))
            throw PedalGoneError(e.what());
        throw;
    }
}

bool QV::isPedalGone(const std::exception& failure)
{
    return dynamic_cast<const PedalGoneError*>(&failure) != nullptr || arePedalPortsGone();
}

PedalOutcome QV::outcomeOf(const std::exception& failure)
{
    return PedalOutcome::fromFailure(failure, isPedalGone(failure));
}

void QV::enqueueRequest(CommandRequest request)
{
    if (getState() == DeviceState::NoDevice)
        return;
    commandManager.enqueue(request);
}

//==============================================================================
PatchNumbering QV::getPatchNumbering() const
{
    std::lock_guard<std::mutex> guard(numberingLock);
    return patchNumbering;
}

void QV::setPatchNumbering(const PatchNumbering& numbering)
{
    std::lock_guard<std::mutex> guard(numberingLock);
    patchNumbering = numbering;
}

std::string QV::getPatchNumberText(int number) const
{
    return ::getPatchNumberText(getPatchNumbering(), number);
}

int QV::getWindowStart()
{
    std::lock_guard<std::mutex> guard(patchLock);
    const PatchRecord* patch = getEditingPatch();
    return patch != nullptr ? patch->patchParams[8] : 0;
}

void QV::readAllPatches()
{
    {
        std::lock_guard<std::mutex> guard(patchLock);
        patches.clear();
    }
    const PatchNumbering numbering = getPatchNumbering();
    const int perGroup = numbering.patchesPerGroup;
    const int perBank = numbering.patchesPerBank;
    if (perGroup == 0 || perBank == 0)
        return;

    for (int i = 0; i < patchCount; ++i)
    {
        const int group = i / perGroup;
        const int bank = (i % perGroup) / perBank;
        const int patch = (i % perGroup) % perBank;
        auto request = makeRequest(QVCommandId::patchLoad);
        const int values[3] = {group, bank, patch};
        for (int k = 0; k < 3; ++k)
        {
            request.rawParams[2 * k] = static_cast<uint8_t>(values[k] & 0x7F);
            request.rawParams[2 * k + 1] = static_cast<uint8_t>((values[k] >> 7) & 0x7F);
        }
        executeAndWait(request);
    }
}

void QV::requestSongListNames()
{
    auto request = makeRequest(QVCommandId::songlistNameRequest);
    // Two 14-bit values, low group first: the first song and how many.
    request.rawParams[0] = 0;
    request.rawParams[1] = 0;
    request.rawParams[2] = 100;
    request.rawParams[3] = 0;
    executeAndWait(request);
}

bool QV::notifyAppScreenChange(int page)
{
    if (getState() != DeviceState::Connected)
        return false;

    if (page == 8 || page == 9 || page == 11)
    {
        if (isNewerGeneration())
            executeAndCheck(makeRequest(QVCommandId::enterAsyncMode));
    }
    else if (page != 10)
    {
        auto request = makeRequest(QVCommandId::appScreenChange);
        request.rawParams[0] = static_cast<uint8_t>(page);
        enqueueRequest(request);
    }
    return true;
}

void QV::setHardwareUiDisabled(bool disable)
{
    if (!isNewerGeneration())
        return;
    debugLog("%s HW UI", disable ? "Disabling" : "Enabling");
    try
    {
        executeAndCheck(makeRequest(disable ? QVCommandId::disableUi : QVCommandId::enableUi));
    }
    catch (const std::exception&)
    {
        // The pedal's controls stay as they were; nothing the caller could do about it.
    }
}

int QV::getMaxEffectSlots()
{
    if (getState() != DeviceState::Connected)
        return 0;
    return isNewerGeneration() ? 11 : 9;
}

//==============================================================================
void QV::resetRespondenceSignal()
{
    // The signal is made once and only cleared here: the MIDI input thread may be
    // setting it at this very moment, so it must never be destroyed under that thread.
    RespondenceSignal* signal = respondenceSignal.get();
    if (signal == nullptr)
        return;
    std::lock_guard<std::mutex> guard(signal->mutex);
    signal->set = false;
    signal->refusal.clear();
}

void QV::waitForRespondence(const std::string& step)
{
    bool arrived = false;
    std::string refusal;
    if (auto* signal = respondenceSignal.get())
    {
        std::unique_lock<std::mutex> guard(signal->mutex);
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(quorvel::scaledMs(respondenceWaitMs));
        arrived = signal->condition.wait_until(guard, deadline, [signal] { return signal->set.load(); });
        signal->set = false;
        refusal = std::exchange(signal->refusal, std::string());
    }
    if (!arrived)
    {
        const std::string text = step + " timed out!";
        reportError(text);
        throw std::runtime_error(text);
    }
    if (!refusal.empty())
    {
        const std::string text = "ERROR in command response : " + step + " - " + refusal;
        reportError(text);
        throw PedalRefusedError(text, refusal);
    }
}
