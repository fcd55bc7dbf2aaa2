// A stand-in audio plug-in that writes down what the host does to it: which
// exports it calls, in which order, and what the host record, DMEM and RDRAM hold
// at each call. It declares the host record on its own, word by word, as a plug-in
// of this interface written elsewhere would. The log goes to $VELD_PROBE_LOG; with
// $VELD_PROBE_DELAY_MS each ProcessAList takes that long, as a slow plug-in would;
// with $VELD_PROBE_HOLD_AT=N, $VELD_PROBE_HELD=FIFO and $VELD_PROBE_HOLD=FIFO the N-th
// says "held" on the first and waits for a byte on the second (the test's FIFOs);
// with $VELD_PROBE_REGISTERS set, the audio interface calls log the six registers;
// with $VELD_PROBE_WORDS set, InitiateAudio also logs every word of the record as
// given, for a test that compares two callers in one process.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

struct HostRecord {
    void* window;
    void* instance;
    std::int32_t memory_swapped;
    std::uint8_t* rom_header;
    std::uint8_t* rdram;
    std::uint8_t* dmem;
    std::uint8_t* imem;
    std::uint32_t* mi_intr_reg;
    std::uint32_t* ai_regs[6];  // DRAM address, length, control, status, DAC rate, bit rate
    void (*check_interrupts)();
};

HostRecord g_host;

void log_line(const char* text) {
    const char* path = std::getenv("VELD_PROBE_LOG");
    if (path == nullptr) return;
    if (std::FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", text);
        std::fclose(f);
    }
}

std::uint32_t word(const std::uint8_t* image, std::uint32_t offset) {
    std::uint32_t v;
    std::memcpy(&v, image + offset, 4);
    return v;
}

}  // namespace

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

PROBE_EXPORT void GetDllInfo(void* info) {
    std::memset(info, 0, 112);
    const std::uint16_t version = 0x0101, type = 3;
    std::memcpy(info, &version, 2);
    std::memcpy(static_cast<char*>(info) + 2, &type, 2);
    std::strcpy(static_cast<char*>(info) + 4, "probe");
    log_line("GetDllInfo");
}

PROBE_EXPORT std::int32_t InitiateAudio(HostRecord host) {
    g_host = host;
    bool regs = true;
    for (std::uint32_t* r : host.ai_regs) regs = regs && r != nullptr;
    char text[256];
    std::snprintf(text, sizeof text,
                  "InitiateAudio window=%d swapped=%d rom_header=%d rdram=%d dmem=%d imem=%d "
                  "mi_intr=%d ai_regs=%d dacrate=%u check_interrupts=%d",
                  host.window != nullptr, host.memory_swapped, host.rom_header != nullptr,
                  host.rdram != nullptr, host.dmem != nullptr, host.imem != nullptr,
                  host.mi_intr_reg != nullptr, regs, regs ? *host.ai_regs[4] : 0,
                  host.check_interrupts != nullptr);
    log_line(text);
    if (std::getenv("VELD_PROBE_WORDS") != nullptr) {
        const void* words[15] = {host.window,
                                 host.instance,
                                 nullptr,
                                 host.rom_header,
                                 host.rdram,
                                 host.dmem,
                                 host.imem,
                                 host.mi_intr_reg,
                                 host.ai_regs[0],
                                 host.ai_regs[1],
                                 host.ai_regs[2],
                                 host.ai_regs[3],
                                 host.ai_regs[4],
                                 host.ai_regs[5],
                                 reinterpret_cast<const void*>(host.check_interrupts)};
        std::string line = "record swapped=" + std::to_string(host.memory_swapped);
        for (const void* w : words) {
            char word[24];
            std::snprintf(word, sizeof word, " %p", w);
            line += word;
        }
        log_line(line.c_str());
    }
    if (host.check_interrupts != nullptr) host.check_interrupts();
    return std::getenv("VELD_PROBE_FAIL") == nullptr ? 1 : 0;
}

// The task header's list fields and the first list word, as the engines read them.
PROBE_EXPORT void ProcessAList() {
    const std::uint32_t list = word(g_host.dmem, 0xFF0);
    char text[160];
    std::snprintf(text, sizeof text, "ProcessAList type=%u list=%08x size=%u first=%08x",
                  word(g_host.dmem, 0xFC0), list, word(g_host.dmem, 0xFF4),
                  word(g_host.rdram, list & 0x7FFFFC));
    log_line(text);
    if (const char* delay = std::getenv("VELD_PROBE_DELAY_MS"))
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(delay)));
    // Held: the N-th task tells the test, then waits for its word (the test's say,
    // not a clock's). A signal that interrupts the wait is the host's to take; the
    // wait goes on.
    static int tasks = 0;
    const char* hold_at = std::getenv("VELD_PROBE_HOLD_AT");
    const char* held = std::getenv("VELD_PROBE_HELD");
    const char* hold = std::getenv("VELD_PROBE_HOLD");
    if (hold_at != nullptr && held != nullptr && hold != nullptr && ++tasks == std::atoi(hold_at)) {
        const int word = open(hold, O_RDONLY | O_CLOEXEC);
        const int tell = open(held, O_WRONLY | O_CLOEXEC);
        if (tell >= 0) {
            static const char kHeld[] = "held\n";
            while (write(tell, kHeld, sizeof kHeld - 1) < 0 && errno == EINTR) {
            }
            close(tell);
        }
        char go = 0;
        while (word >= 0 && read(word, &go, 1) < 0 && errno == EINTR) {
        }
        if (word >= 0) close(word);
    }
}

// With $VELD_PROBE_REGISTERS set: the six audio interface registers as the host
// holds them at the call.
static std::string registers() {
    if (std::getenv("VELD_PROBE_REGISTERS") == nullptr) return {};
    std::string out = " regs";
    for (std::uint32_t* r : g_host.ai_regs) {
        char word[12];
        std::snprintf(word, sizeof word, " %08x", r != nullptr ? *r : 0u);
        out += word;
    }
    return out;
}

PROBE_EXPORT void AiDacrateChanged(std::int32_t system) {
    log_line(("AiDacrateChanged " + std::to_string(system) + registers()).c_str());
}
PROBE_EXPORT void RomClosed() {
    log_line("RomClosed");
}
PROBE_EXPORT void CloseDLL() {
    log_line("CloseDLL");
}
PROBE_EXPORT void AiUpdate(std::int32_t wait) {
    log_line(("AiUpdate " + std::to_string(wait)).c_str());
}
PROBE_EXPORT std::uint32_t AiReadLength() {
    log_line("AiReadLength");
    return 0x2468;
}
// With the registers, the first word of the buffer they name, as the host left it.
PROBE_EXPORT void AiLenChanged() {
    std::string line = "AiLenChanged" + registers();
    if (!line.ends_with("AiLenChanged")) {
        const std::uint32_t at = *g_host.ai_regs[0] & 0x7FFFFC;
        char text[24];
        std::snprintf(text, sizeof text, " buffer=%08x", word(g_host.rdram, at));
        line += text;
    }
    log_line(line.c_str());
}
static void log_window(const char* call, void* window) {
    char text[64];
    std::snprintf(text, sizeof text, "%s %p", call, window);
    log_line(text);
}
PROBE_EXPORT void DllAbout(void* window) {
    log_window("DllAbout", window);
}
PROBE_EXPORT void DllConfig(void* window) {
    log_window("DllConfig", window);
}
PROBE_EXPORT void DllTest(void* window) {
    log_window("DllTest", window);
}
