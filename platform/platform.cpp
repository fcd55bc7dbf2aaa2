// The backend switch, the path mapping and the sound buffer's one-call write, shared
// by both platforms.
#include "platform/platform.h"

#include <cerrno>
#include <cstdio>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/file_calls.h"
#include "platform/system_files.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace veld::platform {

namespace {

Backend* g_replacement = nullptr;

#if !defined(_WIN32)
// An environment variable, or nullptr when it is unset or empty.
const char* env(const char* name) {
    const char* v = std::getenv(name);
    return (v != nullptr && *v != '\0') ? v : nullptr;
}

std::string drive_root() {
    if (const char* root = env("VELD_DRIVE_ROOT")) return root;
    return data_folder({}) + "/drives";
}

std::string device_dir() {
    if (const char* dir = env("VELD_DEVICE_DIR")) return dir;
    if (const char* run = env("XDG_RUNTIME_DIR")) return std::string(run) + "/veld";
    return "/tmp/veld-" + std::to_string(getuid());
}
#endif

}  // namespace

Result SoundBuffer::Write(std::uint32_t offset, const void* source, std::uint32_t bytes,
                          bool play_from_offset) {
    void* region1 = nullptr;
    void* region2 = nullptr;
    std::uint32_t bytes1 = 0;
    std::uint32_t bytes2 = 0;
    const Result r = Lock(offset, bytes, &region1, &bytes1, &region2, &bytes2, 0);
    if (r < 0) return r;
    const std::uint32_t n1 = region1 != nullptr ? std::min(bytes1, bytes) : 0;
    const std::uint32_t n2 = region2 != nullptr ? std::min(bytes2, bytes - n1) : 0;
    const auto* src = static_cast<const unsigned char*>(source);
    if (n1 != 0) std::memcpy(region1, src, n1);
    if (n2 != 0) std::memcpy(region2, src + n1, n2);
    if (play_from_offset) SetCurrentPosition(offset);
    Unlock(region1, bytes1, region2, bytes2);
    return r;
}

Result SoundBuffer::SetVolume(std::int32_t /*hundredths_db*/) {
    return kErrControlUnavailable;
}

Result SoundBuffer::SetFrequency(std::uint32_t /*frames_per_second*/) {
    return kErrControlUnavailable;
}

std::uint64_t Backend::now_us() {
    return system_now_us();
}

void Backend::sleep_ms(std::uint32_t milliseconds) {
    system_sleep_ms(milliseconds);
}

Result ForwardingBackend::create_sound(SoundDevice** device) {
    return to_.create_sound(device);
}

std::vector<std::string> ForwardingBackend::sound_devices() {
    return to_.sound_devices();
}

Result ForwardingBackend::create_named_sound(const std::string& name, SoundDevice** device) {
    return to_.create_named_sound(name, device);
}

int ForwardingBackend::message_box(void* owner, const char* text, const char* caption,
                                   std::uint32_t style) {
    return to_.message_box(owner, text, caption, style);
}

void ForwardingBackend::wait_message() {
    to_.wait_message();
}

DeviceHandle ForwardingBackend::open_device(const char* name) {
    return to_.open_device(name);
}

long ForwardingBackend::read_device(DeviceHandle handle, void* data, std::uint32_t length) {
    return to_.read_device(handle, data, length);
}

long ForwardingBackend::write_device(DeviceHandle handle, const void* data, std::uint32_t length) {
    return to_.write_device(handle, data, length);
}

void ForwardingBackend::close_device(DeviceHandle handle) {
    to_.close_device(handle);
}

std::FILE* ForwardingBackend::open_file(const char* path, const char* mode) {
    return to_.open_file(path, mode);
}

std::uint64_t ForwardingBackend::now_us() {
    return to_.now_us();
}

void ForwardingBackend::sleep_ms(std::uint32_t milliseconds) {
    to_.sleep_ms(milliseconds);
}

Backend& backend() {
    return g_replacement != nullptr ? *g_replacement : system_backend();
}

void set_backend(Backend* replacement) {
    g_replacement = replacement;
}

std::string map_drive_path(const char* path) {
    if (path == nullptr) return {};
#if defined(_WIN32)
    return path;
#else
    const std::string_view p(path);
    const bool letter =
        p.size() >= 3 && ((p[0] >= 'a' && p[0] <= 'z') || (p[0] >= 'A' && p[0] <= 'Z'));
    if (!letter || p[1] != ':' || (p[2] != '/' && p[2] != '\\')) return std::string(p);
    std::string out = drive_root();
    out += '/';
    out += static_cast<char>(p[0] | 0x20);
    for (char c : p.substr(2)) out += (c == '\\') ? '/' : c;
    return out;
#endif
}

std::optional<std::string> setting_override(const char* name) {
#if defined(_WIN32)
    (void)name;
    return std::nullopt;
#else
    if (const char* v = env(name)) return std::string(v);
    return std::nullopt;
#endif
}

std::string data_folder(const std::string& library_folder) {
#if defined(_WIN32)
    return library_folder;
#else
    (void)library_folder;
    if (const char* data = env("XDG_DATA_HOME")) return std::string(data) + "/veld";
    const char* home = env("HOME");
    return std::string(home != nullptr ? home : ".") + "/.local/share/veld";
#endif
}

std::string map_device_path(const char* name) {
    if (name == nullptr) return {};
#if defined(_WIN32)
    return name;
#else
    constexpr std::string_view kPrefix = "\\\\.\\";
    const std::string_view n(name);
    if (n.size() <= kPrefix.size() || n.substr(0, kPrefix.size()) != kPrefix) return std::string(n);
    return device_dir() + '/' + std::string(n.substr(kPrefix.size()));
#endif
}

std::string user_settings_folder() {
#if defined(_WIN32)
    const char* app_data = std::getenv("APPDATA");
    if (app_data == nullptr || *app_data == '\0') return {};
    return std::string(app_data) + "\\Veld";
#else
    if (const char* config = env("XDG_CONFIG_HOME")) return std::string(config) + "/veld";
    const char* home = env("HOME");
    if (home == nullptr) return {};
    return std::string(home) + "/.config/veld";
#endif
}

namespace {

std::string folder_of(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string(".") : path.substr(0, cut);
}

std::string joined(const std::string& folder, const char* name) {
    if (folder.empty()) return name;
    const char last = folder.back();
    return folder + (last == '/' || last == '\\' ? "" : "/") + name;
}

}  // namespace

bool folder_writable(const std::string& folder) {
    const std::string probe = joined(folder, ".veld-write-probe");
    std::FILE* f = file_calls().open(probe.c_str(), "wb");
    if (f == nullptr) return false;
    file_calls().close(f);
    std::remove(probe.c_str());
    return true;
}

std::string replace_file(const std::string& path, const std::string& bytes) {
    const std::string folder = folder_of(path);
    if (!make_folders(folder)) return "cannot make the folder " + folder;
    const std::string fresh = path + ".new";
    const FileCalls& files = file_calls();
    std::FILE* f = files.open(fresh.c_str(), "wb");
    if (f == nullptr) return "cannot write in " + folder + ": " + std::strerror(errno);
    // The first call that failed says why; a system that gives no reason, EIO.
    errno = 0;
    int error = 0;
    if (files.write(bytes.data(), 1, bytes.size(), f) != bytes.size() || files.flush(f) != 0 ||
        !sync_to_disk(f))
        error = errno != 0 ? errno : EIO;
    if (files.close(f) != 0 && error == 0) error = errno != 0 ? errno : EIO;
    if (error != 0) {
        std::remove(fresh.c_str());
        return "cannot write " + fresh + ": " + std::strerror(error);
    }
    std::string why;
    if (!rename_replacing(fresh, path, why)) {
        std::remove(fresh.c_str());
        return "cannot replace " + path + ": " + why;
    }
    return {};
}

}  // namespace veld::platform
