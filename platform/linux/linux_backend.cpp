// The Linux stand-ins for the Windows calls the plug-ins make.
#include <SDL.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/linux/sdl_sound.h"
#include "platform/platform.h"

namespace veld::platform {

namespace {

bool display_available() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x != nullptr && *x != '\0') || (w != nullptr && *w != '\0');
}

int connect_socket(const std::string& path) {
    sockaddr_un addr{};
    if (path.size() >= sizeof(addr.sun_path)) return -1;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

class LinuxBackend final : public Backend {
  public:
    Result create_sound(SoundDevice** device) override { return linux_sound::create_sound(device); }

    int message_box(void* /*owner*/, const char* text, const char* caption,
                    std::uint32_t /*style*/) override {
        const char* t = text != nullptr ? text : "";
        const char* c = caption != nullptr ? caption : "";
        if (display_available() &&
            SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, c, t, nullptr) == 0) {
            return kIdOk;
        }
        // No display: one readable line, so a headless host never waits on a box.
        std::string line = "[";
        line += c;
        line += "] ";
        for (const char* p = t; *p != '\0'; ++p) line += (*p == '\n' || *p == '\r') ? ' ' : *p;
        line += '\n';
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
        return kIdOk;
    }

    void wait_message() override { std::this_thread::sleep_for(std::chrono::milliseconds(4)); }

    DeviceHandle open_device(const char* name) override {
        const std::string path = map_device_path(name);
        if (path.empty()) return kInvalidHandle;
        struct stat st {};
        if (stat(path.c_str(), &st) != 0) return kInvalidHandle;
        const int fd = S_ISSOCK(st.st_mode) ? connect_socket(path)
                                            : open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
        return fd < 0 ? kInvalidHandle : static_cast<DeviceHandle>(fd);
    }

    long read_device(DeviceHandle handle, void* data, std::uint32_t length) override {
        if (handle < 0 || (data == nullptr && length != 0)) return -1;
        auto* p = static_cast<unsigned char*>(data);
        std::uint32_t done = 0;
        while (done < length) {
            const ssize_t n = read(static_cast<int>(handle), p + done, length - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return done > 0 ? static_cast<long>(done) : -1;
            if (n == 0) break;  // the peer has closed
            done += static_cast<std::uint32_t>(n);
        }
        return static_cast<long>(done);
    }

    long write_device(DeviceHandle handle, const void* data, std::uint32_t length) override {
        if (handle < 0 || (data == nullptr && length != 0)) return -1;
        const auto* p = static_cast<const unsigned char*>(data);
        std::uint32_t done = 0;
        while (done < length) {
            // send() keeps a closed socket from raising SIGPIPE in the host.
            ssize_t n = send(static_cast<int>(handle), p + done, length - done, MSG_NOSIGNAL);
            if (n < 0 && errno == ENOTSOCK) {
                n = write(static_cast<int>(handle), p + done, length - done);
            }
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return done > 0 ? static_cast<long>(done) : -1;
            done += static_cast<std::uint32_t>(n);
        }
        return static_cast<long>(done);
    }

    void close_device(DeviceHandle handle) override {
        if (handle >= 0) close(static_cast<int>(handle));
    }

    std::FILE* open_file(const char* path, const char* mode) override {
        if (path == nullptr || mode == nullptr) return nullptr;
        const std::filesystem::path target = map_drive_path(path);
        if (target.has_parent_path()) {
            std::error_code ignored;
            std::filesystem::create_directories(target.parent_path(), ignored);
        }
        std::string m;
        for (const char* p = mode; *p != '\0'; ++p) {
            if (*p != 't') m += *p;
        }
        return std::fopen(target.c_str(), m.c_str());
    }
};

LinuxBackend g_system;  // no constructor to run: usable from any static initialiser

}  // namespace

Backend& system_backend() {
    return g_system;
}

}  // namespace veld::platform
