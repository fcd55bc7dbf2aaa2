// A stand-in for an audio plug-in the recorder knows nothing of: it declares the
// host record on its own and does something simple but RDRAM-hungry with every
// task, so that a capture of it replays the same only if every changed page it can
// read was recorded. Per task it streams each 8-byte command of the list, then 16
// bytes from the RDRAM address in the command's second word, then a running sum it
// keeps in RDRAM itself (read back and written at kSumAt). Per length change it
// streams the buffer the audio interface registers name. The sound goes through our
// stream output, so veld-host records it like any plug-in's.
#include <cstdint>
#include <cstring>
#include <vector>

#include "abi/export.h"
#include "abi/host_records.h"
#include "audio_out/stream_output.h"

namespace {

struct HostRecord {
    void* window;
    void* instance;
    std::intptr_t memory_swapped;
    std::uint8_t* rom_header;
    std::uint8_t* rdram;
    std::uint8_t* dmem;
    std::uint8_t* imem;
    std::uint32_t* mi_intr_reg;
    std::uint32_t* ai_regs[6];  // DRAM address, length, control, status, DAC rate, bit rate
    void (*check_interrupts)();
};

constexpr std::uint32_t kSumAt = 0x7F0000;
constexpr std::uint32_t kMaxList = 0x8000;

HostRecord g_host;
veld::audio_out::OutputState g_output;
std::vector<std::uint8_t> g_frames;

void stream(const std::uint8_t* bytes, std::uint32_t n) {
    g_frames.insert(g_frames.end(), bytes, bytes + n);
}

// Appends what has gathered in whole frames, chunk by chunk.
void flush_frames() {
    const std::size_t whole = g_frames.size() & ~std::size_t{3};
    for (std::size_t at = 0; at < whole;) {
        const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(whole - at, 0x8000));
        veld::audio_out::append(g_output, g_frames.data() + at, n);
        at += n;
    }
    g_frames.erase(g_frames.begin(), g_frames.begin() + static_cast<std::ptrdiff_t>(whole));
}

}  // namespace

VELD_EXPORT void GetDllInfo(veld::PluginInfo* info) {
    info->version = 0x0101;
    info->type = veld::kPluginTypeAudio;
    std::strcpy(info->name, "foreign test plug-in");
    info->plain_memory = 0;
    info->swapped_memory = 1;
}

VELD_EXPORT std::int32_t InitiateAudio(HostRecord host) {
    g_host = host;
    return veld::audio_out::open_output(g_output, host.window) ? 1 : 0;
}

VELD_EXPORT void ProcessAList() {
    const std::uint8_t* rdram = g_host.rdram;
    std::uint32_t list = 0, size = 0;
    std::memcpy(&list, g_host.dmem + veld::kTaskHeaderOffset + 0x30, 4);
    std::memcpy(&size, g_host.dmem + veld::kTaskHeaderOffset + 0x34, 4);
    size = std::min(size & ~7u, kMaxList);
    std::uint32_t sum = veld::host_word(rdram, kSumAt);
    for (std::uint32_t at = 0; at < size; at += 8) {
        const std::uint32_t command = veld::wrap_rdram(list + at) & ~7u;
        stream(rdram + command, 8);
        const std::uint32_t named = veld::host_word(rdram, command + 4) & (veld::kRdramSize - 16);
        stream(rdram + named, 16);
        sum = sum * 31 + veld::host_word(rdram, named);
    }
    veld::set_host_word(g_host.rdram, kSumAt, sum);
    stream(reinterpret_cast<const std::uint8_t*>(&sum), 4);
    flush_frames();
}

VELD_EXPORT void AiLenChanged() {
    const std::uint32_t address = *g_host.ai_regs[0] & (veld::kRdramSize - 8);
    const std::uint32_t length = std::min(*g_host.ai_regs[1] & 0x3FFF8, veld::kRdramSize - address);
    stream(g_host.rdram + address, length);
    flush_frames();
}

VELD_EXPORT void CloseDLL() {
    veld::audio_out::release_output(g_output);
}

extern "C" void foreign_ignore() {}
VELD_EXPORT void AiDacrateChanged() __attribute__((alias("foreign_ignore")));
VELD_EXPORT void AiUpdate() __attribute__((alias("foreign_ignore")));
VELD_EXPORT void DllAbout() __attribute__((alias("foreign_ignore")));
VELD_EXPORT void DllConfig() __attribute__((alias("foreign_ignore")));
VELD_EXPORT void DllTest() __attribute__((alias("foreign_ignore")));
VELD_EXPORT void RomClosed() __attribute__((alias("foreign_ignore")));
VELD_EXPORT std::uint32_t AiReadLength() {
    return 0;
}
