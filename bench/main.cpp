// The benchmark suite's entry: the environment the sound stand-in and the rsp00
// build's microcode dump need, then Google Benchmark's own main.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/bench_support.h"

int main(int argc, char** argv) {
    // No sound card here: SDL's dummy driver takes the stream; the drive-letter files
    // (the rsp00 build's microcode dump) land in a scratch folder.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const char* tmp = std::getenv("TMPDIR");
    const std::string drives =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/veld-bench-drives";
    setenv("VELD_DRIVE_ROOT", drives.c_str(), 0);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::AddCustomContext("core_ghz", std::to_string(veld::bench::core_ghz()));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
