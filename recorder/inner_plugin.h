// The audio plug-in the recorder wraps: its twelve exports, found by name in its
// library, and the checks that it is an audio plug-in and not the recorder itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "abi/host_records.h"
#include "platform/platform.h"

namespace veld::recorder {

// The exports, called as the host calls them (the caller removes the arguments),
// each member named as its export (abi/audio_exports.inc), in the list's order.
struct InnerExports {
    void (*GetDllInfo)(PluginInfo*) = nullptr;
    std::int32_t (*InitiateAudio)(FullAudioHostInfo) = nullptr;
    void (*ProcessAList)() = nullptr;
    void (*AiUpdate)(std::int32_t) = nullptr;
    std::uint32_t (*AiReadLength)() = nullptr;
    void (*CloseDLL)() = nullptr;
    void (*AiDacrateChanged)(std::int32_t) = nullptr;
    void (*AiLenChanged)() = nullptr;
    void (*DllAbout)(void*) = nullptr;
    void (*DllConfig)(void*) = nullptr;
    void (*DllTest)(void*) = nullptr;
    void (*RomClosed)() = nullptr;
};

inline constexpr char kRecorderName[] = "Veld Recorder";

struct InnerPlugin {
    std::unique_ptr<platform::Library> library;  // null for exports given in-process
    InnerExports exports;
    PluginInfo info{};  // what its GetDllInfo filled in
    std::string path;
};

// What a plug-in's GetDllInfo fills in, asked into room to spare: one that writes a
// name longer than the record holds overruns our scratch, not a record of the host's,
// and the name comes back cut to the record, with its terminator.
PluginInfo ask_plugin_info(void (*GetDllInfo)(PluginInfo*));

// Opens `path` and checks it. `self` is the recorder's own GetDllInfo: a library
// that resolves to it, or that names itself a Veld Recorder, is refused. nullptr
// with `error` set, for the user ("<path> is not an audio plug-in: ..."), when the
// file cannot be used; a library refused after its GetDllInfo gets its CloseDLL.
std::unique_ptr<InnerPlugin> load_inner_plugin(const std::string& path, const void* self,
                                               std::string& error);

// The checks on exports given in-process (tests): the same as for a library.
bool check_inner_plugin(InnerPlugin& plugin, const void* self, std::string& error);

}  // namespace veld::recorder
