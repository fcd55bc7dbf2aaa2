// The DirectSound stream output on its own, under Wine's real DirectSound: opens the
// device and the ring for a hidden window, then appends a steady tone at real-time
// pace, a short burst ahead of the listener first. run_scenario.sh records the
// private PulseAudio's null sink meanwhile and checks the tone's frequency.
//
//   stream_tone <hz> [seconds]
#include <windows.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio_out/stream_output.h"
#include "tests/win32/win32_check.h"

int main(int argc, char** argv) {
    using namespace veld;
    using namespace veld::win32test;
    if (argc < 2) {
        std::fprintf(stderr, "usage: stream_tone <hz> [seconds]\n");
        return 2;
    }
    const int hz = std::atoi(argv[1]);
    const double seconds = argc >= 3 ? std::atof(argv[2]) : 3.0;
    Checks checks;
    // A chunk of 640 frames (20 ms) holds whole periods, so chunks join without a
    // phase step.
    constexpr int kChunkFrames = 640;
    if (!checks.check(hz > 0 && (kChunkFrames * hz) % 32000 == 0,
                      "tone of " + std::to_string(hz) + " Hz fits a 20 ms chunk"))
        return checks.finish();
    std::vector<std::int16_t> chunk(2 * kChunkFrames);
    for (int k = 0; k < kChunkFrames; ++k) {
        const double v = 16000.0 * std::sin(2.0 * 3.14159265358979323846 * hz * k / 32000.0);
        chunk[2 * k] = chunk[2 * k + 1] = static_cast<std::int16_t>(std::lround(v));
    }
    const auto chunk_bytes = static_cast<std::uint32_t>(chunk.size() * sizeof(std::int16_t));

    checks.check(start_catching_boxes(), "message box hook installed");
    HWND window = make_host_window();
    audio_out::OutputState out;
    if (!checks.check(audio_out::open_output(out, window), "open_output with a sound server")) {
        audio_out::release_output(out);
        return checks.finish();
    }
    checks.check(take_caught_boxes().empty(), "open_output shows no box");

    constexpr double kLead = 0.1;
    const int chunks = static_cast<int>(seconds * 50.0);
    LARGE_INTEGER freq, start, now;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&start);
    std::uint64_t written = 0;
    for (int c = 0; c < chunks; ++c) {
        audio_out::append(out, chunk.data(), chunk_bytes);
        written += chunk_bytes;
        QueryPerformanceCounter(&now);
        const double elapsed =
            static_cast<double>(now.QuadPart - start.QuadPart) / static_cast<double>(freq.QuadPart);
        const double ahead = static_cast<double>(written / 4) / 32000.0 - elapsed;
        if (ahead > kLead) Sleep(static_cast<DWORD>((ahead - kLead) * 1000.0));
    }
    checks.check(out.first_write == 0, "the first append cleared first_write");
    checks.check(out.write_cursor == (written & (audio_out::kRingSize - 1)),
                 "write_cursor advanced by every byte, modulo the ring (" +
                     std::to_string(out.write_cursor) + ")");
    Sleep(400);  // the listener hears the last chunk before the ring goes
    audio_out::release_output(out);
    checks.check(
        out.ring_buffer == nullptr && out.primary_buffer == nullptr && out.sound_device == nullptr,
        "release_output empties every reference");
    return checks.finish();
}
