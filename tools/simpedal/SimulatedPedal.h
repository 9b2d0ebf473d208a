// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "simpedal/PedalPatchBuilder.h"

class LoopbackMidiBackend;

namespace quorvel::simpedal
{
class LoopbackAttachment;

/** A pedal in software.

    It answers the host's SysEx and channel messages as the hardware does, from its own
    state (identity, capabilities, patch slots, edit buffer, global settings, flash file
    system, modes), so the device layers can be tested and tried without a pedal. It
    checks what it receives the way the firmware does (7-bit bytes, packing, CRC-32,
    sizes, handles) and answers with the matching error status.

    Messages go in through receive() (one complete message: F0 ... F7, or a 1- to 3-byte
    channel message) and come out through the Sender on the pedal's own thread, in
    order. Normally the pedal is attached to a pair of loopback MIDI ports with
    attachToLoopback(); tests may also drive receive() and setSender() directly.

    Faults for tests: no reply to chosen requests, an error status in place of the
    reply, a delay, a full file system, and ports that vanish.

    Every public member is thread-safe. Areas of the protocol live in their own source
    files (file system, patches, effects), each a set of handle... members called from
    the dispatcher in SimulatedPedal.cpp. */
class SimulatedPedal
{
public:
    enum class Model
    {
        guitar,   ///< newer generation, model 0x6E001A00
        bass,     ///< newer generation, bass tuner, model 0x6E001900
        emulator, ///< the emulator pedal HVB-8, model 0x6E001000, older generation
        older     ///< older generation guitar pedal, model 0x6E000C00
    };

    /** How one part of a patch number is shown: style 0 absent, 1 decimal, 2 lower-case
        letters, 3 upper-case letters (the pedal sends its own code for each). */
    struct DigitGroup
    {
        uint8_t offset = 0;
        uint8_t width = 0;
        uint8_t style = 0;
    };

    /** Fixed description of the pedal: what it reports about itself. */
    struct Config
    {
        std::string modelName; ///< e.g. "HVB-8"; informational
        uint32_t modelId = 0;
        uint8_t deviceNumber = 0;
        std::string firmwareVersion = "1.00"; ///< 4 characters, sent in the identity reply
        std::string systemVersion = "1.00";
        std::string presetVersion = "1.00";
        std::string panelVersion = "1.00";

        uint32_t patchSupportFlags = 3; ///< bit 1: newer generation
        uint64_t patchModelMask = 0;
        uint8_t maxPositions = 11;

        uint32_t kdlGenerationMask = 8;
        uint64_t kdlModelMask = 0;
        std::array<uint8_t, 64> kdlModelVersions{};
        uint8_t kdlVersion = 1;

        uint16_t patchCount = 100;
        uint16_t patchDataSize = 512;
        uint16_t patchesPerGroup = 100;
        uint16_t patchesPerBank = 10;
        uint8_t patchNumberMode = 0;
        DigitGroup patchDigits, bankDigits, groupDigits;

        uint16_t processingCapacity = 100;
        uint8_t footswitchWindowSize = 5;
        uint8_t instrumentKind = 0; ///< 0 guitar tuners, otherwise bass

        /** What the pedal reports after it has taken in a firmware file and restarted;
            empty: the version it had. */
        std::string updatedFirmwareVersion;
        /** How long after "Updater Done" the pedal's ports go (its restart) and how long
            they stay away, before test scaling: away for more than two port-check periods,
            so that a check falls inside; a shorter gap is what a program's restart bound
            must cope with. */
        int restartDelayMs = 3000;
        int restartDurationMs = 5000;
        /** Added to the reply of every file write, so that a long write (a firmware
            update) can be watched while it runs; 0 answers at the normal speed. */
        int fileWriteReplyDelayMs = 0;
        /** A file system that cannot remove a file while it is open for writing: the
            removal is refused, and the file stays open and unfinished. */
        bool keepsOpenFilesOnRemoval = false;
        /** The edit buffer is the pedal's working copy: patch data written into the slot
            of the selected patch leaves it as it is, so the pedal plays (and a save stores)
            what it played before, until a patch is selected again. */
        bool keepsEditBufferOnSlotWrite = false;
        /** A pedal that takes the effect requests (7D dd 6E 64 ...) only in sync mode and
            answers them outside it with the status "Not PC MODE". */
        bool effectRequestsNeedSyncMode = false;

        uint32_t emulatedModelId = 0; ///< emulator pedal only
        uint32_t fsTotalBytes = 4 * 1024 * 1024;
        int irSlotCount = 20;
        int factoryIrCount = 0; ///< leading factory slots, as the IR information says
        uint8_t songNameLength = 12;

        bool isNewerGeneration() const { return (patchSupportFlags & 2) != 0; }
        bool isEmulator() const { return modelId == 0x6E001000; }
    };

    /** One message as the pedal received it, with what its checks found. */
    struct ReceivedMessage
    {
        std::vector<uint8_t> bytes; ///< with F0/F7 for SysEx
        bool valid = true;
        std::string problem; ///< why it was rejected, empty when valid
    };

    /** Parameter ranges that "FX Param Info" reports for one installed module. */
    struct EffectModuleInfo
    {
        std::string fileName; ///< e.g. "COMP.KD2"
        std::array<uint8_t, 16> header{};
        uint8_t paramByte = 0;
        struct Param
        {
            uint16_t maxValue = 0, secondValue = 0, thirdValue = 0;
            uint32_t flags = 0;
        };
        std::vector<Param> params;
        /** What the pedal's screen shows for this module (display texts). */
        uint32_t effectId = 0;
        std::vector<std::string> paramNames;
    };

    /** One display text record as the pedal sends it: unit position, parameter number
        (0 on/off or looper state, 2 and up parameters), flags (bit 0: a name) and up to
        10 text bytes. */
    struct DisplayRecord
    {
        uint8_t unit = 0;
        uint8_t param = 0;
        uint8_t flags = 0;
        std::string text;
    };

    enum class FaultKind
    {
        noReply,     ///< the request is taken but nothing is answered
        errorStatus, ///< a status reply with the given code replaces the normal reply
        delay,       ///< the normal reply goes out after the given milliseconds
        replyLost,   ///< the request is carried out, but its reply is lost on the way
        unplug       ///< the cable is pulled as the request arrives; plugged back after value ms (scaled)
    };

    /** A fault applies to received SysEx bodies (without F0) or channel messages that
        begin with prefix (an empty prefix: every message). times < 0: for ever; otherwise for
        that many messages. The first `skip` matching messages pass untouched (to hit, say, the
        third write of a batch). */
    struct Fault
    {
        std::vector<uint8_t> prefix;
        FaultKind kind = FaultKind::noReply;
        int value = 0; ///< status code (general byte, or signed file-system status) or delay in ms
        int times = -1;
        int skip = 0;
        /** The status of an errorStatus fault on a file-system request; 0: value. */
        int fileSystemValue = 0;
    };

    /** A fault once, at the n-th valid message received from now on (from 1), whatever it
        is. A channel message has no answer to lose, delay or replace: only an unplug acts
        on one. */
    static Fault faultAtRequest(int n, FaultKind kind, int value = 0, int fileSystemValue = 0);

    using Sender = std::function<void(const std::vector<uint8_t>&)>;

    /** The presets. */
    static Config presetConfig(Model model);

    /** Gives config the patch layout (count, data size, group, bank, tuner kind) of the
        model: a model has one layout, as its own pedal and as the model the emulator pedal
        takes on. False, and config unchanged, for a model without a layout. */
    static bool applyModelLayout(Config& config, uint32_t modelId);

    explicit SimulatedPedal(Model model = Model::guitar);
    explicit SimulatedPedal(const Config& config);
    ~SimulatedPedal();

    SimulatedPedal(const SimulatedPedal&) = delete;
    SimulatedPedal& operator=(const SimulatedPedal&) = delete;

    // ---- transport ---------------------------------------------------------------------

    /** Where the pedal's messages go; called on the pedal's own thread. */
    void setSender(Sender sender);

    /** One complete message from the host. Returns at once; replies follow on the
        pedal's thread. */
    void receive(const std::vector<uint8_t>& message);

    /** Sends a message of the pedal's own (an unsolicited one) after the replies queued so far. */
    void sendUnsolicited(const std::vector<uint8_t>& message);

    /** Creates a loopback port pair with these names (as the host sees them) and serves
        it; a previous attachment is dropped. The first form uses the process-wide
        loopback backend. False when a name is empty. */
    bool attachToLoopback(const std::string& inputPortName, const std::string& outputPortName);
    bool attachToLoopback(LoopbackMidiBackend& backend, const std::string& inputPortName,
                          const std::string& outputPortName);

    /** Removes the ports from the loopback backend (as when the cable is pulled) and
        brings them back. While gone the pedal neither hears nor sends anything. */
    void vanishPorts();
    void restorePorts();
    bool arePortsPresent() const;

    /** Blocks until every queued outgoing message has been handed to the sender. */
    void waitUntilIdle(int timeoutMs = 5000) const;

    // ---- faults --------------------------------------------------------------------------

    void addFault(const Fault& fault);
    void clearFaults();
    /** Every reply waits this long (added to a per-request delay). */
    void setReplyDelayMs(int milliseconds);
    /** While set every file-system write reports "not enough disk space" (-4) and the
        free space reads 0. */
    void setFileSystemFull(bool full);

    /** Body prefixes for faults: 7D dd 6E cmd, 7D dd 6E 64 sub, 7D dd 6E 60 sub, 7E xx 06 01. */
    static std::vector<uint8_t> deviceRequest(uint8_t command);
    static std::vector<uint8_t> fxRequest(uint8_t subCommand);
    static std::vector<uint8_t> fileSystemRequest(uint8_t subCommand);
    static std::vector<uint8_t> identityRequest();

    // ---- state for tests -----------------------------------------------------------------

    Config getConfig() const;

    std::vector<ReceivedMessage> getReceivedMessages() const;
    void clearReceivedMessages();
    /** Number of received messages (valid or not) whose body begins with prefix. */
    int countReceived(const std::vector<uint8_t>& prefix) const;
    /** Waits until countReceived(prefix) >= count. */
    bool waitForReceived(const std::vector<uint8_t>& prefix, int count, int timeoutMs) const;
    int countRejected() const;

    std::vector<uint8_t> getPatchSlot(int number) const;
    void setPatchSlot(int number, const std::vector<uint8_t>& data);
    std::vector<uint8_t> getEditBuffer() const;
    void setEditBuffer(const std::vector<uint8_t>& data);
    int getSelectedPatch() const;
    void setSelectedPatch(int number); ///< also loads the slot into the edit buffer

    std::map<int, int> getGlobalSettings() const;
    void setGlobalSetting(int number, int value);
    bool isColorTunerDisplay() const;

    std::vector<std::string> getFileNames() const;
    bool hasFile(const std::string& name) const;
    std::vector<uint8_t> getFile(const std::string& name) const;
    void putFile(const std::string& name, const std::vector<uint8_t>& contents);
    void removeFile(const std::string& name);
    uint32_t getTotalBytes() const;
    uint32_t getFreeBytes() const;

    void setEffectModules(const std::vector<EffectModuleInfo>& modules);
    /** Extra screen texts (looper states, glyphs), sent after those the pedal makes from
        its edit buffer for the units asked for. */
    void setDisplayRecords(const std::vector<DisplayRecord>& records);
    void setSongNames(const std::vector<std::string>& names);
    /** Impulse-response slot names; an empty name is an empty slot. */
    void setImpulseResponseNames(const std::vector<std::string>& names);
    void setEmulatedModelId(uint32_t modelId);

    bool isAsyncMode() const;
    bool isSyncMode() const;
    bool isAudioEnabled() const;
    bool isUiLocked() const;
    bool isTunerOn() const;
    int getResetCount() const;
    /** Firmware files (".KUF") the pedal took in and answered with "Updater Done". */
    int getFirmwareUpdateCount() const;
    /** Restarts after a firmware update that have finished (the ports are back). */
    int getRestartCount() const;
    /** The user restarts the pedal now, as the updater's result asks: a restart after an
        update that is still waiting out its restartDelayMs begins at once. */
    void restartNow();

    // ---- the pedal's own controls (SimulatedPedalEditing.cpp) ---------------------------

    /** A knob of the pedal turned: the edit buffer's parameter changes and the pedal tells
        the host (origin 0), as it does for every change made on the pedal itself. */
    void turnKnobOnPedal(int position, int paramIndex, uint32_t value);
    /** An effect's footswitch on the pedal. */
    void switchEffectOnPedal(int position, bool on);
    /** A global setting changed on the pedal's own menu (tempo: number 2). */
    void changeSettingOnPedal(int number, int value);
    /** A patch chosen with the pedal's footswitches: loaded and announced with bank
        select and program change. */
    void selectPatchOnPedal(int number);

    /** The edit buffer and a slot as the pedal reads them; false when not a patch. */
    bool getEditBufferContents(PedalPatchContents& contents) const;
    bool getSlotContents(int number, PedalPatchContents& contents) const;

    /** The default contents of "FLST_SEQ.KT2": empty sections, one per category given. */
    static std::vector<uint8_t> makeEffectListFile(const std::vector<uint32_t>& categories);

    /** Installs a module the way the pedal keeps one (SimulatedPedalEffectList.cpp): its
        file, and its row in the effect list, in id order within its category's section
        (a section is added at the end when the category has none). */
    void installEffectModule(const std::string& moduleFileName, const std::string& versionText,
                             uint32_t effectId, const std::vector<uint8_t>& contents, bool favorite = false,
                             bool active = true);
    /** Installs the modules that the default patches use, as a pedal leaves the factory
        (SimulatedPedalFactoryEffects.cpp); the program's simulated pedal starts with them. */
    void installFactoryEffects();
    /** Installs one IR effect module per impulse-response slot ("IRFX<n>", id
        0x1B000010 + n), as a pedal that lists its slots as IR effects has them. */
    void installImpulseResponseEffects();

    // ---- messages the pedal starts, impulse responses, files it hands over
    //      (SimulatedPedalListeners.cpp) ---------------------------------------------------

    /** Events the pedal announces without being asked. */
    enum class PedalEvent
    {
        uiLocked,
        uiUnlocked,
        asyncModeEntered, ///< the host must answer with a plain "done" status
        asyncModeLeft,
        paramScanRequested,
        tapModeEntered,
        tapModeLeft,
        reconnectRequested,
        poweringDown, ///< the host answers with its power-down acknowledgement
        updaterDone
    };
    void announce(PedalEvent event);
    /** "Preselect Patch" for a patch number. */
    void announcePreselectedPatch(int number);
    /** The impulse-response slot list, unasked (older or advanced form). */
    void announceImpulseResponses(bool advanced);
    /** Rhythm and looper figures: five bytes, a mode byte, a 14-bit value, a last byte. */
    void announceRhythmLooperInfo(const std::array<uint8_t, 5>& bytes, uint8_t mode, uint16_t value,
                                  uint8_t last);
    /** What is wrong with the first chunk of a hand-over, for tests of the host's checks. */
    enum class HandOverFault
    {
        none,
        lengthPastEnd,  ///< its length field claims more bytes than it carries
        cutBeforeLength ///< it ends after the handle
    };
    /** Offers the host a file under this name (at most 12 bytes) and sends it in chunks
        once the host accepts. */
    void handOverFile(const std::string& name, const std::vector<uint8_t>& contents,
                      HandOverFault fault = HandOverFault::none);
    /** Bytes the host acknowledged for the last file handed over. */
    uint32_t getHandedOverAcknowledged() const;

    std::vector<std::string> getImpulseResponseNames() const;
    /** The wave bytes loaded into a slot; empty when none was loaded. */
    std::vector<uint8_t> getImpulseResponseData(int slot) const;

private:
    struct OpenFile
    {
        std::string name;
        int mode = 0; ///< 1 write, 2 read
        size_t position = 0;
    };

    struct Outgoing
    {
        std::vector<uint8_t> bytes;
        std::chrono::steady_clock::time_point due;
    };

    // All handlers run with mutex held and append their answers to replies.
    using Replies = std::vector<std::vector<uint8_t>>;

    void initialiseState();
    void dispatch(const std::vector<uint8_t>& body, Replies& replies);
    void handleChannelMessage(const std::vector<uint8_t>& message, Replies& replies);
    bool handleDeviceCommand(const std::vector<uint8_t>& body, Replies& replies);
    bool handleFxCommand(const std::vector<uint8_t>& body, Replies& replies);
    bool handleFileSystemCommand(const std::vector<uint8_t>& body, Replies& replies);
    bool handleEmulationCommand(const std::vector<uint8_t>& body, Replies& replies);

    // Emulation switch and factory reset (SimulatedPedalEmulation.cpp)
    /** Takes on the model named by the identity file "MODEL.KSP" and answers with the
        general status; nothing is answered when the file is missing or not understood. */
    void applyEmulationIdentity(Replies& replies);
    /** Factory patches and settings back, then the general status. */
    void restoreFactoryState(Replies& replies);
    bool handlePatchCommand(const std::vector<uint8_t>& body, Replies& replies);

    // Patches (SimulatedPedalPatches.cpp)
    std::vector<uint8_t> patchInfoReply() const;
    std::vector<uint8_t> patchDumpMessage(int number, const std::vector<uint8_t>& data) const;
    std::vector<uint8_t> editBufferDump() const;
    void appendSelectionMessages(Replies& replies) const;
    /** Selects a patch as a program change or the pedal's footswitches do: with auto save
        (setting 15) on, the unsaved edits go into the slot of the patch left. */
    void selectPatchLocked(int number);
    int addressToNumber(uint32_t group, uint32_t bank, uint32_t patch) const;
    bool readAddress(const std::vector<uint8_t>& body, size_t& pos, int& number) const;
    /** Unpacks exactly patchDataSize bytes followed by a CRC; 0 or the general status code. */
    int unpackPatchTransfer(const std::vector<uint8_t>& body, size_t pos, std::vector<uint8_t>& data) const;
    std::vector<uint8_t> paddedPatch(const std::vector<uint8_t>& data) const;
    void buildDefaultPatches();

    // Parameter edits and chain changes (SimulatedPedalEditing.cpp)
    bool handleParameterEdit(const std::vector<uint8_t>& body, Replies& replies);
    std::vector<uint8_t> parameterMessage(uint8_t origin, uint8_t unit, uint8_t param, uint32_t value) const;
    uint8_t patchCommonUnit() const;
    uint8_t nameUnit() const;

    // Effects and settings (SimulatedPedalEffects.cpp)
    std::vector<uint8_t> productInfoReply() const;
    std::vector<uint8_t> globalDataReply() const;
    void nextParamInfoReply(Replies& replies);
    std::vector<uint8_t> displayParamReply(const std::vector<uint8_t>& body) const;
    std::vector<uint8_t> impulseResponseReply(bool advanced) const;
    std::vector<uint8_t> songListReply(uint32_t first, uint32_t last) const;
    // Impulse-response loads and files handed over (SimulatedPedalListeners.cpp)
    bool handleImpulseResponseCommand(const std::vector<uint8_t>& body, Replies& replies);
    bool handleHandOverAnswer(const std::vector<uint8_t>& body, Replies& replies);
    void buildDefaultSettings();

    // File system (SimulatedPedalFileSystem.cpp)
    std::vector<uint8_t> fsStatus(int32_t status) const;
    std::vector<uint8_t> fsDataReply(uint8_t kind, const std::vector<uint8_t>& fields) const;
    void fsOpen(const std::vector<uint8_t>& body, Replies& replies);
    /** The open file of a handle in the given mode, or null with the error status replied. */
    OpenFile* findOpenFile(uint32_t handle, int mode, Replies& replies);
    void fsRead(const std::vector<uint8_t>& body, Replies& replies);
    void fsWrite(const std::vector<uint8_t>& body, Replies& replies);
    void fsClose(const std::vector<uint8_t>& body, Replies& replies);
    void fsFind(const std::vector<uint8_t>& body, Replies& replies);
    void fsUnlink(const std::vector<uint8_t>& body, Replies& replies);
    void fsContinue(Replies& replies);
    void fsFlush(Replies& replies);
    uint32_t usedBytesLocked() const;
    uint32_t freeBytesLocked() const;
    void buildDefaultFiles();

    // Firmware (SimulatedPedalFirmware.cpp)
    /** A file opened for writing was closed: a whole firmware file is installed, and
        "Updater Done" goes into `announcements`. */
    void finishFirmwareFile(const std::string& name);
    /** Messages the pedal sends of its own accord once it has carried out a request: no
        answer to it, so a fault that loses the answer leaves them. */
    Replies announcements;
    int firmwareUpdateCount = 0;
    int restartCount = 0;
    bool restarting = false;
    bool restartAsked = false;
    /** After "Updater Done": the ports go, the new firmware starts, the ports return. */
    void restartAfterUpdate();
    std::thread restartThread;
    std::condition_variable restartWake;
    /** An unplug fault: the ports go, then come back after plugBackMs (scaled). */
    void unplugAndPlugBack(int plugBackMs);
    std::thread unplugThread;

    std::vector<uint8_t> generalStatus(uint8_t code) const;
    std::vector<uint8_t> deviceHeader(uint8_t command) const; ///< F0 7D 00 6E command
    std::vector<uint8_t>
    numberedHeader(uint8_t command) const; ///< F0 7D dd 6E command (replies any device may send)
    void enqueue(std::vector<uint8_t> message, int delayMs);
    void senderLoop();
    std::string checkMessage(const std::vector<uint8_t>& message) const;

    mutable std::mutex mutex;
    Config config;

    // Outgoing queue and its thread
    mutable std::condition_variable queueChanged;
    std::deque<Outgoing> outbox;
    bool sending = false;
    bool stopping = false;
    Sender sender;
    std::thread senderThread;
    std::shared_ptr<LoopbackAttachment> attachment;
    bool portsPresent = true;

    // Faults
    std::vector<Fault> faults;
    int replyDelayMs = 0;
    bool fileSystemFull = false;

    // Log
    std::vector<ReceivedMessage> received;
    mutable std::condition_variable receivedChanged;

    // Patches
    std::vector<std::vector<uint8_t>> slots;
    std::vector<uint8_t> editBuffer;
    int selectedPatch = 0;
    /** The edit buffer holds a patch the host imported for the selected patch: the host's
        selection of that same patch, which follows an import, keeps it. */
    bool bufferImported = false;
    /** The last message was the lock of the controls that begins an import: the patch
        data that follows it directly is for the edit buffer. A lock that stays (during an
        edit session) does not make later patch writes imports. */
    bool controlsJustLocked = false;
    /** The edit buffer holds a patch the host sent to be heard, not edits of the selected one. */
    bool bufferPreviewed = false;
    bool importingPatch = false;
    uint8_t pendingBankMsb = 0, pendingBankLsb = 0;

    // Settings and modes
    std::map<int, int> settings;
    bool colorTuner = true;
    bool asyncMode = false, syncMode = false, audioEnabled = true, uiLocked = false, tunerOn = false;
    int resetCount = 0;

    // Effects
    std::vector<EffectModuleInfo> modules;
    size_t paramInfoCursor = 0;
    std::vector<DisplayRecord> displayRecords;
    std::vector<std::string> songNames;
    std::vector<std::string> irNames;
    std::map<int, std::vector<uint8_t>> irData;
    bool irLoadStarted = false; ///< the next analysis takes "SOURCE.WAV" into its slot
    struct HandOver
    {
        std::vector<uint8_t> contents;
        size_t sent = 0;
        uint32_t acknowledged = 0;
        int stage = 0; ///< 0 none, 1 offered, 2 chunk sent, 3 close sent
        HandOverFault fault = HandOverFault::none;
    } handOver;

    // File system
    std::map<std::string, std::vector<uint8_t>> files;
    std::map<uint32_t, OpenFile> handles;
    uint32_t nextHandle = 1;
    std::optional<std::vector<uint8_t>> pendingAfterAck; ///< sent on the next continuation
};
} // namespace quorvel::simpedal
