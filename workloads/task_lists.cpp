#include "workloads/task_lists.h"

#include <algorithm>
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
    // Writes the list at kList and points an audio task's header at it.
    void place(std::uint8_t* rdram, AudioTask& header) const {
        for (std::size_t k = 0; k < words.size(); ++k)
            set_host_word(rdram, static_cast<std::uint32_t>(kList + 4 * k), words[k]);
        header = AudioTask{};
        header.task_type = 2;
        header.list_address = kList;
        header.list_size = static_cast<std::uint32_t>(4 * words.size());
    }
};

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
std::uint32_t sample_at(std::uint32_t v, std::uint32_t n, std::uint32_t chunk, std::uint32_t frame,
                        std::uint32_t chunks) {
    return kSamples + v * kSampleSpan + (9 * n * (chunk + chunks * frame)) % (kSampleSpan - 16 * n);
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

// The list's shape: which chunk of which frame, for how many voices, each loading
// `adpcm_frames` frames (0: what its speed needs).
struct Chunk {
    std::uint32_t chunk, frames, frame, voices, chunks, adpcm_frames;
};

// Voice v of a chunk, the same in both sets' lists: its speed, the ADPCM frames it
// loads (`n`, counted into the task's shape), and where they start in its samples
// (`at`), `lead` bytes past a word.
struct Voice {
    std::uint32_t speed, n, at, lead;
};

Voice voice_of(TaskShape& shape, const Chunk& c, std::uint32_t v) {
    const std::uint32_t speed = voice_speed(v, c.voices);
    const std::uint32_t n = c.adpcm_frames != 0 ? c.adpcm_frames : frames_needed(c.frames, speed);
    count_voice(shape, n, c.frames);
    const std::uint32_t at = sample_at(v, n, c.chunk, c.frame, c.chunks);
    return {speed, n, at, at & 3};
}

void rsp00_chunk(List& l, TaskShape& shape, const Chunk& c) {
    namespace e = rsp00::encode;
    using rsp00::SetvolSub;
    const std::uint32_t frames = c.frames;
    l.add(e::clearbuff(kMixLeft, kBusesEnd));
    for (std::uint32_t v = 0; v < c.voices; ++v) {
        const auto [speed, n, at, lead] = voice_of(shape, c, v);
        l.add(e::setbuff(kCompressed, 0, lead + 9 * n));
        l.add(e::loadbuff(at & ~3u));
        l.add(e::setbuff(kCompressed + lead, kDecoded, 32 * (n - 1)));
        l.add(e::adpcm(0, record(v, 0x00)));
        l.add(e::setbuff(0, kDecoded + 32 * (n - 1), 32));
        l.add(e::savebuff(record(v, 0x00)));
        l.add(e::setbuff(kDecoded + 32, kResampled, 2 * frames));
        l.add(e::resample(0, speed, record(v, 0x20)));
        l.add(e::setbuff_aux(kMixRight, kAuxLeft, kAuxRight));
        l.add(e::setvol(SetvolSub::volume_1, 0x1000 + 0x100 * v));
        l.add(e::setvol(SetvolSub::volume_0, 0x1800 + 0x80 * v));
        l.add(e::setvol(SetvolSub::target_rate_1, 0x3000, 0x20));
        l.add(e::setvol(SetvolSub::target_rate_0, 0x3000, AudioCommand::halves(1, 0x18)));
        l.add(e::setvol(SetvolSub::gains, 0x2000, 0x2000));
        l.add(e::setbuff(kResampled, kMixLeft, 2 * frames));
        l.add(e::envmixer(1, record(v, 0x40)));
    }
    // The auxiliary buses come back at half level into the opposite side.
    const std::uint32_t from[2] = {kAuxLeft, kAuxRight}, to[2] = {kMixRight, kMixLeft};
    for (int k = 0; k < 2; ++k) {
        l.add(e::setbuff(from[k], to[k], 2 * frames));
        l.add(e::setbuff_aux(kFramesAt, kFramesAt, kFramesAt));
        l.add(e::setvol(SetvolSub::volume_1, 0x4000));
        l.add(e::envmixer(1, kRecords - 0x100));
    }
    l.add(e::setbuff(0, kFramesAt, 2 * frames));
    l.add(e::interleave(kMixLeft, kMixRight));
}

void extended_chunk(List& l, TaskShape& shape, const Chunk& c) {
    namespace e = extended::encode;
    const std::uint32_t frames = c.frames;
    l.add(e::clear_buffer(kMixLeft, kBusesEnd));
    for (std::uint32_t v = 0; v < c.voices; ++v) {
        const auto [speed, n, at, lead] = voice_of(shape, c, v);
        l.add(e::load_buffer(kCompressed, at & ~3u, lead + 9 * n));
        l.add(e::set_buffers(kCompressed + lead, kDecoded, 32 * n));
        l.add(e::adpcm(0, record(v, 0x00)));
        l.add(e::save_buffer(kDecoded + 32 * n, record(v, 0x00), 32));
        l.add(e::set_buffers(kDecoded + 32, kResampled, 2 * frames));
        l.add(e::resample(0, speed, record(v, 0x20)));
        l.add(e::env_setup_volume(0x2000 + 0x100 * v, 0x3000 + 0x80 * v));
        l.add(e::env_setup_ramp(0x20, 0, 0x40, -0x20));
        l.add(e::env_mixer(kResampled, kMixLeft, kMixRight, kAuxLeft, kAuxRight, frames));
    }
    const std::uint32_t length = 16 * ((frames + 7) / 8);
    l.add(e::mix_gain(kMixRight, kAuxLeft, length, 0x4000));
    l.add(e::mix_gain(kMixLeft, kAuxRight, length, 0x4000));
    l.add(e::set_buffers(0, kFramesAt, 2 * frames));
    l.add(e::interleave(kFramesAt, kMixLeft, kMixRight));
}

}  // namespace

TaskShape compose_task(CommandSet set, std::uint8_t* rdram, AudioTask& header, std::uint32_t frame,
                       std::uint32_t voices) {
    FrameShape shape = kEvenFrame;
    shape.voices = voices;
    return compose_task(set, rdram, header, shape, frame);
}

TaskShape compose_task(CommandSet set, std::uint8_t* rdram, AudioTask& header,
                       const FrameShape& frame_shape, std::uint32_t frame) {
    const std::uint32_t voices = frame_shape.voices, chunks = frame_shape.chunks;
    if (voices == 0 || voices > kMaxTaskVoices)
        throw std::invalid_argument("a task has 1 to " + std::to_string(kMaxTaskVoices) +
                                    " voices");
    if (chunks < 3 || chunks > 8 || frame_shape.adpcm_frames > 24)
        throw std::invalid_argument("a task has 3 to 8 chunks and 0 to 24 ADPCM frames a voice");
    if (frame == 0) place_samples(rdram, voices);  // later frames find them in place
    List l;
    TaskShape shape;
    if (set == CommandSet::rsp00) l.add(rsp00::encode::loadadpcm(8 * 32, kCodebook));
    for (std::uint32_t c = 0; c < chunks; ++c) {
        const std::uint32_t frames = kTaskFrames * (c + 1) / chunks - kTaskFrames * c / chunks;
        const Chunk chunk{c, frames, frame, voices, chunks, frame_shape.adpcm_frames};
        if (set == CommandSet::rsp00)
            rsp00_chunk(l, shape, chunk);
        else
            extended_chunk(l, shape, chunk);
    }
    l.place(rdram, header);
    return shape;
}

PcmTask compose_pcm_task(CommandSet set, std::uint8_t* rdram, AudioTask& header,
                         const std::int16_t* samples, std::uint32_t frames) {
    if (frames > kMaxPcmFrames) throw std::invalid_argument("compose_pcm_task: too many frames");
    // DMEM: a piece's samples at 0, its stereo frames above them, below the header.
    constexpr std::uint32_t kIn = 0x000, kOut = 0x440;
    static_assert(kIn + 2 * kPcmPieceFrames <= kOut && kOut + 4 * kPcmPieceFrames <= 0xFC0);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const auto u = static_cast<std::uint16_t>(samples[i]);
        const std::uint32_t a = kSamples + 2 * i;  // console order, in host-order words
        rdram[a ^ 2] = static_cast<std::uint8_t>(u);
        rdram[(a + 1) ^ 2] = static_cast<std::uint8_t>(u >> 8);
    }
    // Near-equal pieces, as a game's list cuts its frame, each starting on a whole
    // 8-byte line of RDRAM (a multiple of four samples).
    const std::uint32_t pieces = (frames + kPcmPieceFrames - 1) / kPcmPieceFrames;
    const std::uint32_t step = pieces == 0 ? 0 : ((frames + pieces - 1) / pieces + 3) & ~3u;
    List l;
    for (std::uint32_t from = 0; from < frames; from += step) {
        const std::uint32_t n = std::min(step, frames - from);
        const std::uint32_t source = kSamples + 2 * from;
        if (set == CommandSet::rsp00) {
            l.add(rsp00::encode::setbuff(kIn, kOut, 2 * n));
            l.add(rsp00::encode::loadbuff(source));
            l.add(rsp00::encode::interleave(kIn, kIn));
        } else {
            l.add(extended::encode::set_buffers(kIn, kOut, 2 * n));
            l.add(extended::encode::load_buffer(kIn, source, 2 * n));
            l.add(extended::encode::interleave(kOut, kIn, kIn));
        }
    }
    l.place(rdram, header);
    // The samples' last word whole, as the loads read whole words.
    return {{kList, header.list_size}, {kSamples, (2 * frames + 7) & ~7u}};
}

}  // namespace veld::bench
