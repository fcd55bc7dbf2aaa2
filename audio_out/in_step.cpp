// The in-step stream: rate, lead, silence behind the player, the sync rule and the
// audio interface's length (see in_step.h).
#include "audio_out/in_step.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace veld::audio_out {

namespace {

using platform::backend;
using platform::Result;

constexpr std::uint64_t kMicro = 1000000;

// How far `to` lies ahead of `from` on a ring of `size` bytes (a power of two).
std::uint32_t ahead(std::uint32_t from, std::uint32_t to, std::uint32_t size) {
    return (to - from) & (size - 1);
}

// Bytes the player moves in `us` microseconds at `rate`.
std::uint64_t bytes_in(std::uint64_t us, std::uint32_t rate) {
    return us * rate / kMicro * kFrameBytes;
}

// Writes zeros over [offset, offset + bytes) of the ring, in place.
void silence(OutputState& out, std::uint32_t offset, std::uint32_t bytes) {
    if (bytes == 0) return;
    void* r1 = nullptr;
    void* r2 = nullptr;
    std::uint32_t n1 = 0;
    std::uint32_t n2 = 0;
    if (out.ring_buffer->Lock(offset, bytes, &r1, &n1, &r2, &n2, 0) < 0) return;
    const std::uint32_t b1 = r1 != nullptr ? std::min(n1, bytes) : 0;
    const std::uint32_t b2 = r2 != nullptr ? std::min(n2, bytes - b1) : 0;
    if (b1 != 0) std::memset(r1, 0, b1);
    if (b2 != 0) std::memset(r2, 0, b2);
    out.ring_buffer->Unlock(r1, n1, r2, n2);
}

// Holds a lock when there is one; lets go of it while the holder sleeps.
class Held {
  public:
    explicit Held(platform::Mutex* lock) : lock_(lock) {
        if (lock_ != nullptr) lock_->lock();
    }
    ~Held() {
        if (lock_ != nullptr) lock_->unlock();
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    void sleep_ms(std::uint32_t ms) {
        if (lock_ != nullptr) lock_->unlock();
        backend().sleep_ms(ms);
        if (lock_ != nullptr) lock_->lock();
    }

  private:
    platform::Mutex* lock_;
};

// The rates tried, nearest first, when the device refuses the game's.
constexpr std::array<std::uint32_t, 9> kCommonRates{8000,  11025, 16000, 22050, 32000,
                                                    44100, 48000, 88200, 96000};

}  // namespace

std::uint32_t video_clock_for_country(std::uint8_t country) {
    switch (country) {
        case 'D':  // Germany
        case 'F':  // France
        case 'H':  // the Netherlands
        case 'I':  // Italy
        case 'L':
        case 'P':  // Europe
        case 'S':  // Spain
        case 'U':  // Australia
        case 'W':  // Scandinavia
        case 'X':
        case 'Y':
        case 'Z':
            return kClockPal;
        case 'B':  // Brazil
            return kClockMpal;
        default:
            return kClockNtsc;
    }
}

std::uint32_t video_clock_of_header(const std::uint8_t* rom_header) {
    // The console's byte 0x3E, in a header of host-order words.
    return rom_header == nullptr ? kClockNtsc : video_clock_for_country(rom_header[0x3E ^ 3]);
}

std::uint32_t dac_rate(std::uint32_t clock, std::uint32_t dacrate_register) {
    const std::uint64_t divisor = std::uint64_t{dacrate_register & kDacRateMask} + 1;
    if (clock < kMinDacRate * divisor || clock > kMaxDacRate * divisor) return 0;
    return static_cast<std::uint32_t>((clock + divisor / 2) / divisor);
}

std::uint32_t lead_bytes(const InStepState& st) {
    const std::uint64_t frames = std::uint64_t{st.device_rate} * st.lead_ms / 1000;
    return static_cast<std::uint32_t>(std::max<std::uint64_t>(frames, 1) * kFrameBytes);
}

void start_in_step(OutputState& out, InStepState& st) {
    out.first_write = 0;  // the writer places every chunk itself
    st.device_rate = kRingRate;
    st.placed = false;
    st.swept_once = false;
    set_rate(out, st, st.rate);
}

void set_rate(OutputState& out, InStepState& st, std::uint32_t rate) {
    st.rate = rate;
    if (out.ring_buffer == nullptr) return;
    if (out.ring_buffer->SetFrequency(rate) >= 0) {
        st.device_rate = rate;
        return;
    }
    std::array<std::uint32_t, kCommonRates.size()> order = kCommonRates;
    const auto distance = [rate](std::uint32_t r) { return r > rate ? r - rate : rate - r; };
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return distance(a) < distance(b); });
    std::uint32_t taken = 0;
    for (const std::uint32_t r : order) {
        if (r != rate && out.ring_buffer->SetFrequency(r) >= 0) {
            taken = r;
            break;
        }
    }
    // Nothing taken: the ring stays at the rate it plays at now.
    if (taken != 0) st.device_rate = taken;
    if (!st.rate_refusal_said) {
        st.rate_refusal_said = true;
        const std::string text = std::string(kMessageRate) + std::to_string(rate) +
                                 " Hz; it plays " + std::to_string(st.device_rate) + " Hz instead.";
        backend().message_box(nullptr, text.c_str(), kMessageCaption, platform::kMbOk);
    }
}

void dac_rate_changed(OutputState& out, InStepState& st, std::uint32_t dacrate_register) {
    const std::uint32_t rate = dac_rate(st.clock, dacrate_register);
    if (rate == 0 || rate == st.rate) return;
    set_rate(out, st, rate);
}

void sweep(OutputState& out, InStepState& st, std::uint32_t play, std::uint64_t now) {
    const std::uint32_t size = out.ring_size;
    play &= ~(kFrameBytes - 1);
    if (!st.swept_once) {
        st.swept_once = true;
    } else if (bytes_in(now - st.swept_at, st.device_rate) >= size / 2) {
        // The player may have gone round since we last looked: everything written
        // has been heard, and all of it goes.
        silence(out, 0, size);
        if (st.placed) ++st.restarts;
        st.placed = false;
    } else if (ahead(st.swept, play, size) > size / 2) {
        // The cursor stands a little behind where it stood (a device whose cursor is
        // an estimate can step back): nothing has played since, and what lies ahead
        // of it (all but that step of the ring, read as a lap) is kept.
        return;
    } else {
        silence(out, st.swept, ahead(st.swept, play, size));
    }
    st.swept = play;
    st.swept_at = now;
}

void in_step_append(OutputState& out, InStepState& st, const void* source, std::uint32_t length,
                    platform::Mutex* lock) {
    length &= ~(kFrameBytes - 1);
    if (length == 0 || length > kMaxChunk || source == nullptr || out.ring_buffer == nullptr) {
        return;
    }
    Held held(lock);
    const std::uint32_t size = out.ring_size;
    const std::uint32_t lead = lead_bytes(st);
    // The play cursor is what is heard; the device's write cursor the first byte it
    // has not taken yet (a device that buffers ahead has taken what lies between).
    // A chunk lands the lead ahead of the first, and never before the second.
    std::uint32_t play = 0;
    std::uint32_t taken = 0;
    if (out.ring_buffer->GetCurrentPosition(&play, &taken) < 0) {
        ++st.dropped;  // no player to keep in step with
        return;
    }
    const std::uint64_t start = backend().now_us();
    sweep(out, st, play, start);
    // The device takes in blocks, so how far it has taken past the play cursor comes
    // and goes: a chunk lands past the most it has lately taken (a high-water mark
    // that sinks slowly), so that the next block does not overtake it.
    const auto floor_of = [&] {
        const std::uint32_t now_taken = ahead(st.swept, taken & ~(kFrameBytes - 1), size);
        if (now_taken <= size / 2) {
            st.taken_high = now_taken >= st.taken_high
                                ? now_taken
                                : st.taken_high - ((st.taken_high - now_taken) / 64 & ~3u);
        }
        return std::max(lead, st.taken_high + (lead / 4 & ~(kFrameBytes - 1)));
    };
    std::uint32_t floor = floor_of();
    std::uint32_t lead_now = ahead(st.swept, out.write_cursor, size);
    // Drop takes what lands within twice the lead; wait holds the host from the lead
    // on, so that every chunk lands the lead ahead and the host is paced a little each
    // frame rather than held for a whole lead now and then.
    if (st.placed && lead_now > (st.drop ? 2 * floor : floor) && lead_now <= size / 2) {
        if (st.drop) {
            ++st.dropped;
            return;
        }
        // Hold the host until the player has come back to within the lead.
        ++st.holds;
        std::uint64_t now = start;
        while (lead_now > floor && now - start < kMaxHoldMs * 1000) {
            const std::uint64_t bytes_per_ms = std::uint64_t{st.device_rate} * kFrameBytes / 1000;
            const std::uint64_t wanted =
                (lead_now - floor) / std::max<std::uint64_t>(bytes_per_ms, 1);
            const std::uint64_t left = kMaxHoldMs - (now - start) / 1000;
            held.sleep_ms(static_cast<std::uint32_t>(std::clamp<std::uint64_t>(wanted, 1, left)));
            if (out.ring_buffer->GetCurrentPosition(&play, &taken) < 0) break;
            now = backend().now_us();
            sweep(out, st, play, now);
            floor = floor_of();
            lead_now = ahead(st.swept, out.write_cursor, size);
        }
        if (st.placed && lead_now > 2 * floor && lead_now <= size / 2) {
            ++st.dropped;  // the device is not playing: the host goes on without it
            return;
        }
    }
    const std::uint32_t taken_ahead = ahead(st.swept, taken & ~(kFrameBytes - 1), size);
    if (!st.placed || lead_now == 0 || lead_now > size / 2 ||
        (taken_ahead <= size / 2 && lead_now < taken_ahead)) {
        // First chunk, or the player has reached or overtaken the writer (or taken
        // where it would write): start again at the lead.
        if (st.placed) ++st.restarts;
        st.placed = true;
        out.write_cursor = (st.swept + floor) & (size - 1);
        lead_now = floor;
    }
    const Result r = out.ring_buffer->Write(out.write_cursor, source, length, false);
    if (r < 0 && !rewrite_after(r, out, source, length)) [[unlikely]]
        return;
    ++st.chunks;
    st.last_lead_bytes = lead_now;
    out.write_cursor = (out.write_cursor + length) & (size - 1);
}

Sweeper::Sweeper(OutputState& out, InStepState& st)
    : out_(out), st_(st), thread_([this] { run(); }) {}

Sweeper::~Sweeper() {
    {
        platform::ScopedLock hold(mutex_);
        stop_ = true;
        wake_.notify_all();
    }
    // thread_ joins as it goes.
}

void Sweeper::run() {
    platform::ScopedLock hold(mutex_);
    while (!stop_) {
        wake_.wait_for(hold, std::max<std::uint32_t>(st_.lead_ms / 2, 5));
        if (stop_ || out_.ring_buffer == nullptr) continue;
        std::uint32_t play = 0;
        if (out_.ring_buffer->GetCurrentPosition(&play, nullptr) >= 0)
            sweep(out_, st_, play, backend().now_us());
    }
}

void ai_length_changed(InStepState& st, std::uint32_t length_register, std::uint64_t now) {
    st.ai_length = length_register & kAiLengthMask;
    st.ai_length_at = now;
}

std::uint32_t ai_length_left(const InStepState& st, std::uint64_t now) {
    const std::uint64_t played = bytes_in(now - st.ai_length_at, st.rate);
    return played >= st.ai_length ? 0 : static_cast<std::uint32_t>(st.ai_length - played);
}

}  // namespace veld::audio_out
