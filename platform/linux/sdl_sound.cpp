// The DirectSound stand-in over SDL2. One device object owns one SDL audio device
// in the primary buffer's format; SDL's callback mixes every playing secondary
// buffer into it, each looping over its own ring at its own play position and
// converted by an SDL_AudioStream from the buffer's format to the device's.
//
// Threads: the host thread calls the methods, SDL's audio thread runs the callback.
// Everything the callback reads (the rings, play positions, play flags, streams, the
// list of buffers and the device format) is guarded by Core::mutex. Lock hands the
// writer a staging copy of the ring that only the host thread touches; Unlock moves
// the written regions into the played ring under the mutex.
#include "platform/linux/sdl_sound.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace veld::platform::linux_sound {

namespace {

constexpr Result kErrInvalidCall = static_cast<Result>(0x88780032u);  // DSERR_INVALIDCALL
constexpr Result kErrOutOfMemory = static_cast<Result>(0x8007000Eu);  // E_OUTOFMEMORY
constexpr std::uint32_t kMinBufferBytes = 4;                          // DSBSIZE_MIN
constexpr std::uint32_t kMaxBufferBytes = 0x0FFFFFFF;                 // DSBSIZE_MAX
constexpr std::uint32_t kFeedBytes = 1024;  // ring bytes handed to the converter at a time

bool valid_pcm(const WaveFormat& f) {
    return f.format_tag == kWaveFormatPcm && (f.channels == 1 || f.channels == 2) &&
           (f.bits_per_sample == 8 || f.bits_per_sample == 16) &&
           f.block_align == f.channels * f.bits_per_sample / 8 && f.samples_per_sec >= 100 &&
           f.samples_per_sec <= 200000;
}

SDL_AudioFormat sdl_format(const WaveFormat& f) {
    return f.bits_per_sample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
}

class Buffer;

// What the device object and its buffers share; lives until the last of them goes.
struct Core {
    std::mutex mutex;
    SDL_AudioDeviceID device = 0;  // 0 in capture mode
    bool sdl_initialised = false;
    std::FILE* capture = nullptr;  // capture mode: where Unlock appends
    std::string capture_path;
    // A recording with a hole is no recording: the file goes, so the host that asked
    // for it sees it missing instead of taking a short stream for the whole.
    void abandon_capture() {
        std::fclose(capture);
        capture = nullptr;
        std::remove(capture_path.c_str());
    }
    // Guarded by mutex:
    SDL_AudioSpec spec{};                         // the device's format as opened
    std::vector<Buffer*> secondaries;             // the buffers the callback mixes
    std::vector<std::uint8_t> scratch;            // converted samples of one buffer, one callback
    std::array<std::uint8_t, kFeedBytes> feed{};  // ring bytes on their way to a converter

    ~Core() {
        if (device != 0) SDL_CloseAudioDevice(device);  // waits for the callback
        if (sdl_initialised) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        if (capture != nullptr) std::fclose(capture);
    }
};

void audio_callback(void* user, Uint8* out, int len);

// Opens the SDL device in `format`, paused. 0 on failure.
SDL_AudioDeviceID open_sdl_device(Core& core, const WaveFormat& format, SDL_AudioSpec& have) {
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(format.samples_per_sec);
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(format.channels);
    want.samples = 1024;
    want.callback = audio_callback;
    want.userdata = &core;
    return SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
}

class Buffer final : public SoundBuffer {
  public:
    Buffer(std::shared_ptr<Core> core, bool primary, const WaveFormat& format, std::uint32_t bytes)
        : core_(std::move(core)), primary_(primary), format_(format) {
        if (!primary_) {
            ring_.assign(bytes, format.bits_per_sample == 8 ? 0x80 : 0);
            staging_ = ring_;
        }
    }

    Result SetFormat(const WaveFormat& format) override {
        if (!primary_) return kErrInvalidCall;
        if (!valid_pcm(format) || format.bits_per_sample != 16) return kErrInvalidParam;
        Core& c = *core_;
        if (c.device != 0 && (static_cast<std::uint32_t>(c.spec.freq) != format.samples_per_sec ||
                              c.spec.channels != format.channels)) {
            // Reopen in the new format; the callback is not running while we rebuild.
            SDL_CloseAudioDevice(c.device);
            SDL_AudioSpec have{};
            c.device = open_sdl_device(c, format, have);
            if (c.device == 0) return kErrGeneric;
            std::lock_guard lock(c.mutex);
            c.spec = have;
            c.scratch.assign(have.size, 0);
            for (Buffer* b : c.secondaries) b->rebuild_stream_locked();
            SDL_PauseAudioDevice(c.device, 0);
        }
        format_ = format;
        return kOk;
    }

    Result Play(std::uint32_t reserved, std::uint32_t /*priority*/, std::uint32_t flags) override {
        if (reserved != 0) return kErrInvalidParam;
        if (primary_) return kOk;  // the device plays from creation on
        std::lock_guard lock(core_->mutex);
        playing_ = true;
        looping_ = (flags & kPlayLooping) != 0;
        return kOk;
    }

    Result Lock(std::uint32_t offset, std::uint32_t bytes, void** region1, std::uint32_t* bytes1,
                void** region2, std::uint32_t* bytes2, std::uint32_t /*flags*/) override {
        if (primary_) return kErrInvalidCall;
        const auto size = static_cast<std::uint32_t>(ring_.size());
        if (region1 == nullptr || bytes1 == nullptr || offset >= size || bytes == 0 ||
            bytes > size) {
            return kErrInvalidParam;
        }
        const std::uint32_t first = std::min(bytes, size - offset);
        const std::uint32_t second = bytes - first;
        if (second != 0 && (region2 == nullptr || bytes2 == nullptr)) return kErrInvalidParam;
        // The regions hand back what the buffer holds, like DirectSound's: staging
        // always equals the ring outside a Lock (see Unlock), so no copy is needed.
        locked_offset_ = offset;
        locked_first_ = first;
        locked_second_ = second;
        *region1 = staging_.data() + offset;
        *bytes1 = first;
        if (region2 != nullptr) *region2 = second != 0 ? staging_.data() : nullptr;
        if (bytes2 != nullptr) *bytes2 = second;
        return kOk;
    }

    Result Unlock(void* region1, std::uint32_t bytes1, void* region2,
                  std::uint32_t bytes2) override {
        if (primary_) return kErrInvalidCall;
        std::uint32_t off1 = 0;
        std::uint32_t off2 = 0;
        if (!inside_staging(region1, bytes1, off1) || !inside_staging(region2, bytes2, off2)) {
            return kErrInvalidParam;
        }
        if (core_->capture != nullptr) {
            bool written = true;
            if (bytes1 != 0)
                written = std::fwrite(staging_.data() + off1, 1, bytes1, core_->capture) == bytes1;
            if (bytes2 != 0)
                written =
                    std::fwrite(staging_.data() + off2, 1, bytes2, core_->capture) == bytes2 &&
                    written;
            if (std::fflush(core_->capture) != 0 || !written) core_->abandon_capture();
        }
        {
            std::lock_guard lock(core_->mutex);
            std::memcpy(ring_.data() + off1, staging_.data() + off1, bytes1);
            std::memcpy(ring_.data() + off2, staging_.data() + off2, bytes2);
        }
        // Bytes locked but not handed back are not taken: put the ring's back into
        // staging. Only this thread writes the ring, so it reads it without the lock.
        const auto restore = [this](std::uint32_t from, std::uint32_t to) {
            if (from < to) std::memcpy(staging_.data() + from, ring_.data() + from, to - from);
        };
        const std::uint32_t taken1 = bytes1 != 0 && off1 == locked_offset_ ? bytes1 : 0;
        const std::uint32_t taken2 = bytes2 != 0 && off2 == 0 ? bytes2 : 0;
        restore(locked_offset_ + taken1, locked_offset_ + locked_first_);
        restore(taken2, locked_second_);
        locked_first_ = locked_second_ = 0;
        return kOk;
    }

    Result SetCurrentPosition(std::uint32_t position) override {
        if (primary_) return kErrInvalidCall;
        if (position >= ring_.size()) return kErrInvalidParam;
        std::lock_guard lock(core_->mutex);
        play_pos_ = position - position % format_.block_align;
        if (stream_ != nullptr) SDL_AudioStreamClear(stream_);  // heard from there at once
        return kOk;
    }

    Result Restore() override { return kOk; }

    std::uint32_t Release() override {
        const std::uint32_t left = --refs_;
        if (left == 0) {
            if (!primary_) {
                std::lock_guard lock(core_->mutex);
                auto& list = core_->secondaries;
                list.erase(std::remove(list.begin(), list.end(), this), list.end());
                if (stream_ != nullptr) SDL_FreeAudioStream(stream_);
                stream_ = nullptr;
            }
            delete this;  // may drop the last reference to the core, outside the lock
        }
        return left;
    }

    // Called with core mutex held.
    void rebuild_stream_locked() {
        if (stream_ != nullptr) SDL_FreeAudioStream(stream_);
        stream_ = nullptr;
        const SDL_AudioSpec& s = core_->spec;
        if (core_->device == 0) return;
        stream_ = SDL_NewAudioStream(sdl_format(format_), static_cast<Uint8>(format_.channels),
                                     static_cast<int>(format_.samples_per_sec), s.format,
                                     s.channels, s.freq);
    }

    bool has_stream_locked() const { return stream_ != nullptr; }

    // Called by the callback with the core mutex held: adds this buffer's next
    // `len` bytes of device-format samples into `out`.
    void mix_locked(Uint8* out, int len) {
        if (!playing_ || stream_ == nullptr) return;
        const auto size = static_cast<std::uint32_t>(ring_.size());
        while (SDL_AudioStreamAvailable(stream_) < len && playing_) {
            // Whole frames: the ring and kFeedBytes are multiples of the frame size
            // and play_pos_ stays on a frame. Copied by us, so that every read of
            // the ring is ours (and visible to ThreadSanitizer), not SDL's.
            const std::uint32_t chunk = std::min(kFeedBytes, size - play_pos_);
            std::memcpy(core_->feed.data(), ring_.data() + play_pos_, chunk);
            if (SDL_AudioStreamPut(stream_, core_->feed.data(), static_cast<int>(chunk)) != 0) {
                return;
            }
            play_pos_ += chunk;
            if (play_pos_ >= size) {
                play_pos_ = 0;
                if (!looping_) {
                    playing_ = false;
                    SDL_AudioStreamFlush(stream_);
                }
            }
        }
        std::vector<std::uint8_t>& scratch = core_->scratch;
        int done = 0;
        while (done < len) {
            const int want = std::min(len - done, static_cast<int>(scratch.size()));
            const int got = SDL_AudioStreamGet(stream_, scratch.data(), want);
            if (got <= 0) return;
            // The device format is always 16-bit native: add with saturation.
            const int samples = got / 2;
            for (int i = 0; i < samples; ++i) {
                std::int16_t a;
                std::int16_t b;
                std::memcpy(&a, out + done + 2 * i, 2);
                std::memcpy(&b, scratch.data() + 2 * i, 2);
                const int sum = std::clamp(a + b, -32768, 32767);
                const auto r = static_cast<std::int16_t>(sum);
                std::memcpy(out + done + 2 * i, &r, 2);
            }
            done += got;
        }
    }

  private:
    ~Buffer() = default;

    // Whether [p, p + n) lies in the staging area; its offset there.
    bool inside_staging(const void* p, std::uint32_t n, std::uint32_t& offset) const {
        offset = 0;
        if (n == 0) return true;
        if (p == nullptr) return false;
        const auto* b = static_cast<const std::uint8_t*>(p);
        const std::uint8_t* base = staging_.data();
        if (b < base || b >= base + staging_.size()) return false;
        offset = static_cast<std::uint32_t>(b - base);
        return n <= staging_.size() - offset;
    }

    std::shared_ptr<Core> core_;
    const bool primary_;
    WaveFormat format_;
    std::atomic<std::uint32_t> refs_{1};
    std::vector<std::uint8_t> staging_;  // the host thread's
    std::uint32_t locked_offset_ = 0;    // the last Lock's regions, until Unlock
    std::uint32_t locked_first_ = 0;
    std::uint32_t locked_second_ = 0;
    // Guarded by core_->mutex:
    std::vector<std::uint8_t> ring_;
    std::uint32_t play_pos_ = 0;
    bool playing_ = false;
    bool looping_ = false;
    SDL_AudioStream* stream_ = nullptr;
};

void audio_callback(void* user, Uint8* out, int len) {
    Core& core = *static_cast<Core*>(user);
    std::lock_guard lock(core.mutex);
    std::memset(out, core.spec.silence, static_cast<std::size_t>(len));
    for (Buffer* b : core.secondaries) b->mix_locked(out, len);
}

class Device final : public SoundDevice {
  public:
    explicit Device(std::shared_ptr<Core> core) : core_(std::move(core)) {}

    Result SetCooperativeLevel(void* /*window*/, std::uint32_t level) override {
        return (level >= 1 && level <= 4) ? kOk : kErrInvalidParam;
    }

    Result CreateSoundBuffer(const BufferDesc& desc, SoundBuffer** buffer) override {
        if (buffer == nullptr) return kErrInvalidParam;
        *buffer = nullptr;
        if (desc.size != sizeof(BufferDesc) && desc.size != 36 && desc.size != 20) {
            return kErrInvalidParam;
        }
        if ((desc.flags & kBufferPrimary) != 0) {
            if (desc.buffer_bytes != 0 || desc.format != nullptr) return kErrInvalidParam;
            const WaveFormat device_format{kWaveFormatPcm, 2, 44100, 176400, 4, 16, 0};
            *buffer = new Buffer(core_, true, device_format, 0);
            return kOk;
        }
        if (desc.format == nullptr || !valid_pcm(*desc.format) ||
            desc.buffer_bytes < kMinBufferBytes || desc.buffer_bytes > kMaxBufferBytes ||
            desc.buffer_bytes % desc.format->block_align != 0) {
            return kErrInvalidParam;
        }
        auto* b = new Buffer(core_, false, *desc.format, desc.buffer_bytes);
        bool converter_ok = true;
        {
            std::lock_guard lock(core_->mutex);
            b->rebuild_stream_locked();
            converter_ok = core_->device == 0 || b->has_stream_locked();
            if (converter_ok) core_->secondaries.push_back(b);
        }
        if (!converter_ok) {
            b->Release();
            return kErrOutOfMemory;
        }
        *buffer = b;
        return kOk;
    }

    std::uint32_t Release() override {
        const std::uint32_t left = --refs_;
        if (left == 0) delete this;
        return left;
    }

  private:
    ~Device() = default;

    std::shared_ptr<Core> core_;
    std::atomic<std::uint32_t> refs_{1};
};

// SDL's "dummy" and "disk" drivers discard or spool sound: acceptable only when
// the environment asked for them by name.
bool driver_acceptable() {
    const char* current = SDL_GetCurrentAudioDriver();
    if (current == nullptr) return false;
    if (std::strcmp(current, "dummy") != 0 && std::strcmp(current, "disk") != 0) return true;
    const char* asked = std::getenv("SDL_AUDIODRIVER");
    return asked != nullptr && std::strstr(asked, current) != nullptr;
}

}  // namespace

Result create_sound(SoundDevice** device) {
    if (device == nullptr) return kErrInvalidParam;
    *device = nullptr;
    auto core = std::make_shared<Core>();
    const char* capture = std::getenv("VELD_SOUND_CAPTURE");
    if (capture != nullptr && *capture != '\0') {
        core->capture = std::fopen(capture, "wb");
        if (core->capture == nullptr) return kErrGeneric;
        core->capture_path = capture;
    } else {
        // Ctrl-C and kill belong to the host: SDL would otherwise take SIGINT and
        // SIGTERM for a quit event no emulator of this interface asks for.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return kErrNoDriver;
        core->sdl_initialised = true;
        if (!driver_acceptable()) return kErrNoDriver;
        const WaveFormat initial{kWaveFormatPcm, 2, 44100, 176400, 4, 16, 0};
        SDL_AudioSpec have{};
        core->device = open_sdl_device(*core, initial, have);
        if (core->device == 0) return kErrNoDriver;
        {
            std::lock_guard lock(core->mutex);
            core->spec = have;
            core->scratch.assign(have.size, 0);
        }
        SDL_PauseAudioDevice(core->device, 0);
    }
    *device = new Device(std::move(core));
    return kOk;
}

}  // namespace veld::platform::linux_sound
