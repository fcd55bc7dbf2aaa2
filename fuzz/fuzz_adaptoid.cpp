// The Adaptoid plug-in's exchange over a fake device: any channel, any block lengths,
// any answer (short, long or failed), with the host's PIF image and command blocks in
// heap blocks of their exact sizes. Nothing outside the block the range rule admits
// changes, the control byte never does, and every packet sent is laid out as the
// adapter expects.
#include <cstdint>
#include <cstring>
#include <vector>

#include "adaptoid/adaptoid_plugin.h"
#include "fuzz/fuzz_support.h"

using namespace veld;
using namespace veld::adaptoid;

namespace {

constexpr platform::DeviceHandle kHandle = 7;

// The driver as the input plays it: its answers and results come from the input.
class FuzzDevice final : public platform::Backend {
  public:
    explicit FuzzDevice(FuzzedDataProvider& in) : in_(in) {}

    platform::Result create_sound(platform::SoundDevice**) override {
        return platform::kErrNoDriver;
    }
    int message_box(void*, const char* text, const char* caption, std::uint32_t) override {
        fuzz::check(text != nullptr && caption != nullptr, "box without a text");
        fuzz::touch(text, std::strlen(text) + 1);
        fuzz::touch(caption, std::strlen(caption) + 1);
        return platform::kIdOk;
    }
    void wait_message() override {}
    platform::DeviceHandle open_device(const char* name) override {
        fuzz::check(std::strcmp(name, kDeviceName) == 0, "opened another device");
        fuzz::check(!open_, "device opened twice");
        if (in_.ConsumeIntegralInRange<int>(0, 7) == 0) return platform::kInvalidHandle;
        open_ = true;
        return kHandle;
    }
    long read_device(platform::DeviceHandle handle, void* data, std::uint32_t length) override {
        fuzz::check(handle == kHandle && open_, "read from a device not open");
        fuzz::check(length == 1 || length == kPacketSize, "read of an odd length");
        // Up to the whole length, or a failure; never more than asked.
        const auto answer =
            in_.ConsumeBytes<std::uint8_t>(in_.ConsumeIntegralInRange<std::uint32_t>(0, length));
        if (!answer.empty()) std::memcpy(data, answer.data(), answer.size());
        return in_.ConsumeBool() ? -1 : static_cast<long>(answer.size());
    }
    long write_device(platform::DeviceHandle handle, const void* data,
                      std::uint32_t length) override {
        fuzz::check(handle == kHandle && open_, "write to a device not open");
        fuzz::check(length == kPacketSize, "packet of another size");
        last_packet.assign(static_cast<const std::uint8_t*>(data),
                           static_cast<const std::uint8_t*>(data) + length);
        return in_.ConsumeBool() ? -1 : static_cast<long>(length);
    }
    void close_device(platform::DeviceHandle handle) override {
        fuzz::check(handle == kHandle && open_, "closed a device not open");
        open_ = false;
    }
    std::FILE* open_file(const char*, const char*) override { return nullptr; }

    std::vector<std::uint8_t> last_packet;

  private:
    FuzzedDataProvider& in_;
    bool open_ = false;
};

// One ControllerCommand at `channel` over the host's 64-byte PIF image, the block at
// pif + channel where that lies inside it; elsewhere a 2-byte block of its own (only
// its lengths may be read).
void command(AdaptoidState& state, FuzzDevice& device, FuzzedDataProvider& in) {
    const auto channel = in.ConsumeBool() ? in.ConsumeIntegralInRange<std::int32_t>(0, 62)
                                          : in.ConsumeIntegral<std::int32_t>();
    const bool inside = channel >= 0 && channel <= 62;
    std::vector<std::uint8_t> image(inside ? kPacketSize : 2);
    const auto bytes = in.ConsumeBytes<std::uint8_t>(image.size());
    if (!bytes.empty()) std::memcpy(image.data(), bytes.data(), bytes.size());
    if (inside) image[kPacketControl] = kPacketStartCommand;
    std::uint8_t* block = inside ? image.data() + channel : image.data();
    const std::vector<std::uint8_t> before = image;
    const std::uint8_t transmit = block[kBlockTransmitLength];
    const std::uint8_t receive = block[kBlockReceiveLength];
    const bool fits = block_fits(channel, transmit, receive);
    fuzz::check(fits == (inside && channel + transmit + (receive & kReceiveLengthMask) + 2 <= 63),
                "block_fits disagrees with the range rule");

    device.last_packet.clear();
    const bool linked = state.link.has_value();
    controller_command(state, device, channel, block);

    if (!fits || !linked) {
        fuzz::check(image == before, "a refused command changed the host's bytes");
        fuzz::check(device.last_packet.empty(), "a refused command sent a packet");
        return;
    }
    const std::size_t total = transmit + (receive & kReceiveLengthMask) + 2u;
    const auto first = static_cast<std::size_t>(channel);
    for (std::size_t i = 0; i < image.size(); ++i)
        if (i < first || i >= first + total)
            fuzz::check(image[i] == before[i], "byte outside the block changed");
    if (!device.last_packet.empty()) {
        const auto& p = device.last_packet;
        fuzz::check(p[kPacketControl] == kPacketStartCommand, "packet without its control byte");
        for (std::size_t i = 0; i < first; ++i)
            fuzz::check(p[i] == kChannelSkip, "packet without a skip for a lower port");
        for (std::size_t i = first + total; i < kPacketControl; ++i)
            fuzz::check(p[i] == 0, "packet with bytes past the block");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    FuzzDevice device(in);
    AdaptoidState state;
    attach(state);
    while (in.remaining_bytes() > 0) {
        switch (in.ConsumeIntegralInRange<int>(0, 7)) {
            case 0: {
                const bool none = in.ConsumeBool();
                std::vector<ControllerSlot> slots(none ? 0 : kPortCount);
                initiate_controllers(state, device, none ? nullptr : slots.data());
                if (!none) {
                    const int count = state.link ? state.link->controller_count : 0;
                    for (int port = 0; port < kPortCount; ++port)
                        fuzz::check(
                            slots[static_cast<std::size_t>(port)].present == (port < count ? 1 : 0),
                            "ports marked against the controller count");
                }
                break;
            }
            case 1:
                dll_about(state, device);
                break;
            case 2:
                dll_config(state, device);
                break;
            case 3:
                close_dll(state, device);
                break;
            default:
                command(state, device, in);
                break;
        }
    }
    close_dll(state, device);
    return 0;
}
