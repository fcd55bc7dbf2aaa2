#include "bench/task_lists.h"

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "extended/extended_commands.h"
#include "rsp00/rsp00_commands.h"

namespace veld::bench {
namespace {

// Working memory, as the demo lays it out (byte offsets inside the first 4 KB).
constexpr std::uint32_t kMixLeft = 0x000, kMixRight = 0x180, kAuxLeft = 0x300, kAuxRight = 0x480,
                        kBusesEnd = 0x600, kFramesAt = 0x600, kResampled = 0x900,
                        kCompressed = 0xAA0, kDecoded = 0xC00;
// RDRAM.
constexpr std::uint32_t kCodebook = 0x001000, kRecords = 0x004000, kRecordBytes = 0x80,
                        kList = 0x020000, kSamples = 0x100000, kSampleSpan = 0x4000;
constexpr std::uint32_t kChunks = 3;

// Frames of the decoder's kind: 9 bytes, predictor 0..7, moderate scales.
void place_samples(std::uint8_t* rdram, std::uint32_t voices) {
    std::mt19937 rng(2024);
    for (std::uint32_t v = 0; v < voices; ++v) {
        const std::uint32_t base = kSamples + v * kSampleSpan;
        for (std::uint32_t b = 0; b < kSampleSpan; ++b) {
            const bool header = b % 9 == 0;
            const auto value =
                static_cast<std::uint8_t>(header ? (((rng() % 9) + 1) << 4) | (rng() % 8) : rng());
            rdram[(base + b) ^ 3] = value;
        }
    }
    // The rsp00 codebook: predictor p's c1 at entry 16p, c2 at 16p + 8.
    const std::int16_t c1[8] = {1800, 3500, -1200, 2600, 900, 3100, 400, 2200};
    const std::int16_t c2[8] = {-900, -1700, 600, -1400, 200, -1500, 100, -1000};
    for (std::uint32_t p = 0; p < 8; ++p) {
        const auto put = [&](std::uint32_t a, std::int16_t x) {
            const auto u = static_cast<std::uint16_t>(x);
            rdram[a ^ 2] = static_cast<std::uint8_t>(u);
            rdram[(a + 1) ^ 2] = static_cast<std::uint8_t>(u >> 8);
        };
        put(kCodebook + 32 * p, c1[p]);
        put(kCodebook + 32 * p + 16, c2[p]);
    }
}

struct List {
    std::vector<std::uint32_t> words;
    void add(AudioCommand c) {
        words.push_back(c.w0);
        words.push_back(c.w1);
    }
    // By id and fields, through the set's own packer.
    template <typename Id>
    void add(Id id, std::uint32_t flags, std::uint32_t w0_low, std::uint32_t w1) {
        add(AudioCommand::pack(static_cast<std::uint32_t>(id), flags, w0_low, w1));
    }
};
constexpr std::uint32_t halves(std::uint32_t high, std::uint32_t low) {
    return AudioCommand::halves(high, low);
}

// Speeds from 0x4000 (an octave down) to 0xC000 (a fifth up), spread over the voices.
std::uint32_t voice_speed(std::uint32_t v, std::uint32_t voices) {
    return voices < 2 ? 0x8000 : 0x4000 + (0x8000 * v) / (voices - 1);
}
// ADPCM frames a chunk of `frames` output samples needs at `speed`, with the
// resampler's eight history cells and one frame of slack for the fraction.
std::uint32_t frames_needed(std::uint32_t frames, std::uint32_t speed) {
    const std::uint32_t inputs = (frames * speed * 2 + 0xFFFF) >> 16;
    return (inputs + 8 + 15) / 16 + 1;
}
// Where a voice's frames for a chunk start in its samples: one chunk after the other,
// frame after frame, round the voice's span.
std::uint32_t sample_at(std::uint32_t v, std::uint32_t n, std::uint32_t chunk,
                        std::uint32_t frame) {
    return kSamples + v * kSampleSpan +
           (9 * n * (chunk + kChunks * frame)) % (kSampleSpan - 16 * n);
}
std::uint32_t record(std::uint32_t v, std::uint32_t which) {
    return kRecords + kRecordBytes * v + which;
}

// Counts what each voice's commands ask for, as the list is composed.
void count_voice(TaskShape& shape, std::uint32_t adpcm_frames, std::uint32_t frames) {
    shape.decoded += 16 * adpcm_frames;
    shape.resampled += frames + 16;  // the resampler writes 16 outputs beyond those asked for
    shape.mixed += frames;
}

// The list's shape: which chunk of which frame, for how many voices.
struct Chunk {
    std::uint32_t chunk, frames, frame, voices;
};

void rsp00_chunk(List& l, TaskShape& shape, const Chunk& c) {
    using enum rsp00::CommandId;
    const std::uint32_t chunk = c.chunk, frames = c.frames, frame = c.frame;
    l.add(clearbuff, 0, kMixLeft, kBusesEnd);
    for (std::uint32_t v = 0; v < c.voices; ++v) {
        const std::uint32_t speed = voice_speed(v, c.voices);
        const std::uint32_t n = frames_needed(frames, speed);
        count_voice(shape, n, frames);
        const std::uint32_t at = sample_at(v, n, chunk, frame);
        const std::uint32_t lead = at & 3;
        l.add(setbuff, 0, kCompressed, halves(0, lead + 9 * n));
        l.add(loadbuff, 0, 0, at & ~3u);
        l.add(setbuff, 0, kCompressed + lead, halves(kDecoded, 32 * (n - 1)));
        l.add(adpcm, 0, 0, record(v, 0x00));
        l.add(setbuff, 0, 0, halves(kDecoded + 32 * (n - 1), 32));
        l.add(savebuff, 0, 0, record(v, 0x00));
        l.add(setbuff, 0, kDecoded + 32, halves(kResampled, 2 * frames));
        l.add(resample, 0, speed, record(v, 0x20));
        l.add(setbuff, 1, kMixRight, halves(kAuxLeft, kAuxRight));
        l.add(setvol, 6, 0x1000 + 0x100 * v, 0);    // volume_1
        l.add(setvol, 4, 0x1800 + 0x80 * v, 0);     // volume_0
        l.add(setvol, 2, 0x3000, 0x20);             // target, rate 1
        l.add(setvol, 0, 0x3000, halves(1, 0x18));  // target, rate 0
        l.add(setvol, 8, 0x2000, 0x2000);           // gains
        l.add(setbuff, 0, kResampled, halves(kMixLeft, 2 * frames));
        l.add(envmixer, 1, 0, record(v, 0x40));
    }
    // The auxiliary buses come back at half level into the opposite side.
    const std::uint32_t from[2] = {kAuxLeft, kAuxRight}, to[2] = {kMixRight, kMixLeft};
    for (int k = 0; k < 2; ++k) {
        l.add(setbuff, 0, from[k], halves(to[k], 2 * frames));
        l.add(setbuff, 1, kFramesAt, halves(kFramesAt, kFramesAt));
        l.add(setvol, 6, 0x4000, 0);
        l.add(envmixer, 1, 0, kRecords - 0x100);
    }
    l.add(setbuff, 0, 0, halves(kFramesAt, 2 * frames));
    l.add(interleave, 0, 0, halves(kMixLeft, kMixRight));
}

void extended_chunk(List& l, TaskShape& shape, const Chunk& c) {
    using enum extended::CommandId;
    const std::uint32_t chunk = c.chunk, frames = c.frames, frame = c.frame;
    l.add(clear_buffer, 0, kMixLeft, kBusesEnd);
    for (std::uint32_t v = 0; v < c.voices; ++v) {
        const std::uint32_t speed = voice_speed(v, c.voices);
        const std::uint32_t n = frames_needed(frames, speed);
        count_voice(shape, n, frames);
        const std::uint32_t at = sample_at(v, n, chunk, frame);
        const std::uint32_t lead = at & 3;
        const std::uint32_t bytes = lead + 9 * n;
        l.add(load_buffer, bytes >> 4, ((bytes & 0xF) << 12) | kCompressed, at & ~3u);
        l.add(set_buffers, 0, kCompressed + lead, halves(kDecoded, 32 * n));
        l.add(adpcm, 0, 0, record(v, 0x00));
        l.add(save_buffer, 2, kDecoded + 32 * n, record(v, 0x00));
        l.add(set_buffers, 0, kDecoded + 32, halves(kResampled, 2 * frames));
        l.add(resample, 0, speed, record(v, 0x20));
        l.add(env_setup_volume, 0, 0, halves(0x3000 + 0x80 * v, 0x2000 + 0x100 * v));
        l.add(env_setup_ramp, 0x20, 0, halves(0x40, static_cast<std::uint32_t>(-0x20)));
        l.add(extended::encode::env_mixer(kResampled, kMixLeft, kMixRight, kAuxLeft, kAuxRight,
                                          frames));
    }
    const std::uint32_t units = (frames + 7) / 8;
    l.add(mix_gain, units, 0x4000, halves(kAuxLeft, kMixRight));
    l.add(mix_gain, units, 0x4000, halves(kAuxRight, kMixLeft));
    l.add(set_buffers, 0, 0, halves(kFramesAt, 2 * frames));
    l.add(interleave, 0, kFramesAt, halves(kMixLeft, kMixRight));
}

}  // namespace

TaskShape compose_task(CommandSet set, std::uint8_t* rdram, AudioTask& header, std::uint32_t frame,
                       std::uint32_t voices) {
    if (voices == 0 || voices > kMaxTaskVoices)
        throw std::invalid_argument("a task has 1 to " + std::to_string(kMaxTaskVoices) +
                                    " voices");
    if (frame == 0) place_samples(rdram, voices);  // later frames find them in place
    List l;
    TaskShape shape;
    if (set == CommandSet::rsp00) l.add(rsp00::encode::loadadpcm(8 * 32, kCodebook));
    for (std::uint32_t c = 0; c < kChunks; ++c) {
        const std::uint32_t frames = kTaskFrames * (c + 1) / kChunks - kTaskFrames * c / kChunks;
        const Chunk chunk{c, frames, frame, voices};
        if (set == CommandSet::rsp00)
            rsp00_chunk(l, shape, chunk);
        else
            extended_chunk(l, shape, chunk);
    }
    for (std::size_t k = 0; k < l.words.size(); ++k)
        set_host_word(rdram, static_cast<std::uint32_t>(kList + 4 * k), l.words[k]);
    header = AudioTask{};
    header.task_type = 2;
    header.list_address = kList;
    header.list_size = static_cast<std::uint32_t>(4 * l.words.size());
    return shape;
}

}  // namespace veld::bench
