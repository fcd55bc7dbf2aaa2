// A small front-end of the emulator core for the tests (never shipped): loads the
// core library, opens a ROM from memory, attaches an audio plug-in and then an RSP
// plug-in (in that order: the RSP plug-in takes the audio plug-in's ProcessAList when
// it is attached), runs headless, unthrottled or at the console's rate, and stops
// after a number of frames. The core's front-end API is declared here from its
// documentation, as the plug-ins declare theirs (abi/core_records.h).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "abi/core_records.h"

namespace veld::core_test {

// The RSP plug-in's record, by value to InitiateRSP: the memories, the SP and DP
// registers, and the core's callbacks (the audio list one is the audio plug-in's
// ProcessAList).
struct RspInfo {
    std::uint8_t* rdram;
    std::uint8_t* dmem;
    std::uint8_t* imem;
    std::uint32_t* mi_intr_reg;
    std::uint32_t* sp_mem_addr_reg;
    std::uint32_t* sp_dram_addr_reg;
    std::uint32_t* sp_rd_len_reg;
    std::uint32_t* sp_wr_len_reg;
    std::uint32_t* sp_status_reg;
    std::uint32_t* sp_dma_full_reg;
    std::uint32_t* sp_dma_busy_reg;
    std::uint32_t* sp_pc_reg;
    std::uint32_t* sp_semaphore_reg;
    std::uint32_t* dpc_start_reg;
    std::uint32_t* dpc_end_reg;
    std::uint32_t* dpc_current_reg;
    std::uint32_t* dpc_status_reg;
    std::uint32_t* dpc_clock_reg;
    std::uint32_t* dpc_bufbusy_reg;
    std::uint32_t* dpc_pipebusy_reg;
    std::uint32_t* dpc_tmem_reg;
    void (*check_interrupts)();
    void (*process_dlist)();
    void (*process_alist)();
    void (*process_rdp_list)();
    void (*show_cfb)();
};
static_assert(!kWidePointers || sizeof(RspInfo) == 208);
static_assert(!kWidePointers || offsetof(RspInfo, sp_status_reg) == 64);
static_assert(!kWidePointers || offsetof(RspInfo, check_interrupts) == 168);
static_assert(!kWidePointers || offsetof(RspInfo, process_alist) == 184);

// The core's name in the system's library path.
inline constexpr char kCoreLibrary[] = "libmupen64plus.so.2";

struct RunOptions {
    std::string core = kCoreLibrary;
    std::string audio_plugin;  // a library of the core's audio interface
    std::string rsp_plugin;    // a library of the core's RSP interface
    std::string work_dir;      // the core's config, data and cache folders go here
    std::string data_dir = "/usr/share/games/mupen64plus";
    unsigned frames = 60;     // stop after this many frames
    bool unthrottled = true;  // false: the console's rate (the core's speed limiter)
    int emulator = -1;        // the core's R4300Emulator: 0, 1, 2; -1 its default
    bool verbose = false;     // the core's informational lines to stderr as well
};

struct RunResult {
    unsigned frames = 0;
    double seconds = 0;                     // from the first frame to the last
    double cpu_seconds = 0;                 // the process's CPU time over the same frames
    std::vector<double> frame_seconds;      // when each frame came, from the first
    std::vector<std::string> plugin_lines;  // warnings and errors the core and plug-ins sent
};

// Runs the ROM. std::runtime_error with a clear reason when the core is missing or
// of another major version, or when a plug-in or the ROM is refused.
RunResult run_rom(std::span<const std::uint8_t> rom, const RunOptions& options);

// Loads the core and checks its type and front-end API version, then lets it go:
// std::runtime_error naming the file and what was wrong.
void check_core(const std::string& core);

}  // namespace veld::core_test
