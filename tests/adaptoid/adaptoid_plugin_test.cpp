// The input plug-in's logic against a scripted adapter: the packet that goes out, the
// block that comes back, the ports it marks, the boxes it shows and the inputs it
// refuses.
#include "adaptoid/adaptoid_plugin.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstring>
#include <vector>

#include "tests/adaptoid/fake_adapter.h"
#include "tests/support/guarded.h"

namespace veld::adaptoid {
namespace {

using testing::FakeAdapter;
using testing::Packet;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kGuard = 0x5A;
constexpr std::size_t kGuardBytes = 8;

// What the plug-in should send: `head` from byte `offset`, zeros, 0x01 last.
Packet outgoing(const Bytes& head, std::size_t offset = 0) {
    Packet p{};
    for (std::size_t i = 0; i < head.size(); ++i) p[offset + i] = head[i];
    p[63] = 0x01;
    return p;
}

// The host's block followed by guard bytes that must never change.
Bytes host_block(const Bytes& block) {
    Bytes host = block;
    host.insert(host.end(), kGuardBytes, kGuard);
    return host;
}

// The packet is the state's last member: an exchange that writes past it lands in
// the guard after the record (tests/support/guarded.h).
static_assert(offsetof(AdaptoidState, packet) + sizeof(AdaptoidPacket) == sizeof(AdaptoidState));

class AdaptoidPluginTest : public ::testing::Test {
  protected:
    void open_link(std::uint8_t count) {
        adapter.count_byte = count;
        ControllerSlot slots[kPortCount]{};
        initiate_controllers(state, adapter, slots);
    }

    AdaptoidState state;
    FakeAdapter adapter;
};

TEST_F(AdaptoidPluginTest, DllInfoWritesVersionTypeAndNameOnly) {
    PluginInfo info;
    std::memset(&info, 0xFF, sizeof(info));
    get_dll_info(info);

    EXPECT_EQ(info.version, 0x0100);
    EXPECT_EQ(info.type, 4);
    EXPECT_STREQ(info.name, "VELD LLE Adaptoid");
    const auto* raw = reinterpret_cast<const std::uint8_t*>(&info);
    EXPECT_EQ(raw[4 + 17], 0x00);  // the terminator
    for (std::size_t i = 4 + 18; i < sizeof(info); ++i) {
        EXPECT_EQ(raw[i], 0xFF) << "byte " << i << " past the name was written";
    }
}

struct LayoutCase {
    const char* what;
    std::int32_t channel;
    Bytes block;
    Bytes expected_head;  // the packet from byte `offset` on; zeros to 62, 0x01 at 63
    std::size_t offset;
};

TEST_F(AdaptoidPluginTest, PacketLayout) {
    const LayoutCase cases[] = {
        {"status on port 1",
         0,
         {0x01, 0x03, 0x00, 0xAA, 0xBB, 0xCC},
         {0x01, 0x03, 0x00, 0xAA, 0xBB, 0xCC},
         0},
        {"status on port 3",
         2,
         {0x01, 0x03, 0x00, 0xAA, 0xBB, 0xCC},
         {0x00, 0x00, 0x01, 0x03, 0x00, 0xAA, 0xBB, 0xCC},
         0},
        {"buttons on port 2",
         1,
         {0x01, 0x04, 0x01, 0x11, 0x22, 0x33, 0x44},
         {0x00, 0x01, 0x04, 0x01, 0x11, 0x22, 0x33, 0x44},
         0},
        {"reset on port 1 goes out as status",
         0,
         {0x01, 0x03, 0xFF, 0xAA, 0xBB, 0xCC},
         {0x01, 0x03, 0x00, 0xAA, 0xBB, 0xCC},
         0},
        {"reset on port 4 goes out as status",
         3,
         {0x01, 0x03, 0xFF, 0x11, 0x22, 0x33},
         {0x00, 0x00, 0x00, 0x01, 0x03, 0x00, 0x11, 0x22, 0x33},
         0},
        {"command 0xFE, just below reset, goes out as it is",
         0,
         {0x01, 0x03, 0xFE, 0xAA, 0xBB, 0xCC},
         {0x01, 0x03, 0xFE, 0xAA, 0xBB, 0xCC},
         0},
        {"0xFF as an answer byte stays",
         0,
         {0x01, 0x03, 0x00, 0xFF, 0xFF, 0xFF},
         {0x01, 0x03, 0x00, 0xFF, 0xFF, 0xFF},
         0},
        {"receive length 0xC2 is two answer bytes",
         0,
         {0x01, 0xC2, 0x01, 0xAA, 0xBB},
         {0x01, 0xC2, 0x01, 0xAA, 0xBB},
         0},
        {"two command bytes",
         1,
         {0x02, 0x01, 0x03, 0x80, 0xEE},
         {0x00, 0x02, 0x01, 0x03, 0x80, 0xEE},
         0},
        {"last block that fits ends at byte 62",
         59,
         {0x01, 0x01, 0x01, 0xEE},
         {0x01, 0x01, 0x01, 0xEE},
         59},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        AdaptoidState fresh;
        FakeAdapter device;
        ControllerSlot slots[kPortCount]{};
        initiate_controllers(fresh, device, slots);
        Bytes host = host_block(c.block);

        controller_command(fresh, device, c.channel, host.data());

        ASSERT_EQ(device.written.size(), 1u);
        EXPECT_EQ(device.written[0], outgoing(c.expected_head, c.offset));
        const std::vector<std::string> order = {"open", "read 1", "write 64", "read 64"};
        EXPECT_EQ(device.calls, order);
        for (platform::DeviceHandle h : device.io_handles) EXPECT_EQ(h, 7);
    }
}

struct CopyBackCase {
    const char* what;
    std::int32_t channel;
    Bytes block;
    std::size_t total;  // T + R + 2, worked out by hand
};

// The adapter answers a packet whose byte i is 0x80 + i: the host gets back exactly
// the block's own bytes of it, at its channel, and nothing past the block.
TEST_F(AdaptoidPluginTest, AnswerComesBackOverTheBlockOnly) {
    const CopyBackCase cases[] = {
        {"status on port 1", 0, {0x01, 0x03, 0x00, 0, 0, 0}, 6},
        {"status on port 3", 2, {0x01, 0x03, 0x00, 0, 0, 0}, 6},
        {"receive length 0xC2", 1, {0x01, 0xC2, 0x01, 0, 0}, 5},
        {"no answer bytes", 3, {0x01, 0x00, 0x01}, 3},
        {"longest answer: the block ends at byte 62", 0,
         [] {
             Bytes b(63, 0);
             b[0] = 0x01;
             b[1] = 0x3C;
             return b;
         }(),
         63},
    };
    for (const CopyBackCase& c : cases) {
        SCOPED_TRACE(c.what);
        AdaptoidState fresh;
        FakeAdapter device;
        for (std::size_t i = 0; i < device.answer.size(); ++i) {
            device.answer[i] = static_cast<std::uint8_t>(0x80 + i);
        }
        initiate_controllers(fresh, device, nullptr);
        Bytes host = host_block(c.block);

        controller_command(fresh, device, c.channel, host.data());

        ASSERT_EQ(host.size(), c.total + kGuardBytes);
        for (std::size_t i = 0; i < c.total; ++i) {
            EXPECT_EQ(host[i], 0x80 + c.channel + i) << "block byte " << i;
        }
        for (std::size_t i = c.total; i < host.size(); ++i) EXPECT_EQ(host[i], kGuard);
    }
}

TEST_F(AdaptoidPluginTest, ShortOrFailedReadReturnsWhatWasSent) {
    // Only three bytes arrive: packet bytes 0..2 are the adapter's, the rest are what
    // was sent (including the reset turned status).
    adapter.answer = {0x80, 0x81, 0x82};
    adapter.answer_length = 3;
    open_link(1);
    Bytes host = host_block({0x01, 0x03, 0xFF, 0xAA, 0xBB, 0xCC});
    controller_command(state, adapter, 2, host.data());
    EXPECT_EQ(host, host_block({0x82, 0x03, 0x00, 0xAA, 0xBB, 0xCC}));

    adapter.answer_length = -1;
    host = host_block({0x01, 0x03, 0xFF, 0xAA, 0xBB, 0xCC});
    controller_command(state, adapter, 0, host.data());
    EXPECT_EQ(host, host_block({0x01, 0x03, 0x00, 0xAA, 0xBB, 0xCC}));
}

struct CountCase {
    std::optional<std::uint8_t> count_byte;
    int ports_present;
};

TEST_F(AdaptoidPluginTest, ControllerCountMarksPorts) {
    const CountCase cases[] = {{std::nullopt, 0}, {0, 0}, {1, 1}, {2, 2}, {4, 4}, {5, 4}, {255, 4}};
    constexpr std::int32_t kUntouched = 9;
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.count_byte ? "count " + std::to_string(*c.count_byte) : "no byte");
        AdaptoidState fresh;
        FakeAdapter device;
        device.count_byte = c.count_byte;
        // Four slots of the host and one more after them that must stay as it is.
        ControllerSlot slots[kPortCount + 1];
        for (ControllerSlot& s : slots) s = {kUntouched, kUntouched, kUntouched};

        initiate_controllers(fresh, device, slots);

        for (int port = 0; port < kPortCount; ++port) {
            SCOPED_TRACE("port " + std::to_string(port + 1));
            const ControllerSlot& s = slots[port];
            if (port < c.ports_present) {
                EXPECT_EQ(s.present, 1);
                EXPECT_EQ(s.raw_data, 1);
                EXPECT_EQ(s.accessory, 1);
            } else {
                EXPECT_EQ(s.present, 0);
                EXPECT_EQ(s.raw_data, kUntouched);
                EXPECT_EQ(s.accessory, kUntouched);
            }
        }
        EXPECT_EQ(slots[kPortCount].present, kUntouched);
        EXPECT_EQ(slots[kPortCount].raw_data, kUntouched);
        EXPECT_EQ(slots[kPortCount].accessory, kUntouched);
        ASSERT_EQ(device.opened_names.size(), 1u);
        EXPECT_EQ(device.opened_names[0], "\\\\.\\Wish_NA1");
        const std::vector<std::string> order = {"open", "read 1"};
        EXPECT_EQ(device.calls, order);
    }
}

TEST_F(AdaptoidPluginTest, LaterInitiateReusesTheLinkAndItsCount) {
    open_link(2);
    adapter.count_byte = 4;  // would be read only if the device were opened again
    ControllerSlot slots[kPortCount]{};
    initiate_controllers(state, adapter, slots);
    EXPECT_EQ(adapter.opened_names.size(), 1u);
    EXPECT_EQ(slots[1].present, 1);
    EXPECT_EQ(slots[2].present, 0);
}

TEST_F(AdaptoidPluginTest, MissingDevice) {
    adapter.handle = platform::kInvalidHandle;
    ControllerSlot slots[kPortCount];
    for (ControllerSlot& s : slots) s = {1, 1, 1};
    initiate_controllers(state, adapter, slots);
    for (const ControllerSlot& s : slots) EXPECT_EQ(s.present, 0);

    // The host's block comes back as sent, apart from the reset turned status.
    Bytes host = host_block({0x01, 0x03, 0xFF, 0xAA, 0xBB, 0xCC});
    controller_command(state, adapter, 1, host.data());
    EXPECT_EQ(host, host_block({0x01, 0x03, 0x00, 0xAA, 0xBB, 0xCC}));

    close_dll(state, adapter);
    const std::vector<std::string> order = {"open"};  // no read, write or close on -1
    EXPECT_EQ(adapter.calls, order);
}

struct BadInputCase {
    const char* what;
    std::int32_t channel;
    std::uint8_t transmit;
    std::uint8_t receive;
    bool exchanged;
};

TEST_F(AdaptoidPluginTest, BlocksOutsideThePacketAreRefused) {
    const BadInputCase cases[] = {
        {"negative channel", -1, 0x01, 0x03, false},
        {"most negative channel", INT_MIN, 0x01, 0x03, false},
        {"largest channel", INT_MAX, 0x01, 0x03, false},
        {"channel past the packet", 64, 0x01, 0x03, false},
        {"one byte into the control byte", 60, 0x01, 0x01, false},
        {"ends at byte 62", 59, 0x01, 0x01, true},
        {"flags do not count: ends at 62", 57, 0x01, 0xC3, true},
        {"flags do not count: one too far", 58, 0x01, 0xC3, false},
        {"longest transmit length", 0, 0xFF, 0x00, false},
        {"longest block at port 1", 0, 0x3C, 0x3F, false},
        {"63-byte block fits at port 1", 0, 0x1E, 0x1F, true},
        {"63-byte block does not fit at port 2", 1, 0x1E, 0x1F, false},
        {"channel alone at the limit: empty block ends at 62", 61, 0x00, 0x00, true},
        {"channel alone one past", 62, 0x00, 0x00, false},
        {"transmit alone at the limit", 0, 0x3D, 0x00, true},
        {"transmit alone one past", 0, 0x3E, 0x00, false},
        {"receive alone at the limit", 0, 0x00, 0x3D, true},
        {"receive alone one past", 0, 0x00, 0x3E, false},
        {"the top bits of the transmit length count", 0, 0x41, 0x00, false},
    };
    for (const BadInputCase& c : cases) {
        SCOPED_TRACE(c.what);
        veld::test::GuardedRecord<AdaptoidState> guarded;
        AdaptoidState& fresh = *guarded;
        FakeAdapter device;
        initiate_controllers(fresh, device, nullptr);
        // A block as long as the lengths say, with a recognisable body.
        Bytes block(2u + c.transmit + (c.receive & 0x3Fu), 0x00);
        block[0] = c.transmit;
        block[1] = c.receive;
        for (std::size_t i = 2; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i);
        const Bytes before = host_block(block);
        Bytes host = before;

        EXPECT_EQ(block_fits(c.channel, c.transmit, c.receive), c.exchanged);
        controller_command(fresh, device, c.channel, host.data());

        EXPECT_EQ(device.written.size(), c.exchanged ? 1u : 0u);
        EXPECT_TRUE(guarded.untouched()) << guarded.damage();
        if (!c.exchanged) {
            EXPECT_EQ(host, before);
            EXPECT_EQ(device.calls.size(), 2u);  // only the opening and the count
        }
    }
}

TEST_F(AdaptoidPluginTest, NoLinkNoTraffic) {
    Bytes host = host_block({0x01, 0x03, 0xFF, 0xAA, 0xBB, 0xCC});
    const Bytes before = host;
    controller_command(state, adapter, 0, host.data());
    EXPECT_EQ(host, before);
    EXPECT_TRUE(adapter.calls.empty());

    open_link(1);
    controller_command(state, adapter, 0, nullptr);  // a null block is left alone
    EXPECT_TRUE(adapter.written.empty());
}

TEST_F(AdaptoidPluginTest, CloseReleasesLinkAndClosesDevice) {
    open_link(1);
    attach(state);
    close_dll(state, adapter);

    const std::vector<std::string> closed = {"open", "read 1", "close"};
    EXPECT_EQ(adapter.calls, closed);
    EXPECT_EQ(adapter.io_handles.back(), 7);

    // Gone: nothing goes out, nothing is shown, and a second close closes nothing.
    Bytes host = host_block({0x01, 0x03, 0x00, 0xAA, 0xBB, 0xCC});
    const Bytes before = host;
    controller_command(state, adapter, 0, host.data());
    dll_about(state, adapter);
    dll_config(state, adapter);
    close_dll(state, adapter);
    EXPECT_EQ(host, before);
    EXPECT_EQ(adapter.calls, closed);
    EXPECT_TRUE(adapter.boxes.empty());

    // A later InitiateControllers opens a new link.
    adapter.handle = 8;
    open_link(3);
    controller_command(state, adapter, 0, host.data());
    const std::vector<std::string> reopened = {"open",   "read 1",   "close",  "open",
                                               "read 1", "write 64", "read 64"};
    EXPECT_EQ(adapter.calls, reopened);
    EXPECT_EQ(adapter.io_handles.back(), 8);
}

TEST_F(AdaptoidPluginTest, AboutAndConfigBoxes) {
    dll_about(state, adapter);  // not attached: nothing
    dll_config(state, adapter);
    EXPECT_TRUE(adapter.boxes.empty());

    attach(state);
    dll_about(state, adapter);
    dll_config(state, adapter);
    ASSERT_EQ(adapter.boxes.size(), 2u);

    const testing::MessageBoxCall& about = adapter.boxes[0];
    EXPECT_EQ(about.owner, nullptr);
    EXPECT_EQ(about.caption, "About - VELD LLE Adaptoid Plugin");
    EXPECT_EQ(about.style, 0u);  // MB_OK
    const std::string first_line = "This is a LLE Plugin for Adaptoids only.\n";
    ASSERT_EQ(about.text.compare(0, first_line.size(), first_line), 0) << about.text;
    const std::string second_line = about.text.substr(first_line.size());
    EXPECT_FALSE(second_line.empty());
    EXPECT_EQ(second_line.find('\n'), std::string::npos) << "two lines only";

    const testing::MessageBoxCall& config = adapter.boxes[1];
    EXPECT_EQ(config.owner, nullptr);
    EXPECT_EQ(config.text, "I hope there is no need for configuration");
    EXPECT_EQ(config.caption, "Config - VELD LLE Adaptoid Plugin");
    EXPECT_EQ(config.style, 0u);         // MB_OK
    EXPECT_TRUE(adapter.calls.empty());  // the boxes do no device traffic
}

}  // namespace
}  // namespace veld::adaptoid
