#include "host/replay.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "host/file_bytes.h"
#include "host/plugin_loader.h"

#ifdef _WIN32
#include "host/win_dsound_capture.h"
#else
#include <unistd.h>
#endif

namespace veld::host {
namespace {

#ifndef _WIN32
// The Linux sound stand-in's capture mode: with VELD_SOUND_CAPTURE naming a file
// when the plug-in creates its device, every Unlock of the ring appends the bytes
// written to that file. The variable is set only around InitiateAudio.
class StreamRecorder {
  public:
    explicit StreamRecorder(bool active) : active_(active) {
        if (!active_) return;
        const char* dir = std::getenv("TMPDIR");
        std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/veld-stream-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        const int fd = mkstemp(name.data());
        if (fd < 0) throw std::runtime_error("cannot create a temporary file in " + pattern);
        ::close(fd);
        path_ = name.data();
    }
    ~StreamRecorder() {
        if (!path_.empty()) std::remove(path_.c_str());
    }
    StreamRecorder(const StreamRecorder&) = delete;
    StreamRecorder& operator=(const StreamRecorder&) = delete;

    void before_initiate(const PluginLibrary&) {
        if (!active_) return;
        const char* old = std::getenv("VELD_SOUND_CAPTURE");
        had_old_ = old != nullptr;
        if (had_old_) old_ = old;
        setenv("VELD_SOUND_CAPTURE", path_.c_str(), 1);
    }
    void after_initiate() {
        if (!active_) return;
        if (had_old_)
            setenv("VELD_SOUND_CAPTURE", old_.c_str(), 1);
        else
            unsetenv("VELD_SOUND_CAPTURE");
    }
    std::size_t size() const {
        std::error_code error;
        const auto n = active_ ? std::filesystem::file_size(path_, error) : 0;
        return error ? 0 : static_cast<std::size_t>(n);
    }
    std::vector<std::uint8_t> take() {
        if (!active_) return {};
        std::ifstream in(path_, std::ios::binary);
        return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
    }

  private:
    bool active_;
    std::string path_;
    bool had_old_ = false;
    std::string old_;
};
#else
// On Windows the plug-in gets a recording DirectSound of ours in place of the
// system's: its import of DSOUND.dll!DirectSoundCreate is redirected.
class StreamRecorder {
  public:
    explicit StreamRecorder(bool active) : active_(active) {}
    void before_initiate(const PluginLibrary& library) {
        if (active_) patch_ = std::make_unique<DsoundCapture>(library.native());
    }
    void after_initiate() {}
    std::size_t size() const { return patch_ ? patch_->size() : 0; }
    std::vector<std::uint8_t> take() {
        return patch_ ? patch_->take() : std::vector<std::uint8_t>{};
    }

  private:
    bool active_;
    std::unique_ptr<DsoundCapture> patch_;
};
#endif

void apply_task(HostImages& images, const CaptureTask& task) {
    for (const RdramChange& change : task.changes) {
        // Checked when the capture was read; checked again for captures built in memory.
        if (std::uint64_t{change.offset} + change.bytes.size() > images.rdram.size())
            throw std::runtime_error("an RDRAM change passes the 8 MB image");
        std::copy(change.bytes.begin(), change.bytes.end(), images.rdram.begin() + change.offset);
    }
    std::memcpy(images.dmem.data() + kTaskHeaderOffset, &task.header, sizeof(AudioTask));
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

}  // namespace

std::vector<std::uint8_t> replay(const std::string& plugin_path, const Capture& capture,
                                 const ReplayOptions& options) {
    if (capture.initial_rdram.size() > kRdramSize)
        throw std::runtime_error("the capture's initial RDRAM is larger than the 8 MB image");
    auto images = std::make_unique<HostImages>();
    std::copy(capture.initial_rdram.begin(), capture.initial_rdram.end(), images->rdram.begin());

    StreamRecorder recorder(options.record);
    AudioPlugin plugin(plugin_path);
    HostWindow window;
    const FullAudioHostInfo record = make_host_record(*images, window.handle());

    // The emulator's order: identify, initiate with the console memories, tell
    // the DAC rate, then one ProcessAList per task; CloseDLL last.
    (void)plugin.info();
    recorder.before_initiate(plugin.library());
    const bool opened = plugin.initiate(record);
    recorder.after_initiate();
    if (!opened) {
        plugin.close();
        throw std::runtime_error(plugin_path +
                                 ": InitiateAudio failed: the plug-in could not open "
                                 "its sound output");
    }
    plugin.dacrate_changed(0);

    const std::size_t total = capture.tasks.size();
    for (std::size_t i = 0; i < total; ++i) {
        apply_task(*images, capture.tasks[i]);
        if (options.before_task) options.before_task(i);
        plugin.process_alist();
        if (options.marks != nullptr) options.marks->push_back(recorder.size());
        if (options.progress) options.progress(i + 1, total);
    }
    if (options.before_close) options.before_close();
    plugin.rom_closed();
    plugin.close();
    return recorder.take();
}

std::vector<std::uint8_t> wav_file_bytes(std::span<const std::uint8_t> stream) {
    if (stream.size() > 0xFFFFFFFFu - 36)
        throw std::runtime_error("stream too long for a WAV file");
    const auto data_size = static_cast<std::uint32_t>(stream.size());
    std::vector<std::uint8_t> out;
    out.reserve(44 + stream.size());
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
    put_u32(out, kStreamRate);
    put_u32(out, kStreamRate * kStreamFrameBytes);
    put_u16(out, kStreamFrameBytes);
    put_u16(out, 16);
    tag("data");
    put_u32(out, data_size);
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

void write_wav(const std::string& path, std::span<const std::uint8_t> stream) {
    write_file_bytes(path, wav_file_bytes(stream));
}

}  // namespace veld::host
