// The recorder plug-in's behaviour, export by export, as plain functions over one
// RecorderState: it forwards every call to the inner audio plug-in, in the host's
// order and with the host's arguments, and records what the host handed over into
// a capture (docs/recorder.md). The library holds one instance
// (recorder/recorder_exports.cpp); tests make their own.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "abi/host_records.h"
#include "platform/platform.h"
#include "recorder/capture_thread.h"
#include "recorder/change_tracker.h"
#include "recorder/inner_plugin.h"
#include "recorder/read_ranges.h"
#include "recorder/recorder_settings.h"

namespace veld::recorder {

inline constexpr char kNoPluginName[] = "Veld Recorder (no plug-in)";
inline constexpr char kCaption[] = "Veld Recorder";
// Bytes of recorded tasks that may wait for the disk before the host's thread does.
inline constexpr std::size_t kQueueLimit = 64u << 20;

struct RecorderState;

// How a recording follows the memory a task reads, chosen once for each capture, when
// it starts and the command set is known (recording_mode()): pages (the whole image first, then
// every page that changed) or a known set's list walk.
struct RecordingMode {
    bool lists;  // a known set: its lists are walked, the replay starts from zero
    // Before the inner plug-in runs the task: the changes it can read, into `batch`.
    void (*before_task)(RecorderState& state, const AudioTask& header, ChangeBatch& batch);
    // After it ran: what it may have written.
    void (*after_task)(RecorderState& state);
};
const RecordingMode& recording_mode(CommandSet set);

struct RecorderState {
    // Set before the first call: the recorder's own library file (its settings lie
    // beside it) and its own GetDllInfo, which it refuses to wrap.
    std::string library_path;
    const void* self = nullptr;

    // The first call that needs them loads the settings and the inner plug-in.
    bool loaded = false;
    bool loading = false;    // a call that comes back to us while loading does nothing
    bool reentered = false;  // one did: the chain of plug-ins comes back here
    RecorderSettings settings;
    std::unique_ptr<InnerPlugin> inner;
    std::string load_error;                      // why there is no inner plug-in
    CommandSet command_set = CommandSet::pages;  // what the recording does
    const RecordingMode* mode = &recording_mode(CommandSet::pages);  // the capture's

    // InitiateAudio's record, as the host gave it.
    FullAudioHostInfo host{};

    // The capture being written: its thread, path, and the state of the recording.
    std::unique_ptr<CaptureThread> capture;
    std::string capture_path;
    // The clock of a capture's flushes, the writer's own and its thread's; none: the
    // steady clock. A test hands one that stands still, so the calls a capture makes
    // are the same in every run.
    CaptureThread::Now clock = nullptr;
    bool first_task = true;
    ChangeTracker tracker;
    TaskRanges ranges;
    Rsp00WalkRegisters rsp00_registers;
    ExtendedWalkRegisters extended_registers;

    std::set<std::string> shown;  // every message is shown once
    // Held while recording: the host may call AiLenChanged on another thread than
    // ProcessAList. Never held while the inner plug-in runs.
    platform::Mutex lock;

    ~RecorderState();
};

void get_dll_info(RecorderState& state, PluginInfo* info);
std::int32_t initiate_audio(RecorderState& state, const FullAudioHostInfo& record);
void process_alist(RecorderState& state);
void ai_dacrate_changed(RecorderState& state, std::int32_t system_type);
void ai_len_changed(RecorderState& state);
void ai_update(RecorderState& state, std::int32_t wait);
std::uint32_t ai_read_length(RecorderState& state);
void dll_about(RecorderState& state, void* window);
void dll_config(RecorderState& state, void* window);
void dll_test(RecorderState& state, void* window);
void rom_closed(RecorderState& state);
void close_dll(RecorderState& state);

// Loads settings and the inner plug-in unless done (no message box).
void ensure_loaded(RecorderState& state);
// What the recording does with this setting and inner plug-in: an automatic setting
// takes the set of a Veld audio build by its file name, and pages for anything else.
CommandSet resolve_command_set(CommandSet setting, const InnerPlugin* inner);
// The one box InitiateAudio shows for settings not understood.
std::string settings_report(const RecorderState& state);
// The warning for a command_set that names another set than the one the inner Veld
// build plays (a capture recorded so replays to other sound); nullopt when it fits,
// is auto or pages, or the inner plug-in is not one of ours.
std::optional<std::string> command_set_warning(CommandSet setting, const InnerPlugin* inner);
// What DllAbout shows.
std::string about_text(RecorderState& state);
// "veld-YYYYMMDD-HHMMSS.vcap" (local time), or with "-2", "-3"... when taken.
std::string new_capture_path(const std::string& folder);

}  // namespace veld::recorder
