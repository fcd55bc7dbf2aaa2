// Task lists generated from a seed for the fidelity runs: the same seed gives the
// same capture on every platform and width, so the Linux, Win32 and Win64 builds of
// an audio plug-in can be held to the same RDRAM and stream bytes task by task.
#pragma once

#include <cstdint>

#include "host/capture.h"

namespace veld::fidelity {

enum class CommandSet { rsp00, extended };

// `count` tasks of one command set over a random 8 MB RDRAM image. Each task's
// list draws every command of the set (the extended set's unnamed ids too) with
// field values biased to the range edges: counts and offsets at 0, at the top of a
// half-word and around the buffers' ends, RDRAM addresses at the ends of the image,
// in the 0x80000000 and 0xA0000000 windows, in pages no window maps and in the
// topmost page; both interleaves among them. Each task also changes some sample
// bytes, and its header's list size has uneven low bits now and then.
host::Capture generate_lists(CommandSet set, std::uint32_t count, std::uint64_t seed);

}  // namespace veld::fidelity
