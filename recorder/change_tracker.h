// The recorder's picture of the RDRAM a replay of the capture will hold, and the
// comparison of the host's RDRAM with it that finds what a task must carry.
//
// A replay starts from the capture's initial image (zero beyond it) and applies each
// task's changes; what the plug-in itself writes during a task it writes again on
// replay. So the picture takes each recorded change, and after the inner plug-in ran
// a task, what that task may have written.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "abi/host_records.h"
#include "recorder/read_ranges.h"

namespace veld::recorder {

// Changed runs of one task, their bytes back to back in one buffer (host image order).
struct ChangeBatch {
    struct Run {
        std::uint32_t offset;
        std::uint32_t length;
    };
    std::vector<Run> runs;
    std::vector<std::uint8_t> bytes;

    void clear() {
        runs.clear();
        bytes.clear();
    }
    void append(const std::uint8_t* image, std::uint32_t offset, std::uint32_t length);
};

class ChangeTracker {
  public:
    // The picture of a replay that starts from nothing: all zero.
    void reset_to_zero();
    // The picture of a replay that starts from this image (kRdramSize bytes).
    void reset_to(const std::uint8_t* rdram);

    // Runs of `ranges` (sorted, apart) where the host's RDRAM differs from the
    // picture, appended to `out` and taken into the picture.
    void collect(const std::uint8_t* rdram, std::span<const RdramRange> ranges, ChangeBatch& out);
    // Every page (kPageBytes) where the host's RDRAM differs, whole, taken into the
    // picture and appended to `out` (not recorded when out is nullptr).
    void collect_pages(const std::uint8_t* rdram, ChangeBatch* out);

    // What the inner plug-in may have written: taken into the picture unrecorded.
    void take(const std::uint8_t* rdram, std::span<const RdramRange> ranges);

    static constexpr std::uint32_t kPageBytes = 4096;

  private:
    std::vector<std::uint8_t> picture_;
};

}  // namespace veld::recorder
