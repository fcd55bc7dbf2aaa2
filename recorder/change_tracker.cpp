// Finding changed RDRAM: blocks compared whole, and only a block that differs looked
// at word by word, so an unchanged range costs one memcmp per block.
#include "recorder/change_tracker.h"

#include <algorithm>
#include <cstring>

namespace veld::recorder {
namespace {

constexpr std::uint32_t kBlock = 64;
constexpr std::uint32_t kWord = 4;
// A gap of unchanged bytes shorter than a run's own header (offset and length) is
// cheaper to carry than to split the run at.
constexpr std::uint32_t kJoinGap = 8;

}  // namespace

void ChangeBatch::append(const std::uint8_t* image, std::uint32_t offset, std::uint32_t length) {
    if (length == 0) return;
    if (!runs.empty() && runs.back().offset + runs.back().length == offset) {
        runs.back().length += length;
    } else {
        runs.push_back({offset, length});
    }
    bytes.insert(bytes.end(), image + offset, image + offset + length);
}

void ChangeTracker::reset_to_zero() {
    picture_.assign(kRdramSize, 0);
}

void ChangeTracker::reset_to(const std::uint8_t* rdram) {
    picture_.assign(rdram, rdram + kRdramSize);
}

void ChangeTracker::collect(const std::uint8_t* rdram, std::span<const RdramRange> ranges,
                            ChangeBatch& out) {
    if (picture_.size() != kRdramSize) reset_to_zero();
    std::uint8_t* picture = picture_.data();
    for (const RdramRange& range : ranges) {
        // The changed run being gathered: [run_begin, run_end), or none.
        std::uint32_t run_begin = 0, run_end = 0;
        bool open = false;
        auto close_run = [&] {
            if (!open) return;
            out.append(rdram, run_begin, run_end - run_begin);
            std::memcpy(picture + run_begin, rdram + run_begin, run_end - run_begin);
            open = false;
        };
        for (std::uint32_t b = range.begin; b < range.end; b += kBlock) {
            const std::uint32_t n = std::min(kBlock, range.end - b);
            if (std::memcmp(rdram + b, picture + b, n) == 0) continue;
            for (std::uint32_t w = b; w < b + n; w += kWord) {
                if (std::memcmp(rdram + w, picture + w, kWord) == 0) continue;
                if (open && w <= run_end + kJoinGap) {
                    run_end = w + kWord;
                } else {
                    close_run();
                    run_begin = w;
                    run_end = w + kWord;
                    open = true;
                }
            }
        }
        close_run();
    }
}

void ChangeTracker::collect_pages(const std::uint8_t* rdram, ChangeBatch* out) {
    if (picture_.size() != kRdramSize) reset_to_zero();
    std::uint8_t* picture = picture_.data();
    for (std::uint32_t p = 0; p < kRdramSize; p += kPageBytes) {
        if (std::memcmp(rdram + p, picture + p, kPageBytes) == 0) continue;
        if (out != nullptr) out->append(rdram, p, kPageBytes);
        std::memcpy(picture + p, rdram + p, kPageBytes);
    }
}

void ChangeTracker::take(const std::uint8_t* rdram, std::span<const RdramRange> ranges) {
    if (picture_.size() != kRdramSize) reset_to_zero();
    for (const RdramRange& range : ranges)
        std::memcpy(picture_.data() + range.begin, rdram + range.begin, range.end - range.begin);
}

}  // namespace veld::recorder
