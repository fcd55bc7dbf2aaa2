// The DirectSound stand-in over SDL2. One device object owns one SDL audio device
// in the primary buffer's format; SDL's callback mixes every playing secondary
// buffer into it, each looping over its own ring at its own play position and
// converted by an SDL_AudioStream from the buffer's format to the device's.
//
// Threads: the host thread calls the methods, SDL's audio thread runs the callback.
// Each secondary buffer has two copies of its bytes. Staging is what the buffer
// holds as the writer sees it: Lock hands it out and only the host thread writes
// it. The ring is what the callback plays. Unlock hands the written regions over
// through a single-producer single-consumer queue of spans (offset and length in
// staging): the host thread publishes a span with a release store, the callback
// copies each published span from staging into the ring before it plays and
// acknowledges it with a release store. Lock and Unlock take no lock on this path;
// staging bytes of a span not yet acknowledged are never written meanwhile (a Lock
// over one, or a full queue, first takes the spans over itself, under the mutex).
//
// Core::mutex guards everything else the callback reads: the rings, play positions,
// play flags, streams, the list of buffers and the device format. The callback
// holds it while it runs; the host thread takes it only for the calls that change
// playback (Play, Stop, SetCurrentPosition, SetFormat, buffer creation and release).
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

#include "platform/system_sound.h"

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
    // Guarded by mutex (the callback holds it while it runs):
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

// Bytes of the ring, in whole frames, that `device_bytes` of the device's samples
// stand for.
std::uint32_t ring_bytes_for(const SDL_AudioSpec& device, const WaveFormat& ring,
                             std::uint64_t device_bytes) {
    const std::uint64_t device_frame = std::uint64_t{device.channels} * 2;
    if (device_frame == 0 || device.freq <= 0) return 0;
    const std::uint64_t frames = device_bytes / device_frame * ring.samples_per_sec /
                                 static_cast<std::uint64_t>(device.freq);
    return static_cast<std::uint32_t>(frames * ring.block_align);
}

class Buffer final : public SoundBuffer {
  public:
    Buffer(std::shared_ptr<Core> core, bool primary, const WaveFormat& format, std::uint32_t bytes)
        : core_(std::move(core)), primary_(primary), format_(format), size_(primary ? 0 : bytes) {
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

    Result Stop() override {
        if (primary_) return kOk;  // the device plays as long as it exists
        std::lock_guard lock(core_->mutex);
        if (playing_) {
            // What the converter holds has not been heard: the play cursor stays
            // before it, and Play goes on from there.
            playing_ = false;
            unheard_ = queued_ring_bytes_locked();
            heard_at_ = 0;
        }
        return kOk;
    }

    Result GetCurrentPosition(std::uint32_t* play, std::uint32_t* write) override {
        if (primary_) return kErrInvalidCall;
        std::lock_guard lock(core_->mutex);
        const auto size = static_cast<std::uint32_t>(ring_.size());
        // The write cursor: the first byte the converter has not taken yet. The play
        // cursor lags it by what the converter and the device still hold, less what
        // the device has played since the last callback.
        std::uint64_t behind = unheard_;
        if (playing_ && heard_at_ != 0) {
            const Uint64 ticks = SDL_GetPerformanceCounter() - heard_at_;
            const std::uint64_t frames =
                ticks * format_.samples_per_sec / SDL_GetPerformanceFrequency();
            const std::uint64_t played = frames * format_.block_align;
            const std::uint64_t floor = queued_ring_bytes_locked();
            behind = played >= behind ? floor : std::max<std::uint64_t>(behind - played, floor);
        }
        behind = std::min<std::uint64_t>(behind, size);
        if (write != nullptr) *write = play_pos_;
        if (play != nullptr) {
            *play = static_cast<std::uint32_t>((play_pos_ + size - behind) % size);
        }
        return kOk;
    }

    Result Lock(std::uint32_t offset, std::uint32_t bytes, void** region1, std::uint32_t* bytes1,
                void** region2, std::uint32_t* bytes2, std::uint32_t /*flags*/) override {
        if (primary_) return kErrInvalidCall;
        const std::uint32_t size = size_;
        if (region1 == nullptr || bytes1 == nullptr || offset >= size || bytes == 0 ||
            bytes > size) {
            return kErrInvalidParam;
        }
        const std::uint32_t first = std::min(bytes, size - offset);
        const std::uint32_t second = bytes - first;
        if (second != 0 && (region2 == nullptr || bytes2 == nullptr)) return kErrInvalidParam;
        // The writer may change any locked byte: none may belong to a span the
        // callback has yet to copy.
        if (pending_bytes_ != 0 && pending_overlaps(offset, bytes)) take_spans();
        // The regions hand back what the buffer holds, like DirectSound's: staging
        // always equals the ring outside a Lock, bar the spans on their way.
        locked_offset_ = offset;
        locked_first_ = first;
        locked_second_ = second;
        std::uint8_t* base = staging_.data();
        *region1 = base + offset;
        *bytes1 = first;
        if (region2 != nullptr) *region2 = second != 0 ? base : nullptr;
        if (bytes2 != nullptr) *bytes2 = second;
        return kOk;
    }

    Result Unlock(void* region1, std::uint32_t bytes1, void* region2,
                  std::uint32_t bytes2) override {
        if (primary_) return kErrInvalidCall;
        std::uint8_t* base = staging_.data();
        if (core_->capture == nullptr && locked_first_ != 0 && region1 == base + locked_offset_ &&
            bytes1 == locked_first_ && bytes2 == locked_second_ &&
            (bytes2 == 0 || region2 == base)) {
            // The regions of the last Lock, handed back whole: the stream's way.
            locked_first_ = locked_second_ = 0;
            publish(locked_offset_, bytes1 + bytes2);
            return kOk;
        }
        return unlock_any(region1, bytes1, region2, bytes2);
    }

    Result SetCurrentPosition(std::uint32_t position) override {
        if (primary_) return kErrInvalidCall;
        if (position >= ring_.size()) return kErrInvalidParam;
        std::lock_guard lock(core_->mutex);
        play_pos_ = position - position % format_.block_align;
        if (stream_ != nullptr) SDL_AudioStreamClear(stream_);  // heard from there at once
        unheard_ = 0;
        heard_at_ = 0;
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

    // Called with the core mutex held, by the callback or by the host thread: copies
    // every published span from staging into the ring and acknowledges them.
    void copy_spans_locked() {
        const std::uint32_t head = spans_head_.load(std::memory_order_acquire);
        std::uint32_t tail = spans_tail_.load(std::memory_order_relaxed);
        const std::uint32_t size = size_;
        while (tail != head) {
            // A writer going round the ring leaves runs of spans end to end: one copy
            // each (two where the run wraps).
            const std::uint32_t from = spans_[tail % kSpans].offset;
            std::uint64_t bytes = 0;
            for (; tail != head && bytes < size; ++tail) {
                const Span& s = spans_[tail % kSpans];
                if (s.offset != (from + bytes) % size) break;
                bytes += s.bytes;
            }
            const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, size));
            const std::uint32_t first = std::min(n, size - from);
            std::memcpy(ring_.data() + from, staging_.data() + from, first);
            std::memcpy(ring_.data(), staging_.data(), n - first);
        }
        spans_tail_.store(tail, std::memory_order_release);
    }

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
            if (got <= 0) break;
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
        // Not heard yet: the device buffer the sound server is still playing (it asks
        // for the next one while it plays one), the samples just mixed after it, and
        // what the converter still holds. The play cursor lags the bytes taken by that
        // much, less what has been played since.
        unheard_ =
            ring_bytes_for(core_->spec, format_,
                           std::uint64_t{core_->spec.size} + static_cast<std::uint64_t>(done)) +
            queued_ring_bytes_locked();
        heard_at_ = SDL_GetPerformanceCounter();
    }

  private:
    // A region written by the host thread, on its way to the ring; it may run past
    // the end of the ring and on from its start.
    struct Span {
        std::uint32_t offset;
        std::uint32_t bytes;
    };
    static constexpr std::uint32_t kSpans = 1024;  // spans in flight; a power of two

    ~Buffer() = default;

    // Bytes of the ring the converter holds and has not handed to the device yet.
    // Called with the core mutex held.
    std::uint32_t queued_ring_bytes_locked() const {
        if (stream_ == nullptr) return 0;
        const int available = SDL_AudioStreamAvailable(stream_);
        return available > 0
                   ? ring_bytes_for(core_->spec, format_, static_cast<std::uint64_t>(available))
                   : 0;
    }

    // Host thread: whether [from, from + n) may meet a span the callback has yet to
    // copy. The spans published since the callback last caught up lie in one
    // stretch of the ring, [pending_from_, pending_from_ + pending_bytes_) with wrap:
    // a writer going round the ring extends it at its end, any other write widens it
    // to the whole ring.
    bool pending_overlaps(std::uint32_t from, std::uint32_t n) {
        if (n == 0 || pending_bytes_ == 0) return false;
        if (spans_tail_.load(std::memory_order_acquire) ==
            spans_head_.load(std::memory_order_relaxed)) {
            pending_bytes_ = 0;  // all copied
            return false;
        }
        const std::uint32_t size = size_;
        return ahead(pending_from_, from, size) < pending_bytes_ ||
               ahead(from, pending_from_, size) < n;
    }

    // How far `to` lies ahead of `from` going round a ring of `size` bytes (both
    // below size).
    static std::uint32_t ahead(std::uint32_t from, std::uint32_t to, std::uint32_t size) {
        return to >= from ? to - from : to + size - from;
    }

    // Unlock of any regions inside staging: the recording, the bytes not handed back,
    // then the hand-over.
    [[gnu::noinline]] Result unlock_any(void* region1, std::uint32_t bytes1, void* region2,
                                        std::uint32_t bytes2) {
        std::uint8_t* base = staging_.data();
        std::uint32_t off1 = 0;
        std::uint32_t off2 = 0;
        if (!inside_staging(region1, bytes1, off1) || !inside_staging(region2, bytes2, off2)) {
            return kErrInvalidParam;
        }
        if (core_->capture != nullptr) {
            bool written = true;
            if (bytes1 != 0)
                written = std::fwrite(base + off1, 1, bytes1, core_->capture) == bytes1;
            if (bytes2 != 0)
                written = std::fwrite(base + off2, 1, bytes2, core_->capture) == bytes2 && written;
            if (std::fflush(core_->capture) != 0 || !written) core_->abandon_capture();
        }
        // Bytes locked but not handed back are not taken: put the ring's back into
        // staging, before the spans handed back are published. No span the callback
        // has yet to copy covers a locked byte (see Lock), so the ring is settled there.
        const Span given[2] = {{off1, bytes1}, {off2, bytes2}};
        if (locked_first_ != 0 && !covers(given, locked_offset_, locked_first_)) {
            restore_except(given, locked_offset_, locked_offset_ + locked_first_);
        }
        if (locked_second_ != 0 && !covers(given, 0, locked_second_)) {
            restore_except(given, 0, locked_second_);
        }
        locked_first_ = locked_second_ = 0;
        publish(off1, bytes1);
        publish(off2, bytes2);
        return kOk;
    }

    // Host thread: copies the published spans itself, with the callback held off.
    [[gnu::noinline]] void take_spans() {
        std::lock_guard lock(core_->mutex);
        copy_spans_locked();
        pending_bytes_ = 0;
    }

    // Host thread: hands n bytes of staging from `offset` on (wrapping) over to the
    // callback.
    void publish(std::uint32_t offset, std::uint32_t n) {
        if (n == 0) return;
        const std::uint32_t head = spans_head_.load(std::memory_order_relaxed);
        if (head - spans_tail_.load(std::memory_order_acquire) == kSpans) take_spans();
        const std::uint32_t size = size_;
        if (pending_bytes_ == 0) {
            pending_from_ = offset;
            pending_bytes_ = n;
        } else if (ahead(pending_from_, offset, size) == pending_bytes_) {
            pending_bytes_ = std::min(size, pending_bytes_ + n);
        } else {
            pending_bytes_ = size;
        }
        spans_[head % kSpans] = Span{offset, n};
        spans_head_.store(head + 1, std::memory_order_release);
    }

    // Whether the spans in `given` together hold all of [from, from + n), as the
    // regions a Lock handed out come back whole.
    static bool covers(const Span (&given)[2], std::uint32_t from, std::uint32_t n) {
        for (const Span& g : given) {
            if (g.bytes != 0 && g.offset <= from && from + n <= g.offset + g.bytes) return true;
        }
        return false;
    }

    // Copies the ring into staging over [from, to), except where `given` lies.
    void restore_except(const Span (&given)[2], std::uint32_t from, std::uint32_t to) {
        std::uint32_t at = from;
        while (at < to) {
            std::uint32_t end = to;
            bool kept = false;
            for (const Span& g : given) {
                if (g.bytes == 0) continue;
                if (g.offset <= at && at < g.offset + g.bytes) {
                    at = std::min(to, g.offset + g.bytes);  // handed back: kept
                    kept = true;
                    break;
                }
                if (g.offset > at) end = std::min(end, g.offset);
            }
            if (kept) continue;
            std::memcpy(staging_.data() + at, ring_.data() + at, end - at);
            at = end;
        }
    }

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
    const std::uint32_t size_;  // bytes in the ring (0 for the primary buffer)
    // Written by the host thread only; the callback reads the spans it was handed.
    std::vector<std::uint8_t> staging_;
    std::uint32_t locked_offset_ = 0;  // the last Lock's regions, until Unlock
    std::uint32_t locked_first_ = 0;
    std::uint32_t locked_second_ = 0;
    std::uint32_t pending_from_ = 0;   // where the spans not yet copied may lie
    std::uint32_t pending_bytes_ = 0;  // (see pending_overlaps)
    // The hand-over: slots [tail, head) are published and not yet copied. The host
    // thread writes the slots and head; whoever holds the core mutex advances tail.
    std::array<Span, kSpans> spans_{};
    std::atomic<std::uint32_t> spans_head_{0};
    std::atomic<std::uint32_t> spans_tail_{0};
    // Guarded by core_->mutex (the host thread reads the ring outside it only where
    // no span on its way lies):
    std::vector<std::uint8_t> ring_;
    std::uint32_t play_pos_ = 0;
    bool playing_ = false;
    bool looping_ = false;
    SDL_AudioStream* stream_ = nullptr;
    std::uint32_t unheard_ = 0;  // ring bytes behind play_pos_ not yet heard at heard_at_
    Uint64 heard_at_ = 0;        // SDL performance counter at the last mix, or 0
};

void audio_callback(void* user, Uint8* out, int len) {
    Core& core = *static_cast<Core*>(user);
    std::lock_guard lock(core.mutex);
    std::memset(out, core.spec.silence, static_cast<std::size_t>(len));
    for (Buffer* b : core.secondaries) {
        b->copy_spans_locked();
        b->mix_locked(out, len);
    }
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

namespace veld::platform {

Result system_create_sound(SoundDevice** device) {
    return linux_sound::create_sound(device);
}

}  // namespace veld::platform
