// The real Windows calls behind the seam, USER32 and KERNEL32: message boxes, the
// message wait, device files and the fixed paths. Sound is a part of its own
// (windows_sound.cpp), linked only into the libraries that play.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <io.h>

#include <cstdio>
#include <string>

#include "platform/file_calls.h"
#include "platform/platform.h"
#include "platform/system_files.h"
#include "platform/system_sound.h"

namespace veld::platform {

namespace {

class WindowsBackend final : public Backend {
  public:
    Result create_sound(SoundDevice** device) override { return system_create_sound(device); }
    std::vector<std::string> sound_devices() override { return system_sound_devices(); }
    Result create_named_sound(const std::string& name, SoundDevice** device) override {
        return system_create_named_sound(name, device);
    }
    int message_box(void* owner, const char* text, const char* caption,
                    std::uint32_t style) override {
        return MessageBoxA(static_cast<HWND>(owner), text, caption, style);
    }
    void wait_message() override { WaitMessage(); }
    DeviceHandle open_device(const char* name) override {
        const HANDLE h =
            CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        return reinterpret_cast<DeviceHandle>(h);
    }
    long read_device(DeviceHandle handle, void* data, std::uint32_t length) override {
        DWORD moved = 0;
        if (!ReadFile(reinterpret_cast<HANDLE>(handle), data, length, &moved, nullptr)) return -1;
        return static_cast<long>(moved);
    }
    long write_device(DeviceHandle handle, const void* data, std::uint32_t length) override {
        DWORD moved = 0;
        if (!WriteFile(reinterpret_cast<HANDLE>(handle), data, length, &moved, nullptr)) {
            return -1;
        }
        return static_cast<long>(moved);
    }
    void close_device(DeviceHandle handle) override {
        if (handle != kInvalidHandle) CloseHandle(reinterpret_cast<HANDLE>(handle));
    }
    std::FILE* open_file(const char* path, const char* mode) override {
        return std::fopen(path, mode);
    }
};

WindowsBackend g_system;  // no constructor to run: usable from any static initialiser

}  // namespace

Backend& system_backend() {
    return g_system;
}

bool sync_to_disk(std::FILE* file) {
    return file_calls().sync(file) == 0;
}

bool make_folders(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const std::size_t cut = path.find_last_of("/\\");
    if (cut != std::string::npos && cut > 0 && path[cut - 1] != ':' &&
        !make_folders(path.substr(0, cut))) {
        return false;
    }
    return CreateDirectoryA(path.c_str(), nullptr) != 0 || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool rename_replacing(const std::string& from, const std::string& to, std::string& why) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    why = "Windows error " + std::to_string(GetLastError());
    return false;
}

}  // namespace veld::platform
