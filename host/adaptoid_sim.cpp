#include "host/adaptoid_sim.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "adaptoid/adaptoid_plugin.h"
#include "host/cli.h"
#include "platform/platform.h"

namespace veld::adaptoid_sim {

namespace {

using adaptoid::JoybusCommand;

// The PIF reads six bits of either length byte; the top bits of a transmit length mean
// nothing to it, those of a receive length are the answer's flags.
constexpr std::uint8_t kLengthBits = 0x3F;

// Answers one port's block: `receive` is the block's receive length byte, `command`
// its T command bytes, `answer` its R answer bytes.
void answer_block(const PadConfig& config, int channel, std::uint8_t& receive,
                  const std::uint8_t* command, std::size_t transmit, std::uint8_t* answer) {
    const std::size_t expected = receive & kLengthBits;
    const std::uint8_t length_bits = static_cast<std::uint8_t>(expected);
    if (channel >= config.controllers || transmit == 0) {
        receive = length_bits | adaptoid::kReceiveNoDevice;
        return;
    }

    const std::uint8_t* reply = nullptr;
    std::size_t reply_size = 0;
    switch (static_cast<JoybusCommand>(command[0])) {
        case JoybusCommand::status:
        case JoybusCommand::reset:
            reply = kPadStatus.data();
            reply_size = kPadStatus.size();
            break;
        case JoybusCommand::read_buttons:
            reply = config.buttons.data();
            reply_size = config.buttons.size();
            break;
        default:
            // Nothing in the accessory slot to read or write.
            receive = length_bits | adaptoid::kReceiveNoDevice;
            return;
    }
    std::memcpy(answer, reply, std::min(reply_size, expected));
    receive = reply_size == expected
                  ? length_bits
                  : static_cast<std::uint8_t>(length_bits | adaptoid::kReceiveSizeError);
}

}  // namespace

void answer_packet(const PadConfig& config, adaptoid::AdaptoidPacket& packet) {
    std::uint8_t* bytes = packet.bytes;
    constexpr std::size_t kEnd = adaptoid::kPacketControl;
    std::size_t pos = 0;
    int channel = 0;
    while (pos < kEnd && channel < adaptoid::kPortCount) {
        const std::uint8_t marker = bytes[pos];
        if (marker == adaptoid::kChannelEnd) break;
        if (marker == adaptoid::kChannelPadding) {
            ++pos;
            continue;
        }
        if (marker == adaptoid::kChannelSkip) {
            ++pos;
            ++channel;
            continue;
        }
        if (pos + 1 >= kEnd || bytes[pos + 1] == adaptoid::kChannelEnd) break;
        const std::size_t transmit = marker & kLengthBits;
        const std::size_t receive = bytes[pos + 1] & kLengthBits;
        const std::size_t command = pos + 2;
        const std::size_t next = command + transmit + receive;
        if (next > kEnd) break;
        answer_block(config, channel, bytes[pos + 1], bytes + command, transmit,
                     bytes + command + transmit);
        pos = next;
        ++channel;
    }
    bytes[adaptoid::kPacketControl] = 0x00;
}

}  // namespace veld::adaptoid_sim

namespace veld {

namespace {

constexpr char kUsage[] =
    "usage: adaptoid-sim [--controllers N] [--socket PATH] [--buttons HEX]\n"
    "\n"
    "Simulates an Adaptoid adapter with standard controllers on the Unix socket where\n"
    "the input plug-in looks for the adapter driver's device.\n"
    "\n"
    "  --controllers N   controllers plugged in, 0 to 255, decimal or hex with 0x\n"
    "                    (default 1; ports 1 to 4 answer)\n"
    "  --socket PATH     socket to listen on (default %s);\n"
    "                    its folder must exist\n"
    "  --buttons HEX     held buttons and stick as 8 hex digits, with or without 0x:\n"
    "                    two button bytes, stick x, stick y (default 00000000)\n"
    "  --help            this text\n"
    "\n"
    "Refuses a socket another simulator is serving. Runs until SIGINT or SIGTERM.\n"
    "Exit codes: 0 stopped, 1 socket failure, 2 bad options. See docs/adaptoid.md.\n";

volatile std::sig_atomic_t g_stop_requested = 0;

void request_stop(int) {
    g_stop_requested = 1;
}

struct SimOptions {
    adaptoid_sim::PadConfig pad;
    std::string socket_path;
    bool socket_given = false;  // --socket: its folder must exist
};

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool parse_buttons(std::string_view text, std::array<std::uint8_t, 4>& buttons) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    if (text.size() != 2 * buttons.size()) return false;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const int high = hex_digit(text[2 * i]);
        const int low = hex_digit(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        buttons[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return true;
}

// 0: options read; 1: --help shown; 2: bad options (reported).
int parse_options(int argc, char** argv, SimOptions& options) {
    options.socket_path = platform::map_device_path(adaptoid::kDeviceName);
    try {
        host::Args args(argc, argv, 1);
        if (args.wants_help()) {
            std::printf(kUsage, options.socket_path.c_str());
            return 1;
        }
        if (const auto count = args.value("--controllers")) {
            const std::uint32_t n = host::parse_u32(*count, "--controllers");
            if (n > 255) throw host::UsageError{"--controllers takes 0 to 255"};
            options.pad.controllers = static_cast<int>(n);
        }
        if (const auto socket = args.value("--socket")) {
            options.socket_path = *socket;
            options.socket_given = true;
        }
        if (const auto buttons = args.value("--buttons")) {
            if (!parse_buttons(*buttons, options.pad.buttons))
                throw host::UsageError{"--buttons takes 8 hex digits, with or without 0x, not \"" +
                                       *buttons + "\""};
        }
        const std::vector<std::string> rest = args.positional();
        if (!rest.empty()) throw host::UsageError{"unexpected argument \"" + rest[0] + "\""};
    } catch (const host::UsageError& e) {
        std::fprintf(stderr, "adaptoid-sim: %s (try --help)\n", e.message.c_str());
        return 2;
    }
    return 0;
}

// SIGINT and SIGTERM stay blocked except while the simulator waits in ppoll, so a
// stop request is never lost between the flag's test and the wait.
class StopSignals {
  public:
    StopSignals() {
        g_stop_requested = 0;
        sigset_t stops;
        sigemptyset(&stops);
        sigaddset(&stops, SIGINT);
        sigaddset(&stops, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &stops, &saved_mask_);
        wait_mask_ = saved_mask_;
        sigdelset(&wait_mask_, SIGINT);
        sigdelset(&wait_mask_, SIGTERM);
        struct sigaction action {};
        action.sa_handler = request_stop;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &saved_int_);
        sigaction(SIGTERM, &action, &saved_term_);
    }
    ~StopSignals() {
        sigaction(SIGINT, &saved_int_, nullptr);
        sigaction(SIGTERM, &saved_term_, nullptr);
        pthread_sigmask(SIG_SETMASK, &saved_mask_, nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Waits until `fd` is readable (true) or a stop was requested (false).
    bool wait_readable(int fd) const {
        for (;;) {
            if (g_stop_requested) return false;
            pollfd entry{fd, POLLIN, 0};
            const int ready = ppoll(&entry, 1, nullptr, &wait_mask_);
            if (ready > 0) return true;
            if (ready < 0 && errno != EINTR) return false;
        }
    }

  private:
    sigset_t saved_mask_{};
    sigset_t wait_mask_{};
    struct sigaction saved_int_ {};
    struct sigaction saved_term_ {};
};

bool read_full(const StopSignals& signals, int fd, std::uint8_t* data, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        if (!signals.wait_readable(fd)) return false;
        const ssize_t got = recv(fd, data + done, length - done, 0);
        if (got == 0) return false;  // the plug-in closed the device
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

bool write_full(int fd, const std::uint8_t* data, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        const ssize_t sent = send(fd, data + done, length - done, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(sent);
    }
    return true;
}

// One opening of the device: the count byte, then packets until the plug-in closes.
void serve(const StopSignals& signals, int client, const adaptoid_sim::PadConfig& pad) {
    const std::uint8_t count = static_cast<std::uint8_t>(pad.controllers);
    if (!write_full(client, &count, 1)) return;
    adaptoid::AdaptoidPacket packet{};
    while (read_full(signals, client, packet.bytes, sizeof(packet.bytes))) {
        adaptoid_sim::answer_packet(pad, packet);
        if (!write_full(client, packet.bytes, sizeof(packet.bytes))) return;
    }
}

// Whether a connection to `address` is taken (or queued: a listener that is busy
// or stopped still counts), without waiting for it.
bool someone_listens(const sockaddr_un& address) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    const int rc = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    const bool listening = rc == 0 || errno == EAGAIN || errno == EINPROGRESS;
    close(fd);
    return listening;
}

// A listening socket at `path`; a stale socket from an earlier run is replaced, any
// other file there is left alone. `given`: the path came from --socket. -1 after
// reporting the failure.
int listen_at(const std::string& path, bool given) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address.sun_path)) {
        std::fprintf(stderr, "adaptoid-sim: socket path too long: %s\n", path.c_str());
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    // A missing folder is a typing slip in --socket; only the device folder of the
    // default path is ours to make, and we say so.
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::error_code ec;
    if (!parent.empty() && !std::filesystem::is_directory(parent, ec)) {
        if (given || std::filesystem::exists(parent, ec) ||
            !std::filesystem::is_directory(parent.parent_path(), ec) ||
            mkdir(parent.c_str(), 0700) != 0) {
            std::fprintf(stderr, "adaptoid-sim: cannot listen on %s: folder %s does not exist\n",
                         path.c_str(), parent.c_str());
            return -1;
        }
        std::fprintf(stderr, "adaptoid-sim: made the device folder %s\n", parent.c_str());
    }

    struct stat existing {};
    if (lstat(path.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode)) {
            std::fprintf(stderr, "adaptoid-sim: %s exists and is not a socket\n", path.c_str());
            return -1;
        }
        // A socket nobody listens on is left over from an earlier run; one that takes
        // a connection is another simulator's, stopped or not.
        if (someone_listens(address)) {
            std::fprintf(stderr, "adaptoid-sim: another simulator is serving %s\n", path.c_str());
            return -1;
        }
        unlink(path.c_str());
    }

    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        std::fprintf(stderr, "adaptoid-sim: socket: %s\n", std::strerror(errno));
        return -1;
    }
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(fd, 4) != 0) {
        std::fprintf(stderr, "adaptoid-sim: cannot listen on %s: %s\n", path.c_str(),
                     std::strerror(errno));
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

int run_adaptoid_sim(int argc, char** argv) {
    SimOptions options;
    switch (parse_options(argc, argv, options)) {
        case 0:
            break;
        case 1:
            return 0;
        default:
            return 2;
    }

    const StopSignals signals;
    const int listener = listen_at(options.socket_path, options.socket_given);
    if (listener < 0) return 1;
    std::printf("adaptoid-sim: listening on %s\n", options.socket_path.c_str());
    std::fflush(stdout);

    int status = 0;
    // One opening of the device at a time, as a driver serves one host.
    while (signals.wait_readable(listener)) {
        const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            std::fprintf(stderr, "adaptoid-sim: accept: %s\n", std::strerror(errno));
            status = 1;
            break;
        }
        serve(signals, client, options.pad);
        close(client);
    }
    if (status == 0 && !g_stop_requested) status = 1;  // the wait itself failed

    close(listener);
    unlink(options.socket_path.c_str());
    return status;
}

}  // namespace veld
