#include "adaptoid/adaptoid_plugin.h"

#include <algorithm>
#include <cstring>

namespace veld::adaptoid {

namespace {

// Opens the driver's device; the adapter answers the opening with one byte, the
// number of controllers plugged into it. A missing device leaves the count at 0.
AdaptoidLink open_link(platform::Backend& backend) {
    AdaptoidLink link;
    link.device = backend.open_device(kDeviceName);
    link.controller_count = 0;
    if (link.device != platform::kInvalidHandle) {
        // The read's result is not examined: a read that delivers nothing leaves the
        // byte at 0, as though no controller were there.
        std::uint8_t count = 0;
        backend.read_device(link.device, &count, 1);
        link.controller_count = count;
    }
    return link;
}

void release_link(AdaptoidLink& link, platform::Backend& backend) {
    if (link.device != platform::kInvalidHandle) backend.close_device(link.device);
    link.device = platform::kInvalidHandle;
}

// One packet out, one packet back, over the block at `channel` whose fit the caller
// has checked.
void exchange(AdaptoidState& state, platform::Backend& backend, std::size_t channel,
              std::uint8_t* block) {
    const std::size_t transmit = block[kBlockTransmitLength];
    const std::size_t receive = block[kBlockReceiveLength] & kReceiveLengthMask;
    const std::size_t total = transmit + receive + kBlockHeaderSize;

    std::uint8_t* packet = state.packet.bytes;
    std::memset(packet, 0, kPacketSize);
    packet[kPacketControl] = kPacketStartCommand;
    std::memcpy(packet + channel, block, total);
    // The adapter is never asked to reset a controller: a reset becomes a status
    // request, which answers the same way.
    std::uint8_t& command = packet[channel + kBlockCommand];
    if (command == static_cast<std::uint8_t>(JoybusCommand::reset)) {
        command = static_cast<std::uint8_t>(JoybusCommand::status);
    }

    // The driver's results are not examined: whatever the buffer holds afterwards (the
    // answer, or what was sent when a transfer fails or falls short) goes back. With no
    // device there is nothing to talk to.
    const platform::DeviceHandle device = state.link->device;
    if (device != platform::kInvalidHandle) {
        backend.write_device(device, packet, kPacketSize);
        backend.read_device(device, packet, kPacketSize);
    }

    // The request's lengths bound the copy back, whatever the answer says.
    std::memcpy(block, packet + channel, total);
}

}  // namespace

void attach(AdaptoidState& state) {
    state.instance.emplace();
}

void get_dll_info(PluginInfo& info) {
    info.version = kPluginVersion;
    info.type = kPluginTypeController;
    static_assert(sizeof(kPluginName) <= sizeof(info.name));
    std::memcpy(info.name, kPluginName, sizeof(kPluginName));
}

void initiate_controllers(AdaptoidState& state, platform::Backend& backend, ControllerSlot* slots) {
    if (!state.link) state.link = open_link(backend);
    if (slots == nullptr) return;

    for (int port = 0; port < kPortCount; ++port) slots[port].present = 0;
    const int connected = std::min(state.link->controller_count, kPortCount);
    for (int port = 0; port < connected; ++port) {
        slots[port].present = 1;
        slots[port].raw_data = 1;
        slots[port].accessory = 1;
    }
}

bool block_fits(std::int32_t channel, std::uint8_t transmit_length, std::uint8_t receive_length) {
    // In 64-bit arithmetic nothing here can overflow, whatever the host passes.
    const std::int64_t end = std::int64_t{channel} + transmit_length +
                             (receive_length & kReceiveLengthMask) + std::int64_t{kBlockHeaderSize};
    return channel >= 0 && end <= std::int64_t{kPacketControl};
}

void controller_command(AdaptoidState& state, platform::Backend& backend, std::int32_t channel,
                        std::uint8_t* block) {
    if (!state.link || block == nullptr) return;
    if (!block_fits(channel, block[kBlockTransmitLength], block[kBlockReceiveLength])) return;
    exchange(state, backend, static_cast<std::size_t>(channel), block);
}

void dll_about(const AdaptoidState& state, platform::Backend& backend) {
    if (state.instance) backend.message_box(nullptr, kAboutText, kAboutCaption, platform::kMbOk);
}

void dll_config(const AdaptoidState& state, platform::Backend& backend) {
    if (state.instance) {
        backend.message_box(nullptr, kConfigText, kConfigCaption, platform::kMbOk);
    }
}

void close_dll(AdaptoidState& state, platform::Backend& backend) {
    state.instance.reset();
    if (state.link) {
        release_link(*state.link, backend);
        state.link.reset();
    }
}

}  // namespace veld::adaptoid
