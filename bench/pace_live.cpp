// veld-pace-live: the audio plug-in shell driven as an emulator drives it, in real
// time, on the system's own sound device (DirectSound in the Windows build, under
// Wine too; the SDL2 stand-in on Linux). Frames come on the host's own clock with up
// to +-4 ms of jitter; each frame hands the plug-in one 60 Hz frame of the game's
// audio at the DAC rate. Every sixth frame is a marker, a tone burst of one of four
// pitches in turn, the others silence, so that a recording of what was heard tells
// whether each marker came once, in order and in step (veld-markers). Meanwhile the
// play cursor is watched: the latency from the end of ProcessAList to the moment the
// cursor reaches the chunk's first frame is printed with the plug-in's counts.
//
//   veld-pace-live [--timing in-step|as-specified] [--rate HZ] [--seconds N]
//                  [--lead MS] [--sync wait|drop] [--dac HZ] [--seed N]
//                  [--markers FILE]
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "audio_out/in_step.h"
#include "bench/markers.h"
#include "bench/pace_host.h"
#include "platform/platform.h"
#include "plugin/plugin_shell.h"
#include "settings/audio_settings.h"

namespace {

using namespace veld;

std::vector<std::int16_t> g_chunk;
TaskOutcome append_chunk(const HostMemory&, EngineServices& services) {
    services.append(g_chunk.data(), static_cast<std::uint32_t>(g_chunk.size() * 2));
    return TaskOutcome::completed;
}
constexpr BuildEngine kGame{nullptr, append_chunk};

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

int usage(std::FILE* to, int code) {
    std::fputs(
        "usage: veld-pace-live [--timing in-step|as-specified] [--rate HZ] [--seconds N]\n"
        "                      [--lead MS] [--sync wait|drop] [--dac HZ] [--seed N]\n"
        "                      [--markers FILE]\n"
        "Drives the audio plug-in shell in real time on the system's sound device, frames\n"
        "on the host's clock (default 60.10 Hz, +-4 ms jitter) for N seconds (default 60),\n"
        "every sixth a marker tone; prints the latency from ProcessAList to the chunk's\n"
        "first frame at the play cursor (median, 99th percentile, maximum) and the\n"
        "plug-in's counts. --markers (or $VELD_PACE_MARKERS) writes where the markers lie\n"
        "in the game's sound and when the host handed them over (seconds) for veld-markers.\n"
        "Exit status: 0, 1 when the device would not open, 2 on a usage error.\n",
        to);
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    settings::AudioSettings chosen;
    chosen.timing.value = settings::Timing::in_step;
    double rate = 60.10;
    double seconds = 60;
    double dac = 32000;
    std::uint32_t seed = 1;
    std::string markers_file;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has = i + 1 < argc;
        std::string problem;
        if (a == "--help" || a == "-h") return usage(stdout, 0);
        if ((a == "--timing" || a == "--lead" || a == "--sync") && has) {
            // The settings' own key table reads them, as the file's lines are read.
            const std::string key = a == "--lead" ? "lead_ms" : a.substr(2);
            for (const settings::AudioKey& k : settings::audio_keys()) {
                if (key == k.key)
                    problem = k.read(chosen, argv[i + 1], settings::Source::variable, 0);
            }
            ++i;
        } else if (a == "--rate" && has) {
            rate = std::strtod(argv[++i], nullptr);
        } else if (a == "--seconds" && has) {
            seconds = std::strtod(argv[++i], nullptr);
        } else if (a == "--dac" && has) {
            dac = std::strtod(argv[++i], nullptr);
        } else if (a == "--seed" && has) {
            seed = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (a == "--markers" && has) {
            markers_file = argv[++i];
        } else {
            return usage(stderr, 2);
        }
        if (!problem.empty()) {
            std::fprintf(stderr, "veld-pace-live: %s\n", problem.c_str());
            return 2;
        }
    }
    // A scenario that records the sound names the file in the environment.
    if (const char* env = std::getenv("VELD_PACE_MARKERS"); markers_file.empty() && env != nullptr)
        markers_file = env;
    if (!(rate >= 10 && rate <= 240) || !(seconds > 0 && seconds <= 3600) ||
        !(dac >= 4000 && dac <= 96000)) {
        return usage(stderr, 2);
    }

    PluginState state;
    pace::PaceHost host(dac);
    if (initiate_audio(state, host.info(), kGame, chosen) != 1) {
        std::fprintf(stderr, "veld-pace-live: the sound device did not open\n");
        return 1;
    }
    const bool in_step = chosen.timing.value == settings::Timing::in_step;
    const double game_rate = in_step ? host.exact_rate() : audio_out::kRingRate;
    platform::Backend& system = platform::backend();
    platform::SoundBuffer* ring = state.output.ring_buffer;
    const std::uint32_t size = state.output.ring_size;

    std::mt19937 twister(seed);
    std::uniform_real_distribution<double> jitter(-4000.0, 4000.0);
    const auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<double> latencies;  // ms from the end of ProcessAList to the play cursor
    std::vector<double> buffered;   // ms the device had taken past the play cursor
    std::vector<double> marker_times;
    std::vector<double> marker_handed;  // seconds on the host's clock
    double owed = 0;
    const std::uint64_t start = system.now_us() + 100'000;
    std::uint64_t game_frame = 0;
    for (std::size_t k = 0; k < frames; ++k) {
        const auto due = start + static_cast<std::uint64_t>(1e6 * static_cast<double>(k) / rate +
                                                            4000.0 + jitter(twister));
        for (std::uint64_t now = system.now_us(); now < due; now = system.now_us()) {
            system.sleep_ms(1);
        }
        owed += game_rate / 60.0;
        const auto n = static_cast<std::uint32_t>(owed);
        owed -= n;
        g_chunk.assign(std::size_t{n} * 2, 0);
        // The first marker a few frames in, once the device is surely playing.
        if (k != 0 && k % markers::kEvery == 0) {
            markers::fill_marker(g_chunk.data(), n, game_rate, k / markers::kEvery - 1);
            // Where the marker lies in the game's sound, in seconds at the DAC's rate:
            // heard at that spacing, the sound plays in step and at its pitch.
            marker_times.push_back(static_cast<double>(game_frame) / game_rate);
        }
        game_frame += n;
        process_alist(state, kGame);
        if (marker_handed.size() < marker_times.size())
            marker_handed.push_back(static_cast<double>(system.now_us() - start) / 1e6);
        host.length = n * 4;
        ai_len_changed(state);
        // The chunk landed last_lead_bytes ahead of the play cursor the plug-in read
        // as it wrote: that long until its first frame is heard.
        if (in_step && state.in_step.chunks != 0) {
            const double bytes_per_ms = state.in_step.device_rate * 4 / 1000.0;
            latencies.push_back(state.in_step.last_lead_bytes / bytes_per_ms);
            std::uint32_t play = 0;
            std::uint32_t taken = 0;
            if (ring != nullptr && ring->GetCurrentPosition(&play, &taken) >= 0)
                buffered.push_back(((taken - play) & (size - 1)) / bytes_per_ms);
        }
    }
    // Let the last chunks be heard, and a while of silence after them.
    system.sleep_ms(1500);
    std::printf("timing: %s, host %.2f Hz, DAC %.0f Hz (the ring at %u Hz), lead %u ms, sync %s\n",
                settings::timing_name(chosen.timing.value), rate, game_rate,
                in_step ? state.in_step.device_rate : audio_out::kRingRate, chosen.lead_ms.value,
                settings::sync_name(chosen.sync.value));
    std::printf("frames: %zu host frames, %llu game frames, %zu markers\n", frames,
                static_cast<unsigned long long>(game_frame), marker_times.size());
    if (in_step) {
        std::printf(
            "latency: median %.1f ms, p99 %.1f ms, max %.1f ms\n", percentile(latencies, 0.5),
            percentile(latencies, 0.99),
            latencies.empty() ? 0.0 : *std::max_element(latencies.begin(), latencies.end()));
        std::printf("device: taken past the play cursor, median %.1f ms, max %.1f ms\n",
                    percentile(buffered, 0.5),
                    buffered.empty() ? 0.0 : *std::max_element(buffered.begin(), buffered.end()));
        std::printf("plug-in: %llu chunks, %llu restarts, %llu dropped, %llu holds\n",
                    static_cast<unsigned long long>(state.in_step.chunks),
                    static_cast<unsigned long long>(state.in_step.restarts),
                    static_cast<unsigned long long>(state.in_step.dropped),
                    static_cast<unsigned long long>(state.in_step.holds));
    }
    close_dll(state);
    if (!markers_file.empty()) {
        std::FILE* f = std::fopen(markers_file.c_str(), "w");
        if (f == nullptr) return 1;
        for (std::size_t i = 0; i < marker_times.size(); ++i)
            std::fprintf(f, "%.6f %.6f\n", marker_times[i], marker_handed[i]);
        std::fclose(f);
    }
    return 0;
}
