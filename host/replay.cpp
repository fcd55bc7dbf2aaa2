#include "host/replay.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "host/file_bytes.h"
#include "host/plugin_loader.h"
#include "host/ring_watch.h"
#include "host/stop_request.h"

#ifdef _WIN32
#include <windows.h>

#include "host/win_dsound_capture.h"
#include "host/win_imports.h"
#else
#include <unistd.h>

#include <cerrno>
#endif

namespace veld::host {
namespace {

#ifndef _WIN32
// A temporary file of the host's own under $TMPDIR, removed with the object.
class TempFile {
  public:
    explicit TempFile(const char* what) {
        const char* dir = std::getenv("TMPDIR");
        std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/veld-" + what + "-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        const int fd = mkstemp(name.data());
        if (fd < 0)
            throw std::runtime_error("cannot create a temporary file " + pattern + ": " +
                                     reason(errno));
        ::close(fd);
        path_ = name.data();
    }
    ~TempFile() { std::remove(path_.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// An environment variable set for the life of the object, then put back.
class EnvOverride {
  public:
    EnvOverride(const char* name, const std::string& value) : name_(name) {
        const char* old = std::getenv(name);
        had_old_ = old != nullptr;
        if (had_old_) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~EnvOverride() {
        if (had_old_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }
    EnvOverride(const EnvOverride&) = delete;
    EnvOverride& operator=(const EnvOverride&) = delete;

  private:
    const char* name_;
    bool had_old_ = false;
    std::string old_;
};

// The Linux sound stand-in's capture mode: with VELD_SOUND_CAPTURE naming a file
// when the plug-in creates its device, every Unlock of the ring appends the bytes
// written to that file. The variable is set only around InitiateAudio. Silent:
// SDL's dummy driver, which plays nothing, is asked for around InitiateAudio instead.
class StreamRecorder {
  public:
    StreamRecorder(bool active, bool silent) : silent_(silent && !active) {
        if (active) file_ = std::make_unique<TempFile>("stream");
    }

    void before_initiate(const PluginLibrary&) {
        if (file_)
            env_ = std::make_unique<EnvOverride>("VELD_SOUND_CAPTURE", file_->path());
        else if (silent_)
            env_ = std::make_unique<EnvOverride>("SDL_AUDIODRIVER", "dummy");
    }
    void after_initiate() { env_.reset(); }
    void ready() const {}
    void after_task() {}
    std::size_t size() const {
        std::error_code error;
        const auto n = file_ ? std::filesystem::file_size(file_->path(), error) : 0;
        return error ? 0 : static_cast<std::size_t>(n);
    }
    // What the plug-in played. A read that fails is told, never taken for the end
    // of a stream that then looks shorter.
    std::vector<std::uint8_t> take() {
        if (!file_) return {};
        std::error_code missing;
        if (!std::filesystem::exists(file_->path(), missing))
            throw std::runtime_error("the plug-in's stream could not be recorded: writing " +
                                     file_->path() + " failed (is $TMPDIR full?)");
        return read_file_bytes(file_->path(), "the plug-in's stream");
    }

  private:
    bool silent_;
    std::unique_ptr<TempFile> file_;
    std::unique_ptr<EnvOverride> env_;
};

// The plug-in's message boxes, taken by the host: the Linux stand-in writes each as a
// line "[caption] text" to $VELD_MESSAGE_CAPTURE instead of showing it.
class MessageRecorder {
  public:
    explicit MessageRecorder(const PluginLibrary&)
        : file_("messages"), env_("VELD_MESSAGE_CAPTURE", file_.path()) {}

    // The lines that came since the last call.
    std::vector<std::string> take() {
        std::vector<std::string> lines;
        std::error_code error;
        if (std::filesystem::file_size(file_.path(), error) <= read_) return lines;  // most tasks
        std::ifstream in(file_.path(), std::ios::binary);
        in.seekg(static_cast<std::streamoff>(read_));
        for (std::string line; std::getline(in, line);) {
            if (in.eof()) break;  // a line still being written
            read_ += line.size() + 1;
            lines.push_back(line);
        }
        return lines;
    }

  private:
    TempFile file_;
    EnvOverride env_;
    std::size_t read_ = 0;
};
#else
// On Windows the plug-in gets a recording DirectSound of ours in place of the
// system's: its import of DSOUND.dll!DirectSoundCreate is redirected.
// Silent: the same recording, its bytes dropped after every task.
class StreamRecorder {
  public:
    StreamRecorder(bool active, bool silent) : active_(active), silent_(silent && !active) {}
    // A plug-in whose stream cannot be recorded is still initiated first, so that
    // its own reason (a recorder's setup, say) reaches the user before ours.
    void before_initiate(const PluginLibrary& library) {
        if (!active_ && !silent_) return;
        try {
            patch_ = std::make_unique<DsoundCapture>(library.native());
        } catch (const std::runtime_error& e) {
            unrecordable_ = e.what();
        }
    }
    void after_initiate() {}
    void ready() const {
        if (!unrecordable_.empty()) throw std::runtime_error(unrecordable_);
    }
    void after_task() {
        if (silent_ && patch_) (void)patch_->take();
    }
    std::size_t size() const { return active_ && patch_ ? patch_->size() : 0; }
    std::vector<std::uint8_t> take() {
        return active_ && patch_ ? patch_->take() : std::vector<std::uint8_t>{};
    }

  private:
    bool active_;
    bool silent_;
    std::unique_ptr<DsoundCapture> patch_;
    std::string unrecordable_;  // why the stream cannot be recorded
};

std::vector<std::string>* g_messages = nullptr;

int WINAPI taken_message_box(HWND, LPCSTR text, LPCSTR caption, UINT) {
    std::string line = "[";
    line += caption != nullptr ? caption : "";
    line += "] ";
    for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p)
        line += (*p == '\n' || *p == '\r') ? ' ' : *p;
    if (g_messages != nullptr) g_messages->push_back(line);
    return IDOK;
}

// The plug-in's message boxes, taken by the host: its import of USER32.dll!MessageBoxA
// is redirected to a function that keeps the box as a line "[caption] text".
class MessageRecorder {
  public:
    explicit MessageRecorder(const PluginLibrary& library)
        : patch_(library.native(), "user32.dll", "MessageBoxA", 0,
                 reinterpret_cast<void*>(&taken_message_box)) {
        g_messages = &lines_;
    }
    ~MessageRecorder() { g_messages = nullptr; }
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(lines_);
        return out;
    }

  private:
    ImportPatch patch_;
    std::vector<std::string> lines_;
};
#endif

// Closes the plug-in as an emulator does when it stops, however the replay ends:
// RomClosed, then CloseDLL.
class PluginCloser {
  public:
    explicit PluginCloser(const AudioPlugin& plugin) : plugin_(&plugin) {}
    ~PluginCloser() {
        if (plugin_ != nullptr) close();
    }
    PluginCloser(const PluginCloser&) = delete;
    PluginCloser& operator=(const PluginCloser&) = delete;
    void close() {
        const AudioPlugin* p = plugin_;
        plugin_ = nullptr;
        p->rom_closed();
        p->close();
    }

  private:
    const AudioPlugin* plugin_;
};

void apply_task(HostImages& images, const capture::RecordView& task) {
    // The reader has checked every range against the 8 MB image.
    for (const capture::ChangeView change : task.changes)
        std::copy(change.bytes.begin(), change.bytes.end(), images.rdram.begin() + change.offset);
    std::memcpy(images.dmem.data() + kTaskHeaderOffset, &task.header, sizeof(AudioTask));
}

// The registers as the host held them at the call, and for a length change the
// buffer back where it lay (the interface's 24-bit address, inside the image).
void apply_event(HostImages& images, const capture::RecordView& event) {
    const capture::AiRegisters& r = event.registers;
    images.ai_dram_addr = r.dram_address;
    images.ai_len = r.length;
    images.ai_control = r.control;
    images.ai_status = r.status;
    images.ai_dacrate = r.dac_rate;
    images.ai_bitrate = r.bit_rate;
    const std::uint32_t at = wrap_rdram(r.dram_address & 0xFFFFFF);
    const std::size_t n = std::min<std::size_t>(event.buffer.size(), kRdramSize - at);
    std::copy_n(event.buffer.begin(), n, images.rdram.begin() + at);
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

}  // namespace

std::vector<std::uint8_t> replay(const std::string& plugin_path, const CaptureInput& input,
                                 const ReplayOptions& options) {
    auto images = std::make_unique<HostImages>();
    auto reader = input.reader();
    capture::RecordView capture_record;
    bool have = reader->next(capture_record);
    if (have && capture_record.kind == capture::RecordKind::initial_rdram) {
        std::copy(capture_record.image.begin(), capture_record.image.end(), images->rdram.begin());
        have = reader->next(capture_record);
    }

    StreamRecorder recorder(options.record, options.silent);
    AudioPlugin plugin(plugin_path);
    // The watch lets go after CloseDLL, on every way out, while the library is loaded.
    struct WatchRelease {
        RingWatch* watch;
        ~WatchRelease() {
            if (watch != nullptr) watch->after_close();
        }
    } watch_release{options.watch};
    MessageRecorder messages(plugin.library());
    HostWindow window;
    const FullAudioHostInfo record = make_host_record(*images, window.handle());
    auto report = [&](std::size_t task) {
        for (const std::string& line : messages.take()) {
            if (options.on_message) options.on_message(task, line);
            if (task != kNoTask && !options.keep_going)
                throw std::runtime_error("task " + std::to_string(task) +
                                         ": the plug-in raised a message box over its list: " +
                                         line + " (--keep-going replays the rest)");
        }
    };

    // The emulator's order: identify, initiate with the console memories, tell
    // the DAC rate, then the capture's calls in order; RomClosed and CloseDLL last.
    (void)plugin.info();
    recorder.before_initiate(plugin.library());
    if (options.watch != nullptr) options.watch->before_initiate(plugin.library());
    const bool opened = plugin.initiate(record);
    recorder.after_initiate();
    if (!opened) {
        std::string why;
        for (const std::string& line : messages.take()) why += " " + line;
        plugin.close();
        // The plug-in's own words, when it gave any (a recorder's setup): they say why.
        throw std::runtime_error(plugin_path + ": InitiateAudio failed: " +
                                 (why.empty() ? "the plug-in could not open its sound output"
                                              : "the plug-in says" + why));
    }
    PluginCloser closer(plugin);
    report(kNoTask);
    recorder.ready();
    // A capture of every audio interface call the game made holds its DAC rates: the
    // replay makes exactly those calls. One of tasks alone gets the one an emulator
    // makes when a game starts.
    if (!reader->header().every_ai_call) plugin.dacrate_changed(0);

    const auto total = static_cast<std::size_t>(input.summary().tasks);
    std::size_t i = 0;
    for (; have; have = reader->next(capture_record)) {
        check_stop();
        switch (capture_record.kind) {
            case capture::RecordKind::initial_rdram:  // before any task: the reader checks
                std::copy(capture_record.image.begin(), capture_record.image.end(),
                          images->rdram.begin());
                break;
            case capture::RecordKind::task:
                apply_task(*images, capture_record);
                if (options.before_task) options.before_task(i);
                plugin.process_alist();
                if (options.after_task) options.after_task(i);
                recorder.after_task();
                report(i);
                if (options.inspect_rdram) options.inspect_rdram(i, images->rdram);
                ++i;
                if (options.marks != nullptr) options.marks->push_back(recorder.size());
                if (options.progress) options.progress(i, std::max(i, total));
                break;
            case capture::RecordKind::ai_event:
                apply_event(*images, capture_record);
                if (capture_record.event == capture::AiEvent::dac_rate_changed)
                    plugin.dacrate_changed(0);
                else
                    plugin.len_changed();
                report(kNoTask);
                break;
        }
    }
    if (options.before_close) options.before_close();
    closer.close();
    report(kNoTask);
    return recorder.take();
}

std::vector<std::uint8_t> wav_header(std::uint32_t rate, std::uint32_t data_size) {
    std::vector<std::uint8_t> out;
    out.reserve(44);
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(t[i]));
    };
    tag("RIFF");
    put_u32(out, 36 + data_size);
    tag("WAVE");
    tag("fmt ");
    put_u32(out, 16);
    put_u16(out, 1);  // PCM
    put_u16(out, 2);  // stereo
    put_u32(out, rate);
    put_u32(out, rate * kStreamFrameBytes);
    put_u16(out, kStreamFrameBytes);
    put_u16(out, 16);
    tag("data");
    put_u32(out, data_size);
    return out;
}

std::vector<std::uint8_t> wav_file_bytes(std::span<const std::uint8_t> stream) {
    if (stream.size() > 0xFFFFFFFFu - 36)
        throw std::runtime_error("stream too long for a WAV file");
    std::vector<std::uint8_t> out =
        wav_header(kStreamRate, static_cast<std::uint32_t>(stream.size()));
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

void write_wav(const std::string& path, std::span<const std::uint8_t> stream) {
    write_file_bytes(path, wav_file_bytes(stream));
}

}  // namespace veld::host
