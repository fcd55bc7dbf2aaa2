// veld-host demo: compose the built-in tune for one or both command sets, write each
// as a capture, render it through the matching plug-in and draw its spectrogram.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/cli.h"
#include "host/demo/demo.h"
#include "host/progress_bar.h"
#include "host/replay.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;
using namespace veld;

namespace {

constexpr const char* kUsage =
    "usage: veld-host demo [--set rsp00|extended|both] [-o DIR] [--plugins DIR]\n"
    "                      [--no-compress] [--no-spectrogram] [--quiet]\n"
    "Composes the built-in demo tune (about 11 s, six voices: lead, bass, three pad\n"
    "voices and noise percussion) as the command lists of each chosen command set,\n"
    "60 tasks a second, and for each set writes into DIR (default out/demo):\n"
    "  demo-SET.vcap  the tasks as a capture (zstd-compressed unless --no-compress)\n"
    "  demo-SET.wav   the capture rendered through the plug-in veld_audio_SET\n"
    "  demo-SET.png   a spectrogram of the WAV, drawn by sox\n"
    "The plug-ins are looked for in --plugins DIR, else beside veld-host.\n"
    "A progress bar goes to stderr when it is a terminal; --quiet leaves it out.\n"
    "Exit codes: 0 done, 1 the work failed, 2 wrong command line.\n";

#ifdef _WIN32
constexpr const char* kPluginSuffix = ".dll";
fs::path own_directory() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return fs::path(path).parent_path();
}
#else
constexpr const char* kPluginSuffix = ".so";
fs::path own_directory() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path() : self.parent_path();
}
#endif

std::string shell_quoted(const fs::path& p) {
    std::string out = "'";
    for (char c : p.string()) out += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

bool have_sox() {
#ifdef _WIN32
    return std::system("sox --version >NUL 2>&1") == 0;
#else
    return std::system("sox --version >/dev/null 2>&1") == 0;
#endif
}

}  // namespace

int cmd_demo(int argc, char** argv) {
    host::Args args(argc, argv, 1);
    if (args.wants_help()) {
        std::fputs(kUsage, stdout);
        return host::kExitOk;
    }
    const bool quiet = args.flag("--quiet");
    const bool no_compress = args.flag("--no-compress");
    const bool no_spectrogram = args.flag("--no-spectrogram");
    const std::string set_name = args.value("--set").value_or("both");
    const fs::path out_dir = args.value("-o").value_or("out/demo");
    const auto plugins = args.value("--plugins");
    if (!args.positional().empty()) throw host::UsageError{"demo takes no positional arguments"};

    std::vector<demo::CommandSet> sets;
    if (set_name == "rsp00" || set_name == "both") sets.push_back(demo::CommandSet::rsp00);
    if (set_name == "extended" || set_name == "both") sets.push_back(demo::CommandSet::extended);
    if (sets.empty()) throw host::UsageError{"--set takes rsp00, extended or both"};

    const fs::path plugin_dir = plugins ? fs::path(*plugins) : own_directory();
    for (demo::CommandSet set : sets) {
        const fs::path plugin =
            plugin_dir / (std::string("veld_audio_") + demo::command_set_name(set) + kPluginSuffix);
        if (!fs::exists(plugin)) {
            host::error_line("demo: no plug-in " + plugin.string() +
                             " (build it, or name its folder with --plugins)");
            return host::kExitFailure;
        }
    }
    if (!no_spectrogram && !have_sox()) {
        host::error_line(
            "demo: sox is needed for the spectrograms (apt-get install sox), "
            "or pass --no-spectrogram");
        return host::kExitFailure;
    }
    fs::create_directories(out_dir);

    std::vector<fs::path> written;
    for (demo::CommandSet set : sets) {
        const std::string name = demo::command_set_name(set);
        const fs::path stem = out_dir / ("demo-" + name);
        const demo::DemoSong song = demo::compose_demo(set);

        host::CaptureWriteOptions options;
        options.compress = !no_compress && host::zstd_available();
        const fs::path capture_path = stem.string() + ".vcap";
        host::write_capture(capture_path.string(), song.capture, options);
        written.push_back(capture_path);

        const fs::path plugin = plugin_dir / ("veld_audio_" + name + kPluginSuffix);
        std::vector<std::uint8_t> stream;
        {
            host::ProgressBar bar(quiet, name);
            stream = host::replay_through_plugin(
                plugin.string(), song.capture, [&bar](std::size_t d, std::size_t t) { bar(d, t); });
        }
        const fs::path wav = stem.string() + ".wav";
        host::write_wav(wav.string(), stream);
        written.push_back(wav);

        if (!no_spectrogram) {
            const fs::path png = stem.string() + ".png";
            const std::string command = "sox " + shell_quoted(wav) + " -n spectrogram -o " +
                                        shell_quoted(png) + " -t " +
                                        shell_quoted("Veld demo, " + name + " build");
            if (std::system(command.c_str()) != 0) {
                host::error_line("demo: sox could not draw " + png.string());
                return host::kExitFailure;
            }
            written.push_back(png);
        }
    }
    std::printf("demo files:\n");
    for (const fs::path& p : written)
        std::printf("  %s\n", fs::absolute(p).lexically_normal().string().c_str());
    return host::kExitOk;
}
