// A small stand-in for the Adaptoid driver behind platform::Backend: it records every
// device call in order and answers as scripted. Sound and files are not used by the
// input plug-in and fail.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "adaptoid/adaptoid_records.h"
#include "platform/platform.h"

namespace veld::adaptoid::testing {

using Packet = std::array<std::uint8_t, kPacketSize>;

struct MessageBoxCall {
    void* owner;
    std::string text;
    std::string caption;
    std::uint32_t style;
};

class FakeAdapter final : public platform::Backend {
  public:
    // --- script ---
    platform::DeviceHandle handle = 7;           // what open_device returns
    std::optional<std::uint8_t> count_byte = 1;  // nullopt: the one-byte read fails
    Packet answer{};                             // what a 64-byte read delivers
    long answer_length = kPacketSize;            // bytes a 64-byte read delivers; -1 fails

    // --- record ---
    std::vector<std::string> calls;  // "open", "read 1", "write 64", "read 64", "close"
    std::vector<std::string> opened_names;
    std::vector<platform::DeviceHandle> io_handles;  // handle of every read, write, close
    std::vector<Packet> written;
    std::vector<MessageBoxCall> boxes;

    platform::Result create_sound(platform::SoundDevice** device) override {
        *device = nullptr;
        return platform::kErrNoDriver;
    }
    int message_box(void* owner, const char* text, const char* caption,
                    std::uint32_t style) override {
        boxes.push_back({owner, text, caption, style});
        return platform::kIdOk;
    }
    void wait_message() override {}
    platform::DeviceHandle open_device(const char* name) override {
        calls.push_back("open");
        opened_names.emplace_back(name);
        return handle;
    }
    long read_device(platform::DeviceHandle device, void* data, std::uint32_t length) override {
        calls.push_back("read " + std::to_string(length));
        io_handles.push_back(device);
        if (length == 1) {
            if (!count_byte) return -1;
            std::memcpy(data, &*count_byte, 1);
            return 1;
        }
        if (answer_length < 0) return -1;
        const std::size_t n =
            std::min<std::size_t>(length, static_cast<std::size_t>(answer_length));
        std::memcpy(data, answer.data(), n);
        return static_cast<long>(n);
    }
    long write_device(platform::DeviceHandle device, const void* data,
                      std::uint32_t length) override {
        calls.push_back("write " + std::to_string(length));
        io_handles.push_back(device);
        Packet sent{};
        std::memcpy(sent.data(), data, std::min<std::size_t>(length, sent.size()));
        written.push_back(sent);
        return static_cast<long>(length);
    }
    void close_device(platform::DeviceHandle device) override {
        calls.push_back("close");
        io_handles.push_back(device);
    }
    std::FILE* open_file(const char*, const char*) override { return nullptr; }
};

}  // namespace veld::adaptoid::testing
