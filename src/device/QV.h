// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/ClipboardClip.h"
#include "device/ConnectFailure.h"
#include "device/DeviceVersion.h"
#include "device/DisplayUnit.h"
#include "device/EditStoreOutcome.h"
#include "device/EffectCollection.h"
#include "device/EffectCompatibility.h"
#include "device/EffectRecord.h"
#include "device/EffectViewParams.h"
#include "device/EmulationFailure.h"
#include "device/FirmwareFailure.h"
#include "device/IrSlotInfo.h"
#include "device/KestDevice.h"
#include "device/PatchBatch.h"
#include "device/PatchNumbers.h"
#include "device/PatchRecord.h"
#include "device/PatchRenameOutcome.h"
#include "device/QuorvelDeviceDelegate.h"
#include "device/RestoreOutcome.h"
#include "device/SettingChangeOutcome.h"
#include "devicelink/Command.h"
#include "devicelink/CommandRequest.h"
#include "devicelink/PedalOutcome.h"
#include "devicelink/ScopedCount.h"
#include "devicelink/ThreadSafeBroadcaster.h"
#include "online/FirmwareVersionRecord.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct KdlModel;
struct EmulatableModel;

/** A one-shot wake-up that the pedal's general status message sets. A task that waits
    for the pedal to finish a long operation installs a fresh one before it sends the
    request, then waits for it. */
struct RespondenceSignal
{
    std::mutex mutex;
    std::condition_variable condition;
    std::atomic<bool> set{false};
    /** The pedal's status text when the reply said no; empty for a success. Guarded by mutex. */
    std::string refusal;
};

/** The connected pedal as the whole program sees it.

    There is one instance, reached through getInstance. It owns the device link of the
    pedal (through KestDevice), the command table with its reply handlers, and the
    pedal's data: identity and versions, capabilities, patches, installed effects, file
    system figures and tuner state. Every change reaches the pages through the
    QuorvelDeviceDelegate broadcaster.

    Requests go through executeAndWait (blocks, throws on time-out or error),
    executeAndCheck (the same, then the status of the reply) or enqueueRequest (returns
    at once). None of the blocking calls may run on the MIDI input thread. */
class QV : public KestDevice, public ThreadSafeBroadcaster<QuorvelDeviceDelegate*>
{
public:
    /** Model ids the device treats specially. */
    static constexpr uint32_t emulatorModelId = 0x6E001000;
    static constexpr uint32_t irInfoModelA = 0x6E001900;
    static constexpr uint32_t irInfoModelB = 0x6E001A00;

    /** The one device; built on first use, destroyed at process exit. */
    static QV& getInstance();

    ~QV() override;

    //==============================================================================
    // Lifecycle (KestDevice overrides)

    /** Routes MIDI input to the command queue and runs the first port check; later calls
        do nothing. */
    void start() override;

    /** For a test process that builds the program's window again after closing it (the
        program itself builds it once a run): makes the stopped device as it was before
        its first start, with no ports seen, no explicit disconnect and no errors, so that
        the next start watches the ports again. */
    void prepareNewStartForTesting();

    /** Replaces what the last run of the device held (see DeviceRun) with a new run's
        defaults: for a device at rest, stopped or never started, with no job left. */
    void beginNewRun();

    /** The connect sequence, on the calling thread (never the message thread). `done`
        gets true on success and false on failure; it is not called when the pedal's
        model is not supported (the device then stays disconnected). */
    void connect(std::function<void(bool)> done) override;

    /** Leaves the pedal's remote modes and closes the ports; state 4 afterwards. */
    void disconnect() override;

    /** Stores the state and tells the listeners (asynchronously). */
    void setState(int newState) override;

    //==============================================================================
    // Submitting requests

    /** Runs the request and waits for it; throws when it does not complete: a
        NoAnswerError when its time ran out, a PedalGoneError when the pedal's ports have
        gone, another CommandFailure otherwise. */
    Command& executeAndWait(CommandRequest request);

    /** executeAndWait, then the general status of the last reply; throws as
        executeAndWait does, a CommandFailure on a missing reply and a PedalRefusedError
        on an error status. */
    Command* executeAndCheck(CommandRequest request);

    /** Queues the request and returns at once; dropped while no device is known. */
    void enqueueRequest(CommandRequest request);

    /** Whether a failed request failed because the pedal went: its failure says so, or
        the pedal's ports have gone since. */
    bool isPedalGone(const std::exception& failure);
    /** The outcome a failed request stands for, for the page that tells it. */
    PedalOutcome outcomeOf(const std::exception& failure);

    //==============================================================================
    // Small device operations

    /** Replaces the patch list with every patch of the pedal, one "Patch Load" each. */
    void readAllPatches();
    /** Asks the pedal for the song-list names. */
    void requestSongListNames();
    /** The emulatable model with this id (255: the one the pedal emulates now); null
        unless the pedal is the emulator pedal. */
    EmulatableModel* findEmulatableModel(int modelId);
    /** Tells the pedal which page the user looks at; only while connected. */
    bool notifyAppScreenChange(int page);
    /** Locks or unlocks the pedal's own controls (newer pedals only); errors are dropped. */
    void setHardwareUiDisabled(bool disable);

    /** The effect-module list's entry for this pedal, or null. */
    KdlModel* findModelListEntry();
    /** 11 on the newer generation, 9 on the older one, 0 while not connected. */
    int getMaxEffectSlots();

    /** True on the newer pedal generation. */
    bool isNewerGeneration() const { return (patchSupportFlags & 2u) != 0; }

    //==============================================================================
    // Respondence signal

    /** Clears the signal before the request whose general reply a task waits for; the
        signal itself lives as long as the device (the MIDI thread may be setting it). */
    void resetRespondenceSignal();
    /** Waits at most 40 s for the signal of the request `step`; throws "<step> timed out!"
        when it does not come, and a PedalRefusedError when the pedal's reply said no (both
        also reported). Clears the signal afterwards. */
    void waitForRespondence(const std::string& step);

    //==============================================================================
    // File system

    /** Replaces the pedal file `name` with `data`. The returned "FFS Write" command's
        scratch byte 5 is set when the pedal ran out of space. `ownsData` hands the block
        over (it is deleted when the write ends); timeoutMs 0 means 10000. A write that
        fails otherwise throws (a PedalGoneError when the pedal went, a NoAnswerError when
        it was given up); what the pedal kept of the file is removed, never closed, unless
        the close of the whole file went out unanswered: the pedal may be taking it in. */
    Command& writeDeviceFile(std::string name, bool ownsData, juce::MemoryBlock* data, int timeoutMs);
    /** Writes a local file to the pedal; false (and the partial file removed) when it
        could not be read or the pedal ran out of space; localFileFailed (when given)
        tells the first from the second. A write that fails otherwise throws, and what
        the pedal kept of it is removed. */
    bool copyFileToDevice(std::string name, std::string localPath, int timeoutMs,
                          bool* localFileFailed = nullptr);

    //==============================================================================
    // Editing patch

    /** The patch being edited, or null. */
    PatchRecord* getEditingPatch();
    /** First unit position of a slot of the editing patch. */
    uint8_t getSlotPosition(uint8_t slot);
    /** The slot of the editing patch that covers a unit position. */
    uint8_t getSlotAtPosition(uint8_t position);
    /** Remembers the editing patch as it is now. */
    void snapshotEditingPatch();
    /** Puts the remembered editing patch back into the list and tells the listeners. */
    void revertEditingPatch();
    /** Asks for the display texts of one unit position (255: all). */
    void requestDisplayParams(uint8_t unit, bool async, int delayMs);
    /** Recounts effect use and compatibility and tells the listeners. */
    void refreshEffectUsage(bool checkServerList);

    //==============================================================================
    // Reply handlers bound by the command table; each switches on Command::id.

    bool handleListenerCommand(Command& command, bool responseArrived);
    bool handlePatchCommand(Command& command, bool responseArrived);
    bool handleEffectCommand(Command& command, bool responseArrived);
    bool handleFileSystemCommand(Command& command, bool responseArrived);
    bool handleDeviceCommand(Command& command, bool responseArrived);

    /** When the last reply is a file-system status reply: logs an error status and either
        stores it in `status` (command goes on) or fails the command. Returns whether the
        reply was a status reply. */
    bool checkFsStatusReply(Command& command, int32_t* status = nullptr);

    //==============================================================================
    // Work that the connect sequence hands to other parts of the device

    /** Reads the pedal's effect list and brings its modules up to date. */
    void readEffectList(bool lockPedalUi);
    /** How a firmware update ended for the connect sequence. */
    enum class FirmwareUpdateResult
    {
        notStarted, ///< the update could not go ahead
        written,    ///< the firmware file is on the pedal, which installs it and restarts
        failed,     ///< nothing was installed; the pedal is still there
        pedalGone   ///< nothing was installed; the pedal went (state NoDevice)
    };
    /** Runs the firmware update. */
    FirmwareUpdateResult updateFirmware();
    /** Starts switching the emulator pedal to another model. */
    void startEmulationChange(int targetModelId, bool backup);
    /** Why the last emulation change failed, and how far it got, handed out once: an
        empty cause when none failed since the last call. Unlike the error list, which the
        reconnect after the failure clears, it stays until it is taken. The window tells a
        change that stopped after the pedal switched differently from one that changed
        nothing. Any thread. */
    EmulationFailure takeEmulationFailureReport();
    /** Where the last connect stopped (Step::none once one succeeds). Any thread. */
    ConnectFailure getConnectFailure();
    /** Starts reading the emulatable-model list; the future tells whether it was read. */
    std::future<bool> startEmulatableModelFetch();

    //==============================================================================
    // Data (read by the other layers; see the notes per group)

    /** Model id, firmware / system, preset and panel versions; reset on disconnect.
        Written on device threads: readers get copies (see DeviceVersion). */
    DeviceVersion deviceVersion;

    /** From "FFS Space". */
    uint32_t fsTotalBytes = 0;
    uint32_t fsFreeBytes = 0;

    /** From "FX Product Info". */
    int processingCapacity = 0;
    int instrumentKind = 0;
    int footswitchWindowSize = 0;

    /** The installed effect modules, pointers into the effect registry. Threads share
        it (the MIDI thread, connect, update and emulation threads, the pages): every read
        and write holds the registry mutex, which EffectCollection's look-ups take
        themselves. Other layers use getEffects or findInstalledEffect. */
    EffectCollection effects;

    /** Patch count and patch data size from "Patch Info". */
    uint16_t patchCount = 0;
    uint16_t patchDataSize = 0;

    /** How the pedal numbers its patches, from "Patch Info"; replaced whole. */
    PatchNumbering getPatchNumbering() const;
    void setPatchNumbering(const PatchNumbering& numbering);
    /** The text of patch number n (from 0) as the pedal shows it. */
    std::string getPatchNumberText(int number) const;
    /** The first position of the footswitch window in the editing patch (patch
        parameter 8); 0 without an editing patch. */
    int getWindowStart();

    /** The pedal's patches, index = patch number; guarded by patchLock. */
    std::vector<PatchRecord> patches;
    /** The patch the editor works on. Written by the selection jobs and by the pedal's
        selection reports on other threads, read by the pages. */
    std::atomic<int> editingPatchIndex{-1};
    /** The patch number the pedal announced with "Preselect Patch". */
    std::atomic<int> preselectedPatch{-1};
    /** The patch the patch page last sent to the pedal to be heard ("Patch Select"), whose
        data then fills the pedal's edit buffer while the pedal stays on its selected
        number; -1 when none. Written on the message thread, taken by enterEditMode on the
        worker; a selection the pedal reports, and a connect, drop it. */
    std::atomic<int> previewPatchNumber{-1};
    std::atomic<int> lastSelectedPatch{-1};
    std::atomic<bool> forceReselect{false};
    /** Selections for editing posted and not yet run. */
    std::atomic<int> pendingSelections{0};
    /** The patch a selection for editing has asked the pedal for and whose edit buffer it
        is about to read; -1 when none is under way. */
    std::atomic<int> selectionUnderWay{-1};
    /** Copy of the editing patch as it was selected; guarded by patchLock. */
    PatchRecord editingPatchSnapshot;
    /** The patches the pedal reported an edit of (its parameter messages) since the
        program last wrote them; guarded by patchLock. */
    std::set<int> editedOnPedal;

    /** What the pedal offers to effect modules ("Support KDL"). */
    EffectCompatibility kdlCompatibility;
    /** What the pedal offers to patches ("Support Patch"); its generation word is the
        support-flags word (bit 1: newer generation). */
    EffectCompatibility patchCompatibility;
    uint32_t& patchSupportFlags = patchCompatibility.generationMask;

    /** Tuner state: note index (12 none) and meter segment (0..14, 7 in tune). */
    std::atomic<uint8_t> tunerNote{0};
    std::atomic<uint8_t> tunerMeter{0};
    /** The last "Tuner Data MSB" (meter) and "Tuner Data LSB" (note) values. */
    int getTunerDataMsb() const { return tunerMeter.load(); }
    int getTunerDataLsb() const { return tunerNote.load(); }
    /** 0 for guitar models, non-zero for bass models ("FX Product Info"). */
    int getInstrumentKind() const { return instrumentKind; }

    /** Constant name tables. */
    const std::vector<std::string> tunerTypeNames;
    const std::vector<std::string> bassTunerTypeNames;
    const std::array<std::string, 68> rhythmNames;

    /** Stand-ins for an empty slot and for an effect id that no module has. */
    EffectRecord bypassEffect;
    EffectRecord invalidEffect;

    bool effectListComplete = false;
    juce::MemoryBlock effectListFile;
    bool& started = run.started;
    // Set and cleared on the device's worker (page switches), read by the page's timers
    // and the reply handlers.
    std::atomic<bool> editMode{false};
    std::atomic<bool> paramInfoRead{false};
    /** Handlers of the pedal's messages under way (a test waits for them to end). */
    std::atomic<int> pedalMessagesBeingHandled{0};
    /** Called as a handler of the pedal's patch messages starts, on the input thread: a
        test holds it there to ask the program something meanwhile. */
    std::function<void()> pedalMessageHoldForTesting;
    std::atomic<int> effectUpdateCount{0};
    /** The model the emulator pedal emulates; 255 before the pedal said. */
    int emulatedModelId = 255;

    std::mutex patchLock;
    std::mutex connectionLock;
    std::mutex displayParamsLock;

    /** Set by the pedal's general status message while a task waits for it. */
    std::unique_ptr<RespondenceSignal> respondenceSignal;

    /** Registers the device's commands with its command manager; run once by the
        constructor. */
    void registerCommands();

protected:
    QV();

private:
    /** Forgets everything the previous pedal reported (patches, editing state, versions,
        capabilities, display texts and the rest), so a connect starts from a clean state.
        The global-settings cache stays: a setting the new pedal does not report keeps
        the value last known. */
    void resetPedalState();
    /** The parts of the connect sequence, in order. */
    void connectEmulatorModel(std::future<bool>& modelListTask);
    /** The cache file name of an emulatable model's identity data. */
    std::string getIdentityFileName(EmulatableModel& model);
    /** The effects of this pedal's entry in the effect-module list, or null. */
    EffectCollection* findModelListEffects();
    void waitForEffectModules();
    void releaseModelIcons();

    mutable std::mutex numberingLock;
    PatchNumbering patchNumbering;

    /** Set (under connectionLock) while a disconnect lets the queue run out and closes
        the ports without holding the lock. */
    bool closingPorts = false;
    std::condition_variable disconnectFinished;

    bool handleFsWrite(Command& command);
    /** Whether the last "FFS Write" ended because the pedal had no room. */
    bool lastWriteFoundNoRoom();
    /** The status text of the pedal's refusal of the last run of that command, or empty. */
    std::string refusalStatus(uint64_t commandId);
    /** What the last write that failed left on the pedal. */
    enum class WriteLeftOver
    {
        none,      ///< nothing: the write ended, or what the pedal held of it was removed
        kept,      ///< the whole file, its close unanswered: the pedal may be taking it in
        refused,   ///< the pedal answered the removal with a refusal
        unanswered ///< the removal got no answer, or the pedal went
    };
    /** Removes from the pedal what a failed write of name left there, without closing it. */
    WriteLeftOver removeUnfinishedWrite(Command& write, const std::string& name);
    /** What the last "FFS Write" of writeDeviceFile left on the pedal. */
    WriteLeftOver lastWriteLeftOver() const { return writeLeftOver.load(); }
    std::atomic<WriteLeftOver> writeLeftOver{WriteLeftOver::none};
    /** Removes a file from the pedal; true once the pedal says it is not there (removed, or
        never was), false when it refused or did not answer (answered, when given, tells
        which). Throws only when it went. */
    bool removeDeviceFile(const std::string& name, bool* answered = nullptr);
    bool handleFsRead(Command& command);
    bool handleRewriteEffects(Command& command);

    //==============================================================================
    // Patch editing: patch replies, parameter and slot edits, patch writes and
    // selection, global settings, placement rules and clips.
public:
    /** Highest setting number the cache holds. */
    static constexpr int globalSettingCount = DeviceRun::globalSettingCount;

    /** The pedal's global settings by number (the patch-common parameter that carries
        each), as last reported by or sent to the pedal; single values written whole. */
    std::array<ResettableAtomic<int32_t>, globalSettingCount>& globalSettings = run.globalSettings;
    /** Per setting changed by the user, the value the pedal was last seen to hold: what the
        cache goes back to when a change was answered by nobody. Forgotten at each connect. */
    std::mutex confirmedSettingsLock;
    std::map<int, int32_t> confirmedSettings;

    /** Stores a value with the width of its setting (byte, flag, 16 or 32 bits); false,
        nothing stored, for a number that is not cached. */
    bool storeGlobalSetting(int number, int32_t value);
    int32_t getGlobalSetting(int number) const;
    /** Setting 15: the pedal keeps unsaved edits when another patch is selected. */
    bool autoSave() const { return getGlobalSetting(15) != 0; }
    /** Changes a setting in the cache and on the pedal; false, nothing stored or sent,
        while no pedal is connected (the cache keeps the pedal's last value). When sent is
        given, it receives the queued request, whose result is the pedal's own answer to
        the change (untouched when nothing was sent). */
    bool setGlobalSetting(uint8_t number, int32_t value, CommandRequest* sent = nullptr);
    /** A user's change of a setting: sent at once, then the pedal's settings are read back
        on the device's worker (asked once more when the read-back does not come), and
        onResult is called there once with what the pedal holds; at once, nothing sent,
        while no pedal is connected. A change of the same setting that follows before the
        read-back started replaces it: only the newer one's onResult is called. */
    void changeGlobalSetting(uint8_t number, int32_t value,
                             std::function<void(SettingChangeOutcome)> onResult);
    /** How long one read-back of the pedal's settings may take once the change has ended. */
    static int globalSettingReadBackLimitMs();

    /** A set bit above bit 0 of the support flags: the "... 2" forms of the commands. */
    bool isNewerProtocol() const { return (patchSupportFlags & ~1u) != 0; }
    /** 100 on the newer pedal, else 10. */
    uint8_t getPatchCommonUnit() const { return isNewerGeneration() ? 100 : 10; }
    /** 95 under the newer protocol, else 9. */
    uint8_t getNameUnit() const { return isNewerProtocol() ? 95 : 9; }

    /** Steps of the patch reply handler. */
    bool checkStatusReply(Command& command);
    void sendNextPatchData(Command& command, PatchRecord& patch);

    /** Writes one patch (or, with null, every patch whose number moved) to the pedal. */
    bool WritePatch(PatchRecord* patch, bool nameOnly, bool fullWrite, int disableUI);
    /** Sends only the patch's name into the edit buffer, waiting for each character; at
        the first one not taken it stops, and the list shows the name the pedal holds (the
        characters it took, then those of held, the name it had). */
    PedalOutcome sendPatchName(const PatchRecord& patch, const std::string& held);
    /** Writes a renamed patch (name and comment) into its slot, muted, and unmutes on every
        path; the list holds the record once the pedal took it, else what the slot holds. */
    PatchRenameOutcome writeRenamedPatch(PatchRecord renamed, const PatchRecord& before);
    /** Writes the whole patch into its slot and waits for the pedal to confirm it (throws
        as executeAndCheck does); false, nothing sent, for a patch not for this pedal. */
    bool writePatchToSlot(PatchRecord& patch);
    /** After a write into slot `number`: when it is the slot the pedal is on, selects it
        again, so that the edit buffer (what the pedal plays and a save stores) holds what
        was written, and reads the buffer back. Throws when the pedal did not take it. */
    void bringEditBufferInLine(int number);
    /** Writes a ".kptc" file into the slot of patches[index]; sent, when given, receives
        the record written. */
    bool writePatchData(const juce::String& path, int index, bool fullWrite, int disableUI,
                        PatchRecord* sent = nullptr);
    void writePatchFilesAsync(std::vector<juce::String> paths, std::vector<int> indices);
    void writePatchesAsync(std::vector<PatchRecord> records);
    /** The work of writePatchFilesAsync and writePatchesAsync on the calling thread, for
        callers that keep their own order of batches. */
    PatchBatchResult loadPatchFilesIntoSlots(const std::vector<juce::String>& paths,
                                             const std::vector<int>& indices);
    PatchBatchResult writePatchBatch(std::vector<PatchRecord> records);
    /** Rearranges the pedal's patches into `wanted` (the list in its new order, each
        record as the pedal holds it), writing only the slots whose patch changes, as one
        awaited batch. A move that stops part-way writes back every slot it had changed
        from the list as it was, so no patch is lost from the pedal; what it could not put
        back the result names with what the slot holds. The list ends as the pedal holds it. */
    PatchBatchResult movePatches(const std::vector<PatchRecord>& wanted);
    /** Hands a patch to the pedal as its current patch. */
    void sendPatchSelect(const PatchRecord& patch);
    /** Stores the edit buffer into slot `number` (-1: the editing patch's), once the
        selections and discards asked for before have run, and waits for the pedal. */
    PedalOutcome storeEditingPatch(int number);
    /** "Save Changes": the store, then the edit buffer read back into the editing patch, so
        that the list and the editor show what the slot now holds. */
    EditStoreOutcome saveEditingPatchChanges(int number);
    /** Reads the pedal's edit buffer into the editing patch; throws when it is not read. */
    void rereadEditingPatch();
    /** Selects a patch for editing on a detached thread; the thread works on the patch's
        number, never on the record, since the patch list may be rebuilt meanwhile. */
    void selectEditingPatchAsync(const PatchRecord& patch, bool import, bool skipSelect);
    void selectEditingPatch(int number, bool import, bool skipSelect);
    /** Selects patch `number` on the pedal by bank and program and waits for its answer;
        the caller reads the edit buffer next and then clears selectionUnderWay. */
    void selectOnPedal(int number);
    /** Drops the unsaved edits of the editing patch in the program and on the pedal: the
        list entry goes back to its snapshot at once, and on the device's worker the pedal
        selects the patch again (its auto save held off meanwhile) and the edit buffer is
        read back, so that what is shown, heard and later stored agree. */
    void discardEditingPatchEdits();
    /** The pedal reported its selected patch. */
    void selectPatch(int number);
    void enterEditMode();
    void leaveEditMode();
    bool isEditingPatchModified();

    /** Queues (async) or runs an edit whose values travel with the request, so that only
        a run of edits of the same unit, parameter and window collapses. */
    void sendParameterChange(uint8_t select, uint8_t unit, uint8_t param, int32_t value, uint64_t commandId,
                             bool async);
    /** A value edit of one parameter, "Patch Param Scroll" (viaScroll) or "FSW". */
    CommandRequest parameterValueRequest(uint8_t unit, uint8_t param, uint32_t value, bool viaScroll);
    /** Returns the request sent (queued or run), which shares its result with the queue's. */
    CommandRequest sendParameterValue(uint8_t unit, uint8_t param, uint32_t value, bool async,
                                      bool viaScroll);
    bool sendPatchCommonChange(uint32_t value, uint8_t param, uint8_t unit, bool refreshAfter);
    int getSlotTarget(int position, uint8_t& first, bool& moved);
    void setSlotParameter(uint8_t slot, int paramIndex, int32_t value);
    void toggleEffectOnOff(int position, int value, uint32_t category);
    void sendFootswitchState(int position, int value, uint32_t category);
    int shiftFootswitchWindow(int position);
    void changeSlotEffectAsync(int slotOrPosition, uint32_t effectId, bool isPosition);
    void moveEffectSlotAsync(uint8_t fromSlot, uint8_t toSlot);
    void setSlotPositionAsync(uint8_t slot);
    void deleteEffectSlotAsync(uint8_t slot);
    void setEditingPatchLevel(int level);

    /** Placement rules for the editing patch. */
    bool canInsertEffect(uint32_t effectId, int position);
    bool hasRoomForPosition(int position);
    std::string getModelListName();
    /** 0 enters the tuner, 1 leaves it. */
    void sendTunerRequest(int which);

    /** Clips of the editing patch. */
    juce::File createClipFile(const juce::File& file, const std::string& name, uint8_t firstSlot,
                              uint8_t endSlot);
    bool canInsertClip(const ClipboardClip& clip);
    bool insertClip(const ClipboardClip& clip, uint8_t slot);
    /** Switches the pedal's auto save off for a stretch in which it must not store its
        edit buffer (a clip insert, a discard of the edits); true when it did, i.e. it was
        on. The user's setting stays owed to the pedal until restoreAutoSave confirms it,
        or the next connect puts it back should the pedal go first. */
    bool holdAutoSave();
    /** Before a clip insert: holdAutoSave on the pedal that stores intermediate states
        (newer pedal); true when it held. */
    bool holdAutoSaveForClip();
    /** After a hold: switches auto save on again and waits for the pedal; false when the
        pedal did not take it (then the next connect does). */
    bool restoreAutoSave();
    /** Serialises insertClip: one insert at a time rewrites the editing patch. */
    std::mutex clipInsertLock;
    /** Set while the pedal's auto save is held off and not yet restored. */
    std::atomic<bool>& autoSaveHeld = run.autoSaveHeld;

private:
    void handleParameterMessage(Command& command, const SysExMessage& response, uint32_t p0);
    void handlePatchDataReply(Command& command, const SysExMessage& response, uint32_t p0);
    void handleSelectionReply(Command& command, const SysExMessage& response, uint32_t p0);
    void handleWriteReply(Command& command);
    bool prepareParameterRequest(Command& command);
    void handleEditBufferReply(Command& command, const SysExMessage& response, uint32_t p0,
                               bool fromListener);
    /** The patch data of a dump body (packed from start to 5 bytes before the end). */
    juce::MemoryBlock unpackPatchBody(const SysExMessage& response, uint32_t start);
    /** Parses a dump body into the list entry that findTarget picks, both under
        patchLock; with snapshot, the editing patch's snapshot is taken under the same hold,
        so the modified check never sees the patch without its snapshot. False when it
        picked none. */
    bool parseIntoPatchList(const SysExMessage& response, uint32_t start,
                            const std::function<PatchRecord*()>& findTarget, bool snapshot = false);
    /** snapshotEditingPatch with patchLock held. */
    void snapshotEditingPatchLocked();
    /** Counts a handler of the pedal's messages as under way; holds it for a test. */
    std::unique_ptr<ScopedCount> handlingPedalMessage();
    /** The list entry with this number, or null; patchLock must be held. */
    PatchRecord* findPatchLocked(int number);
    int selectionNumber(const Command& command) const;
    /** The patch number of a wire address (group, bank, patch). */
    int patchNumberOf(int group, int bank, int patch) const;
    PatchBatchResult runPatchBatch(int total, const std::function<void(PatchBatchResult&)>& writes,
                                   bool holdConnectionLock);
    /** Writes count records in turn (writeOne fills the record and writes it; false: not
        sent), each slot the pedal is on brought in line; stops at the first failure,
        naming its step, outcome and the records after it in result, and rethrows. sent
        receives the records the pedal confirmed. */
    void writeRecordsInTurn(size_t count, const std::function<int(size_t)>& numberAt,
                            const std::function<bool(size_t, PatchRecord&)>& writeOne,
                            PatchBatchResult& result, std::vector<PatchRecord>& sent);
    /** After a move that did not go through: writes back what each changed slot held
        before (from `before`), reads each back and names in result.notPutBack every slot
        that does not hold it then. */
    void putBackMovedSlots(const std::vector<int>& changed, const std::vector<PatchRecord>& before,
                           const std::vector<PatchRecord>& records, PatchBatchResult& result);
    /** The failure text of a write of patch `number` that the emulation change tells. */
    std::string describePatchWriteFailure(int number, const std::exception& failure);
    /** "patch 1-3" and the patch's name, for the device's own logs and failures. */
    std::string describePatchSlot(int number);
    /** Reads one slot from the pedal into the list again (after a write it may or may not
        have taken); failures are dropped. */
    void rereadPatchSlot(int number);
    /** Reads one slot from the pedal into the list; throws what the read met. */
    void readPatchSlot(int number);
    /** Reads back the slot of every record the pedal confirmed and moves those holding
        other bytes than were written from result.written to result.notHeld, but for a slot
        whose edit the pedal reported since its write (its user turning a knob, which the
        pedal keeps with auto save on); the patch the editor is on is checked in the edit
        buffer read after its write. A read that meets no answer or a refusal ends the
        check and sets result.readBackFrom; an unplugged pedal ends the batch. */
    void checkWrittenSlots(const std::vector<PatchRecord>& sent, PatchBatchResult& result);
    // End of patch editing.

    //==============================================================================
    // Pedal messages, impulse responses and the device file dump.
public:
    /** What the pedal last reported of its rhythm and looper, in the order it sends it. */
    struct RhythmLooperInfo
    {
        std::array<uint8_t, 5> bytes{};
        uint8_t mode = 0;
        uint16_t value = 0; ///< 14 bits
        uint8_t last = 0;
    };

    /** One entry of the pedal's song list. */
    struct SongName
    {
        int16_t number = 0;
        std::string name;
    };

    /** A file the pedal offered to hand over: the value and name of its open request. */
    struct DeviceFileTask
    {
        uint32_t value = 0;
        std::string fileName;
    };

    /** Copies of what the pedal's own messages stored; each is replaced whole by the next
        message of its kind. */
    std::vector<std::string> getImpulseResponseSlots() const;
    /** The impulse-response slots with their mask words, and the number of leading
        factory slots, of the same message (0 before one came). */
    std::vector<IrSlotInfo> getIrSlots() const;
    int getFactoryIrCount() const;
    std::vector<SongName> getSongNames() const;
    bool getSongListFlag() const;
    uint8_t getSongNameLength() const;
    RhythmLooperInfo getRhythmLooperInfo() const;

    /** Answers the pedal's power-down notice from a thread of its own. */
    void acknowledgePowerdownAsync();

    /** The most of a wave file an impulse-response slot holds; a longer file is loaded
        cut to this many bytes. */
    static constexpr int64_t largestImpulseResponseBytes = 81920;
    /** Sends a wave file (at most its first 81920 bytes) into an impulse-response slot
        and names the slot; false on any failure. Blocks; never on the MIDI thread. */
    bool loadImpulseResponse(int slot, juce::File file, std::string name);
    /** Names a slot on the pedal and here (at most 9 bytes; bytes outside 7 bits become
        '_' since SysEx carries only 7-bit bytes). Blocks until the pedal answered. When
        the answer did not come, the pedal's slot list is read again where it can be, so
        that the slots show what the pedal holds. */
    PedalOutcome renameImpulseResponse(uint16_t slot, std::string name);

    /** How a rename failed, so that a load can tell a pedal that did not answer from
        one that refused the data. */
    enum class RenameFailure
    {
        none,
        refused,  ///< the pedal answered with an error status
        noAnswer, ///< its time ran out before the pedal answered
        other     ///< the pedal's answer is unknown
    };

    /** Why a load of an impulse response failed, for the page to say. */
    enum class ImpulseResponseFailure
    {
        none,
        rejected,  ///< the file gave no data, or the pedal refused the data
        pedalGone, ///< the pedal was unplugged
        noAnswer,  ///< the pedal did not answer in time
        pedalFull  ///< the pedal's file system had no room for the wave file
    };
    /** loadImpulseResponse that also says why it failed (none on success). When it is
        given, unconfirmed tells whether a failed load had sent the whole wave file before
        the pedal went or fell silent: the slot may then hold the IR. */
    bool loadImpulseResponse(int slot, juce::File file, std::string name, ImpulseResponseFailure& failure,
                             bool* unconfirmed = nullptr);

    /** Receives a file the pedal hands over into the dump folder; a refused or failed
        hand-over goes to the device's error list. */
    void receiveDeviceFile(DeviceFileTask task);
    /** Where handed-over files go; by default "DeviceDump" in the application data. */
    void setDeviceDumpFolder(const juce::File& folder);
    juce::File getDeviceDumpFolder() const;
    /** Largest file the pedal may hand over; a larger one is stopped and removed. */
    void setDeviceDumpSizeLimit(int64_t bytes);
    int64_t getDeviceDumpSizeLimit() const;
    /** The local file for a name the pedal gave: only its last component, placed by its
        extension; a default File for a name that is not a plain file name (empty, "."
        or "..", or starting with "~"). */
    juce::File getDeviceDumpTarget(const std::string& pedalFileName) const;

private:
    /** renameImpulseResponse with how it failed (none when the slot was named). */
    RenameFailure nameImpulseResponseSlot(uint16_t slot, std::string name);
    /** Sends the slot's name and stores it; throws as executeAndCheck does. */
    void sendImpulseResponseName(uint16_t slot, const std::string& name);
    void readSongNames(const SysExMessage& response, uint32_t p0);
    void readImpulseResponseSlots(const SysExMessage& response, uint32_t p0, int maskWords);
    /** Asks the pedal for its impulse-response slot list, in the form its model answers;
        throws as executeAndWait does. */
    void requestImpulseResponseSlots();
    void readRhythmLooperInfo(const SysExMessage& response, uint32_t p0);
    void startReconnect();
    void startDeviceFileReceive(const SysExMessage& response);

    mutable std::mutex listenerDataLock;
    std::vector<IrSlotInfo> irSlots;
    int factoryIrCount = 0;
    std::vector<SongName> songNames;
    bool songListFlag = false;
    uint8_t songNameLength = 0;
    RhythmLooperInfo rhythmLooperInfo;

    mutable std::mutex deviceDumpSettingsLock;
    juce::File deviceDumpFolder;
    int64_t deviceDumpSizeLimit = 16 * 1024 * 1024;
    /** Serialises dumps: they share the one transfer command and its target file. */
    std::mutex deviceDumpLock;
    /** The transfer command's target; a member so that it outlives any late reply. */
    juce::File deviceDumpFile;
    /** What the reply handling of a hand-over found wrong first; the task reports it. */
    enum class DumpProblem
    {
        none,
        tooLarge,      ///< the file would pass the size limit
        lengthPastEnd, ///< a block's length runs past the data it carries
        cutChunk,      ///< a block ends before its length field
        notStored      ///< the local file could not be appended to
    };
    std::atomic<DumpProblem> deviceDumpProblem{DumpProblem::none};
    void noteDumpProblem(DumpProblem problem);
    // End of pedal messages, impulse responses and the device file dump.

    //==============================================================================
    // Firmware update, and the connect pause (set by the benchmark).
public:
    /** Tells the listeners about the firmware update (firmwareUpdateProgress, on the
        asynchronous path); stage is one of QuorvelDeviceDelegate::FirmwareStage. */
    void announceFirmwareProgress(int stage, float progress);

    /** The stage and progress of the last firmware-progress notification (stage -1
        before any), so a listener that registers once the update is under way can
        catch up with what it missed. */
    void getLastFirmwareProgress(int& stage, float& progress);

    /** What ended the last firmware update that failed (the pedal vanished, it stopped
        answering, the download failed); empty after one that did not fail. The update
        dialog shows it with the failed stage. */
    std::string getFirmwareUpdateError();

    /** The kind of failure that ended the last firmware update; none after one that did
        not fail. */
    FirmwareFailure getFirmwareFailure();

    /** True when the update of this model to this version failed before in this run of
        the program: the connect does not start it again. */
    bool hasFirmwareUpdateFailed(uint32_t modelId, const std::string& version);
    /** Whether a failed update left its unfinished file on the pedal, which the pedal's
        next connect removes. */
    bool isFirmwareFileLeft();
    /** Whether that file is left because the pedal had not answered its removal. */
    bool isFirmwareRemovalOwed();
    /** Forgets those failures and the last update's stage, as a new run of the program
        starts without them (tests). */
    void forgetFailedFirmwareUpdates();

    /** How long a firmware write may go without the pedal taking another block before
        it counts as gone, before test scaling. */
    static constexpr int firmwareNoProgressMs = 20000;
    /** How long the pedal may take to store the whole image once the file is closed,
        before test scaling. */
    static constexpr int firmwareStoreMs = 120000;

    /** The pause between the ports appearing and the first request of a connect: the
        pedal needs it to finish its own start after being plugged in. Only the
        benchmark, which times the sequence itself, sets it to 0. */
    std::atomic<int> connectPauseMs{5000};

private:
    std::mutex firmwareProgressLock;
    int& lastFirmwareStage = run.lastFirmwareStage;
    float& lastFirmwareProgress = run.lastFirmwareProgress;
    /** Counts the progress notifications, so a watcher sees a step even of equal value. */
    int firmwareProgressSteps = 0;
    std::string& firmwareUpdateError = run.firmwareUpdateError;
    FirmwareFailure& firmwareFailure = run.firmwareFailure;
    /** Set once the close of this update's whole file is on its way: from then on the
        pedal may install it, and its "Updater Done" is the update's outcome. */
    bool& firmwareHandedOver = run.firmwareHandedOver;
    /** Set once the pedal has every block of this update's file: the wait for its answers
        from then on is the pedal storing the image, with a limit of its own. */
    bool& firmwareFileSent = run.firmwareFileSent;
    /** The pedal had not answered when the failed update's file was to be removed: it is
        asked again once it answers. */
    bool& firmwareRemovalOwed = run.firmwareRemovalOwed;
    /** A firmware file a failed update may have left on the pedal (of this model), to be
        removed at the next connect. */
    std::string& firmwareFileLeft = run.firmwareFileLeft;
    uint32_t& firmwareFileLeftModel = run.firmwareFileLeftModel;
    /** Removes what a failed update may have left on the pedal; the connect calls it.
        True when it removed a file. */
    bool removeFirmwareLeftOver();
    /** Looks for this model's firmware file on the pedal's file system, so that what an
        update of an earlier run of the program left goes too; the connect calls it. */
    void lookForFirmwareLeftOver();
    /** Model id and listed version of each update that failed in this run. */
    std::set<std::pair<uint32_t, std::string>>& failedFirmwareUpdates = run.failedFirmwareUpdates;
    /** Model id and listed version of each update the pedal took in this run: a pedal that
        runs the old version after it is connected with it, not updated again. */
    std::set<std::pair<uint32_t, std::string>>& writtenFirmwareUpdates = run.writtenFirmwareUpdates;
    void noteFirmwareUpdateWritten(uint32_t modelId, const std::string& version);
    bool wasFirmwareUpdateWritten(uint32_t modelId, const std::string& version);
    // End of firmware update and connect pause.

    //==============================================================================
    // Effect replies and effect view parameters.
public:
    /** From "FX Global Data": the editor shows the colour tuner. */
    std::atomic<bool> colorTunerDisplay{false};
    /** The pedal's display texts per unit position ("FX Display Param"); grows only.
        Written on the MIDI input thread under displayUnitsLock. */
    std::vector<DisplayUnit> displayParams;
    std::mutex displayUnitsLock;

    /** When the slot is below getMaxEffectSlots, its bit of mask; otherwise true (so
        always true while the pedal is not connected). */
    bool isSlotBitSet(uint8_t slot, uint32_t mask);
    /** Gathers what the pedal view of a unit position shows; false without an editing
        patch, without an effect at the position or without its slot record. */
    bool refreshEffectParameters(EffectViewParams& view, uint8_t position);

private:
    void handleParamInfoReply(Command& command, const SysExMessage& response, uint32_t p0);
    void handleGlobalDataReply(const SysExMessage& response, uint32_t p0);
    void handleEditPatchDump(const SysExMessage& response, uint32_t p0);
    void handleDisplayParamReply(Command& command, const SysExMessage& response, uint32_t p0);
    // End of effect replies.

    //==============================================================================
    // Emulation change and restoring the defaults.
public:
    /** The emulation change on the calling thread: saves the current model's patches
        and favourites (when backup is set), switches the pedal to targetModelId (255:
        the model it emulates now) and loads that model's patches and favourites. Does
        nothing unless the pedal is the emulator pedal and both models are listed. It
        starts only on a pedal whose state is known: a connect under way is waited for,
        and without a connected pedal the change is refused (told as a failure report). */
    void runEmulationChange(int targetModelId, bool backup);
    /** Waits until the pedal is connected and no connect or reconnect is under way; false
        when it is not connected and no connect begins within a few port checks. */
    bool waitUntilPedalKnown();
    /** Returns the pedal to its factory state on a detached thread; onResult, when given,
        is called once on that thread with how it ended. */
    void startAllInitialize(std::function<void(RestoreOutcome)> onResult = {});
    /** The factory reset on the calling thread; ends connected and re-read, or in state 6. */
    RestoreOutcome runAllInitialize();

private:
    void saveEmulationBackups();
    juce::File findEmulationPatchSource(const EmulatableModel& target);
    std::vector<EffectRecord*> restoreEmulationFavourites(const EmulatableModel& target);
    void recordEmulationFailure(const std::string& cause, bool partWay, const EmulatableModel& previous,
                                const EmulatableModel& target);
    std::mutex emulationFailureLock;
    EmulationFailure& emulationFailure = run.emulationFailure;
    ConnectFailure& connectFailure = run.connectFailure; ///< under emulationFailureLock
    // End of emulation change and restoring the defaults.

    //==============================================================================
    // Effect list and effect installation. Modes of updateEffects: 0 write the
    // favourite flag, 1 delete, 2 add or restore, 3 replace.
public:
    /** Reads a module from the pedal and parses it into the record (marked loaded); the
        "FFS Read" command holding its bytes, or null after any failure. */
    Command* readModuleFromDevice(EffectRecord* record);
    /** Changes the effects on the pedal, one update at a time. Synchronous: the number
        of effects whose change reached the pedal; asynchronous: 0 at once. */
    int updateEffects(std::vector<EffectRecord*> effectsToChange, int mode, bool synchronous);
    /** A copy of the installed effects, taken under the lock that guards them, for
        iterating while other threads change the list. */
    EffectCollection getEffects() const;
    /** The installed effect with this id, or null. */
    EffectRecord* findInstalledEffect(uint32_t effectId) const;
    void deleteEffectById(uint32_t effectId);
    void toggleEffectFavorite(uint32_t effectId);
    void setEffectFavorite(uint32_t effectId, bool favorite);
    /** Adds or restores the effects, synchronously when there is any; their count. */
    int installEffects(std::vector<EffectRecord*> effectsToInstall);
    /** How many effects of the last update reached the pedal whole before it went during
        the list write that was to name them: whether the pedal offers them is not known
        until it is connected again. Read on the thread that ran the update. */
    size_t countCutBeforeListed() const { return effectsCutBeforeListed.size(); }
    int restoreEffect(EffectRecord* record);

private:
    /** Replacements that did not go through are added to shortfalls, when given. */
    int
    runEffectUpdate(const std::vector<EffectRecord*>& effectsToChange, int mode,
                    std::vector<EffectRecord*>* handled,
                    std::vector<std::pair<EffectRecord*, EffectUpdateInfo::Outcome>>* shortfalls = nullptr);
    /** False when the change did not reach the pedal (a file could not be written); a
        replacement that did not go through says why in shortfall. */
    bool applyEffectChange(EffectRecord* effect, int mode, EffectUpdateInfo::Outcome* shortfall = nullptr);
    enum class EffectFilesWrite
    {
        written,
        notWritten, ///< what the pedal held of the effect is still there
        moduleLost  ///< the module's write failed after the pedal's old module was deleted
    };
    /** replacesInstalled: the module of the effect's name on the pedal is the installed
        one this write replaces (a failed module write has then lost it). */
    EffectFilesWrite writeEffectFiles(EffectRecord& effect, bool replace, bool restore,
                                      bool replacesInstalled);
    /** Writes effectListFile to the pedal; false when the pedal did not take it whole
        (effectListUnwritten then stays set until a later write goes through). Throws only
        when the pedal has gone. */
    bool writeEffectListToDevice();
    void keepUnwrittenEffectList(const juce::MemoryBlock& list, uint32_t modelId);
    /** The pedal's list is missing or incomplete: the last list write failed. */
    bool& effectListUnwritten = run.effectListUnwritten;
    /** The list a failed write was to put on the pedal, and the model it was for: the write
        deletes the old list first, so a pedal that went during it comes back with none. The
        connect writes it again then, instead of reading a list that is not there. Kept
        across the reconnect; empty when the last write went through. */
    juce::MemoryBlock& unwrittenEffectList = run.unwrittenEffectList;
    uint32_t& unwrittenEffectListModel = run.unwrittenEffectListModel;
    /** The model whose pedal effectListFile was read from: a write a disconnect cuts is kept
        for it, although the disconnect has already forgotten which pedal that was. */
    std::atomic<uint32_t> effectListModel{0};
    /** Reads "FLST_SEQ.KT2" into effectListFile; a pedal without one gets the list a cut
        write left unwritten for its model, or none. */
    void fetchEffectListFile();
    /** Effect files (pedal names) that a write given up left unfinished on the pedal: each
        is removed once the pedal answers again, or by the next connect when its list does
        not name it. Kept across a reconnect. */
    std::set<std::string>& unfinishedEffectFiles = run.unfinishedEffectFiles;
    std::mutex unfinishedEffectFilesLock;
    /** Removes the unfinished effect files the pedal's list does not name as installed;
        those it could not remove stay noted. Never throws. */
    void removeUnfinishedEffectFiles();
    /** Effects whose files the last update wrote whole before the pedal went during the
        list write that was to name them: the next connect writes that list. */
    std::vector<EffectRecord*>& effectsCutBeforeListed = run.effectsCutBeforeListed;
    /** Module replacements of a connect cut so, told by the next connect that finds them
        listed (by effect id). */
    std::vector<std::pair<uint32_t, EffectUpdateInfo>>& updatesAwaitingList = run.updatesAwaitingList;
    /** The files an install writes for the effect, in order, as (pedal name, local path);
        the module comes last. */
    std::vector<std::pair<std::string, std::string>> effectFilesFor(EffectRecord& effect);
    /** Whether the effect's files fit in the pedal's free space together with what the
        files of the same names now on the pedal take (they are deleted before the writes). */
    bool effectFilesFit(EffectRecord& effect);
    bool saveModuleFromDevice(EffectRecord* record);
    /** Changes of the installed effects, each under the lock that guards them. */
    void addInstalledEffect(EffectRecord* record);
    void removeInstalledEffect(EffectRecord* record);
    void clearInstalledEffects();
    // End of effect list and effect installation.

    JUCE_DECLARE_NON_COPYABLE(QV)
};
