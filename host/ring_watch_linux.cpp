// The watching DirectSound of veld-host's Linux build (see ring_watch.h). The Linux
// sound stand-in inside a plug-in asks the program that loaded it for its device
// first: this program exports veld_host_create_sound, which, while a RingWatch is
// installed, makes the stand-in's device itself and hands the plug-in a wrapper
// around it.
#include <cstring>
#include <vector>

#include "host/ring_watch.h"
#include "platform/linux/sdl_sound.h"
#include "platform/platform.h"

namespace veld::host {
namespace {

using platform::Result;

class WatchingBuffer;
WatchingBuffer* g_ring = nullptr;  // the stream buffer of the plug-in being watched
bool g_installed = false;

class WatchingBuffer final : public platform::SoundBuffer, public WatchedRing {
  public:
    WatchingBuffer(platform::SoundBuffer* inner, std::uint32_t size)
        : inner_(inner), size_(size), written_(size) {}

    Result SetFormat(const platform::WaveFormat& format) override {
        return inner_->SetFormat(format);
    }
    Result Play(std::uint32_t reserved, std::uint32_t priority, std::uint32_t flags) override {
        return inner_->Play(reserved, priority, flags);
    }
    Result Lock(std::uint32_t offset, std::uint32_t bytes, void** region1, std::uint32_t* bytes1,
                void** region2, std::uint32_t* bytes2, std::uint32_t flags) override {
        const Result r = inner_->Lock(offset, bytes, region1, bytes1, region2, bytes2, flags);
        if (r >= 0) {
            written_.locked(offset, region1 != nullptr ? *region1 : nullptr,
                            region2 != nullptr ? *region2 : nullptr);
        }
        return r;
    }
    Result Unlock(void* region1, std::uint32_t bytes1, void* region2,
                  std::uint32_t bytes2) override {
        const Result r = inner_->Unlock(region1, bytes1, region2, bytes2);
        std::uint32_t play = 0;
        if (r >= 0 && inner_->GetCurrentPosition(&play, nullptr) >= 0)
            written_.unlocked(region1, bytes1, region2, bytes2, play);
        return r;
    }
    Result SetCurrentPosition(std::uint32_t position) override {
        return inner_->SetCurrentPosition(position);
    }
    Result GetCurrentPosition(std::uint32_t* play, std::uint32_t* write) override {
        return inner_->GetCurrentPosition(play, write);
    }
    Result Stop() override { return inner_->Stop(); }
    Result Restore() override { return inner_->Restore(); }
    // The buffer's own controls: the stream in step plays at the game's DAC rate
    // through the first, and the player's volume is the second.
    Result SetFrequency(std::uint32_t frames_per_second) override {
        return inner_->SetFrequency(frames_per_second);
    }
    Result SetVolume(std::int32_t hundredths_db) override {
        return inner_->SetVolume(hundredths_db);
    }
    std::uint32_t Release() override {
        const std::uint32_t left = inner_->Release();
        if (left == 0) {
            if (g_ring == this) g_ring = nullptr;
            delete this;
        }
        return left;
    }

    std::uint32_t size() const override { return size_; }
    bool written_end(std::uint32_t& end) const override { return written_.get(end); }
    bool play_cursor(std::uint32_t& play) override {
        return inner_->GetCurrentPosition(&play, nullptr) >= 0;
    }
    bool fill_silence(std::uint32_t from, std::uint32_t bytes) override {
        void* r1 = nullptr;
        void* r2 = nullptr;
        std::uint32_t n1 = 0;
        std::uint32_t n2 = 0;
        if (inner_->Lock(from, bytes, &r1, &n1, &r2, &n2, 0) < 0) return false;
        if (r1 != nullptr) std::memset(r1, 0, n1);  // 16-bit samples: silence is 0
        if (r2 != nullptr) std::memset(r2, 0, n2);
        return inner_->Unlock(r1, n1, r2, n2) >= 0;
    }
    void stop() override { inner_->Stop(); }

  private:
    ~WatchingBuffer() = default;

    platform::SoundBuffer* inner_;
    std::uint32_t size_;
    WrittenEnd written_;
};

class WatchingDevice final : public platform::SoundDevice {
  public:
    explicit WatchingDevice(platform::SoundDevice* inner) : inner_(inner) {}

    Result SetCooperativeLevel(void* window, std::uint32_t level) override {
        return inner_->SetCooperativeLevel(window, level);
    }
    Result CreateSoundBuffer(const platform::BufferDesc& desc,
                             platform::SoundBuffer** buffer) override {
        const Result r = inner_->CreateSoundBuffer(desc, buffer);
        if (r < 0 || buffer == nullptr || *buffer == nullptr ||
            (desc.flags & platform::kBufferPrimary) != 0) {
            return r;
        }
        auto* watched = new WatchingBuffer(*buffer, desc.buffer_bytes);
        g_ring = watched;  // the plug-in's one secondary buffer: its stream ring
        *buffer = watched;
        return r;
    }
    std::uint32_t Release() override {
        const std::uint32_t left = inner_->Release();
        if (left == 0) delete this;
        return left;
    }

  private:
    ~WatchingDevice() = default;
    platform::SoundDevice* inner_;
};

}  // namespace

struct RingWatch::Impl {};

RingWatch::RingWatch() : impl_(std::make_unique<Impl>()) {}

RingWatch::~RingWatch() {
    g_installed = false;
    g_ring = nullptr;
}

void RingWatch::before_initiate(const PluginLibrary&) {
    g_installed = true;
}

void RingWatch::after_close() {
    g_installed = false;
    g_ring = nullptr;
}

WatchedRing* RingWatch::ring() {
    return g_ring;
}

}  // namespace veld::host

// Asked for by the Linux sound stand-in of a plug-in this program loaded (see
// platform/linux/linux_backend.cpp): nonzero when it made the device, with
// DirectSoundCreate's result in `result`.
extern "C" __attribute__((visibility("default"))) int veld_host_create_sound(
    veld::platform::SoundDevice** device, std::int32_t* result) {
    if (!veld::host::g_installed || device == nullptr || result == nullptr) return 0;
    veld::platform::SoundDevice* inner = nullptr;
    *result = veld::platform::linux_sound::create_sound({}, &inner);
    *device = nullptr;
    if (*result >= 0 && inner != nullptr) *device = new veld::host::WatchingDevice(inner);
    return 1;
}
