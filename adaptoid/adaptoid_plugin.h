// The input plug-in's logic: plain functions over one state record. The shipped
// library holds a single static AdaptoidState and forwards its exports here with the
// system's backend; tests make their own state and pass a backend of their own.
//
// Range rule for the host's command block: ControllerCommand exchanges a block only
// when channel >= 0 and channel + T + R + 2 <= 63, i.e. the whole block lies inside
// the packet before its control byte. Any other call leaves the block as the host
// gave it and sends nothing; only bytes 0 and 1 of the block (its two lengths) are
// read to decide, and nothing outside the packet or the block is ever touched.
#pragma once

#include <cstdint>
#include <optional>

#include "abi/host_records.h"
#include "adaptoid/adaptoid_records.h"
#include "platform/platform.h"

namespace veld::adaptoid {

// The adapter driver's device.
inline constexpr char kDeviceName[] = "\\\\.\\Wish_NA1";

inline constexpr std::uint16_t kPluginVersion = 0x0100;
inline constexpr char kPluginName[] = "VELD LLE Adaptoid";

inline constexpr char kAboutText[] =
    "This is a LLE Plugin for Adaptoids only.\n"
    "It needs the Adaptoid driver installed and the adapter plugged in before the emulator "
    "starts.";
inline constexpr char kAboutCaption[] = "About - VELD LLE Adaptoid Plugin";
inline constexpr char kConfigText[] = "I hope there is no need for configuration";
inline constexpr char kConfigCaption[] = "Config - VELD LLE Adaptoid Plugin";

struct AdaptoidState {
    std::optional<PluginInstance> instance;
    std::optional<AdaptoidLink> link;
    AdaptoidPacket packet{};  // the one buffer every exchange writes from and reads into
};

// The library was attached to a process: the PluginInstance comes into being.
void attach(AdaptoidState& state);

// Writes version, type and name; the memory flags and the rest of the name field stay.
void get_dll_info(PluginInfo& info);

// Opens the link on the first call (one byte, the controller count, follows the
// opening), then marks one port present, raw and with accessory 1 per reported
// controller, at most four; every other port is marked absent. `slots` points to the
// host's four records; a null pointer is left alone.
void initiate_controllers(AdaptoidState& state, platform::Backend& backend, ControllerSlot* slots);

// Whether a block at `channel` with these two length bytes lies inside the packet
// before its control byte (the range rule above).
bool block_fits(std::int32_t channel, std::uint8_t transmit_length, std::uint8_t receive_length);

// One raw exchange: the block goes out in a packet, the adapter's answer comes back
// over it. Does nothing without a link, for a null block, or for a block that breaks
// the range rule.
void controller_command(AdaptoidState& state, platform::Backend& backend, std::int32_t channel,
                        std::uint8_t* block);

// The About and Config boxes, shown only while the PluginInstance exists.
void dll_about(const AdaptoidState& state, platform::Backend& backend);
void dll_config(const AdaptoidState& state, platform::Backend& backend);

// Releases the PluginInstance and the link; the link's device handle is closed.
void close_dll(AdaptoidState& state, platform::Backend& backend);

}  // namespace veld::adaptoid
