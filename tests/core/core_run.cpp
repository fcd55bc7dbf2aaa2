// veld-core-run: runs a ROM in the emulator core with an audio plug-in and the test
// RSP plug-in, headless, for a number of frames (tests/core/run_core.sh drives it).
//
//   veld-core-run --rom FILE --audio PLUGIN --rsp PLUGIN --frames N --work DIR
//                 [--core LIB] [--paced] [--emulator 0|1|2] [--verbose]
//                 [--frame-times FILE]
// Prints "frames N seconds S fps F cpu C cpu-fps G" on stdout (G: frames per second of
// the process's CPU time); --frame-times writes when each frame came (seconds from
// the first, one a line: frame k follows the ROM's task k). Exit 0 done, 1 the run failed (a clear
// reason on stderr), 2 a wrong command line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "tests/core/core_frontend.h"
#include "tests/support/read_file.h"

int main(int argc, char** argv) {
    veld::core_test::RunOptions options;
    std::string rom;
    std::string frame_times;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "veld-core-run: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--rom")
            rom = value();
        else if (a == "--audio")
            options.audio_plugin = value();
        else if (a == "--rsp")
            options.rsp_plugin = value();
        else if (a == "--frames")
            options.frames = static_cast<unsigned>(std::stoul(value()));
        else if (a == "--work")
            options.work_dir = value();
        else if (a == "--core")
            options.core = value();
        else if (a == "--emulator")
            options.emulator = std::stoi(value());
        else if (a == "--paced")
            options.unthrottled = false;
        else if (a == "--verbose")
            options.verbose = true;
        else if (a == "--frame-times")
            frame_times = value();
        else {
            std::fprintf(stderr, "veld-core-run: unknown argument %s\n", a.c_str());
            return 2;
        }
    }
    if (rom.empty() || options.audio_plugin.empty() || options.rsp_plugin.empty() ||
        options.work_dir.empty()) {
        std::fprintf(stderr, "veld-core-run: --rom, --audio, --rsp and --work are required\n");
        return 2;
    }
    try {
        const std::vector<std::uint8_t> bytes = veld::test::read_whole_file_bytes(rom);
        if (bytes.empty()) {
            std::fprintf(stderr, "veld-core-run: cannot read the ROM %s\n", rom.c_str());
            return 1;
        }
        const veld::core_test::RunResult r = veld::core_test::run_rom(bytes, options);
        if (r.frames < options.frames) {
            std::fprintf(stderr, "veld-core-run: the ROM stopped after %u of %u frames\n", r.frames,
                         options.frames);
            return 1;
        }
        const double fps = r.seconds > 0 ? (r.frames - 1) / r.seconds : 0;
        const double cpu_fps = r.cpu_seconds > 0 ? (r.frames - 1) / r.cpu_seconds : 0;
        std::printf("frames %u seconds %.3f fps %.1f cpu %.3f cpu-fps %.1f\n", r.frames, r.seconds,
                    fps, r.cpu_seconds, cpu_fps);
        if (!frame_times.empty()) {
            std::FILE* f = std::fopen(frame_times.c_str(), "w");
            if (f == nullptr) {
                std::fprintf(stderr, "veld-core-run: cannot write %s\n", frame_times.c_str());
                return 1;
            }
            for (const double t : r.frame_seconds) std::fprintf(f, "%.6f\n", t);
            if (std::fclose(f) != 0) {
                std::fprintf(stderr, "veld-core-run: cannot write %s\n", frame_times.c_str());
                return 1;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "veld-core-run: %s\n", e.what());
        return 1;
    }
    return 0;
}
