// veld-host info PLUGIN|CAPTURE: what a host learns of a plug-in before it uses
// it, or what a capture holds (told apart by the file's first bytes).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "abi/core_records.h"
#include "host/capture_input.h"
#include "host/cli.h"
#include "host/file_bytes.h"
#include "host/plugin_loader.h"
#include "platform/file_calls.h"

namespace veld::host {
namespace {

const char* type_name(std::uint16_t type) {
    switch (type) {
        case 1:
            return "video";
        case 2:
            return "RSP";
        case kPluginTypeAudio:
            return "audio";
        case kPluginTypeController:
            return "controller";
        default:
            return "unknown";
    }
}

void list_exports(const PluginLibrary& library, const char* set,
                  const std::vector<const char*>& names) {
    std::string found, missing;
    for (const char* name : names) {
        std::string& to = library.find(name) != nullptr ? found : missing;
        to += std::string(to.empty() ? "" : " ") + name;
    }
    std::printf("%s exports found: %s\n", set, found.empty() ? "(none)" : found.c_str());
    std::printf("%s exports missing: %s\n", set, missing.empty() ? "(none)" : missing.c_str());
}

// A plug-in of the emulator core's interface: PluginGetVersion's answer, its exports of
// the core's audio set and, for audio, the command set its file name tells.
int core_plugin_info(const PluginLibrary& library) {
    using GetVersion = core::Error (*)(core::PluginType*, int*, int*, const char**, int*);
    auto get_version = library.function<GetVersion>("PluginGetVersion");
    core::PluginType type = core::PluginType::null;
    int version = 0, api = 0, capabilities = 0;
    const char* name = nullptr;
    if (get_version(&type, &version, &api, &name, &capabilities) != core::Error::success) {
        error_line("info: " + library.path() + ": PluginGetVersion failed");
        return kExitFailure;
    }
    const bool audio = type == core::PluginType::audio;
    std::printf("plugin: %s\n", library.path().c_str());
    std::printf("interface: the emulator core's (PluginGetVersion)\n");
    std::printf("version: 0x%06x\n", static_cast<unsigned>(version));
    std::printf("type: %d (%s)\n", static_cast<int>(type), audio ? "audio" : "not audio");
    std::printf("API version: %d.%d.%d\n", core::api_major(api), (api >> 8) & 0xFF, api & 0xFF);
    std::printf("name: %s\n", name != nullptr ? name : "(none)");
    list_exports(library, "core audio", kCoreAudioExports);
    if (audio) {
        const std::optional<std::string> set = plugin_command_set(library.path());
        std::printf("command set: %s\n",
                    set ? (*set + " (by the file name)").c_str() : "unknown (by the file name)");
    }
    return kExitOk;
}

std::string hint_text(const std::string& hint) {
    if (hint.empty()) return "(none)";
    if (hint == "rsp00" || hint == "extended") return hint;
    return "\"" + hint + "\" (unknown to this tool)";
}

// Whether the file begins as a capture does, by its first bytes. Until they are read
// it is the plug-in the user may have meant: a file that cannot be opened or read is
// named as one, with the reason. A folder goes on to the loader, which names it.
bool begins_as_capture_file(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return false;
    const FileHandle in = open_input(path, "plug-in");
    const platform::FileCalls& files = platform::file_calls();
    std::uint8_t head[16] = {};
    errno = 0;
    const std::size_t n = files.read(head, 1, sizeof head, in.get());
    if (files.failed(in.get()) != 0)
        throw std::runtime_error("cannot read plug-in " + path + ": " +
                                 reason(errno ? errno : EIO));
    return capture::begins_as_capture(std::span(head, n));
}

int capture_info(const std::string& path) {
    const CaptureInput input = CaptureInput::open(path);
    const CaptureSummary& s = input.summary();
    std::printf("capture: %s\n", input.name().c_str());
    std::printf("version: %u\n", s.header.version);
    std::printf("compressed: %s\n", s.header.compressed ? "yes (zstd)" : "no");
    std::printf("command set hint: %s\n", hint_text(s.header.command_set).c_str());
    std::printf("tasks: %llu\n", static_cast<unsigned long long>(s.tasks));
    std::printf(
        "audio interface events: %llu (%llu DAC rate changes, %llu buffers of %llu bytes)\n",
        static_cast<unsigned long long>(s.dac_rate_events + s.buffer_events),
        static_cast<unsigned long long>(s.dac_rate_events),
        static_cast<unsigned long long>(s.buffer_events),
        static_cast<unsigned long long>(s.buffer_bytes));
    if (s.buffer_events == 0)
        std::printf(
            "audio span: unknown without a replay (no buffer events; render measures it)\n");
    else if (!s.first_buffer_dac_rate)
        std::printf("audio span: none (no buffer has a DAC rate a console plays)\n");
    else
        std::printf("audio span: %.3f s in the buffers (DAC rate %u: %.0f Hz%s)\n",
                    s.buffer_seconds, *s.first_buffer_dac_rate,
                    capture::dac_sample_rate(*s.first_buffer_dac_rate),
                    s.dac_rate_varies ? ", changing later" : "");
    if (s.skipped_buffers != 0) std::printf("note: %s\n", skipped_buffers_message(s).c_str());
    std::printf("size: %llu bytes\n", static_cast<unsigned long long>(s.file_size));
    if (s.cut)
        std::printf(
            "state: cut at byte %llu (%s, at byte %llu%s); the records before it are whole\n",
            static_cast<unsigned long long>(s.cut->file_size), s.cut->where.c_str(),
            static_cast<unsigned long long>(s.cut->record_offset),
            s.header.compressed ? " of the decompressed records" : "");
    else
        std::printf("state: %s\n", s.header.version == 1 ? "complete" : "closed by its writer");
    return kExitOk;
}

}  // namespace

int cmd_info(int argc, char** argv) {
    Args args(argc, argv, 1);
    if (args.wants_help()) {
        std::printf(
            "usage: veld-host info PLUGIN\n"
            "       veld-host info CAPTURE\n"
            "Loads PLUGIN, calls GetDllInfo and prints its identification record, the\n"
            "plug-in type and which exports of the audio and controller sets it has.\n"
            "For an audio plug-in, which command set it interprets (the two builds\n"
            "report the same name: their file names tell them apart). Calls nothing\n"
            "else. A plug-in of the emulator core's interface (PluginGetVersion instead of\n"
            "GetDllInfo) is described by what PluginGetVersion reports and which exports\n"
            "of the core's audio set it has. Exit 1 when it cannot be loaded or has\n"
            "neither.\n"
            "A file that begins as a capture does (or - for standard input) is described\n"
            "instead: its version, whether it is compressed, its command set hint, its\n"
            "tasks and audio interface events, the span of audio its buffers hold, its\n"
            "size and whether it was cut. Exit 1 for a damaged capture.\n");
        return kExitOk;
    }
    const std::vector<std::string> files = args.positional();
    if (files.size() != 1) throw UsageError{"expected one PLUGIN or CAPTURE"};
    // A pipe is read once, so it is taken for a capture (no plug-in is a pipe).
    if (read_once(files[0]) || begins_as_capture_file(files[0])) return capture_info(files[0]);

    PluginLibrary library(files[0]);
    auto get_dll_info = library.function<void (*)(PluginInfo*)>("GetDllInfo");
    if (get_dll_info == nullptr && library.find("PluginGetVersion") != nullptr)
        return core_plugin_info(library);
    if (get_dll_info == nullptr) {
        error_line("info: " + files[0] + " has no GetDllInfo: not a plug-in of this interface");
        return kExitFailure;
    }
    PluginInfo info{};
    get_dll_info(&info);
    const void* end = std::memchr(info.name, 0, sizeof info.name);
    const std::size_t name_length =
        end ? static_cast<std::size_t>(static_cast<const char*>(end) - info.name)
            : sizeof info.name;
    std::printf("plugin: %s\n", library.path().c_str());
    std::printf("version: 0x%04x\n", info.version);
    std::printf("type: %u (%s)\n", info.type, type_name(info.type));
    std::printf("name: %.*s%s\n", static_cast<int>(name_length), info.name,
                name_length == sizeof info.name ? " (not terminated)" : "");
    std::printf("plain_memory: %d\n", info.plain_memory);
    std::printf("swapped_memory: %d\n", info.swapped_memory);
    list_exports(library, "audio", kAudioExports);
    list_exports(library, "controller", kControllerExports);
    if (info.type == kPluginTypeAudio) {
        const std::optional<std::string> set = plugin_command_set(files[0]);
        std::printf("command set: %s\n",
                    set ? (*set + " (by the file name)").c_str()
                        : "unknown (the file name names neither rsp00 nor extended)");
    }
    return kExitOk;
}

}  // namespace veld::host
