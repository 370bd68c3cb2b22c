#pragma once

#include "controller/core/CompletionEvent.h"
#include "controller/core/DeviceData.h"
#include "controller/core/StrumwellDeviceDelegate.h"
#include "controller/extended/ReceivingStream.h"
#include "controller/effects/DeviceEffectListEntry.h"
#include "controller/files/TransferWatch.h"
#include "controller/link/OperationWatch.h"
#include "controller/patches/EditorSelections.h"
#include "controller/tiles/ClipData.h"
#include "controller/tiles/EffectInfo.h"
#include "protocol/effects/VdlEffect.h"
#include "protocol/effects/VdlEffectList.h"
#include "protocol/link/ThreadSafeBroadcaster.h"
#include "protocol/link/VexoDevice.h"
#include "protocol/patch/DevicePatch.h"
#include "protocol/patch/PatchBank.h"
#include "protocol/patch/PatchQueryContext.h"
#include "protocol/support/TaskThreads.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

class ServerConnection;
struct EmulatableModel;
struct ServerModel;

// The device controller: owns the link to the device, the command table, what is known about the
// device, and the delegates it tells of every change. The process has one (getInstance); tests
// build their own with options.
class SW : public VexoDevice, public ThreadSafeBroadcaster<StrumwellDeviceDelegate*>
{
public:
    struct Options
    {
        std::shared_ptr<MidiPortProvider> ports; // null: the system's MIDI ports
        int pollIntervalMs = VexoDevice::defaultPollIntervalMs;
        ServerConnection* server = nullptr; // null: the process's server connection
        int fileWriteTimeoutMs = 10000;     // a device file write that names no time limit
        int connectSettleMs = 5000;         // connect waits this long before it opens the ports
        int disconnectPauseMs = 500;        // disconnect's pause between the drained queue and closing
        int effectLoadWaitMs = 120000;      // connect's wait for the device's effects to load
        int fileRequestTimeoutMs = 500000;  // a file the device sends, from open to close
        int fxWritePauseMs = 100;           // the pause before each file of an effect write
        int maintenanceWaitMs = 40000;      // the device's end of a model change or an initialisation
        int transferSilenceMs = 10000;      // a file transfer with no message either way for this long ends
    };

    // One knob of a display slot: its name and value texts as the device shows them.
    struct DisplayKnob
    {
        std::string name;
        std::string valueText;
        int32_t displayValue = 0;
        std::array<uint8_t, 4> flags {};
    };

    struct DisplaySlot
    {
        int32_t looperState = 0;
        std::vector<DisplayKnob> knobs;
    };

    // The process's controller, built on the first call from the options given to configure.
    static SW* getInstance();
    // Options for the process's controller; refused (and logged) once it has been built.
    static bool configure (Options options);

    explicit SW (Options options);
    ~SW() override;

    // Starts the device link once; later calls only report whether the device is connected.
    bool start() override;
    void stop() override;
    void setState (DeviceState newState) override;
    // The presence poll; while a long operation runs it only watches for the device's ports to
    // vanish, and then ends the operation (controller/link).
    void timerCallback() override;
    // Every message to the device; a file transfer's are timed (controller/files).
    void sendMessage (const juce::MidiMessage& message) override;

    // Waits for the device's status message that ends a long operation, up to timeoutMs from now.
    // Throws std::runtime_error with errorText (also recorded) when none came, when none was
    // armed, or with errorText and the status text when the device reported a failure.
    bool waitForCompletion (std::string errorText, int timeoutMs);
    // Installs a fresh completion event before a command whose end the device reports later.
    void armCompletion();

    // Executes and insists on a good status reply; throws std::runtime_error (also recorded).
    std::shared_ptr<const Command> executeChecked (CommandRequest request);
    // Locks or releases the device's own controls; embedded devices only; never throws.
    void disableHwUi (bool disable);

    void setMidiPortNames (std::vector<std::string> names);
    // Returns at once: a reply handler on the MIDI thread calls it.
    void changeEmulation (int modelId, bool backup);

    // Runs work on a thread the controller tracks and waits for before it goes.
    void runOnControllerThread (std::function<void()> job);
    // Returns once every job of runOnControllerThread has ended, also those they started.
    void waitForControllerThreads() { tasks.joinAll(); }

    // Answers to the device's own requests; each returns at once (reply handlers call them).
    void acknowledgePowerDown();
    void serveFileRequest (int value, std::string name);
    // The patch the device preselected, -1 before any.
    int getPreselectedPatch() const;

    // Reply handlers: bound to the commands of the table; run on the MIDI thread.
    bool commandReceived (Command& command, bool afterReply);
    bool filesystemCommandReceived (Command& command, bool afterReply);
    bool fxCommandReceived (Command& command, bool afterReply);
    bool patchCommandReceived (Command& command, bool afterReply);
    bool linuxCommandReceived (Command& command, bool afterReply);

    // Device files. Two locks, always taken in this order: fileWriteLock, held by a whole write
    // operation (the effect list, IR loading, firmware, the model file), then the transfer lock,
    // held across one find and read or one unlink and write: the file-system commands carry one
    // transfer's state. No thread takes either of them twice; these operations take only the
    // transfer lock.
    //
    // Reads an effect module stored on the device into the effect; the "FFS Read" run, or null
    // when the module is not there or does not parse. Never throws.
    std::shared_ptr<const Command> readDeviceFile (VdlEffect& effect);
    // Finds and reads a device file: the "FFS Read" run, its bytes in workData. Throws
    // std::runtime_error (also recorded) when the file is missing or a step fails.
    std::shared_ptr<const Command> readDeviceFileData (const std::string& deviceName, int timeoutMs = 5000);
    // Writes the block (none: an empty file) to the device file; timeoutMs 0 takes the default.
    // With ownsData the block is handed over, otherwise its bytes are copied first, so the
    // caller's block is never read after the call. Returns the "FFS Write" run, also when the
    // device ran out of space (its workFlag set, status Error); throws std::runtime_error (also
    // recorded) on any other failure.
    std::shared_ptr<const Command> writeDeviceFile (const std::string& name, bool unlinkFirst, bool ownsData,
                                                    std::shared_ptr<juce::MemoryBlock> data, int timeoutMs);
    // Writes a local file to the device file. False when the local file is missing or empty
    // (nothing sent) or the device ran out of space (the partial file removed). After any other
    // error the device reported, the partial file is removed and the error thrown; a time-out is
    // thrown as it is.
    bool writeLocalFile (const std::string& deviceName, const std::string& localPath, int timeoutMs);
    // The same for a block (handed over): unlinks first, and removes a partial file the same way.
    bool writeWholeFile (const std::string& deviceName, std::shared_ptr<juce::MemoryBlock> block, int timeoutMs);

    // The two reply status checks. True when the reply was a status reply of their kind.
    bool checkReplyStatus (const SysExMessage& reply, Command& command);
    bool checkFsReplyStatus (const SysExMessage& reply, Command& command, int* status);

    // Device and model.
    uint32_t getDeviceId() const { return deviceId.load(); }
    std::string getFirmwareVersion() const;
    std::string getPresetVersion() const;
    std::string getPanelVersion() const;
    int32_t getEmulatedModelId() const { return emulatedModelId.load(); }
    ServerModel* getCurrentModel() const;
    std::string getModelName() const;
    CapabilityInfo getPatchSupport() const;
    CapabilityInfo getEffectSupport() const;
    bool isEmbedded() const;
    int getMaxUnits() const;

    // Product and file-system figures.
    uint16_t getDspCapacity() const { return dspCapacity.load(); }
    uint8_t getProductByte() const { return productByte.load(); }
    uint8_t getDisplayWindowWidth() const { return displayWindowWidth.load(); }
    std::array<uint16_t, 4> getFileSystemInfo() const;
    std::array<uint32_t, 3> getFileSystemDescriptor() const;
    int isBassDevice() const { return bassDevice.load() != 0 ? 1 : 0; }
    uint32_t getTotalSpace() const { return totalSpace.load(); }
    uint32_t getFreeSpace() const { return freeSpace.load(); }

    // Settings.
    DeviceData& getDeviceData() { return deviceData; }
    const DeviceData& getDeviceData() const { return deviceData; }
    bool usesColorTuner() const { return deviceData.tuner.flag; }
    uint16_t getTempo() const { return deviceData.tempo; }
    bool getGlobalSetting15() const { return deviceData.autoSave; }
    uint8_t getTunerCalibration() const { return deviceData.tuner.calibration; }
    uint8_t getTunerType() const { return deviceData.tuner.type; }
    uint8_t getTunerFlat() const { return deviceData.tuner.flat; }
    uint8_t getOutputSound() const { return deviceData.tuner.outputSound; }
    uint8_t getMonitorBalance() const { return deviceData.monitorBalance; }
    uint8_t getRecordingGain() const { return deviceData.recordingGain; }
    uint8_t getUsbLoopback() const { return deviceData.loopback ? 1 : 0; }
    uint8_t getTunerNote() const { return deviceData.tuner.lowByte.load(); }
    uint8_t getTunerValue() const { return deviceData.tuner.highByte.load(); }
    std::string getTunerTypeName() const { return deviceData.tunerTypeName (isBassDevice() != 0); }

    // Patches. The list and the lists of the settings record change on the MIDI thread: readers
    // on other threads hold getDataLock() while they look.
    std::recursive_mutex& getDataLock() const { return dataLock; }
    std::vector<DevicePatch>& getPatchList() { return patchBank.patches; }
    PatchBank& getPatchBank() { return patchBank; }
    uint16_t getPatchesPerBank() const;
    int getEditingPatchIndex() const;
    DevicePatch* getEditingPatch();
    const DevicePatch* getEditingPatch() const;
    void markEditingPatchStale() { forcedReselect = true; }
    bool isInEditor() const { return inEditor.load(); }
    bool isFxParamInfoLoaded() const { return fxParamInfoLoaded.load(); }
    bool isEditingPatchSettled() const { return editingPatchSettled.load(); }
    int32_t getPendingFxWrites() const { return pendingFxWrites.load(); }
    int32_t getDeviceSelectedPatch() const { return deviceSelectedPatch.load(); }
    bool isEditingPatchStale() const { return forcedReselect.load(); }
    uint8_t unitIndexOfSlot (uint8_t slot) const;
    uint8_t slotOfUnit (uint8_t unit, bool displaySlots) const;
    std::vector<DisplaySlot>& getDisplayTable() { return displayTable; }

    // Effects and IRs.
    VdlEffectList& getDeviceEffects() { return deviceEffects; }
    std::vector<DeviceData::IrSlot> getIrSlots() const;
    int getFactoryIrCount() const;
    VdlEffect& getBypassEffect() { return bypassEffect; }
    VdlEffect& getInvalidEffect() { return invalidEffect; }

    //==============================================================================
    // Patch memory, edit buffer and effect information (controller/patches, the patch and
    // effect replies).

    // The device selected patch `number`: it becomes the editing patch.
    void setEditingPatchFromHw (unsigned number);
    // Rebuilds the command's own request so that its next patch-data message carries the patch.
    void appendPatchWritePayload (Command& command, DevicePatch& patch);
    // Asks the device for the display texts of a unit's slots (a slot number; 255: all).
    void requestDisplayParams (uint8_t unit, bool async, int delayMs);
    void storeUneditedPatch();
    // The same with editingLock and then dataLock held: a reply's decode and the copy it
    // retakes are one step for the edited flag.
    void storeUneditedPatchLocked();
    void ResetCurrentPatchToUnedited();
    // Empties the patch list and loads every slot of the device; throws what execute throws.
    void loadAllPatches();
    // Appends the device's patch in the slot to the list (the emulation restore's kept slots too).
    void loadPatchSlot (const PatchBank& layout, unsigned slot);
    // Effect usage counts over the patch list; takes the data lock itself.
    void countFxUsage (bool markUnsupported);
    DevicePatch getUneditedCopy();
    std::vector<DisplaySlot> getDisplayTableCopy() const;
    void setInEditor (bool value) { inEditor = value; }

    //==============================================================================
    // The device's effect list, effect writing and synchronisation (controller/effects).

    enum class FxCmd
    {
        Modify = 0,
        Remove = 1,
        Add = 2,
        Upgrade = 3
    };

    // Reconciles the device's effect modules with the local library: the device's list read,
    // modules only the device has fetched, older ones upgraded. Throws what the file-system
    // commands throw.
    void getFxParamInfo (bool disableUi);
    // Whether an effect (or patch) needing `required` runs on a device offering `available`.
    static bool isSupported (const CapabilityInfo& required, const CapabilityInfo& available);
    // The text fields of a list record, up to their first zero byte.
    static std::string effectFileName (const DeviceEffectListEntry& entry);
    static std::string effectVersionText (const DeviceEffectListEntry& entry);
    // Applies the command to each effect and writes the device's list after each one written,
    // then flushes. Synchronous: blocks for the whole write and returns how many effects were
    // written. Asynchronous: returns 0 at once; the writes run one after the other on a thread.
    int writeVdlList (std::vector<VdlEffect*> effects, FxCmd cmd, bool synchronous);
    void addEffect (VdlEffect* effect);
    // Blocks for the whole write unless the list is empty.
    void addEffects (std::vector<VdlEffect*> effects);
    void setEffectFavorite (int effectId, bool favorite);
    void toggleEffectFavorite (int effectId);
    void removeEffect (int effectId);
    // Recomputes the patch's ids of effects that are not on the device; true when it has any.
    bool hasUnavailableEffects (DevicePatch& patch);
    // Whether every record of the device's list last read has a usable effect record.
    bool allDeviceEffectsAvailable() const { return effectsComplete.load(); }
    // A copy of the device's list file as the controller holds it; waits for a list write running.
    juce::MemoryBlock getEffectListFile();

    //==============================================================================
    // Connect and disconnect (controller/link).

    // Brings a found device into the editor's modes and loads what the editor needs; blocks.
    // `done` hears true or false, except when connect gave the device up (unknown model) or
    // handed it over.
    void connect (std::function<void (bool)> done) override;
    // Takes the device out of the editor's modes and closes the link; a second call does nothing.
    void disconnect() override;
    // Asks for the names of songs first to last; throws what execute throws.
    void requestSonglistNames (int first, int last);
    // The emulatable model with the id (255: the emulated one); null unless the emulating device
    // is connected.
    EmulatableModel* findEmulatableModel (int modelId) const;

    //==============================================================================
    // The editing patch, parameter and chain edits, patch writing and saving (controller/editing).

    // The editor page. Entering takes the device out of asynchronous mode and reads the editing
    // patch and its display texts; leaving puts a non-embedded device back into it. Both block.
    void EnterEditorPage();
    void LeaveEditorPage();
    // Loads patch `number` into the device's edit buffer (import: its block first) and reads it
    // back; blocking. A number the list does not hold only announces editingPatchChanged.
    void selectEditingPatch (DevicePatch* patch, bool import, bool noSelect);
    void selectEditingPatchNumber (int number, bool import, bool noSelect);
    // Returns at once; the work runs on a controller thread that finds the patch by its number.
    void SelectEditingPatch (DevicePatch* patch, bool import, bool noSelect);
    bool isCurrentPatchEdited();
    // Drops the unedited copy: the patch list it came from is gone.
    void forgetUneditedCopy();

    // Parameter-change messages. effectParamChange waits for the device's edit-buffer dump.
    bool effectParamChange (unsigned value, uint8_t parameter, uint8_t target, bool notify);
    void sendPatchParam (uint8_t target, uint8_t parameter, unsigned value, bool enqueueOnly, bool scroll);
    // A queued edit: the request carries its own unit, module, parameter index and value.
    void enqueueParamEdit (uint8_t unit, uint8_t module, uint8_t paramIx, int value, int64_t commandId,
                           bool enqueueOnly, bool noCoalesce);
    void patchChange (uint8_t type, int value);
    void SetGlobalParam (uint8_t type, unsigned value);
    // Chain edits: each runs on a controller thread and returns at once.
    void deleteUnit (uint8_t unit);
    void insertUnit (uint8_t unit);
    void moveUnit (uint8_t from, uint8_t to);
    void changeUnitEffect (uint8_t unit, unsigned effectId, bool isSlot);
    void setUnitParam (uint8_t unit, uint8_t parameterIndex, int value);
    void switchEffect (uint8_t unit, int onOff, int category, bool enqueueOnly);
    void SetBypass (uint8_t unit, int onOff, int category);
    // Moves the editing patch's display window so that the slot shows; returns the shift.
    int scrollDisplayWindow (int slot);
    // The pseudo-targets of the parameter-change messages on this device.
    uint8_t patchPseudoUnit() const;
    uint8_t nameTarget() const;
    bool hasSecondParamForm() const; // patch generation above 0

    // Patch writing. False, with nothing sent, for a patch the device cannot run or one whose
    // number is not in the patch list; a failed exchange throws std::runtime_error.
    bool WritePatch (DevicePatch* patch, bool nameOnly, bool muteAudio, bool disableUI, bool enqueueOnly);
    // The list forms copy their arguments, return at once and run one at a time; each ends with
    // patchListChanged, after which lastListWriteFailed tells whether the write failed.
    void WritePatch (std::vector<DevicePatch>& patches);
    void WritePatch (std::vector<juce::File>& files, std::vector<unsigned int> slots);
    bool lastListWriteFailed() const { return listWriteFailed.load(); }
    // Whether a list form is writing now (the patch pages refuse drops meanwhile).
    bool isListWriteRunning()
    {
        if (! listWriteLock.try_lock())
            return true;
        listWriteLock.unlock();
        return false;
    }
    void writePatchFileToSlot (juce::File& file, unsigned slot, bool muteAudio, bool disableUI);

    enum class SaveCommand
    {
        Begin = 0,
        Save = 1,
        End = 2
    };
    void Save (SaveCommand command, int index);
    void sendPatchSelect (DevicePatch& patch);
    bool isPatchSupported (const DevicePatch& patch) const;
    std::string patchNumberLabel (int index, std::string* columnText = nullptr, std::string* rowText = nullptr,
                                  std::string* bankText = nullptr) const;
    static void formatPatchNumber (std::ostringstream& stream, int value, int width, int kind);

    //==============================================================================
    // Tile queries, clips (controller/tiles); IR slots, tuner and screens (controller/hardware).

    // Fills the tile record of a slot of the patch (-1: the editing patch). False, with `out`
    // as it was, when the patch or the slot is not there. Sends nothing.
    bool GetEffect (EffectInfo& out, uint8_t slot, int patchIndex);
    // The clip's processing load in percent of the device's capacity; 0 while that is unknown.
    float getClipDspLoad (const ClipData& clip) const;

    // Clip files. Writes through a temporary file beside the target; an empty File when the
    // clip could not be written (the old file is kept).
    juce::File writeClipFile (const juce::File& target, const ClipData& clip);
    // Writes units first..last - 1 of the editing patch as a clip; an empty File when nothing
    // was written.
    juce::File exportClip (const juce::File& target, std::string name, uint8_t first, uint8_t last);
    // Parses a clip file and resolves its effects; false, with `out` as it was, when the file is
    // missing, empty or malformed.
    bool readClipFile (const juce::File& file, ClipData& out);
    bool isClipUnsupported (const ClipData& clip) const;
    bool canPlaceEffect (uint32_t effectId, uint8_t slot);
    bool canInsertClip (const ClipData& clip);
    // Inserts the clip after the unit of the editing patch (255: before the first), deleting
    // empty units on the device first when the patch would grow too long; the device then gets
    // the spliced patch. False, with nothing sent, when the clip cannot go in.
    bool insertClip (const ClipData& clip, unsigned unit);

    // Loads an IR file into the slot: at most its first 81920 bytes, as "SOURCE.WAV", which the
    // device then analyses under the name. Blocks for the transfer; never throws.
    bool loadIrFile (int slot, const juce::File& file, std::string name);
    // Renames the slot's IR (the name cut to 9 characters, 7-bit ASCII only); never throws.
    bool renameIr (unsigned slot, std::string name);
    // 0: enter the tuner, 1: leave it; queued, returns at once.
    void switchTuner (int command);
    // Tells the device which page is shown; false when a command it waited for failed.
    bool appScreenChange (unsigned screen, bool wait);

    //==============================================================================
    // Firmware update, emulation change, ALL Initialize (controller/maintenance).

    // Connect hands a device with outdated firmware over to this; it returns when the firmware
    // file has been written or the update failed (stage 3), and leaves the device to the poll
    // until it vanishes. Throws std::runtime_error (also recorded) when no update can start.
    void updateFirmware();
    // Resets the device's data and brings the controller back in step; runs on a controller
    // thread and returns at once. Refused (and logged) while an emulation change or another
    // initialisation runs, as changeEmulation is.
    void AllInitialize();
    bool isMaintenanceRunning() const { return maintenanceBusy.load(); }

private:
    // The reply handlers' parts, by command family.
    bool patchRequestAboutToGo (Command& command);
    void paramChangeReceived (const SysExMessage& reply);
    bool pseudoUnitParamChanged (int origin, int param, uint32_t value, int& code);
    void patchInfoReceived (const SysExMessage& reply);
    void patchLoadReceived (Command& command, const SysExMessage& reply);
    void patchDumpReceived (const SysExMessage& reply);
    void patchDataIntoList (const SysExMessage& reply);
    void patchWriteReplied (Command& command, const SysExMessage& reply);
    void importClipboardReplied (Command& command, const SysExMessage& reply);
    bool writeStepFailed (Command& command, const SysExMessage& reply);
    // What a status reply of a patch write or import leaves its handler to do: nothing (not a
    // status, or the run was failed or sent on to its closing request here), the run's good end,
    // or the next step.
    enum class WriteStep { Ignore, Completed, Next };
    WriteStep writeStepOf (Command& command, const SysExMessage& reply, CommandState& runState);
    void selectionByteReceived (Command& command, const SysExMessage& reply, uint32_t firstReply);
    // A selection of patch `number` taken in; keepsImport: the editor's own, just after importing
    // into it, which neither resets the import nor takes it as unedited (the dump that follows says).
    void takeSelection (unsigned number, bool keepsImport);
    bool selectEditorRequest (Command& command);
    bool paramEditRequest (Command& command);
    void editBufferAfterChange (const SysExMessage& reply, bool fromListener);
    bool decodeIntoEditingPatch (const SysExMessage& reply, uint32_t cursor, uint8_t& flag);
    void productInfoReceived (const SysExMessage& reply);
    void paramInfoReceived (Command& command, const SysExMessage& reply);
    void globalDataReceived (const SysExMessage& reply);
    void editPatchDumpReceived (Command& command, const SysExMessage& reply);
    void displayParamsReceived (Command& command, const SysExMessage& reply);
    // A unit's on/off state read from the display, with editingLock and then dataLock held.
    void displayedOnOff (DevicePatch& patch, uint8_t unit, bool secondSlot, bool on);
    void requestDisplayParamsNow (uint8_t unit);
    void announceEvent (int code, int target);

    // controller/effects
    // The effect-list writes: each runs with fileWriteLock held by its caller.
    bool writeEffect (VdlEffect* effect, FxCmd cmd);
    bool writeEffectLocked (VdlEffect& effect, FxCmd cmd, bool forceNewInstall);
    std::vector<VdlEffect*> writeVdlListLocked (const std::vector<VdlEffect*>& effects, FxCmd cmd);
    bool copyEffectFiles (VdlEffect& effect, bool replace, bool restore);
    bool writeEffectListFile (size_t startingSize);
    bool waitForEffectLoad (VdlEffect& effect);
    VdlEffect* fetchDeviceOnlyModule (const DeviceEffectListEntry& entry, uint64_t version);
    void pauseBeforeFileWrite() const;
    int availabilityOf (const VdlEffect& effect) const; // countFxUsage may be writing it
    std::atomic<bool> effectsComplete { false };
    int fxWritePauseMs = 100;

    // The effect list the device last confirmed (controller/effects/SWKeptEffectList.cpp): a
    // failed list write goes back to it, and a device that lost its list gets it back at
    // connect from the copy kept per model on disk. All under fileWriteLock.
    struct EffectWriteUndo
    {
        int availability = 2;
        bool favorite = false;
        bool wasOnDeviceList = false;
        std::string deviceVersionText;
    };
    juce::MemoryBlock confirmedEffectList;
    std::vector<std::string> copiedEffectFiles; // by the effect write running
    bool effectListUnlinked = false;            // the effect write running reached the device's list
    uint32_t effectListModelId() const;
    void confirmEffectList (const juce::MemoryBlock& list);
    juce::MemoryBlock takeDeviceEffectList();
    bool restoreKeptEffectList (const juce::MemoryBlock& kept);
    bool writeBackEffectList (const juce::MemoryBlock& list);
    EffectWriteUndo effectWriteUndo (VdlEffect& effect);
    void undoEffectWrite (VdlEffect& effect, FxCmd cmd, const EffectWriteUndo& undo);
    bool deviceStillThere() const;

    // controller/link
    struct LinkTimings
    {
        explicit LinkTimings (const Options& options)
            : settleMs (options.connectSettleMs), disconnectPauseMs (options.disconnectPauseMs),
              effectLoadWaitMs (options.effectLoadWaitMs), fileRequestTimeoutMs (options.fileRequestTimeoutMs)
        {
        }
        const int settleMs, disconnectPauseMs, effectLoadWaitMs, fileRequestTimeoutMs;
    };
    // What connect does once the ports are open; false: given up without a result.
    bool runConnectSteps();
    // "FX Param Info" at connect, checked like the other steps; throws std::runtime_error.
    void readEffectDescriptions();
    std::string paramInfoFailure; // the device's text for a failed "FX Param Info", under dataLock
    // The IR records an "FX Param Info" run has listed so far; the MIDI thread's alone.
    uint32_t irRecordsThisRun = 0;
    void paramInfoStarted();
    void prepareEmulatingDevice (std::future<bool>& emulations);
    void waitForEmulations (std::future<bool>& emulations);
    void writeModelFile (const std::string& identityName);
    void waitForEffectLoads();
    void dropModelPictures();
    // Connect's step for a device whose firmware must be updated: false once the update has
    // taken the device over (the connect ends without a result). It hands over to updateFirmware.
    bool handOverToFirmwareUpdate();
    // Sleeps up to ms; false when the link is being stopped or the device vanished meanwhile.
    bool pauseUnlessStopping (int ms);
    // The link is being stopped, or the device vanished during the long operation running.
    bool mustEnd() const { return stopping.load() || operations.isLost(); }
    // The device's ports are gone while a long operation runs: what it waits for fails now.
    void abandonOperation();
    // Keeps the poll running during an operation the poll did not start again itself.
    void keepWatching();
    OperationWatch operations;
    std::mutex watchLock; // keepWatching against stop
    const int watchIntervalMs;
    void clearDeviceRecords();
    // Sends one "Exit ... mode" request; a failure is logged and goes no further.
    void leaveMode (int64_t exitId, const char* mode);
    void drainCommandQueue();
    void receiveFile (std::string name);
    const LinkTimings linkTimings;
    std::mutex fileRequestLock; // one file from the device at a time
    ReceivingStream receivingStream;

    // controller/editing
    bool bringIntoWindow (DevicePatch& patch, int slot); // under dataLock; true when it moved
    void writeListNow (std::vector<DevicePatch> patches);
    void writeFilesNow (std::vector<juce::File> files, std::vector<unsigned int> slots);
    void writeNamesOnly (const DevicePatch& patch);
    std::mutex listWriteLock; // one list form at a time
    std::atomic<bool> listWriteFailed { false };
    void chainEdit (unsigned value, uint8_t parameter, uint8_t target); // announces failures too

    // controller/tiles, controller/hardware
    static bool passesEffectCapability (const VdlEffect& effect, const CapabilityInfo& device);
    bool clipLevelSupported (const ClipData& clip) const;
    bool canPlaceEffectLocked (const DevicePatch& patch, uint32_t effectId, uint8_t slot) const;
    bool analyzeIr (unsigned slot, std::string name);

    // controller/maintenance
    bool beginMaintenance (const char* what);
    void runEmulationChange (int modelId, bool backup);
    void emulationChangeSteps (const EmulatableModel& current, const EmulatableModel& target, bool backup);
    void saveEmulationBackups (const std::string& modelName);
    // Emulation restore by slot: the patch memory kept under a dated name of its own before a
    // change without backup (false, the user told, when it could not be), and the slots the
    // backup does not restore read back from the device.
    juce::MemoryBlock patchMemoryBackup();
    bool saveMemoryBeforeReplacing (const std::string& modelName);
    std::vector<unsigned> loadPatchFile (const juce::File& file); // the slots it leaves alone
    void readKeptSlots (std::vector<unsigned> slots);
    std::vector<VdlEffect*> restoreFavourites (const std::string& modelName);
    void writeFavourites (const std::vector<VdlEffect*>& effects);
    void waitForPendingFxWrites();
    void runAllInitialize();
    void reloadEmbeddedDevice();
    void executeUnchecked (int64_t id);
    std::atomic<bool> maintenanceBusy { false };
    const int maintenanceWaitMs;

private:
    // What the patch queries ask of the connected device.
    class Queries : public PatchQueryContext
    {
    public:
        explicit Queries (SW& owner) : sw (owner) {}
        int getMaxUnits() const override { return sw.getMaxUnits(); }
        uint32_t getDeviceId() const override { return sw.getDeviceId(); }
        bool isGlobalSettingOn (int type) const override;
        VdlEffectList* getDeviceEffects() const override { return &sw.deviceEffects; }
        const VdlEffectList* getCurrentModelEffects() const override;
        VdlEffect* getBypassEffect() const override { return &sw.bypassEffect; }
        unsigned unitIndexOfSlot (unsigned slot) const override;

    private:
        SW& sw;
    };

    // Lets the server's port-name hook find out whether this object is still there.
    struct HookToken
    {
        std::mutex lock;
        SW* owner = nullptr;
    };

    static std::vector<std::string> takeSingletons (Options& options);
    void registerCommands();
    void installSeams();
    void removeSeams();
    void notifyAll (std::function<void (StrumwellDeviceDelegate&)> call);
    std::shared_ptr<CompletionEvent> currentCompletion() const;
    [[noreturn]] void failWith (const std::string& text);
    const DevicePatch* editingPatchLocked() const;

    // The general replies, one each.
    void identityReceived (const SysExMessage& reply);
    void effectSupportReceived (const SysExMessage& reply);
    void patchSupportReceived (const SysExMessage& reply);
    void emulationModelReceived (const SysExMessage& reply);
    void emulationCheckReceived (const SysExMessage& reply);
    void versionsReceived (const SysExMessage& reply);
    void respondenceReceived (const SysExMessage& reply);

    // The extended replies and device messages.
    void songListReceived (const SysExMessage& reply);
    void irListReceived (const SysExMessage& reply, int maskWordCount);
    void preselectReceived (const SysExMessage& message);
    void asyncModeChanged (int uiState);
    void rhythmLooperReceived (const SysExMessage& message);
    void reconnectRequested();

    ServerConnection& server;

    std::atomic<uint32_t> deviceId { 0 };
    std::string firmwareVersion; // the three texts: under dataLock
    std::string presetVersion;
    std::string panelVersion;
    std::array<uint16_t, 4> fileSystemInfo {}; // under dataLock, like the descriptor
    std::atomic<uint32_t> totalSpace { 0 }, freeSpace { 0 };
    std::array<uint32_t, 3> fileSystemDescriptor {};
    std::atomic<uint16_t> dspCapacity { 0 };
    std::atomic<uint8_t> productByte { 0 };
    std::atomic<uint8_t> displayWindowWidth { 0 };
    std::atomic<uint32_t> bassDevice { 0 };
    VdlEffectList deviceEffects;
    std::vector<DisplaySlot> displayTable;
    PatchBank patchBank;
    DeviceData deviceData;
    VdlEffect bypassEffect;
    VdlEffect invalidEffect;
    std::atomic<bool> forcedReselect { false };
    juce::MemoryBlock deviceEffectListFile;
    std::atomic<bool> started { false };
    std::atomic<bool> inEditor { false };
    std::atomic<bool> fxParamInfoLoaded { false };
    // Changed only under editingLock and then dataLock (that order, always); read under either.
    DevicePatch uneditedCopy;
    std::mutex editingLock;
    std::mutex disconnectionLock;
    std::mutex displayParamLock;
    std::atomic<bool> editingPatchSettled { true };
    std::atomic<int32_t> pendingFxWrites { 0 };
    std::atomic<int32_t> emulatedModelId { 255 };
    std::shared_ptr<CompletionEvent> completion; // under completionLock
    bool completionClosed = false;               // under completionLock: the controller is going
    mutable std::mutex completionLock;
    std::atomic<int32_t> deviceSelectedPatch { -1 };
    EditorSelections editorSelections; // what "Patch Select Editor" sent, for its echoes

    // Guards the identity texts, the capability records, the patch bank, the display table and
    // the IR and song lists. Never held across a command, a sleep or a notification.
    mutable std::recursive_mutex dataLock;

    // Device files: the forms that run with transferLock held.
    using WriteRun = std::pair<CommandState, std::shared_ptr<const Command>>;
    // With `missing` given, a file the device says it does not have gives null and sets it.
    std::shared_ptr<const Command> readDeviceFileLocked (const std::string& deviceName, int timeoutMs,
                                                         bool* missing = nullptr);
    // The "FFS Find" run; null when the device says it has no such file. Throws otherwise.
    std::shared_ptr<const Command> findDeviceFileLocked (const std::string& deviceName);
    WriteRun runDeviceWrite (const std::string& name, bool unlinkFirst, bool ownsData,
                             std::shared_ptr<juce::MemoryBlock> data, int timeoutMs);
    [[noreturn]] void failDeviceWrite (const WriteRun& run);
    void unlinkDeviceFile (const std::string& name);
    // Runs one transfer ("FFS Read", "FFS Write") to its end: its time limit for the whole run,
    // transferSilenceMs without a message either way, or the device vanishing, whichever comes
    // first; one that ends otherwise than completed closes its handle when it can. A run that
    // did not end in time reports Timeout.
    WriteRun runTransfer (CommandRequest request);
    void closeAfterFailedTransfer (const Command& run);
    void registerTransferClose();
    TransferWatch transferWatch;
    const int transferSilenceMs;
    std::mutex fileWriteLock;
    std::mutex transferLock;
    const int fileWriteTimeoutMs;

    Queries queries { *this };
    std::shared_ptr<HookToken> hookToken = std::make_shared<HookToken>();
    std::atomic<bool> generationSet { false };

    TaskThreads tasks; // last: joined before the rest goes
};
