#include "core_link/core_link.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace veld::core {

int MessageBackend::message_box(void*, const char* text, const char* caption, std::uint32_t) {
    std::string line = "[";
    line += caption != nullptr ? caption : "";
    line += "] ";
    line += text != nullptr ? text : "";
    std::replace(line.begin(), line.end(), '\n', ' ');
    link_.message(MessageLevel::warning, line);
    return platform::kIdOk;
}

Error Link::startup(void* core_handle, void* context, DebugCallback callback) {
    if (started()) return Error::already_init;
    if (core_handle == nullptr) return Error::input_assert;
    core_ = core_handle;
    context_ = context;
    callback_ = callback;
    platform::set_backend(&backend_);
    return Error::success;
}

Error Link::shutdown() {
    if (!started()) return Error::not_init;
    platform::set_backend(nullptr);
    core_ = nullptr;
    context_ = nullptr;
    callback_ = nullptr;
    return Error::success;
}

void Link::message(MessageLevel level, const std::string& text) const {
    if (callback_ != nullptr) {
        callback_(context_, static_cast<int>(level), text.c_str());
    } else {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
}

bool Link::rom_header(std::uint8_t (&out)[kRomHeaderSize]) const {
    std::memset(out, 0, sizeof(out));
    auto command = reinterpret_cast<CoreDoCommand>(find("CoreDoCommand"));
    if (command == nullptr) return false;
    std::uint8_t console[kRomHeaderSize];
    if (command(Command::rom_get_header, static_cast<int>(sizeof(console)), console) !=
        Error::success) {
        return false;
    }
    // The core copies the cartridge's bytes as they lie on it; a classic host holds
    // them as RDRAM, in host-order words: console byte a at a ^ 3.
    for (std::size_t a = 0; a < kRomHeaderSize; ++a) out[a ^ 3] = console[a];
    return true;
}

std::optional<std::string> Link::config_value(const char* section, const char* key,
                                              const char* default_value, const char* help) const {
    auto open = reinterpret_cast<ConfigOpenSection>(find("ConfigOpenSection"));
    auto set_default = reinterpret_cast<ConfigSetDefaultString>(find("ConfigSetDefaultString"));
    auto get = reinterpret_cast<ConfigGetParamString>(find("ConfigGetParamString"));
    if (open == nullptr || set_default == nullptr || get == nullptr) return std::nullopt;
    Section handle = nullptr;
    if (open(section, &handle) != Error::success || handle == nullptr) return std::nullopt;
    set_default(handle, key, default_value, help);
    const char* value = get(handle, key);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::vector<std::string> Link::config_keys(const char* section) const {
    std::vector<std::string> keys;
    auto open = reinterpret_cast<ConfigOpenSection>(find("ConfigOpenSection"));
    auto list = reinterpret_cast<ConfigListParameters>(find("ConfigListParameters"));
    if (open == nullptr || list == nullptr) return keys;
    Section handle = nullptr;
    if (open(section, &handle) != Error::success || handle == nullptr) return keys;
    list(handle, &keys, [](void* context, const char* name, ParamType) {
        if (name != nullptr) static_cast<std::vector<std::string>*>(context)->push_back(name);
    });
    return keys;
}

void* Link::find(const char* name) const {
    return core_ != nullptr ? platform::Library::find_in(core_, name) : nullptr;
}

void report_version(PluginType type, int version, int api_version, const char* name,
                    PluginType* out_type, int* out_version, int* out_api_version,
                    const char** out_name, int* out_capabilities) {
    if (out_type != nullptr) *out_type = type;
    if (out_version != nullptr) *out_version = version;
    if (out_api_version != nullptr) *out_api_version = api_version;
    if (out_name != nullptr) *out_name = name;
    if (out_capabilities != nullptr) *out_capabilities = 0;
}

const char* volume_text(char (&text)[8], int level, bool muted) {
    if (muted) return "Mute";
    std::snprintf(text, sizeof(text), "%d%%", std::clamp(level, 0, 100));
    return text;
}

void Volume::set(int level) {
    level_ = std::clamp(level, 0, 100);
}

}  // namespace veld::core
