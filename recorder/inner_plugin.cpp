// Opening the inner plug-in and telling the user plainly why one cannot be used.
#include "recorder/inner_plugin.h"

#include <cstring>

#include "abi/export_names.h"
#include "text/excerpt.h"

namespace veld::recorder {
namespace {

template <typename F>
void resolve(const platform::Library& library, AudioExport which, F& function,
             std::string& missing) {
    // The export table hands out addresses; the interface fixes each one's signature.
    const char* const name = export_name(which);
    function = reinterpret_cast<F>(library.find(name));
    if (function == nullptr) missing += std::string(missing.empty() ? "" : ", ") + name;
}

}  // namespace

PluginInfo ask_plugin_info(void (*get_dll_info)(PluginInfo*)) {
    union Scratch {
        PluginInfo info;
        unsigned char room[4096];
    };
    Scratch scratch;
    std::memset(&scratch, 0, sizeof scratch);
    get_dll_info(&scratch.info);
    PluginInfo info;
    std::memcpy(&info, &scratch.info, sizeof info);
    info.name[sizeof info.name - 1] = '\0';
    return info;
}

bool check_inner_plugin(InnerPlugin& plugin, const void* self, std::string& error) {
    const std::string path = text::excerpt(plugin.path, text::kPathExcerptLimit);
    if (self != nullptr && reinterpret_cast<const void*>(plugin.exports.GetDllInfo) == self) {
        error = "The recorder cannot record itself: " + path +
                " is the Veld Recorder. Name the audio plug-in to record instead.";
        return false;
    }
    plugin.info = ask_plugin_info(plugin.exports.GetDllInfo);
    if (std::strncmp(plugin.info.name, kRecorderName, sizeof(kRecorderName) - 1) == 0) {
        error = "The recorder cannot record itself: " + path + " is a Veld Recorder (" +
                text::excerpt(plugin.info.name) + "). Name the audio plug-in to record instead.";
        return false;
    }
    if (plugin.info.type != kPluginTypeAudio) {
        error = path + " is not an audio plug-in: its GetDllInfo gives type " +
                std::to_string(plugin.info.type) + " (" + text::excerpt(plugin.info.name) +
                "), an audio plug-in's is 3.";
        return false;
    }
    return true;
}

std::unique_ptr<InnerPlugin> load_inner_plugin(const std::string& path, const void* self,
                                               std::string& error) {
    auto plugin = std::make_unique<InnerPlugin>();
    plugin->path = path;
    const std::string quoted = text::excerpt(path, text::kPathExcerptLimit);
    std::string why;
    plugin->library = platform::Library::open(path, why);
    if (!plugin->library) {
        error = "Cannot load the audio plug-in " + quoted + ": " + text::printable(why);
        return nullptr;
    }
    const platform::Library& lib = *plugin->library;
    InnerExports& e = plugin->exports;
    std::string missing;
    // Each export into the member of its name, from the one list of them.
#define VELD_EXPORT_NAME(name) resolve(lib, AudioExport::name, e.name, missing);
#include "abi/audio_exports.inc"
#undef VELD_EXPORT_NAME
    if (e.GetDllInfo == nullptr) {
        error = quoted + " is not an audio plug-in: it has no GetDllInfo.";
        return nullptr;
    }
    const bool usable = check_inner_plugin(*plugin, self, error);
    if (usable && missing.empty()) return plugin;
    if (usable) error = quoted + " is not an audio plug-in: it lacks " + missing + ".";
    // A library that was asked its name is closed as a host closes one, then
    // unloaded; the recorder itself is refused before it is asked anything.
    if (reinterpret_cast<const void*>(e.GetDllInfo) != self && e.CloseDLL != nullptr) e.CloseDLL();
    return nullptr;
}

}  // namespace veld::recorder
