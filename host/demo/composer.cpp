// Turns the score into one command list per task. Every task's output is mixed in
// three chunks; each chunk clears the four buses, runs every sounding voice through
// its pipeline, folds the auxiliary buses back crosswise and interleaves.
//
// A voice's pipeline per chunk: the resampler needs a known run of decoded samples
// (from the sample just past its saved history up to the eight it will save next),
// so the planner works out which ADPCM frames hold them, loads those, decodes them
// (in two parts where the run crosses the loop end, the second starting from the
// loop state) and saves as the voice's ADPCM history the block that precedes the
// frame the next chunk starts in: a frame that is only partly used is decoded
// again next time from the right predecessors.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "host/demo/commands.h"
#include "host/demo/demo.h"
#include "host/demo/demo_layout.h"
#include "host/demo/score.h"

namespace veld::demo {

const char* command_set_name(CommandSet set) {
    return set == CommandSet::rsp00 ? "rsp00" : "extended";
}

const char* voice_name(std::uint32_t voice) {
    static const char* const names[kVoiceCount] = {"lead",    "bass",     "pad-low",
                                                   "pad-mid", "pad-high", "drums"};
    return voice < kVoiceCount ? names[voice] : "?";
}

namespace {

constexpr std::uint32_t kAttackFrames = 160;   // 5 ms
constexpr std::uint32_t kReleaseFrames = 480;  // 15 ms

std::uint32_t task_start_frame(std::uint32_t task) {
    return static_cast<std::uint32_t>(std::uint64_t{task} * kOutputRate / kTasksPerSecond);
}
std::uint32_t frames_for_ticks(std::uint32_t tasks) {
    return task_start_frame(tasks);
}

// RDRAM image helpers: console byte a lies at host offset a ^ 3, halfword at a ^ 2.
void put_console_byte(std::vector<std::uint8_t>& image, std::uint32_t a, std::uint8_t v) {
    image[a ^ 3] = v;
}
void put_console_half(std::vector<std::uint8_t>& image, std::uint32_t a, std::int16_t v) {
    const auto u = static_cast<std::uint16_t>(v);
    std::memcpy(image.data() + (a ^ 2), &u, 2);
}

struct SampleBank {
    std::uint32_t address[kInstrumentCount];
};

SampleBank place_samples(std::vector<std::uint8_t>& rdram) {
    SampleBank bank{};
    const auto& instruments = demo_instruments();
    std::uint32_t at = RdramMap::samples;
    for (std::uint32_t i = 0; i < kInstrumentCount; ++i) {
        const Instrument& inst = instruments[i];
        bank.address[i] = at;
        for (std::size_t b = 0; b < inst.adpcm.bytes.size(); ++b)
            put_console_byte(rdram, at + static_cast<std::uint32_t>(b), inst.adpcm.bytes[b]);
        at += static_cast<std::uint32_t>((inst.adpcm.bytes.size() + 15) & ~std::size_t{15});
        for (std::uint32_t k = 0; k < kFrameSamples; ++k)
            put_console_half(rdram, RdramMap::loop_states + 32 * i + 2 * k, inst.loop_state[k]);
    }
    // The codebook for the rsp00 lists: predictor p's first coefficient as entry 16p,
    // its second as entry 16p + 8, the rest zero.
    const Coefficients& table = demo_coefficients();
    for (std::uint32_t p = 0; p < kPredictors; ++p) {
        put_console_half(rdram, RdramMap::codebook + 32 * p, codebook_entry(table[p].c1));
        put_console_half(rdram, RdramMap::codebook + 32 * p + 16, codebook_entry(table[p].c2));
    }
    return bank;
}

// A run of consecutive sample frames decoded by one ADPCM command.
struct Part {
    std::uint32_t first_stream_frame;  // position in the voice's decoded stream
    std::uint32_t first_sample_frame;  // position in the instrument's data
    std::uint32_t frames;
    HistoryFrom history;
    std::uint16_t compressed_at;  // working-memory offset the data is loaded to
    std::uint32_t load_address;   // word-aligned RDRAM address of the load
    std::uint32_t load_bytes;
    std::uint16_t input;   // offset of the first frame's header
    std::uint16_t output;  // history block of this part
};

// Everything one voice does in one chunk, in terms both command sets share.
struct VoiceChunk {
    std::uint32_t voice;
    std::vector<Part> parts;
    std::uint16_t save_block;  // decoded block saved as the ADPCM history
    std::uint16_t resample_input;
    bool fresh;  // first chunk of a note
    std::uint16_t speed;
    std::uint32_t frames;
    double left_start, left_end, right_start, right_end;  // of full scale
    double send;
};

struct ChunkPlan {
    std::uint32_t frames;
    std::vector<VoiceChunk> voices;
};

// One voice's playback position: the stream index of the first of the resampler's
// eight history cells and the fraction of the read position.
struct VoiceRun {
    bool active = false;
    bool fresh = false;
    const ScoreNote* note = nullptr;
    std::uint32_t instrument = 0;
    std::uint16_t speed = 0;
    std::int64_t base = 0;
    std::uint32_t fraction = 0;
    std::uint32_t start_frame = 0;
    std::uint32_t gate_frames = 0;
};

double envelope(const VoiceRun& run, std::uint32_t frame) {
    if (frame < run.start_frame) return 0.0;
    const double t = frame - run.start_frame;
    if (t >= run.gate_frames) return 0.0;
    const double attack = std::min(1.0, t / kAttackFrames);
    const double release = std::min(1.0, (run.gate_frames - t) / kReleaseFrames);
    return std::min(attack, release);
}

std::uint32_t stream_to_sample_frame(const Instrument& inst, std::uint32_t q) {
    const std::uint32_t end = inst.frames();
    if (q < end || !inst.looped) return q;
    return inst.loop_frame + (q - inst.loop_frame) % (end - inst.loop_frame);
}

// Plans the voice's chunk and advances its run; false when a one-shot sample has
// run out (the voice then falls silent).
bool plan_voice(VoiceRun& run, std::uint32_t voice, std::uint32_t chunk_start, std::uint32_t frames,
                const SampleBank& bank, VoiceChunk& out) {
    const Instrument& inst = demo_instruments()[run.instrument];
    const std::uint64_t step = std::uint64_t{run.speed} * 2;
    const std::uint64_t advance = run.fraction + frames * step;
    const std::int64_t next_base = run.base + static_cast<std::int64_t>(advance >> 16);
    const auto first = static_cast<std::uint32_t>(run.base + 8);
    const auto end = static_cast<std::uint32_t>(next_base + 8);  // exclusive
    const std::uint32_t f0 = first / kFrameSamples;
    const std::uint32_t f1 = std::max(f0, (end - 1) / kFrameSamples);
    if (!inst.looped && f1 >= inst.frames()) return false;
    if (f1 - f0 + 1 > kMaxDecodedFrames)
        throw std::logic_error("demo voice too fast for its chunk");

    out = VoiceChunk{};
    out.voice = voice;
    out.fresh = run.fresh;
    out.speed = run.speed;
    out.frames = frames;
    std::uint32_t cursor = DmemMap::compressed;
    for (std::uint32_t q = f0; q <= f1; ++q) {
        const std::uint32_t sf = stream_to_sample_frame(inst, q);
        if (!out.parts.empty() &&
            sf == out.parts.back().first_sample_frame + out.parts.back().frames) {
            ++out.parts.back().frames;
            continue;
        }
        Part p{};
        p.first_stream_frame = q;
        p.first_sample_frame = sf;
        p.frames = 1;
        const bool wrapped = q >= inst.frames();
        p.history = out.parts.empty() && run.fresh
                        ? HistoryFrom::cleared
                        : (wrapped ? HistoryFrom::loop : HistoryFrom::state);
        p.output = static_cast<std::uint16_t>(DmemMap::decoded + 32 * (q - f0));
        out.parts.push_back(p);
    }
    for (Part& p : out.parts) {
        const std::uint32_t at = bank.address[run.instrument] + kFrameBytes * p.first_sample_frame;
        p.load_address = at & ~3u;
        const std::uint32_t lead = at - p.load_address;
        p.load_bytes = lead + kFrameBytes * p.frames;
        p.compressed_at = static_cast<std::uint16_t>(cursor);
        p.input = static_cast<std::uint16_t>(cursor + lead);
        cursor += (p.load_bytes + 7) & ~7u;
        if (cursor > DmemMap::compressed_end) throw std::logic_error("demo voice data overflows");
    }
    out.save_block = static_cast<std::uint16_t>(DmemMap::decoded + 32 * (end / kFrameSamples - f0));
    out.resample_input =
        static_cast<std::uint16_t>(DmemMap::decoded + 32 + 2 * (first - kFrameSamples * f0));

    const VoiceSetup& setup = voice_setup(voice);
    const double level = setup.level * run.note->velocity;
    const double left = level * std::sqrt(1.0 - setup.pan);
    const double right = level * std::sqrt(setup.pan);
    const double e0 = envelope(run, chunk_start);
    const double e1 = envelope(run, chunk_start + frames);
    out.left_start = e0 * left;
    out.left_end = e1 * left;
    out.right_start = e0 * right;
    out.right_end = e1 * right;
    out.send = setup.send;

    run.base = next_base;
    run.fraction = static_cast<std::uint32_t>(advance & 0xFFFF);
    run.fresh = false;
    return true;
}

std::uint32_t voice_record(std::uint32_t voice, std::uint32_t which) {
    return RdramMap::voice_records + kVoiceRecordBytes * voice + which;
}

std::uint32_t blocks_of(std::uint32_t frames) {
    return (frames + 7) / 8;
}

// ---- rsp00 -------------------------------------------------------------------

struct Rsp00Writer {
    using Sub = rsp00::SetvolSub;
    CommandList& list;
    const SampleBank& bank;
    std::vector<std::uint8_t>& rdram;  // the initial image, for prepared envelope records
    std::uint32_t& next_record;

    void setbuff(std::uint32_t in, std::uint32_t out, std::uint32_t count) {
        list.add(rsp00::encode::setbuff(in, out, count));
    }
    void setbuff_aux(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        list.add(rsp00::encode::setbuff_aux(a, b, c));
    }
    void task_start() { list.add(rsp00::encode::loadadpcm(8 * 32, RdramMap::codebook)); }
    void clear_buses() {
        list.add(rsp00::encode::clearbuff(DmemMap::mix_left, DmemMap::buses_end));
    }

    static std::uint32_t volume(double v) {
        return static_cast<std::uint32_t>(std::clamp(std::lround(v * 32768.0), 0L, 0x7FFFL));
    }
    // The ramp register takes w1 low half x 8 per block of 8 samples. Upward ramps
    // reach the target and stop there; a steady volume is its own target.
    static std::uint32_t rate(std::uint32_t from, std::uint32_t to, std::uint32_t frames) {
        if (to <= from) return 1;
        const std::uint32_t per_block = (to - from + blocks_of(frames) - 1) / blocks_of(frames);
        return std::clamp((per_block + 7) / 8, 1u, 0x1FFFu);
    }

    void voice(const VoiceChunk& v) {
        const std::uint32_t adpcm_state = voice_record(v.voice, kVoiceAdpcmState);
        for (const Part& p : v.parts) {
            setbuff(p.compressed_at, 0, p.load_bytes);
            list.add(rsp00::encode::loadbuff(p.load_address));
        }
        for (auto it = v.parts.rbegin(); it != v.parts.rend(); ++it) {
            const Part& p = *it;
            const bool first = it + 1 == v.parts.rend();
            if (p.history == HistoryFrom::loop)
                list.add(rsp00::encode::setloop(RdramMap::loop_states + 32 * bank_index(v)));
            // count 32 (frames - 1) decodes exactly `frames` frames in this set.
            setbuff(p.input, p.output, 32 * (p.frames - 1));
            list.add(rsp00::encode::adpcm(static_cast<std::uint32_t>(p.history),
                                          first ? adpcm_state : RdramMap::scratch_state));
        }
        setbuff(0, v.save_block, 32);
        list.add(rsp00::encode::savebuff(adpcm_state));
        setbuff(v.resample_input, DmemMap::resampled, 2 * v.frames);
        list.add(rsp00::encode::resample(v.fresh ? 1 : 0, v.speed,
                                         voice_record(v.voice, kVoiceResampleState)));
        // Channel 1 is the left bus and its send, channel 0 the right.
        setbuff_aux(DmemMap::mix_right, DmemMap::aux_left, DmemMap::aux_right);
        const std::uint32_t l0 = volume(v.left_start), l1 = volume(v.left_end);
        const std::uint32_t r0 = volume(v.right_start), r1 = volume(v.right_end);
        const std::uint32_t send = volume(v.send);
        setbuff(DmemMap::resampled, DmemMap::mix_left, 2 * v.frames);
        if (l1 < l0 || r1 < r0) {
            // rsp00_setvol's rates only count upwards; a falling ramp comes from an
            // envelope record prepared in RDRAM, which the mix loads and writes back.
            const std::uint32_t at = next_record;
            next_record += 32;
            if (next_record > RdramMap::envelope_pool_end)
                throw std::logic_error("envelope pool full");
            const auto blocks = static_cast<std::int32_t>(blocks_of(v.frames));
            auto step = [&](std::uint32_t from, std::uint32_t to) {
                return static_cast<std::uint32_t>(
                    (static_cast<std::int32_t>(to) - static_cast<std::int32_t>(from)) / blocks);
            };
            const std::uint32_t record[8] = {l0,           r0,           send, send,
                                             step(l0, l1), step(r0, r1), l1,   r1};
            for (std::uint32_t k = 0; k < 8; ++k)
                set_host_word(rdram.data(), at + 4 * k, record[k]);
            list.add(rsp00::encode::envmixer(0, at));
            return;
        }
        list.add(rsp00::encode::setvol(Sub::volume_1, l0));
        list.add(rsp00::encode::setvol(Sub::volume_0, r0));
        list.add(rsp00::encode::setvol(Sub::target_rate_1, l1, rate(l0, l1, v.frames)));
        list.add(rsp00::encode::setvol(Sub::target_rate_0, r1,
                                       AudioCommand::halves(1, rate(r0, r1, v.frames))));
        list.add(rsp00::encode::setvol(Sub::gains, send, send));
        list.add(rsp00::encode::envmixer(1, voice_record(v.voice, kVoiceEnvelopeState)));
    }

    // Each auxiliary bus comes back at half level into the opposite side, through a
    // constant mix whose other outputs add nothing.
    void returns(std::uint32_t frames) {
        const std::uint16_t from[2] = {DmemMap::aux_left, DmemMap::aux_right};
        const std::uint16_t to[2] = {DmemMap::mix_right, DmemMap::mix_left};
        for (int k = 0; k < 2; ++k) {
            setbuff(from[k], to[k], 2 * frames);
            setbuff_aux(DmemMap::frames, DmemMap::frames, DmemMap::frames);
            list.add(rsp00::encode::setvol(Sub::volume_1, 0x4000));
            list.add(rsp00::encode::envmixer(1, RdramMap::scratch_state));
        }
    }
    void output(std::uint32_t frames) {
        setbuff(0, DmemMap::frames, 2 * frames);
        list.add(rsp00::encode::interleave(DmemMap::mix_left, DmemMap::mix_right));
    }

    std::uint32_t bank_index(const VoiceChunk& v) const {
        return static_cast<std::uint32_t>(voice_setup(v.voice).instrument);
    }
};

// ---- extended ------------------------------------------------------------------

struct ExtendedWriter {
    CommandList& list;
    const SampleBank& bank;

    void set_buffers(std::uint32_t in, std::uint32_t out, std::uint32_t count) {
        list.add(extended::encode::set_buffers(in, out, count));
    }
    void task_start() {}
    void clear_buses() {
        list.add(extended::encode::clear_buffer(DmemMap::mix_left, DmemMap::buses_end));
    }
    static std::int32_t volume(double v) {
        return static_cast<std::int32_t>(std::clamp(std::lround(v * 65536.0), 0L, 0xFFFFL));
    }

    void voice(const VoiceChunk& v) {
        const std::uint32_t adpcm_state = voice_record(v.voice, kVoiceAdpcmState);
        for (const Part& p : v.parts)
            list.add(extended::encode::load_buffer(p.compressed_at, p.load_address, p.load_bytes));
        for (auto it = v.parts.rbegin(); it != v.parts.rend(); ++it) {
            const Part& p = *it;
            const bool first = it + 1 == v.parts.rend();
            if (p.history == HistoryFrom::loop)
                list.add(extended::encode::set_loop(
                    RdramMap::loop_states +
                    32 * static_cast<std::uint32_t>(voice_setup(v.voice).instrument)));
            set_buffers(p.input, p.output, 32 * p.frames);
            list.add(extended::encode::adpcm(static_cast<std::uint32_t>(p.history),
                                             first ? adpcm_state : RdramMap::scratch_state));
        }
        list.add(extended::encode::save_buffer(v.save_block, adpcm_state, 32));
        set_buffers(v.resample_input, DmemMap::resampled, 2 * v.frames);
        list.add(extended::encode::resample(v.fresh ? 1 : 0, v.speed,
                                            voice_record(v.voice, kVoiceResampleState)));
        // Volume 0 is the left bus, volume 1 the right; each steps once per 8 samples.
        const std::int32_t l0 = volume(v.left_start), l1 = volume(v.left_end);
        const std::int32_t r0 = volume(v.right_start), r1 = volume(v.right_end);
        const auto blocks = static_cast<std::int32_t>(blocks_of(v.frames));
        const std::int32_t step_l = (l1 - l0) / blocks;
        const std::int32_t step_r = (r1 - r0) / blocks;
        list.add(extended::encode::env_setup_volume(static_cast<std::uint32_t>(l0),
                                                    static_cast<std::uint32_t>(r0)));
        // Both sends take F x 256; the second gain's own field adds nothing.
        const auto gain_units = static_cast<std::uint32_t>(std::lround(v.send * 256.0)) & 0xFF;
        list.add(extended::encode::env_setup_ramp(gain_units, 0, step_l, step_r));
        list.add(extended::encode::env_mixer(DmemMap::resampled, DmemMap::mix_left,
                                             DmemMap::mix_right, DmemMap::aux_left,
                                             DmemMap::aux_right, v.frames));
    }
    void returns(std::uint32_t frames) {
        const std::uint32_t units = blocks_of(frames);  // 16 bytes = 8 samples
        list.add(
            extended::encode::mix_gain(DmemMap::mix_right, DmemMap::aux_left, 16 * units, 0x4000));
        list.add(
            extended::encode::mix_gain(DmemMap::mix_left, DmemMap::aux_right, 16 * units, 0x4000));
    }
    void output(std::uint32_t frames) {
        set_buffers(0, DmemMap::frames, 2 * frames);
        list.add(
            extended::encode::interleave(DmemMap::frames, DmemMap::mix_left, DmemMap::mix_right));
    }
};

template <typename Writer>
void write_chunk(Writer& w, const ChunkPlan& plan) {
    w.clear_buses();
    for (const VoiceChunk& v : plan.voices) w.voice(v);
    w.returns(plan.frames);
    w.output(plan.frames);
}

}  // namespace

DemoSong compose_demo(CommandSet set, std::uint32_t voice_mask) {
    DemoSong song;
    host::Capture& cap = song.capture;
    cap.command_set = command_set_name(set);
    cap.initial_rdram.assign(kRdramSize, 0);
    const SampleBank bank = place_samples(cap.initial_rdram);
    const std::vector<ScoreNote>& score = demo_score();
    const std::uint32_t tasks = demo_task_count();

    for (const ScoreNote& n : score) {
        if ((voice_mask >> n.voice & 1) == 0) continue;
        const bool pitched = voice_setup(n.voice).instrument != InstrumentId::noise;
        song.notes.push_back({n.voice, n.midi, pitched, task_start_frame(n.start_task),
                              task_start_frame(n.start_task) + frames_for_ticks(n.gate_tasks)});
    }

    VoiceRun runs[kVoiceCount];
    std::size_t next_note = 0;
    std::uint32_t next_record = RdramMap::envelope_pool;
    for (std::uint32_t t = 0; t < tasks; ++t) {
        // Note-ons fall on task starts; a new note takes its voice over.
        for (; next_note < score.size() && score[next_note].start_task <= t; ++next_note) {
            const ScoreNote& n = score[next_note];
            if (n.start_task != t || (voice_mask >> n.voice & 1) == 0) continue;
            const VoiceSetup& setup = voice_setup(n.voice);
            const Instrument& inst =
                demo_instruments()[static_cast<std::uint32_t>(setup.instrument)];
            VoiceRun& run = runs[n.voice];
            run = VoiceRun{};
            run.active = true;
            run.fresh = true;
            run.note = &n;
            run.instrument = static_cast<std::uint32_t>(setup.instrument);
            const double ratio =
                inst.looped ? 440.0 * std::pow(2.0, (n.midi - 69) / 12.0) / inst.base_frequency
                            : n.speed_scale;
            run.speed =
                static_cast<std::uint16_t>(std::clamp(std::lround(ratio * 0x8000), 1L, 0xFFFFL));
            run.base = -8;
            run.start_frame = task_start_frame(t);
            run.gate_frames = frames_for_ticks(n.gate_tasks);
        }
        CommandList list;
        Rsp00Writer rsp{list, bank, cap.initial_rdram, next_record};
        ExtendedWriter ext{list, bank};
        if (set == CommandSet::rsp00) rsp.task_start();
        const std::uint32_t t0 = task_start_frame(t);
        const std::uint32_t frames = task_start_frame(t + 1) - t0;
        for (std::uint32_t c = 0; c < kChunksPerTask; ++c) {
            ChunkPlan plan;
            const std::uint32_t c0 = frames * c / kChunksPerTask;
            plan.frames = frames * (c + 1) / kChunksPerTask - c0;
            for (std::uint32_t v = 0; v < kVoiceCount; ++v) {
                VoiceRun& run = runs[v];
                if (!run.active) continue;
                if (t0 + c0 >= run.start_frame + run.gate_frames) {
                    run.active = false;
                    continue;
                }
                VoiceChunk chunk;
                if (!plan_voice(run, v, t0 + c0, plan.frames, bank, chunk)) {
                    run.active = false;
                    continue;
                }
                plan.voices.push_back(std::move(chunk));
            }
            if (set == CommandSet::rsp00)
                write_chunk(rsp, plan);
            else
                write_chunk(ext, plan);
        }
        host::CaptureTask task;
        const std::vector<std::uint32_t>& words = list.words();
        host::RdramChange change;
        change.offset = RdramMap::list;
        change.bytes.resize(words.size() * 4);
        for (std::size_t k = 0; k < words.size(); ++k)
            set_host_word(change.bytes.data(), static_cast<std::uint32_t>(4 * k), words[k]);
        task.changes.push_back(std::move(change));
        task.header.task_type = 2;  // an audio task
        task.header.list_address = RdramMap::list;
        task.header.list_size = static_cast<std::uint32_t>(words.size() * 4);
        cap.tasks.push_back(std::move(task));
        song.frames += frames;
    }
    return song;
}

}  // namespace veld::demo
