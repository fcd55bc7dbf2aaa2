// The stream ring's device, buffers and append's rare path (see stream_output.h).
#include "audio_out/stream_output.h"

namespace veld::audio_out {

namespace {

using platform::backend;
using platform::BufferDesc;
using platform::Result;
using platform::WaveFormat;

constexpr std::uint32_t kDescSize = 36;  // DSBUFFERDESC with its 3D algorithm GUID

bool failed(Result r) {
    return r < 0;
}

}  // namespace

WaveFormat primary_format() {
    return WaveFormat{
        platform::kWaveFormatPcm, 2, kPrimaryRate, kPrimaryRate * kFrameBytes, kFrameBytes, 16, 0};
}

WaveFormat ring_format() {
    return WaveFormat{
        platform::kWaveFormatPcm, 2, kRingRate, kRingRate * kFrameBytes, kFrameBytes, 16, 0};
}

bool open_device(OutputState& out, void* window) {
    if (failed(backend().create_sound(&out.sound_device)) || out.sound_device == nullptr) {
        out.sound_device = nullptr;
        return false;
    }
    if (failed(out.sound_device->SetCooperativeLevel(window, platform::kCoopExclusive))) {
        return false;
    }
    const BufferDesc desc{kDescSize, platform::kBufferPrimary, 0, 0, nullptr};
    if (failed(out.sound_device->CreateSoundBuffer(desc, &out.primary_buffer)) ||
        out.primary_buffer == nullptr) {
        out.primary_buffer = nullptr;
        return false;
    }
    if (failed(out.primary_buffer->SetFormat(primary_format()))) return false;
    return !failed(out.primary_buffer->Play(0, 0, platform::kPlayLooping));
}

bool open_ring(OutputState& out) {
    if (out.sound_device == nullptr) return false;
    const WaveFormat format = ring_format();
    const BufferDesc desc{kDescSize, platform::kBufferGetPosition2 | platform::kBufferLocSoftware,
                          out.ring_size, 0, &format};
    if (failed(out.sound_device->CreateSoundBuffer(desc, &out.ring_buffer)) ||
        out.ring_buffer == nullptr) {
        out.ring_buffer = nullptr;
        return false;
    }
    return !failed(out.ring_buffer->Play(0, 0, platform::kPlayLooping));
}

bool open_output(OutputState& out, void* window) {
    out.write_cursor = 0;
    out.ring_size = kRingSize;
    if (!open_device(out, window)) {
        backend().message_box(nullptr, kMessageNoDevice, kMessageCaption, platform::kMbOk);
        return false;
    }
    if (!open_ring(out)) {
        backend().message_box(nullptr, kMessageNoStream, kMessageCaption, platform::kMbOk);
        return false;
    }
    return true;
}

bool rewrite_after(Result r, OutputState& out, const void* source, std::uint32_t length) {
    // Another application took the device for a while: get the buffer back once,
    // or every later chunk would be lost too.
    return r == platform::kErrBufferLost && !failed(out.ring_buffer->Restore()) &&
           !failed(out.ring_buffer->Write(out.write_cursor, source, length, out.first_write != 0));
}

void release_output(OutputState& out) {
    if (out.ring_buffer != nullptr) {
        out.ring_buffer->Release();
        out.ring_buffer = nullptr;
    }
    if (out.primary_buffer != nullptr) {
        out.primary_buffer->Release();
        out.primary_buffer = nullptr;
    }
    if (out.sound_device != nullptr) {
        out.sound_device->Release();
        out.sound_device = nullptr;
    }
}

}  // namespace veld::audio_out
