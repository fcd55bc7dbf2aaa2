// veld-host demo: compose the built-in tune for one or both command sets, write each
// as a capture, render it through the matching plug-in and draw its spectrogram.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/cli.h"
#include "host/demo/demo.h"
#include "host/file_bytes.h"
#include "host/output_file.h"
#include "host/progress_bar.h"
#include "host/replay.h"
#include "host/stop_request.h"
#include "platform/host_system.h"

namespace fs = std::filesystem;
using namespace veld;

namespace {

// The help text; what it says of the files follows what this build can do.
std::string usage() {
    std::string text =
        "usage: veld-host demo [--set rsp00|extended|both] [-o|--output DIR] [--plugins DIR]\n"
        "                      [--no-compress] [--no-spectrogram] [-q|--quiet]\n"
        "Composes the built-in demo tune (about 11 s, six voices: lead, bass, three pad\n"
        "voices and noise percussion) as the command lists of each chosen command set,\n"
        "60 tasks a second, and for each set writes into DIR (default out/demo, made\n"
        "if missing):\n";
    text +=
        host::zstd_available()
            ? "  demo-SET.vcap  the tasks as a capture (zstd-compressed unless --no-compress)\n"
            : "  demo-SET.vcap  the tasks as a capture, uncompressed (this build has no zstd)\n";
    text +=
        "  demo-SET.wav   the capture rendered through the plug-in veld_audio_SET\n"
        "  demo-SET.png   a spectrogram of the WAV, drawn by sox";
#ifdef _WIN32
    text += " (sox.exe on the PATH;\n                 without it give --no-spectrogram)\n";
#else
    text += "\n";
#endif
    text +=
        "and lists their full paths on stdout. Files of the same names are replaced,\n"
        "each only once it is complete; the files of a set are all checked writable\n"
        "before its render starts.\n"
        "The plug-ins are looked for in --plugins DIR, else beside veld-host, else where\n"
        "a release puts them (Audio beside veld-host.exe, ../lib/veld on Linux).\n"
        "A progress bar goes to stderr when it is a terminal; -q leaves it out.\n"
        "Exit codes: 0 done, 1 the work failed, 2 wrong command line, 130 Ctrl-C.\n";
    return text;
}

// Where a release puts the audio plug-ins, relative to veld-host's folder.
#ifdef _WIN32
constexpr const char* kReleasePluginDir = "Audio";
#else
constexpr const char* kReleasePluginDir = "../lib/veld";
#endif

std::string shell_quoted(const fs::path& p) {
    std::string out = "'";
    for (char c : p.string()) out += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

bool have_sox() {
    const std::string command = std::string("sox --version >") + platform::kNullDevice + " 2>&1";
    return std::system(command.c_str()) == 0;
}

}  // namespace

int cmd_demo(int argc, char** argv) {
    host::Args args(argc, argv, 1);
    if (args.wants_help()) {
        std::fputs(usage().c_str(), stdout);
        return host::kExitOk;
    }
    const bool quiet = args.flag({"-q", "--quiet"});
    const bool no_compress = args.flag("--no-compress");
    const bool no_spectrogram = args.flag("--no-spectrogram");
    const std::string set_name = args.value("--set").value_or("both");
    const fs::path out_dir = args.value({"-o", "--output"}).value_or("out/demo");
    const auto plugins = args.value("--plugins");
    if (!args.positional().empty()) throw host::UsageError{"demo takes no positional arguments"};

    std::vector<demo::CommandSet> sets;
    if (set_name == "rsp00" || set_name == "both") sets.push_back(demo::CommandSet::rsp00);
    if (set_name == "extended" || set_name == "both") sets.push_back(demo::CommandSet::extended);
    if (sets.empty()) throw host::UsageError{"--set takes rsp00, extended or both"};

    const auto plugin_in = [](const fs::path& dir, demo::CommandSet set) {
        return dir / (std::string("veld_audio_") + demo::command_set_name(set) +
                      platform::kLibrarySuffix);
    };
    const auto has_all = [&](const fs::path& dir) {
        for (demo::CommandSet set : sets) {
            if (!fs::exists(plugin_in(dir, set))) return false;
        }
        return true;
    };
    fs::path plugin_dir = plugins ? fs::path(*plugins) : platform::program_folder();
    if (!plugins && !has_all(plugin_dir) && has_all(plugin_dir / kReleasePluginDir)) {
        plugin_dir = (plugin_dir / kReleasePluginDir).lexically_normal();
    }
    for (demo::CommandSet set : sets) {
        const fs::path plugin = plugin_in(plugin_dir, set);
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
    std::error_code made;
    fs::create_directories(out_dir, made);
    if (made) {
        host::error_line("demo: cannot create the folder " + out_dir.string() + ": " +
                         host::reason(made.value()));
        return host::kExitFailure;
    }

    std::vector<fs::path> written;
    for (demo::CommandSet set : sets) {
        const std::string name = demo::command_set_name(set);
        const fs::path stem = out_dir / ("demo-" + name);
        // Every file of the set can be written, or nothing is done.
        host::OutputFile capture_file(stem.string() + ".vcap", "capture");
        host::OutputFile wav_file(stem.string() + ".wav", "WAV");
        std::optional<host::OutputFile> png_file;
        if (!no_spectrogram) png_file.emplace(stem.string() + ".png", "spectrogram");

        const demo::DemoSong song = demo::compose_demo(set);
        host::check_stop();
        host::CaptureWriteOptions options;
        options.compress = !no_compress && host::zstd_available();
        capture_file.write(host::serialize_capture(song.capture, options));

        const fs::path plugin = plugin_dir / ("veld_audio_" + name + platform::kLibrarySuffix);
        std::vector<std::uint8_t> stream;
        {
            host::ProgressBar bar(quiet, name);
            host::ReplayOptions replay_options;
            replay_options.progress = [&bar](std::size_t d, std::size_t t) { bar(d, t); };
            stream = host::replay(plugin.string(), song.capture, replay_options);
        }
        wav_file.write(host::wav_file_bytes(stream));
        wav_file.commit();
        capture_file.commit();
        written.push_back(capture_file.path());
        written.push_back(wav_file.path());

        if (png_file) {
            const std::string command = "sox " + shell_quoted(wav_file.path()) +
                                        " -n spectrogram -o " +
                                        shell_quoted(png_file->temp_path()) + " -t " +
                                        shell_quoted("Veld demo, " + name + " build");
            const int status = std::system(command.c_str());
            if (const int signal = platform::stop_signal_of_command(status))
                throw host::Stopped{signal};
            if (status != 0) {
                host::check_stop();
                host::error_line("demo: sox could not draw " + png_file->path());
                return host::kExitFailure;
            }
            png_file->commit();
            written.push_back(png_file->path());
        }
    }
    std::printf("demo files:\n");
    for (const fs::path& p : written)
        std::printf("  %s\n", fs::absolute(p).lexically_normal().string().c_str());
    return host::kExitOk;
}
