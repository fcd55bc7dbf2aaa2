// The recorder's DllConfig: its own settings dialog over veld_recorder.ini (the
// inner plug-in chosen from the plug-in folder, the captures folder, the command set
// and compress), with a button that opens the chosen plug-in's own DllConfig. Where
// the system shows no dialogs (Linux) the call goes on to the inner plug-in, as every
// other call does.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/host_system.h"
#include "platform/settings_dialog.h"
#include "recorder/recorder.h"
#include "settings/settings_writer.h"

namespace veld::recorder {

namespace {

namespace fs = std::filesystem;

inline constexpr char kSettingsTitle[] = "Veld Recorder Settings";

// The libraries of the plug-in folder by file name, the recorder's own left out.
std::vector<std::string> plugin_files(const std::string& folder, const std::string& self) {
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& e :
         fs::directory_iterator(folder.empty() ? "." : folder, error)) {
        std::error_code ignored;
        if (!e.is_regular_file(ignored)) continue;
        const fs::path& p = e.path();
        std::string suffix = p.extension().string();
        std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (suffix != platform::kLibrarySuffix) continue;
        if (fs::equivalent(p, self, ignored)) continue;
        names.push_back(p.filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A path as the file keeps it: the name alone when it lies in `folder`.
std::string as_kept(const std::string& path, const std::string& folder) {
    if (path.empty()) return path;
    const fs::path p(path);
    std::error_code ignored;
    if (fs::equivalent(p.parent_path(), folder.empty() ? "." : folder, ignored)) {
        return p.filename().string();
    }
    return path;
}

// Opens the DllConfig of `file` (in the plug-in folder, or a whole path) over `window`:
// the inner plug-in's when it is the one loaded, else the file loaded for the while.
void configure_plugin(RecorderState& state, void* window, const std::string& file) {
    const std::string path = (fs::path(state.settings.library_folder) / file).string();
    std::error_code ignored;
    if (state.inner && fs::equivalent(state.inner->path, path, ignored)) {
        state.inner->exports.DllConfig(window);
        return;
    }
    std::string error;
    const std::unique_ptr<InnerPlugin> other = load_inner_plugin(path, state.self, error);
    if (!other) {
        platform::backend().message_box(window, error.c_str(), kCaption, platform::kMbOk);
        return;
    }
    other->exports.DllConfig(window);
    other->exports.CloseDLL();
}

std::string check(const platform::RecorderChoices& c) {
    if (c.captures.empty()) return "Name a folder for the captures.";
    if (c.command_set < 0 || c.command_set > 3) return "Choose a command set.";
    return {};
}

}  // namespace

void dll_config(RecorderState& state, void* window) {
    ensure_loaded(state);
    if (!platform::dialogs_available()) {
        if (state.inner) state.inner->exports.DllConfig(window);
        return;
    }
    // Afresh: the file may have changed since the host loaded us.
    const RecorderSettings now = load_settings(state.library_path);
    if (!now.problems.empty()) {
        std::string t =
            "Some settings were not understood; the dialog shows the defaults for them:";
        for (const std::string& p : now.problems) t += "\n" + p;
        platform::backend().message_box(window, t.c_str(), kCaption, platform::kMbOk);
    }
    platform::RecorderChoices choices;
    choices.plugin = as_kept(now.plugin, now.library_folder);
    choices.captures = as_kept(now.captures, now.library_folder);
    if (choices.captures.empty()) choices.captures = now.captures;
    choices.command_set = static_cast<int>(now.command_set);
    choices.compress = now.compress;

    platform::RecorderDialogSpec spec;
    spec.title = kSettingsTitle;
    spec.plugins = plugin_files(now.library_folder, state.library_path);
    spec.plugin_folder = now.library_folder;
    spec.settings_file = settings::save_location(state.library_path, kSettingsFileName).path;
    spec.check = check;
    spec.configure_plugin = [&state](void* owner, const std::string& file) {
        configure_plugin(state, owner, file);
    };
    if (!platform::recorder_settings_dialog(window, choices, spec)) return;

    const settings::Saved saved = settings::save_settings(
        state.library_path, kSettingsFileName,
        settings_text(choices.plugin, choices.captures,
                      static_cast<CommandSet>(choices.command_set), choices.compress));
    if (!saved.error.empty() || saved.in_user_folder) {
        const std::string t = settings::saved_message(saved) +
                              (saved.error.empty() ? "\nThey apply when the emulator next loads "
                                                     "the recorder."
                                                   : "");
        platform::backend().message_box(window, t.c_str(), kCaption, platform::kMbOk);
    }
}

}  // namespace veld::recorder
