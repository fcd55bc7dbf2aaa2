// The rsp00 build's one-time listing of the first audio task's microcode.
#pragma once

#include <cstdint>

#include "abi/engine_services.h"

namespace veld {

// Writes "c:/rsp_dump" (through services.open_file) for the task's microcode and
// data section. Reports nothing; a file that cannot be opened skips the dump.
void dump_microcode(const AudioTask& task, const std::uint8_t* rdram, EngineServices& services);

}  // namespace veld
