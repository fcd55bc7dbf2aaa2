// The Linux stand-ins for the Windows calls the plug-ins make, but for sound (the
// SDL2 stand-in, sdl_sound.cpp, a part of its own): message boxes, the message wait,
// device files and the fixed paths. None of them links SDL2: a box borrows SDL's
// from the library already loaded in the process, or loadable, so that a library
// that plays nothing does not need SDL2 to load.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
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

#include "platform/file_calls.h"
#include "platform/platform.h"
#include "platform/system_files.h"
#include "platform/system_sound.h"

namespace veld::platform {

namespace {

bool display_available() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x != nullptr && *x != '\0') || (w != nullptr && *w != '\0');
}

// A program that loads a plug-in may hand it a DirectSound of its own, as a
// Windows host can by redirecting the plug-in's import of DirectSoundCreate: it
// exports this function, which returns nonzero when it made the device (veld-host's
// play does, to stop the stream buffer when the capture has been heard).
using HostCreateSound = int (*)(SoundDevice** device, Result* result);

HostCreateSound host_create_sound() {
    return reinterpret_cast<HostCreateSound>(dlsym(RTLD_DEFAULT, "veld_host_create_sound"));
}

// SDL_ShowSimpleMessageBox of SDL2, when the library can be loaded; nullptr otherwise.
// It needs no SDL_Init. The handle stays open for the life of the process.
using SimpleMessageBox = int (*)(std::uint32_t flags, const char* title, const char* text,
                                 void* window);
constexpr std::uint32_t kSdlMessageBoxInformation = 0x40;  // SDL_MESSAGEBOX_INFORMATION

SimpleMessageBox sdl_message_box() {
    static const SimpleMessageBox box = []() -> SimpleMessageBox {
        void* sdl = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (sdl == nullptr) return nullptr;
        return reinterpret_cast<SimpleMessageBox>(dlsym(sdl, "SDL_ShowSimpleMessageBox"));
    }();
    return box;
}

using Clock = std::chrono::steady_clock;

// Milliseconds left before `deadline`, rounded up, for poll (0 once it has passed).
int ms_left(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until `fd` is ready for `events` or the deadline passes; false on the latter
// or on an error of the wait itself.
bool wait_ready(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready =
            poll(&entry, 1, deadline == Clock::time_point::max() ? -1 : ms_left(deadline));
        if (ready > 0) return true;
        if (ready == 0) return false;
        if (errno != EINTR) return false;
    }
}

// The device bound from now: kDeviceWaitMs, or what $VELD_DEVICE_WAIT_MS gives (a
// test that owns the bound: milliseconds, or "none" to wait for the driver however
// long it takes).
Clock::time_point device_deadline() {
    int wait = kDeviceWaitMs;
    if (const char* given = std::getenv(kEnvDeviceWait); given != nullptr && *given != '\0') {
        if (std::strcmp(given, "none") == 0) return Clock::time_point::max();
        char* end = nullptr;
        const long ms = std::strtol(given, &end, 10);
        if (*end == '\0' && ms >= 0 && ms <= 3600000) wait = static_cast<int>(ms);
    }
    return Clock::now() + std::chrono::milliseconds(wait);
}

// Connects without blocking for more than the device bound: a driver that has
// stopped (its listen queue full) must not hang the opening either.
int connect_socket(const std::string& path) {
    sockaddr_un addr{};
    if (path.size() >= sizeof(addr.sun_path)) return -1;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0) return fd;
    if (errno == EINPROGRESS || errno == EAGAIN) {
        int error = 0;
        socklen_t size = sizeof error;
        if (wait_ready(fd, POLLOUT, device_deadline()) &&
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0)
            return fd;
    }
    close(fd);
    return -1;
}

// Drops whatever a socket has waiting to be read: a late answer to an exchange that
// gave up. (A device file is left alone: reading it would consume it.)
void drop_pending(int fd) {
    unsigned char sink[256];
    while (recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
}

class LinuxBackend final : public Backend {
  public:
    Result create_sound(SoundDevice** device) override {
        if (const HostCreateSound host = host_create_sound()) {
            Result result = kErrGeneric;
            if (host(device, &result) != 0) return result;
        }
        return system_create_sound(device);
    }
    std::vector<std::string> sound_devices() override { return system_sound_devices(); }
    // A host that makes the device itself has no names: it makes its own for any.
    Result create_named_sound(const std::string& name, SoundDevice** device) override {
        if (name.empty() || host_create_sound() != nullptr) return create_sound(device);
        return system_create_named_sound(name, device);
    }

    int message_box(void* /*owner*/, const char* text, const char* caption,
                    std::uint32_t /*style*/) override {
        const char* t = text != nullptr ? text : "";
        const char* c = caption != nullptr ? caption : "";
        // One readable line: what a headless host sees, and what a host that takes
        // the boxes itself receives.
        std::string line = "[";
        line += c;
        line += "] ";
        for (const char* p = t; *p != '\0'; ++p) line += (*p == '\n' || *p == '\r') ? ' ' : *p;
        line += '\n';
        if (const char* taken = std::getenv("VELD_MESSAGE_CAPTURE"); taken != nullptr && *taken) {
            if (std::FILE* f = std::fopen(taken, "ab")) {
                std::fputs(line.c_str(), f);
                std::fclose(f);
                return kIdOk;
            }
        }
        const SimpleMessageBox box = display_available() ? sdl_message_box() : nullptr;
        if (box != nullptr && box(kSdlMessageBoxInformation, c, t, nullptr) == 0) return kIdOk;
        // No display: the line on stderr, so a headless host never waits on a box.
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
        // Non-blocking throughout: every wait is a poll with the device bound.
        const int fd = S_ISSOCK(st.st_mode)
                           ? connect_socket(path)
                           : open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        return fd < 0 ? kInvalidHandle : static_cast<DeviceHandle>(fd);
    }

    long read_device(DeviceHandle handle, void* data, std::uint32_t length) override {
        if (handle < 0 || (data == nullptr && length != 0)) return -1;
        const int fd = static_cast<int>(handle);
        const Clock::time_point deadline = device_deadline();
        auto* p = static_cast<unsigned char*>(data);
        std::uint32_t done = 0;
        while (done < length) {
            const ssize_t n = read(fd, p + done, length - done);
            if (n > 0) {
                done += static_cast<std::uint32_t>(n);
                continue;
            }
            if (n == 0) return static_cast<long>(done);  // the peer has closed
            if (errno == EINTR) continue;
            if ((errno != EAGAIN && errno != EWOULDBLOCK) || !wait_ready(fd, POLLIN, deadline))
                break;  // failed, or the driver did not answer in time
        }
        return done > 0 || length == 0 ? static_cast<long>(done) : -1;
    }

    long write_device(DeviceHandle handle, const void* data, std::uint32_t length) override {
        if (handle < 0 || (data == nullptr && length != 0)) return -1;
        const int fd = static_cast<int>(handle);
        drop_pending(fd);
        const Clock::time_point deadline = device_deadline();
        const auto* p = static_cast<const unsigned char*>(data);
        std::uint32_t done = 0;
        while (done < length) {
            // send() keeps a closed socket from raising SIGPIPE in the host.
            ssize_t n = send(fd, p + done, length - done, MSG_NOSIGNAL);
            if (n < 0 && errno == ENOTSOCK) n = write(fd, p + done, length - done);
            if (n > 0) {
                done += static_cast<std::uint32_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK) ||
                !wait_ready(fd, POLLOUT, deadline))
                break;
        }
        return done > 0 || length == 0 ? static_cast<long>(done) : -1;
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

bool sync_to_disk(std::FILE* file) {
    return file_calls().sync(file) == 0;
}

bool make_folders(const std::string& path) {
    std::error_code ignored;
    std::filesystem::create_directories(path, ignored);
    return std::filesystem::is_directory(path, ignored);
}

bool rename_replacing(const std::string& from, const std::string& to, std::string& why) {
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    why = std::strerror(errno);
    return false;
}

}  // namespace veld::platform
