// PLACEHOLDER: replaced by the microcode dump work.
#include "ucode_dump/microcode_dump.h"

namespace veld {
void dump_microcode(const AudioTask&, const std::uint8_t*, EngineServices&) {}
}  // namespace veld
