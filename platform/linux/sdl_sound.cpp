// The DirectSound stand-in over SDL2. One device object owns one SDL audio device
// in the primary buffer's format; SDL's callback mixes every playing secondary
// buffer into it, each looping over its own ring at its own play position and
// converted by an SDL_AudioStream from the buffer's format to the device's.
//
// Threads: the host thread calls the methods, SDL's audio thread runs the callback.
// Each secondary buffer has one copy of its bytes, as DirectSound's has: Lock hands
// out pointers into it, the host writes there in place, and whatever it writes is
// the buffer's content whether or not Unlock counts it; Unlock's lengths matter to
// capture mode only. The callback reads the ring in place, a chunk of at most
// kFeedBytes at the play position at a time. The two never touch the same bytes at
// once, and each sees the other's writes before it touches them, through two
// claims (offset and length in one atomic word each):
// - Lock publishes the host's claim, the locked range (the whole ring while two
//   Locks are outstanding), then reads the callback's claim; on a clash it waits
//   for the callback by taking Core::mutex, which the callback holds while it runs.
//   The Unlock that ends the last outstanding Lock withdraws the claim with a
//   release store. Write, the stream's chunk in one call, publishes and withdraws
//   the same claim around its copy; while the callback is reading it lets go and
//   takes Lock's way instead. Bar a clash, the host's path takes no lock.
// - The callback publishes its claim, the chunk it is about to read, then reads the
//   host's claim and takes only the whole frames before it; a writer at the play
//   cursor is an underrun, and the callback plays on from there next time.
// Store then load on both sides (Dekker): at least one of them sees the other's
// claim. The store-load order costs the host nothing where the kernel has
// membarrier: the callback issues MEMBARRIER_CMD_PRIVATE_EXPEDITED between its
// store and load, which puts a full barrier into the host thread wherever it
// runs, so the host needs only a compiler barrier. Without membarrier both sides
// store with seq_cst.
//
// Core::mutex guards everything else the callback reads: play positions, play
// flags, streams, the list of buffers and the device format. The callback holds it
// while it runs; the host thread takes it only for the calls that change playback
// (Play, Stop, SetCurrentPosition, SetFormat, buffer creation and release) and on a
// clash at Lock.
#include "platform/linux/sdl_sound.h"

#include <SDL.h>
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/system_sound.h"

namespace veld::platform::linux_sound {

namespace {

constexpr Result kErrInvalidCall = static_cast<Result>(0x88780032u);  // DSERR_INVALIDCALL
constexpr Result kErrOutOfMemory = static_cast<Result>(0x8007000Eu);  // E_OUTOFMEMORY
constexpr std::int32_t kUnityGain = 1 << 16;           // a buffer's gain at full volume
constexpr std::uint32_t kMinBufferBytes = 4;           // DSBSIZE_MIN
constexpr std::uint32_t kMaxBufferBytes = 0x0FFFFFFF;  // DSBSIZE_MAX
constexpr std::uint32_t kFeedBytes = 1024;  // ring bytes handed to the converter at a time
// The device's block, in frames: what the callback mixes at a time and, about as
// much again, what the sound server holds. A ring written blind at its own place
// keeps the long block it always had. A ring made with the frequency control is one
// whose writer keeps a bounded lead ahead of the play cursor (the stream in step with
// the game): every block the device takes ahead of the player is latency, so the
// device opens with short blocks (at most kShortBlockMs) once such a ring exists, and
// at that ring's rate, so that the sound server converts it to its own (exactly)
// where SDL's converter, fed a piece at a time, would play it up to a tenth of a
// percent fast.
constexpr Uint16 kBlockFrames = 1024;
constexpr std::uint32_t kShortBlockMs = 16;

// The short block at `rate`: the most frames, a power of two, that last no longer than
// kShortBlockMs (512 at 32,000 to 48,000 Hz, 256 at 22,050).
Uint16 short_block(std::uint32_t rate) {
    std::uint32_t frames = 64;
    while (frames < 4096 && std::uint64_t{frames} * 2 * 1000 <= std::uint64_t{rate} * kShortBlockMs)
        frames *= 2;
    return static_cast<Uint16>(frames);
}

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
struct Core;
bool reopen_device(Core& c, const WaveFormat& format);
WaveFormat device_format(const Core& c, std::uint32_t rate);

// What the device object and its buffers share; lives until the last of them goes.
struct Core {
    std::mutex mutex;
    SDL_AudioDeviceID device = 0;  // 0 in capture mode
    bool sdl_initialised = false;
    bool asymmetric = false;             // the callback has heavy_barrier (see the header comment)
    std::FILE* capture = nullptr;        // capture mode: where Unlock appends
    std::string device_name;             // SDL's name of the device; empty: the default
    Uint16 block_frames = kBlockFrames;  // the block the device opens with (host thread)
    const Buffer* paced = nullptr;       // the ring with the frequency control the device follows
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
    want.samples = core.block_frames;
    want.callback = audio_callback;
    want.userdata = &core;
    const char* name = core.device_name.empty() ? nullptr : core.device_name.c_str();
    return SDL_OpenAudioDevice(name, 0, &want, &have, 0);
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

// A claim on a stretch of a ring: offset in the low word, length in the high one
// (it may run past the end of the ring and on from its start). 0 claims nothing.
using Claim = std::uint64_t;
static_assert(std::atomic<Claim>::is_always_lock_free, "a claim is one plain store or load");

Claim claim_of(std::uint32_t offset, std::uint32_t bytes) {
    return std::uint64_t{bytes} << 32 | offset;
}
std::uint32_t claim_offset(Claim c) {
    return static_cast<std::uint32_t>(c);
}
std::uint32_t claim_bytes(Claim c) {
    return static_cast<std::uint32_t>(c >> 32);
}

// How far `to` lies ahead of `from` going round a ring of `size` bytes (both below
// size).
std::uint32_t ahead(std::uint32_t from, std::uint32_t to, std::uint32_t size) {
    return to >= from ? to - from : to + size - from;
}

// Whether two claims on a ring of `size` bytes share a byte.
bool clash(Claim a, Claim b, std::uint32_t size) {
    const std::uint32_t an = claim_bytes(a);
    const std::uint32_t bn = claim_bytes(b);
    if (an == 0 || bn == 0) return false;
    return ahead(claim_offset(a), claim_offset(b), size) < an ||
           ahead(claim_offset(b), claim_offset(a), size) < bn;
}

// The callback's side of the store-load barrier (see the header comment): a full
// barrier on every thread of the process that is running now.
void heavy_barrier() {
    syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0);
}

// Whether heavy_barrier works in this process: the kernel has it and took the
// registration it needs.
bool heavy_barrier_available() {
    static const bool available = [] {
        const long commands = syscall(SYS_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
        return commands >= 0 && (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) != 0 &&
               syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
    }();
    return available;
}

// Storage that starts on a page. A copy into the ring runs fastest when its source
// and destination share their place in a 32-byte line; with the ring on a page, how
// fast an append copies depends on its source and the cursor alone, not on where the
// heap happened to put the ring.
template <class T>
struct PageAligned {
    using value_type = T;
    static constexpr std::align_val_t kPage{4096};
    PageAligned() = default;
    template <class U>
    PageAligned(const PageAligned<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kPage)); }
    void deallocate(T* p, std::size_t) { ::operator delete(p, kPage); }
    friend bool operator==(const PageAligned&, const PageAligned&) { return true; }
};

class Buffer final : public SoundBuffer {
  public:
    Buffer(std::shared_ptr<Core> core, bool primary, const WaveFormat& format, std::uint32_t bytes,
           std::uint32_t flags)
        : core_(std::move(core)),
          primary_(primary),
          volume_control_((flags & kBufferCtrlVolume) != 0),
          frequency_control_((flags & kBufferCtrlFrequency) != 0),
          asymmetric_(core_->asymmetric),
          in_place_(!primary && core_->capture == nullptr),
          format_(format),
          size_(primary ? 0 : bytes) {
        if (!primary_) ring_.assign(bytes, format.bits_per_sample == 8 ? 0x80 : 0);
    }

    Result SetFormat(const WaveFormat& format) override {
        if (!primary_) return kErrInvalidCall;
        if (!valid_pcm(format) || format.bits_per_sample != 16) return kErrInvalidParam;
        Core& c = *core_;
        if (c.device != 0 && (static_cast<std::uint32_t>(c.spec.freq) != format.samples_per_sec ||
                              c.spec.channels != format.channels)) {
            if (!reopen_device(c, format)) return kErrGeneric;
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
        const std::uint32_t size = size_;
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
        auto now = static_cast<std::uint32_t>((play_pos_ + size - behind) % size);
        // The estimate may come out a little behind the last one, where a block came
        // sooner than the one before it had played out: the cursor stands still then
        // rather than step back, as a device's never does. (A step of more than the
        // device and the converter hold is the cursor gone on round the ring.)
        const std::uint64_t step =
            ring_bytes_for(core_->spec, format_, 2 * std::uint64_t{core_->spec.size}) + kFeedBytes;
        if (last_play_known_ && ahead(now, last_play_, size) <= step) now = last_play_;
        last_play_ = now;
        last_play_known_ = true;
        if (write != nullptr) *write = play_pos_;
        if (play != nullptr) *play = now;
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
        std::uint8_t* base = ring_.data();
        *region1 = base + offset;
        *bytes1 = first;
        if (region2 != nullptr) *region2 = second != 0 ? base : nullptr;
        if (bytes2 != nullptr) *bytes2 = second;
        // Two Locks outstanding: their union, taken as the whole ring.
        return claim_for_writing(locks_++ == 0 ? claim_of(offset, bytes) : claim_of(0, size));
    }

    Result Unlock(void* region1, std::uint32_t bytes1, void* region2,
                  std::uint32_t bytes2) override {
        if (primary_) return kErrInvalidCall;
        std::uint32_t off1 = 0;
        std::uint32_t off2 = 0;
        if (!inside_ring(region1, bytes1, off1) || !inside_ring(region2, bytes2, off2)) {
            return kErrInvalidParam;
        }
        if (core_->capture != nullptr) record(off1, bytes1, off2, bytes2);
        // The writes are done: the callback may read those bytes from here on.
        if (locks_ != 0 && --locks_ == 0) host_claim_.store(0, std::memory_order_release);
        return kOk;
    }

    // The stream's chunk in place: the claim Lock would publish, the copy, the
    // withdrawal Unlock would make, and no regions to hand out and check. Anything
    // else (the primary buffer, a Lock outstanding, capture, the play position, a
    // chunk past the end of the ring or the callback reading) takes the calls it
    // stands for.
    Result Write(std::uint32_t offset, const void* source, std::uint32_t bytes,
                 bool play_from_offset) override {
        if (!in_place_ || locks_ != 0 || play_from_offset || source == nullptr || offset >= size_ ||
            bytes == 0 || bytes > size_ - offset) [[unlikely]] {
            return SoundBuffer::Write(offset, source, bytes, play_from_offset);
        }
        if (publish_claim(claim_of(offset, bytes)) != 0) [[unlikely]] {
            host_claim_.store(0, std::memory_order_release);  // Lock waits if it must
            return SoundBuffer::Write(offset, source, bytes, play_from_offset);
        }
        std::memcpy(ring_.data() + offset, source, bytes);
        host_claim_.store(0, std::memory_order_release);
        return kOk;
    }

    Result SetCurrentPosition(std::uint32_t position) override {
        if (primary_) return kErrInvalidCall;
        if (position >= size_) return kErrInvalidParam;
        std::lock_guard lock(core_->mutex);
        play_pos_ = position - position % format_.block_align;
        if (stream_ != nullptr) SDL_AudioStreamClear(stream_);  // heard from there at once
        unheard_ = 0;
        heard_at_ = 0;
        last_play_known_ = false;
        return kOk;
    }

    Result Restore() override { return kOk; }

    // What is heard, never what is in the ring: the callback scales this buffer's
    // converted samples by the gain, from the next callback on.
    Result SetVolume(std::int32_t hundredths_db) override {
        if (primary_ || !volume_control_) return kErrControlUnavailable;
        if (hundredths_db < kVolumeSilent || hundredths_db > kVolumeFull) return kErrInvalidParam;
        const double gain = std::pow(10.0, hundredths_db / 2000.0) * kUnityGain;
        std::lock_guard lock(core_->mutex);
        gain_ = hundredths_db == kVolumeSilent ? 0 : static_cast<std::int32_t>(std::lround(gain));
        return kOk;
    }

    // DirectSound's range (DSBFREQUENCY_MIN, DSBFREQUENCY_MAX); the converter is made
    // afresh for the new rate, so what it held is heard at once, as a rate change on
    // a DirectSound buffer is.
    Result SetFrequency(std::uint32_t frames_per_second) override {
        if (primary_ || !frequency_control_) return kErrControlUnavailable;
        if (frames_per_second < 100 || frames_per_second > 200000) return kErrInvalidParam;
        {
            std::lock_guard lock(core_->mutex);
            if (format_.samples_per_sec == frames_per_second) return kOk;
            format_.samples_per_sec = frames_per_second;
            format_.avg_bytes_per_sec = frames_per_second * format_.block_align;
            unheard_ = 0;
            heard_at_ = 0;
            last_play_known_ = false;
            rebuild_stream_locked();
            if (core_->paced != this || core_->device == 0) return kOk;
        }
        // The ring the device follows: the device at its new rate too.
        core_->block_frames = short_block(frames_per_second);
        return reopen_device(*core_, device_format(*core_, frames_per_second)) ? kOk : kErrGeneric;
    }

    std::uint32_t Release() override {
        const std::uint32_t left = --refs_;
        if (left == 0) {
            if (!primary_) {
                std::lock_guard lock(core_->mutex);
                auto& list = core_->secondaries;
                list.erase(std::remove(list.begin(), list.end(), this), list.end());
                if (core_->paced == this) core_->paced = nullptr;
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
        const std::uint32_t size = size_;
        while (SDL_AudioStreamAvailable(stream_) < len && playing_) {
            // Whole frames: the ring and kFeedBytes are multiples of the frame size
            // and play_pos_ stays on a frame. Copied by us, inside our claim, so that
            // every read of the ring is ours (and visible to ThreadSanitizer), not
            // SDL's.
            const std::uint32_t wanted = std::min(kFeedBytes, size - play_pos_);
            const std::uint32_t chunk = claim_for_reading(play_pos_, wanted);
            std::memcpy(core_->feed.data(), ring_.data() + play_pos_, chunk);
            read_claim_.store(0, std::memory_order_release);
            if (chunk == 0) break;  // the host is writing at the play cursor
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
            if (chunk != wanted) break;  // up to the host's claim: on from there next time
        }
        std::vector<std::uint8_t>& scratch = core_->scratch;
        int done = 0;
        while (done < len) {
            const int want = std::min(len - done, static_cast<int>(scratch.size()));
            const int got = SDL_AudioStreamGet(stream_, scratch.data(), want);
            if (got <= 0) break;
            // The device format is always 16-bit native: add with saturation, at the
            // buffer's volume (full volume leaves every sample as it is).
            const int samples = got / 2;
            const std::int32_t gain = gain_;
            for (int i = 0; i < samples; ++i) {
                std::int16_t a;
                std::int16_t b;
                std::memcpy(&a, out + done + 2 * i, 2);
                std::memcpy(&b, scratch.data() + 2 * i, 2);
                const int heard =
                    gain == kUnityGain ? b : static_cast<int>((std::int64_t{b} * gain) >> 16);
                const int sum = std::clamp(a + heard, -32768, 32767);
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

    // Host thread: claims `wanted` for writing; returns once the callback reads none
    // of it (last in Lock, so that the wait is the only call on the way).
    Result claim_for_writing(Claim wanted) {
        const Claim reading = publish_claim(wanted);
        if (reading != 0) [[unlikely]]
            return wait_on_clash(wanted, reading);
        return kOk;
    }

    // Host thread: publishes `wanted`, then reads the callback's claim (see the
    // header comment).
    Claim publish_claim(Claim wanted) {
        if (asymmetric_) {
            host_claim_.store(wanted, std::memory_order_release);
            std::atomic_signal_fence(std::memory_order_seq_cst);  // the callback's membarrier
        } else {
            host_claim_.store(wanted, std::memory_order_seq_cst);
        }
        return read_claim_.load(std::memory_order_seq_cst);
    }

    // Host thread: if the callback is reading claimed bytes, waits until it has run
    // (it holds the core mutex while it runs): it has let go of them then, and from
    // then on it sees the claim.
    [[gnu::noinline]] Result wait_on_clash(Claim wanted, Claim reading) {
        if (clash(wanted, reading, size_)) std::lock_guard lock(core_->mutex);
        return kOk;
    }

    // The callback: claims up to `wanted` bytes of the ring at `pos` (not running
    // past its end) for reading; returns how many, whole frames up to the host's
    // claim. The caller lets go of the claim once it has read them.
    std::uint32_t claim_for_reading(std::uint32_t pos, std::uint32_t wanted) {
        const Claim mine = claim_of(pos, wanted);
        read_claim_.store(mine, std::memory_order_seq_cst);
        if (asymmetric_) heavy_barrier();
        const Claim writing = host_claim_.load(std::memory_order_seq_cst);
        if (!clash(mine, writing, size_)) return wanted;
        const std::uint32_t from = claim_offset(writing);
        if (ahead(from, pos, size_) < claim_bytes(writing)) return 0;  // it holds the cursor
        const std::uint32_t before = ahead(pos, from, size_);
        return before - before % format_.block_align;
    }

    // Capture mode: appends the regions handed back to the file.
    [[gnu::noinline]] void record(std::uint32_t off1, std::uint32_t bytes1, std::uint32_t off2,
                                  std::uint32_t bytes2) {
        const std::uint8_t* base = ring_.data();
        bool written = true;
        if (bytes1 != 0) written = std::fwrite(base + off1, 1, bytes1, core_->capture) == bytes1;
        if (bytes2 != 0)
            written = std::fwrite(base + off2, 1, bytes2, core_->capture) == bytes2 && written;
        if (std::fflush(core_->capture) != 0 || !written) core_->abandon_capture();
    }

    // Whether [p, p + n) lies in the ring; its offset there.
    bool inside_ring(const void* p, std::uint32_t n, std::uint32_t& offset) const {
        offset = 0;
        if (n == 0) return true;
        if (p == nullptr) return false;
        const auto* b = static_cast<const std::uint8_t*>(p);
        const std::uint8_t* base = ring_.data();
        if (b < base || b >= base + size_) return false;
        offset = static_cast<std::uint32_t>(b - base);
        return n <= size_ - offset;
    }

    std::shared_ptr<Core> core_;
    const bool primary_;
    const bool volume_control_;     // made with kBufferCtrlVolume: SetVolume works
    const bool frequency_control_;  // made with kBufferCtrlFrequency: SetFrequency works
    const bool asymmetric_;         // the callback has heavy_barrier (see the header comment)
    const bool in_place_;           // a ring outside capture mode: Write may copy in place
    WaveFormat format_;
    std::atomic<std::uint32_t> refs_{1};
    const std::uint32_t size_;  // bytes in the ring (0 for the primary buffer)
    // The buffer's bytes: the host writes them in place under its claim, the
    // callback reads them in place under its own.
    std::vector<std::uint8_t, PageAligned<std::uint8_t>> ring_;
    std::uint32_t locks_ = 0;  // host thread: Locks not yet unlocked
    std::atomic<Claim> host_claim_{0};
    std::atomic<Claim> read_claim_{0};
    // Guarded by core_->mutex:
    std::uint32_t play_pos_ = 0;
    bool playing_ = false;
    bool looping_ = false;
    SDL_AudioStream* stream_ = nullptr;
    std::uint32_t unheard_ = 0;       // ring bytes behind play_pos_ not yet heard at heard_at_
    std::uint32_t last_play_ = 0;     // the play cursor GetCurrentPosition said last
    bool last_play_known_ = false;    // false from a new position or rate on
    Uint64 heard_at_ = 0;             // SDL performance counter at the last mix, or 0
    std::int32_t gain_ = kUnityGain;  // what the mix multiplies by, 16 fraction bits
};

// The device's format (16-bit, its channels) at `rate`.
WaveFormat device_format(const Core& c, std::uint32_t rate) {
    const auto frame = static_cast<std::uint16_t>(c.spec.channels * 2);
    return {kWaveFormatPcm, c.spec.channels, rate, rate * frame, frame, 16, 0};
}

// Opens the device afresh in `format` and the core's block, the converters of every
// buffer rebuilt for it; the callback is not running while we rebuild. False when it
// did not open (no device then).
bool reopen_device(Core& c, const WaveFormat& format) {
    SDL_CloseAudioDevice(c.device);
    SDL_AudioSpec have{};
    c.device = open_sdl_device(c, format, have);
    if (c.device == 0) return false;
    {
        std::lock_guard lock(c.mutex);
        c.spec = have;
        c.scratch.assign(have.size, 0);
        for (Buffer* b : c.secondaries) b->rebuild_stream_locked();
    }
    // Outside the core's lock: SDL takes its own around the callback, which takes ours.
    SDL_PauseAudioDevice(c.device, 0);
    return true;
}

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
            *buffer = new Buffer(core_, true, device_format, 0, desc.flags);
            return kOk;
        }
        if (desc.format == nullptr || !valid_pcm(*desc.format) ||
            desc.buffer_bytes < kMinBufferBytes || desc.buffer_bytes > kMaxBufferBytes ||
            desc.buffer_bytes % desc.format->block_align != 0) {
            return kErrInvalidParam;
        }
        const bool paced = (desc.flags & kBufferCtrlFrequency) != 0 && core_->device != 0 &&
                           core_->paced == nullptr;
        if (paced) {
            // A ring kept in step with the player: the device in short blocks from here
            // on, at the ring's rate.
            core_->block_frames = short_block(desc.format->samples_per_sec);
            if (!reopen_device(*core_, device_format(*core_, desc.format->samples_per_sec)))
                return kErrGeneric;
        }
        auto* b = new Buffer(core_, false, *desc.format, desc.buffer_bytes, desc.flags);
        bool converter_ok = true;
        {
            std::lock_guard lock(core_->mutex);
            b->rebuild_stream_locked();
            converter_ok = core_->device == 0 || b->has_stream_locked();
            if (converter_ok) core_->secondaries.push_back(b);
            if (converter_ok && paced) core_->paced = b;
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

}  // namespace

// SDL's "dummy" and "disk" drivers discard or spool sound: acceptable only when
// the environment asked for them by name.
bool driver_acceptable() {
    const char* current = SDL_GetCurrentAudioDriver();
    if (current == nullptr) return false;
    if (std::strcmp(current, "dummy") != 0 && std::strcmp(current, "disk") != 0) return true;
    const char* asked = std::getenv("SDL_AUDIODRIVER");
    return asked != nullptr && std::strstr(asked, current) != nullptr;
}

Result create_sound(const std::string& name, SoundDevice** device) {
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
        core->asymmetric = heavy_barrier_available();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return kErrNoDriver;
        core->sdl_initialised = true;
        if (!driver_acceptable()) return kErrNoDriver;
        core->device_name = name;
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
    return linux_sound::create_sound({}, device);
}

// SDL's playback devices; none in capture mode, which opens no device.
std::vector<std::string> system_sound_devices() {
    std::vector<std::string> names;
    const char* capture = std::getenv("VELD_SOUND_CAPTURE");
    if (capture != nullptr && *capture != '\0') return names;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return names;
    if (linux_sound::driver_acceptable()) {
        const int count = SDL_GetNumAudioDevices(0);
        for (int i = 0; i < count; ++i) {
            if (const char* n = SDL_GetAudioDeviceName(i, 0)) names.emplace_back(n);
        }
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return names;
}

Result system_create_named_sound(const std::string& name, SoundDevice** device) {
    return linux_sound::create_sound(name, device);
}

}  // namespace veld::platform
