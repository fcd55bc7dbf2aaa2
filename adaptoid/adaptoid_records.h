// The records the input plug-in shares with the emulator host and with the Adaptoid
// driver: the host's per-port ControllerSlot, one port's raw joybus command block,
// and the 64-byte packet that goes to the adapter laid out like the console's PIF RAM.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace veld::adaptoid {

// The console has four controller ports; the host passes one slot per port.
constexpr int kPortCount = 4;

// The host's per-port record, 12 bytes, slots at byte offsets 0, 12, 24 and 36.
struct ControllerSlot {
    std::int32_t present;    // 1: a controller is plugged into this port
    std::int32_t raw_data;   // 1: the host passes this port's raw blocks to ControllerCommand
    std::int32_t accessory;  // the accessory setting of the port; the plug-in writes 1
};
static_assert(sizeof(ControllerSlot) == 12);
static_assert(offsetof(ControllerSlot, raw_data) == 4);
static_assert(offsetof(ControllerSlot, accessory) == 8);

// One port's joybus exchange as the console lays it out:
//   byte 0            transmit length T (the number of command bytes)
//   byte 1            receive length; its low six bits R are the answer bytes expected,
//                     the top two bits are status flags set by whoever answers
//   2 .. 2+T-1        the T command bytes, the first being the joybus command code
//   2+T .. 2+T+R-1    the R answer bytes
// so the block is T + R + 2 bytes long.
constexpr std::size_t kBlockTransmitLength = 0;
constexpr std::size_t kBlockReceiveLength = 1;
constexpr std::size_t kBlockCommand = 2;
constexpr std::size_t kBlockHeaderSize = 2;
constexpr std::uint8_t kReceiveLengthMask = 0x3F;
// Status flags in the receive length byte, set by the answering side.
constexpr std::uint8_t kReceiveNoDevice = 0x80;   // nothing answered on this channel
constexpr std::uint8_t kReceiveSizeError = 0x40;  // the answer did not match R

// The joybus commands of a standard controller.
enum class JoybusCommand : std::uint8_t {
    status = 0x00,        // identity (2 bytes) and status (1 byte)
    read_buttons = 0x01,  // buttons (2 bytes), stick x, stick y
    read_pak = 0x02,      // 32 bytes of the accessory at an address
    write_pak = 0x03,     // 32 bytes to the accessory at an address
    reset = 0xFF,         // reset, then answer as status
};

// The 64-byte packet exchanged with the adapter, laid out like the console's PIF RAM
// for one port: a zero byte for every lower port, the port's block, zeros, and the
// control byte 0x01 last. The answer comes back in the same layout.
constexpr std::size_t kPacketSize = 64;
constexpr std::size_t kPacketControl = 63;          // the control byte's offset
constexpr std::uint8_t kPacketStartCommand = 0x01;  // control byte: run the channels

// The PIF's channel markers where a transmit length would stand.
constexpr std::uint8_t kChannelSkip = 0x00;     // no exchange on this channel; next channel
constexpr std::uint8_t kChannelEnd = 0xFE;      // nothing more in the packet
constexpr std::uint8_t kChannelPadding = 0xFF;  // filler, same channel

struct AdaptoidPacket {
    std::uint8_t bytes[kPacketSize];
};
static_assert(sizeof(AdaptoidPacket) == 64);

// The plug-in's link to the adapter driver.
struct AdaptoidLink {
    platform::DeviceHandle device = platform::kInvalidHandle;  // -1 when opening failed
    // The byte the device returns right after opening (0..255); 0 when the device is
    // missing or returned nothing.
    std::int32_t controller_count = 0;
};

// Exists from the library's attachment to the process until CloseDLL; the About and
// Config boxes are shown only while it does. It carries no data.
struct PluginInstance {};

}  // namespace veld::adaptoid
