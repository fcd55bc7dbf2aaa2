// The Linux stand-ins that are not sound: path mapping, files, message boxes,
// device files; and the backend that hands every call on to another.
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "tests/support/fake_platform.h"
#include "tests/support/read_file.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using veld::platform::map_device_path;
using veld::platform::map_drive_path;
using veld::test::ScopedEnv;

// Drives the system backend against real temporary files, sockets and environment variables, then
// a forwarding backend against a recording fake. The parameterised cases feed the two path mappers
// alone; later tests reach the same mappings through open_file and open_device. Environment
// variables are the shared state: a ScopedEnv sets what a mapping or a wait reads, so it must be
// in place before the backend call that depends on it. Socket tests also need a listener bound
// before the device is opened, and accept called before bytes can flow.
struct DriveCase {
    const char* root;
    const char* data_home;
    const char* home;
    const char* path;
    const char* expected;
};
// The test framework finds this by argument-dependent lookup, so a failing case is reported by its
// path instead of by the raw bytes of the struct.
void PrintTo(const DriveCase& c, std::ostream* os) {
    *os << c.path;
}

class DrivePath : public ::testing::TestWithParam<DriveCase> {};

// All three variables are set in every case, even where one should win outright, so the
// developer's own environment cannot decide the result.
TEST_P(DrivePath, MapsDriveLettersUnderTheRoot) {
    const DriveCase c = GetParam();
    ScopedEnv r("VELD_DRIVE_ROOT", c.root);
    ScopedEnv x("XDG_DATA_HOME", c.data_home);
    ScopedEnv h("HOME", c.home);
    EXPECT_EQ(map_drive_path(c.path), c.expected);
}

// The root is chosen in order: VELD_DRIVE_ROOT, then XDG_DATA_HOME plus /veld/drives, then HOME
// plus /.local/share/veld/drives. An empty root counts as absent, like a null one. A path maps
// when it has a letter, a colon and a slash of either kind: "c:\dir\f.txt" gives /r/c/dir/f.txt,
// with the slashes turned, while "c:file" comes back untouched. The drive letter is lowered, but
// the rest keeps its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, DrivePath,
    ::testing::Values(
        DriveCase{"/r", "/x", "/h", "c:/rsp_dump", "/r/c/rsp_dump"},
        DriveCase{"/r", nullptr, nullptr, "D:/RSPAUDIO.LOG.txt", "/r/d/RSPAUDIO.LOG.txt"},
        DriveCase{"/r", nullptr, nullptr, "c:\\dir\\f.txt", "/r/c/dir/f.txt"},
        DriveCase{nullptr, "/x", "/h", "c:/rsp_dump", "/x/veld/drives/c/rsp_dump"},
        DriveCase{"", "/x", "/h", "c:/rsp_dump", "/x/veld/drives/c/rsp_dump"},
        DriveCase{nullptr, nullptr, "/h", "c:/rsp_dump", "/h/.local/share/veld/drives/c/rsp_dump"},
        DriveCase{"/r", nullptr, nullptr, "rsp_dump", "rsp_dump"},
        DriveCase{"/r", nullptr, nullptr, "/abs/file", "/abs/file"},
        DriveCase{"/r", nullptr, nullptr, "c:", "c:"},
        DriveCase{"/r", nullptr, nullptr, "c:file", "c:file"},
        DriveCase{"/r", nullptr, nullptr, "1:/x", "1:/x"},
        // The shortest path that maps, and the letters at each end of both ranges
        // against the characters just outside them.
        DriveCase{"/r", nullptr, nullptr, "c:/", "/r/c/"},
        DriveCase{"/r", nullptr, nullptr, "a:/x", "/r/a/x"},
        DriveCase{"/r", nullptr, nullptr, "z:/x", "/r/z/x"},
        DriveCase{"/r", nullptr, nullptr, "A:/x", "/r/a/x"},
        DriveCase{"/r", nullptr, nullptr, "Z:/x", "/r/z/x"},
        DriveCase{"/r", nullptr, nullptr, "`:/x", "`:/x"},
        DriveCase{"/r", nullptr, nullptr, "{:/x", "{:/x"},
        DriveCase{"/r", nullptr, nullptr, "@:/x", "@:/x"},
        DriveCase{"/r", nullptr, nullptr, "[:/x", "[:/x"}));

struct DeviceCase {
    const char* dir;
    const char* runtime;
    const char* name;
    // Owned text, unlike the other fields, because one expected path is built at run time from the
    // user id and must outlive the temporary that made it.
    std::string expected;
};
void PrintTo(const DeviceCase& c, std::ostream* os) {
    *os << c.name;
}

class DevicePath : public ::testing::TestWithParam<DeviceCase> {};

// The runtime folder is set or cleared along with the device folder, so the fallback cases do not
// depend on the session that runs them.
TEST_P(DevicePath, MapsDeviceNamesIntoTheDeviceFolder) {
    const DeviceCase& c = GetParam();
    ScopedEnv d("VELD_DEVICE_DIR", c.dir);
    ScopedEnv r("XDG_RUNTIME_DIR", c.runtime);
    EXPECT_EQ(map_device_path(c.name), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DevicePath,
    ::testing::Values(DeviceCase{"/dev/veld", "/run/u", "\\\\.\\Wish_NA1", "/dev/veld/Wish_NA1"},
                      DeviceCase{nullptr, "/run/u", "\\\\.\\Wish_NA1", "/run/u/veld/Wish_NA1"},
                      DeviceCase{nullptr, nullptr, "\\\\.\\Wish_NA1",
                                 "/tmp/veld-" + std::to_string(getuid()) + "/Wish_NA1"},
                      DeviceCase{"/d", nullptr, "COM1", "COM1"},
                      DeviceCase{"/d", nullptr, "\\\\.\\", "\\\\.\\"},
                      DeviceCase{"/d", nullptr, "\\\\.\\x", "/d/x"},  // the shortest that maps
                      DeviceCase{"/d", nullptr, "\\\\?\\x", "\\\\?\\x"}));

// None of c, sub and dir exists beforehand, so the first open has to create them. The Windows text
// flag must not turn a line feed into two bytes.
TEST(OpenFile, CreatesFoldersAndWritesUnixLineEnds) {
    const veld::test::TempDir scratch("seam-files");
    const fs::path root = scratch.path();
    ScopedEnv r("VELD_DRIVE_ROOT", root.c_str());
    auto& b = veld::platform::system_backend();
    std::FILE* f = b.open_file("c:/sub/dir/log.txt", "wt");
    ASSERT_NE(f, nullptr);
    std::fputs("one\ntwo\n", f);
    // Closing flushes the first eight bytes to disk, so the append that follows starts after them.
    std::fclose(f);
    f = b.open_file("c:/sub/dir/log.txt", "at");
    ASSERT_NE(f, nullptr);
    std::fputs("three\n", f);
    std::fclose(f);
    EXPECT_EQ(veld::test::read_whole_file((root / "c/sub/dir/log.txt").string()),
              "one\ntwo\nthree\n");
}

TEST(MessageBox, WithoutDisplayWritesOneLineToStderr) {
    ScopedEnv x("DISPLAY", nullptr);
    ScopedEnv w("WAYLAND_DISPLAY", nullptr);
    ::testing::internal::CaptureStderr();
    const int r = veld::platform::system_backend().message_box(
        nullptr, "Cant Init Stream\n - so Sound is blocked", "Audio.dll - HLE_SOUND", 0);
    // The line feed becomes one space and the space after it stays, hence two spaces before the
    // dash. The output therefore stays on one line whatever breaks the text holds.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[Audio.dll - HLE_SOUND] Cant Init Stream  - so Sound is blocked\n");
    // 1 is what Windows returns for the OK button, so a caller sees an acknowledged box although
    // nobody could press anything.
    EXPECT_EQ(r, 1);
}

// Here a display is named but cannot be reached, so the fallback must follow from a failed attempt
// and not from the missing variable alone.
TEST(MessageBox, UnreachableDisplayFallsBackToStderr) {
    ScopedEnv x("DISPLAY", ":9873");  // no such X server
    ScopedEnv w("WAYLAND_DISPLAY", nullptr);
    ::testing::internal::CaptureStderr();
    const int r = veld::platform::system_backend().message_box(nullptr, "a\nb", "cap", 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(r, 1);
    // SDL may say why it could not open the display first; our line comes last.
    ASSERT_GE(err.size(), 10u);
    // The expected line is exactly ten bytes, which is why the tail is cut at ten; the size check
    // before it keeps the subtraction from wrapping below zero.
    EXPECT_EQ(err.substr(err.size() - 10), "[cap] a b\n");
}

// A listening Unix-domain socket standing for the adapter's driver.
class SocketDevice : public ::testing::Test {
  protected:
    // Binds and listens before the test body runs, so opening the device finds a socket file that
    // already accepts connections.
    void SetUp() override {
        listener = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(listener, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const std::string path = (dir / "Wish_NA1").string();
        // Strictly less, because the copy below also takes the terminating zero.
        ASSERT_LT(path.size(), sizeof(addr.sun_path));
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        // With a backlog, the kernel completes a connection before accept is called. That lets one
        // thread open the device first and accept it afterwards.
        ASSERT_EQ(listen(listener, 1), 0);
    }
    void TearDown() override {
        // TearDown runs even when SetUp stopped at a failed assertion, so the listener may still
        // be -1 here.
        if (listener >= 0) close(listener);
    }
    veld::test::TempDir scratch{"seam-dev"};
    // Must stay below scratch: members are initialised in declaration order, and this one reads
    // the folder's path.
    fs::path dir = scratch.path();
    int listener = -1;
};

// One connection serves all the steps, so their order matters: every read must leave the stream
// empty for the next, and the peer is closed last.
TEST_F(SocketDevice, ConnectsAndMovesWholePacketsInPieces) {
    ScopedEnv d("VELD_DEVICE_DIR", dir.c_str());
    auto& b = veld::platform::system_backend();
    const auto handle = b.open_device("\\\\.\\Wish_NA1");
    ASSERT_NE(handle, veld::platform::kInvalidHandle);
    const int peer = accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);

    std::array<std::uint8_t, 64> reply{};
    // The values run 1, 4, 7 up to 190, all different and within a byte, so a lost, repeated or
    // swapped piece shows in the comparison.
    for (std::size_t i = 0; i < reply.size(); ++i) reply[i] = static_cast<std::uint8_t>(i * 3 + 1);
    // The driver answers in two pieces, the second only once the read has taken the
    // first (nothing of it is left unread): the read must wait for the whole packet.
    // The test owns the bound (none), so no scheduler can make the wait too long.
    {
        ScopedEnv unbounded(veld::platform::kEnvDeviceWait, "none");
        std::thread driver([&] {
            ASSERT_EQ(write(peer, reply.data(), 10), 10);
            // Starts at 1 so that the queue is asked at least once. SIOCOUTQ reports bytes sent
            // but not yet taken by the reader; it falls to 0 once the first ten are consumed.
            for (int unread = 1; unread > 0;) {
                ASSERT_EQ(ioctl(peer, SIOCOUTQ, &unread), 0);
                std::this_thread::yield();
            }
            ASSERT_EQ(write(peer, reply.data() + 10, 54), 54);
        });
        std::array<std::uint8_t, 64> got{};
        EXPECT_EQ(b.read_device(handle, got.data(), 64), 64);
        // The thread uses peer and reply by reference, so it is joined before the buffers are
        // compared and the scope ends.
        driver.join();
        EXPECT_EQ(got, reply);
    }
    // With a bound of the test's own and a driver that answers half: what came.
    {
        // The remaining 54 bytes are not sent, so the bound has to end this read, and the ten
        // bytes must be returned instead of an error.
        ScopedEnv short_bound(veld::platform::kEnvDeviceWait, "1");
        ASSERT_EQ(write(peer, reply.data(), 10), 10);
        std::array<std::uint8_t, 64> got{};
        EXPECT_EQ(b.read_device(handle, got.data(), 64), 10);
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + 10, reply.begin()));
    }
    std::array<std::uint8_t, 64> got{};

    std::array<std::uint8_t, 64> packet{};
    packet.fill(0x5A);
    packet[0] = 0x01;
    EXPECT_EQ(b.write_device(handle, packet.data(), 64), 64);
    std::array<std::uint8_t, 64> seen{};
    std::size_t have = 0;
    // A stream socket keeps no packet boundaries and may hand over 64 bytes in several reads, so
    // the pieces are gathered here.
    while (have < seen.size()) {
        const ssize_t n = read(peer, seen.data() + have, seen.size() - have);
        // Zero would mean the other end closed; stopping here keeps the loop from spinning without
        // progress.
        ASSERT_GT(n, 0);
        have += static_cast<std::size_t>(n);
    }
    EXPECT_EQ(seen, packet);

    // The driver goes away after 5 bytes: the read returns what came.
    ASSERT_EQ(write(peer, reply.data(), 5), 5);
    close(peer);
    // Bytes queued before the close stay readable, and end of stream follows them. The read must
    // stop there with 5 and not wait for the other 59.
    EXPECT_EQ(b.read_device(handle, got.data(), 64), 5);
    // Writing to a closed peer fails without killing the host.
    EXPECT_EQ(b.write_device(handle, packet.data(), 64) < 64, true);
    b.close_device(handle);
}

// A socket address holds 107 path bytes and the terminator: a device path of 107
// bytes connects, one of 108 does not fit and is refused before anything is copied,
// even though a socket is listening there (bound with the kernel's unterminated
// 108-byte form).
TEST(Device, SocketPathAtTheAddressLimitConnectsAndOnePastIsRefused) {
    constexpr std::size_t kPathRoom = sizeof(sockaddr_un{}.sun_path);  // 108
    // Each length gets its own folder and listener, so the result for 107 bytes cannot influence
    // the one for 108.
    for (const std::size_t length : {kPathRoom - 1, kPathRoom}) {
        SCOPED_TRACE("path of " + std::to_string(length) + " bytes");
        const veld::test::TempDir scratch("seam-long");
        const std::string base = scratch.path().string() + "/";
        const std::string leaf = "/Wish_NA1";
        // The extra 1 reserves at least one filler letter, without which the folder name would be
        // empty.
        if (base.size() + leaf.size() + 1 > length) GTEST_SKIP() << "temporary folder too long";
        // Pads the folder name to reach the exact length: with a 20-byte base and the 9-byte leaf,
        // a length of 107 needs 78 letters.
        const fs::path dir = base + std::string(length - base.size() - leaf.size(), 'd');
        fs::create_directories(dir);
        const std::string path = dir.string() + leaf;
        ASSERT_EQ(path.size(), length);

        const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(listener, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // For 107 bytes this copies 108, terminator included. For 108 the terminator would be byte
        // 109, so the limit drops it.
        std::memcpy(addr.sun_path, path.c_str(), std::min(path.size() + 1, kPathRoom));
        ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ASSERT_EQ(listen(listener, 1), 0);

        ScopedEnv d("VELD_DEVICE_DIR", dir.c_str());
        auto& b = veld::platform::system_backend();
        const auto handle = b.open_device("\\\\.\\Wish_NA1");
        if (length < kPathRoom) {
            EXPECT_NE(handle, veld::platform::kInvalidHandle);
        } else {
            EXPECT_EQ(handle, veld::platform::kInvalidHandle);
        }
        if (handle != veld::platform::kInvalidHandle) b.close_device(handle);
        close(listener);
    }
}

// The folder exists but is empty, so the failure comes from the missing name and not from a
// missing folder.
TEST(Device, MissingDeviceIsAnInvalidHandle) {
    const veld::test::TempDir scratch("seam-nodev");
    const fs::path dir = scratch.path();
    ScopedEnv d("VELD_DEVICE_DIR", dir.c_str());
    EXPECT_EQ(veld::platform::system_backend().open_device("\\\\.\\Wish_NA1"),
              veld::platform::kInvalidHandle);
}

TEST(Device, OtherFilesOpenReadWrite) {
    const veld::test::TempDir scratch("seam-filedev");
    const fs::path dir = scratch.path();
    {
        // The inner scope closes the stream, putting the five bytes on disk before the device is
        // opened.
        std::ofstream f(dir / "Wish_NA1", std::ios::binary);
        f << "\x07rest";
    }
    ScopedEnv d("VELD_DEVICE_DIR", dir.c_str());
    auto& b = veld::platform::system_backend();
    const auto handle = b.open_device("\\\\.\\Wish_NA1");
    ASSERT_NE(handle, veld::platform::kInvalidHandle);
    std::uint8_t first = 0;
    EXPECT_EQ(b.read_device(handle, &first, 1), 1);
    EXPECT_EQ(first, 7);
    EXPECT_EQ(b.write_device(handle, "XY", 2), 2);  // read/write: lands after "\x07"
    b.close_device(handle);
    // The one-byte read moved the file position to 1, so "XY" replaces "re" and "st" survives.
    // This also shows that opening neither truncates the file nor forces writes to its end.
    EXPECT_EQ(veld::test::read_whole_file((dir / "Wish_NA1").string()), "\x07XYst");
}

// What a replacement that changes one call stands on: every other call must reach
// the backend behind it with its arguments, and its answer come back, never
// Backend's own bodies (no device list, the default device for any name).
class Forwarder final : public veld::platform::ForwardingBackend {
  public:
    using ForwardingBackend::ForwardingBackend;
};

// The fake is loaded with distinctive answers first; then every call goes through the front, and
// both the returned value and the fake's record are compared.
TEST(ForwardingBackend, EveryCallReachesTheBackendBehindWithItsArgumentsAndAnswer) {
    namespace platform = veld::platform;
    veld::test::FakeBackend behind;
    Forwarder front(behind);
    behind.sound_names = {"Speakers", "Headphones"};
    behind.device_handle = 7;
    behind.device_replies.push_back({0x2a, 0x2b});
    behind.clock_us = 1234;
    std::FILE* const file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    behind.file_opener = [file](const char*, const char*) { return file; };

    EXPECT_EQ(front.sound_devices(), behind.sound_names);
    platform::SoundDevice* device = nullptr;
    EXPECT_EQ(front.create_named_sound("Headphones", &device), platform::kOk);
    EXPECT_EQ(device, behind.device());
    // A name missing from the fake's list must bring back its error. The failed call adds no
    // device, so the count below is 2 after three attempts.
    EXPECT_EQ(front.create_named_sound("Gone", &device), platform::kErrNoDriver);
    EXPECT_EQ(front.create_sound(&device), platform::kOk);
    EXPECT_EQ(device, behind.device());
    EXPECT_EQ(behind.devices().size(), 2u);

    // Its address serves as a recognisable window owner; the value is not used.
    int owner = 0;
    constexpr std::uint32_t kStyle = 0x30;  // MB_ICONWARNING: a style that is not 0
    EXPECT_EQ(front.message_box(&owner, "text", "caption", kStyle), platform::kIdOk);
    ASSERT_EQ(behind.message_boxes.size(), 1u);
    EXPECT_EQ(behind.message_boxes[0].owner, &owner);
    EXPECT_EQ(behind.message_boxes[0].text, "text");
    EXPECT_EQ(behind.message_boxes[0].caption, "caption");
    EXPECT_EQ(behind.message_boxes[0].style, kStyle);
    front.wait_message();
    EXPECT_EQ(behind.waits, 1);

    EXPECT_EQ(front.open_device("\\\\.\\Wish_NA1"), 7);
    EXPECT_EQ(behind.devices_opened, std::vector<std::string>{"\\\\.\\Wish_NA1"});
    std::array<std::uint8_t, 4> read{};
    // Four bytes are asked for but the queued reply holds two, so the requested length and the
    // returned count can be told apart.
    EXPECT_EQ(front.read_device(7, read.data(), 4), 2);
    EXPECT_EQ(read[1], 0x2b);
    EXPECT_EQ(behind.device_read_lengths, std::vector<std::uint32_t>{4});
    EXPECT_EQ(front.write_device(7, "XYZ", 3), 3);
    ASSERT_EQ(behind.device_writes.size(), 1u);
    EXPECT_EQ(behind.device_writes[0], (std::vector<std::uint8_t>{'X', 'Y', 'Z'}));
    front.close_device(7);
    EXPECT_EQ(behind.devices_closed, std::vector<platform::DeviceHandle>{7});

    EXPECT_EQ(front.open_file("c:/rsp_dump", "rb"), file);
    ASSERT_EQ(behind.files_opened.size(), 1u);
    EXPECT_EQ(behind.files_opened[0].path, "c:/rsp_dump");
    EXPECT_EQ(behind.files_opened[0].mode, "rb");
    std::fclose(file);

    EXPECT_EQ(front.now_us(), 1234u);
    front.sleep_ms(5);
    EXPECT_EQ(behind.sleeps, 1);
    // The fake's sleep advances its own clock: 1234 plus 5 ms, or 5000 us, gives 6234, without
    // real waiting.
    EXPECT_EQ(front.now_us(), 6234u);
}

}  // namespace
