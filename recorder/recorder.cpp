// Forwarding to the inner plug-in and recording around it.
#include "recorder/recorder.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "platform/platform.h"
#include "text/excerpt.h"

namespace veld::recorder {
namespace {

constexpr char kOurAudioName[] = "VELD HLE Audio";

void show(RecorderState& state, const std::string& text, void* owner) {
    if (!state.shown.insert(text).second) return;
    platform::backend().message_box(owner, text.c_str(), kCaption, platform::kMbOk);
}

std::string quoted_path(const std::string& path) {
    return text::excerpt(path, text::kPathExcerptLimit);
}

std::uint32_t read_register(const std::uint32_t* reg) {
    return reg != nullptr ? *reg : 0;
}

capture::AiRegisters ai_registers(const FullAudioHostInfo& host) {
    return {read_register(host.ai_dram_addr_reg), read_register(host.ai_len_reg),
            read_register(host.ai_control_reg),   read_register(host.ai_status_reg),
            read_register(host.ai_dacrate_reg),   read_register(host.ai_bitrate_reg)};
}

// The capture ends; a reason it stopped early is told once. Call with state.lock held.
void end_capture(RecorderState& state) {
    if (!state.capture) return;
    state.capture->stop();
    if (const std::optional<std::string> why = state.capture->failure())
        show(state,
             "Recording stopped: " + *why + ".\nThe capture " + quoted_path(state.capture_path) +
                 " keeps what was written before.",
             state.host.window);
    state.capture.reset();
}

// A capture that has stopped on its own (the disk failed or did not keep up) is ended
// here: the user is told once, the game's sound goes on. With the disk stalled the
// writer thread may never come back, so it is left to finish on its own. Call with
// state.lock held, before asking recording().
void end_failed_capture(RecorderState& state) {
    if (!state.capture) return;
    const std::optional<std::string> why = state.capture->failure();
    if (!why) return;
    show(state,
         "Recording stopped: " + *why + ".\nThe game's sound goes on; the capture " +
             quoted_path(state.capture_path) + " keeps what was written before.",
         state.host.window);
    if (state.capture->stalled()) {
        state.capture->abandon();
        static_cast<void>(state.capture.release());  // see above: never joined
    } else {
        state.capture.reset();
    }
}

void start_capture(RecorderState& state) {
    end_capture(state);
    if (!state.inner || state.host.rdram == nullptr || state.host.dmem == nullptr) return;
    const std::string& folder = state.settings.captures;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        show(state, "Cannot write captures to " + quoted_path(folder) + ": " + ec.message(),
             state.host.window);
        return;
    }
    // The set is known and stays for the capture: how it is recorded is chosen here.
    state.mode = &recording_mode(state.command_set);
    capture::WriterOptions options;
    options.compress = state.settings.compress;
    options.sync = platform::sync_to_disk;  // a capture that outlives a power cut
    options.every_ai_call = true;           // the replay must add no call of its own
    options.now = state.clock;
    if (state.mode->lists) options.command_set = command_set_name(state.command_set);
    const std::string path = new_capture_path(folder);
    std::string error;
    std::unique_ptr<capture::StreamWriter> writer =
        capture::StreamWriter::create(path, options, error);
    if (!writer) {
        show(state, "Cannot write captures to " + quoted_path(folder) + ": " + error,
             state.host.window);
        return;
    }
    state.capture = std::make_unique<CaptureThread>(std::move(writer), kQueueLimit, state.clock);
    state.capture_path = path;
    state.first_task = true;
    // A replay of the known sets starts from zero memory; of pages, from the image
    // the first task records.
    if (state.mode->lists) state.tracker.reset_to_zero();
}

// Before the inner plug-in runs the task: what it can read that changed.
void record_task(RecorderState& state) {
    const std::uint8_t* rdram = state.host.rdram;
    AudioTask header;
    std::memcpy(&header, state.host.dmem + kTaskHeaderOffset, sizeof header);
    if (state.first_task && !state.mode->lists) {
        state.tracker.reset_to(rdram);
        if (!state.capture->initial_rdram({rdram, rdram + kRdramSize})) return;
    }
    ChangeBatch batch = state.capture->take_batch();
    state.mode->before_task(state, header, batch);
    state.first_task = false;
    state.capture->task(std::move(batch), header);
}

// Pages: every page that changed since the last look, before and after the task.
void pages_before(RecorderState& state, const AudioTask&, ChangeBatch& batch) {
    state.tracker.collect_pages(state.host.rdram, &batch);
}
void pages_after(RecorderState& state) {
    state.tracker.collect_pages(state.host.rdram, nullptr);
}

// A known set: what its list can read, found by walking it; after the task, what it
// may have written is what a replay will hold there too.
void rsp00_before(RecorderState& state, const AudioTask& header, ChangeBatch& batch) {
    state.ranges.clear();
    scan_rsp00(state.host.rdram, header, state.rsp00_registers, state.first_task, state.ranges);
    state.tracker.collect(state.host.rdram, state.ranges.reads.merged(), batch);
}
void extended_before(RecorderState& state, const AudioTask& header, ChangeBatch& batch) {
    state.ranges.clear();
    scan_extended(state.host.rdram, header, state.extended_registers, state.ranges);
    state.tracker.collect(state.host.rdram, state.ranges.reads.merged(), batch);
}
void lists_after(RecorderState& state) {
    state.tracker.take(state.host.rdram, state.ranges.writes.merged());
}

constexpr RecordingMode kPagesMode{false, pages_before, pages_after};
constexpr RecordingMode kRsp00Mode{true, rsp00_before, lists_after};
constexpr RecordingMode kExtendedMode{true, extended_before, lists_after};

// After the inner plug-in ran the task.
void after_task(RecorderState& state) {
    state.mode->after_task(state);
}

// Whether a capture is being written.
bool recording(const RecorderState& state) {
    return state.capture != nullptr;
}

}  // namespace

RecorderState::~RecorderState() {
    platform::ScopedLock guard(lock);
    end_capture(*this);
}

const RecordingMode& recording_mode(CommandSet set) {
    switch (set) {
        case CommandSet::rsp00:
            return kRsp00Mode;
        case CommandSet::extended:
            return kExtendedMode;
        case CommandSet::pages:
        case CommandSet::automatic:
            break;
    }
    return kPagesMode;
}

CommandSet resolve_command_set(CommandSet setting, const InnerPlugin* inner) {
    if (setting != CommandSet::automatic) return setting;
    if (inner == nullptr ||
        std::strncmp(inner->info.name, kOurAudioName, sizeof(kOurAudioName) - 1) != 0)
        return CommandSet::pages;
    const std::string stem = std::filesystem::path(inner->path).stem().string();
    if (stem == "veld_audio_rsp00") return CommandSet::rsp00;
    if (stem == "veld_audio_extended") return CommandSet::extended;
    return CommandSet::pages;
}

std::optional<std::string> command_set_warning(CommandSet setting, const InnerPlugin* inner) {
    if (setting != CommandSet::rsp00 && setting != CommandSet::extended) return std::nullopt;
    const CommandSet played = resolve_command_set(CommandSet::automatic, inner);
    if (played == CommandSet::pages || played == setting) return std::nullopt;
    return std::string("command_set = ") + command_set_name(setting) + ", but the audio plug-in " +
           quoted_path(inner->path) + " plays " + command_set_name(played) +
           ": its captures may replay to other sound. Set command_set = auto (or " +
           command_set_name(played) + ").";
}

namespace {

constexpr int kChainHops = 16;  // a chain told further than this is cut short

bool same_file(const std::string& a, const std::string& b) {
    std::error_code ec;
    return a == b || std::filesystem::equivalent(a, b, ec);
}

// The chain of plug-ins from this recorder back to it, as the recorders' settings
// name them: "A" -> "B" -> "A". A hop that is no recorder of our file name has no
// settings of ours to follow, so the chain goes on from there with "...".
std::string loop_text(const RecorderState& state) {
    const std::filesystem::path own_name = std::filesystem::path(state.library_path).filename();
    std::string text = quoted_path(state.library_path);
    std::string hop = state.settings.plugin;
    for (int n = 0; n < kChainHops && !hop.empty(); ++n) {
        text += " -> " + quoted_path(hop);
        if (same_file(hop, state.library_path)) return text;
        if (std::filesystem::path(hop).filename() != own_name) break;
        hop = load_settings(hop).plugin;
    }
    return text + " -> ... -> " + quoted_path(state.library_path);
}

}  // namespace

void ensure_loaded(RecorderState& state) {
    if (state.loading) state.reentered = true;
    if (state.loaded || state.loading) return;
    state.loading = true;
    state.settings = load_settings(state.library_path);
    if (state.settings.plugin.empty()) {
        state.load_error = "No audio plug-in to record is named: put a line plugin = FILE in " +
                           quoted_path(state.settings.settings_file) + ".";
    } else {
        state.inner = load_inner_plugin(state.settings.plugin, state.self, state.load_error);
    }
    if (state.reentered) {
        // The inner plug-in, or one it loads in turn, called us back while we loaded it:
        // the chain of plug-ins comes back here, and forwarding would never end. Its
        // calls back to us meanwhile did nothing (we were loading).
        if (state.inner) {
            state.inner->exports.CloseDLL();
            state.inner.reset();
        }
        state.load_error =
            "The recorder cannot record itself: its audio plug-in leads back to it, " +
            loop_text(state) + ". Name the audio plug-in to record instead.";
    }
    state.command_set = resolve_command_set(state.settings.command_set, state.inner.get());
    if (std::optional<std::string> warning =
            command_set_warning(state.settings.command_set, state.inner.get()))
        state.settings.problems.push_back(std::move(*warning));
    state.loading = false;
    state.loaded = true;
}

void get_dll_info(RecorderState& state, PluginInfo* info) {
    // The first call loads the inner plug-in, and its check is the forwarded call.
    const bool just_loaded = !state.loaded && !state.loading;
    ensure_loaded(state);
    if (info == nullptr) return;
    if (!state.inner) {
        info->version = 0x0101;
        info->type = kPluginTypeAudio;
        std::memcpy(info->name, kNoPluginName, sizeof(kNoPluginName));
        info->plain_memory = 0;
        info->swapped_memory = 1;
        return;
    }
    const PluginInfo inner =
        just_loaded ? state.inner->info : ask_plugin_info(state.inner->exports.GetDllInfo);
    info->version = inner.version;
    info->type = kPluginTypeAudio;
    // The memory flags are the inner plug-in's: the host hands both the same memory.
    info->plain_memory = inner.plain_memory;
    info->swapped_memory = inner.swapped_memory;
    // Whatever the inner name, the composed one is cut to the record's 100 bytes.
    const std::string name = std::string(kRecorderName) + " - " + inner.name;
    const std::size_t n = std::min(name.size(), sizeof(info->name) - 1);
    std::memcpy(info->name, name.data(), n);
    info->name[n] = '\0';
}

std::int32_t initiate_audio(RecorderState& state, const FullAudioHostInfo& record) {
    ensure_loaded(state);
    if (state.loading) return 0;  // called back by the plug-in we are loading
    std::int32_t result = 0;
    if (state.inner) {
        result = state.inner->exports.InitiateAudio(record);
    } else {
        show(state, state.load_error, record.window);
    }
    if (!state.settings.problems.empty()) show(state, settings_report(state), record.window);
    platform::ScopedLock guard(state.lock);
    state.host = record;
    start_capture(state);
    return result;
}

void process_alist(RecorderState& state) {
    platform::ScopedLock guard(state.lock);
    end_failed_capture(state);
    const bool record = recording(state);
    if (record) record_task(state);
    guard.unlock();
    if (state.inner) state.inner->exports.ProcessAList();
    guard.lock();
    if (record && state.capture) after_task(state);
}

void ai_dacrate_changed(RecorderState& state, std::int32_t system_type) {
    {
        platform::ScopedLock guard(state.lock);
        end_failed_capture(state);
        if (recording(state))
            state.capture->ai_event(capture::AiEvent::dac_rate_changed, ai_registers(state.host),
                                    {});
    }
    if (state.inner) state.inner->exports.AiDacrateChanged(system_type);
}

void ai_len_changed(RecorderState& state) {
    {
        platform::ScopedLock guard(state.lock);
        end_failed_capture(state);
        if (recording(state)) {
            const capture::AiRegisters regs = ai_registers(state.host);
            // The buffer where a replay puts it back: the interface's 24-bit address
            // inside the image, its 18-bit length in whole 8-byte units, up to the top.
            const std::uint32_t address = wrap_rdram(regs.dram_address & 0xFFFFFF);
            const std::uint32_t length = std::min(regs.length & 0x3FFF8, kRdramSize - address);
            const std::uint8_t* rdram = state.host.rdram;
            std::vector<std::uint8_t> buffer(rdram + address, rdram + address + length);
            // The replay's memory holds these bytes from here on.
            if (state.mode->lists || !state.first_task) {
                const RdramRange written[] = {{address, address + length}};
                state.tracker.take(rdram, written);
            }
            state.capture->ai_event(capture::AiEvent::length_changed, regs, std::move(buffer));
        }
    }
    if (state.inner) state.inner->exports.AiLenChanged();
}

void ai_update(RecorderState& state, std::int32_t wait) {
    if (state.inner) state.inner->exports.AiUpdate(wait);
}

std::uint32_t ai_read_length(RecorderState& state) {
    return state.inner ? state.inner->exports.AiReadLength() : 0;
}

void dll_about(RecorderState& state, void* window) {
    ensure_loaded(state);
    const std::string text = about_text(state);
    platform::backend().message_box(window, text.c_str(), kCaption, platform::kMbOk);
}

void dll_test(RecorderState& state, void* window) {
    ensure_loaded(state);
    if (state.inner) state.inner->exports.DllTest(window);
}

void rom_closed(RecorderState& state) {
    if (state.inner) state.inner->exports.RomClosed();
}

void close_dll(RecorderState& state) {
    // An inner plug-in that loops back to us, refused by another recorder in the
    // chain while we load it: we are not the host's to close yet.
    if (state.loading) return;
    {
        platform::ScopedLock guard(state.lock);
        end_capture(state);
    }
    if (state.inner) state.inner->exports.CloseDLL();
}

std::string about_text(RecorderState& state) {
    const RecorderSettings& s = state.settings;
    std::string t =
        "Veld Recorder\n"
        "Records what the host hands the audio plug-in into a capture for veld-host, and "
        "passes every call on to that plug-in.\n\n";
    t += "Settings: " + s.settings_file + (s.settings_found ? "\n" : " (none: defaults)\n");
    if (state.inner) {
        t += "Audio plug-in: " + quoted_path(state.inner->path) + " (" +
             text::excerpt(state.inner->info.name) + ")\n";
    } else {
        t += "Audio plug-in: none. " + state.load_error + "\n";
    }
    t += std::string("Command set: ") + command_set_name(state.command_set);
    if (s.command_set == CommandSet::automatic) t += " (auto)";
    t += "\nCapture folder: " + quoted_path(s.captures) + "\n";
    t += std::string("Compression: ") +
         (!s.compress                 ? "none (compress = no)"
          : capture::zstd_available() ? "zstd"
                                      : "none (this build has no zstd)") +
         "\n";
    {
        platform::ScopedLock guard(state.lock);
        t += "Current capture: " + (state.capture ? quoted_path(state.capture_path) : "none");
    }
    for (const std::string& p : s.problems) t += "\n" + p;
    return t;
}

std::string settings_report(const RecorderState& state) {
    std::string t = "Some settings were not understood; the recorder goes on without them:";
    for (const std::string& p : state.settings.problems) t += "\n" + p;
    return t;
}

std::string new_capture_path(const std::string& folder) {
    const std::time_t now = std::time(nullptr);
    char stamp[32] = "veld";
    if (const std::tm* local = std::localtime(&now))
        std::strftime(stamp, sizeof stamp, "veld-%Y%m%d-%H%M%S", local);
    const std::filesystem::path dir(folder);
    std::filesystem::path path = dir / (std::string(stamp) + ".vcap");
    std::error_code ec;
    for (int n = 2; std::filesystem::exists(path, ec) && n < 10000; ++n)
        path = dir / (std::string(stamp) + "-" + std::to_string(n) + ".vcap");
    return path.string();
}

}  // namespace veld::recorder
