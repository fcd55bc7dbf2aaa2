// Walking an rsp00 or extended command list for the RDRAM it reads and writes. One
// table per set, indexed by the command id, names what each command touches; ids
// that touch no RDRAM have no entry.
#include "recorder/read_ranges.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <utility>

#include "extended/extended_engine.h"
#include "rsp00/rsp00_command_ids.h"

namespace veld::recorder {

void RangeSet::push(std::uint32_t begin, std::uint32_t end) {
    ranges_.push_back({begin, end});
    merged_ = false;
}

void RangeSet::add(std::uint32_t start, std::uint64_t length, std::uint32_t wrap) {
    if (length == 0) return;
    start &= wrap - 1;
    const std::uint32_t first = start & ~3u;
    // An unaligned start reads each host word across two: one word more at the end.
    const std::uint32_t extra = (start & 3u) != 0 ? 4 : 0;
    const std::uint64_t bytes = (length + (start - first) + 3) & ~std::uint64_t{3};
    auto clamp = [](std::uint64_t v) {
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, kRdramSize));
    };
    if (bytes >= wrap) {
        push(0, clamp(std::uint64_t{wrap} + extra));
        return;
    }
    const std::uint64_t end = first + bytes;
    if (end <= wrap) {
        push(first, clamp(end + extra));
        return;
    }
    push(first, clamp(std::uint64_t{wrap} + extra));
    push(0, static_cast<std::uint32_t>(end - wrap) + extra);
}

const std::vector<RdramRange>& RangeSet::merged() {
    if (merged_) return ranges_;
    std::sort(ranges_.begin(), ranges_.end(),
              [](const RdramRange& a, const RdramRange& b) { return a.begin < b.begin; });
    std::size_t out = 0;
    for (const RdramRange& r : ranges_) {
        if (out > 0 && r.begin <= ranges_[out - 1].end) {
            ranges_[out - 1].end = std::max(ranges_[out - 1].end, r.end);
        } else {
            ranges_[out++] = r;
        }
    }
    ranges_.resize(out);
    merged_ = true;
    return ranges_;
}

namespace {

// A command word's fields, as both sets cut them.
struct ListWord {
    std::uint32_t w0;
    std::uint32_t w1;
    std::uint32_t flags() const { return (w0 >> 16) & 0xFF; }
    std::uint32_t w0_low() const { return w0 & 0xFFFF; }
    std::uint32_t w1_low() const { return w1 & 0xFFFF; }
};

// Bytes of whole groups of four, as the transfers move them.
constexpr std::uint32_t whole_words(std::uint32_t n) {
    return (n + 3u) & ~3u;
}

constexpr std::uint32_t kHistoryBytes = 32;     // an ADPCM voice's history block
constexpr std::uint32_t kResampleWords = 5;     // four history words and the position
constexpr std::uint32_t kEnvelopeBytes = 32;    // the rsp00 envelope record
constexpr std::uint32_t kImemBytes = 0x1000;    // the microcode listing stays inside
constexpr std::uint32_t kLoadMask = 0x3FFFFF;   // loads reach the base 4 MB
constexpr std::uint32_t kImageMask = 0x7FFFFF;  // saves and the page windows: 8 MB
constexpr std::uint32_t kDataLineBytes = 16;    // the listing shows data by lines

// A table indexed by command id, null where an id touches no RDRAM.
template <typename Entry, std::size_t N, typename Id>
constexpr std::array<Entry, N> make_table(std::initializer_list<std::pair<Id, Entry>> entries) {
    std::array<Entry, N> t{};
    for (const auto& [id, entry] : entries) t[static_cast<std::size_t>(id)] = entry;
    return t;
}

// --- rsp00 ---

struct Rsp00Scan {
    Rsp00Registers& r;
    TaskRanges& out;
};
using Rsp00Entry = void (*)(Rsp00Scan&, ListWord);

void rsp00_adpcm(Rsp00Scan& s, ListWord w) {
    if (w.flags() == 2) {
        s.out.reads.add(s.r.loop_address & kLoadMask, kHistoryBytes, k8MB);
    } else if (w.flags() != 1) {
        s.out.reads.add(w.w1 & kLoadMask, kHistoryBytes, k8MB);
    }
    s.out.writes.add(w.w1 & kLoadMask, kHistoryBytes, k8MB);
}
void rsp00_envmixer(Rsp00Scan& s, ListWord w) {
    if ((w.flags() & 1) == 0) s.out.reads.add(w.w1, kEnvelopeBytes, k8MB);
    s.out.writes.add(w.w1, kEnvelopeBytes, k8MB);
}
void rsp00_loadbuff(Rsp00Scan& s, ListWord w) {
    s.out.reads.add(w.w1 & kLoadMask, whole_words(s.r.count), k8MB);
}
void rsp00_resample(Rsp00Scan& s, ListWord w) {
    // Each state word is read at its own address masked to 4 MB; stores are not masked.
    if ((w.flags() & 1) == 0) s.out.reads.add(w.w1 & kLoadMask, 4 * kResampleWords, k4MB);
    s.out.writes.add(w.w1, 4 * kResampleWords, k8MB);
}
void rsp00_savebuff(Rsp00Scan& s, ListWord w) {
    s.out.writes.add(w.w1 & kImageMask, whole_words(s.r.count), k8MB);
}
void rsp00_setbuff(Rsp00Scan& s, ListWord w) {
    if (w.flags() == 0) s.r.count = static_cast<std::uint16_t>(w.w1_low());
}
void rsp00_loadadpcm(Rsp00Scan& s, ListWord w) {
    s.out.reads.add(w.w1 & kLoadMask, whole_words(w.w0_low()), k8MB);
}
void rsp00_setloop(Rsp00Scan& s, ListWord w) {
    s.r.loop_address = static_cast<std::uint16_t>(w.w1_low());
}

constexpr auto kRsp00Table = make_table<Rsp00Entry, rsp00::kCommandCount, rsp00::Command>({
    {rsp00::Command::adpcm, rsp00_adpcm},
    {rsp00::Command::envmixer, rsp00_envmixer},
    {rsp00::Command::loadbuff, rsp00_loadbuff},
    {rsp00::Command::resample, rsp00_resample},
    {rsp00::Command::savebuff, rsp00_savebuff},
    {rsp00::Command::setbuff, rsp00_setbuff},
    {rsp00::Command::loadadpcm, rsp00_loadadpcm},
    {rsp00::Command::setloop, rsp00_setloop},
});

// --- extended ---

struct ExtendedScan {
    ExtendedRegisters& r;
    TaskRanges& out;
};
using ExtendedEntry = void (*)(ExtendedScan&, ListWord);

void extended_adpcm(ExtendedScan& s, ListWord w) {
    if ((w.flags() & 1) == 0) {
        s.out.reads.add((w.flags() & 2) != 0 ? s.r.loop_address : w.w1, kHistoryBytes, k8MB);
    }
    s.out.writes.add(w.w1 & kImageMask, kHistoryBytes, k8MB);
}
void extended_resample(ExtendedScan& s, ListWord w) {
    if ((w.flags() & 1) == 0) s.out.reads.add(w.w1, 4 * kResampleWords, k8MB);
    s.out.writes.add(w.w1 & kImageMask, 4 * kResampleWords, k8MB);
}
void extended_load_upper(ExtendedScan& s, ListWord w) {
    s.out.reads.add(w.w1, whole_words(w.w0 & 0xFFF), k8MB);
}
void extended_set_loop(ExtendedScan& s, ListWord w) {
    s.r.loop_address = w.w1;
}
void extended_load_buffer(ExtendedScan& s, ListWord w) {
    s.out.reads.add(w.w1, whole_words((w.w0 >> 12) & 0xFFF), k8MB);
}
void extended_save_buffer(ExtendedScan& s, ListWord w) {
    s.out.writes.add(w.w1 & kImageMask, whole_words((w.w0 >> 12) & 0xFFF), k8MB);
}

using extended::ExtendedCommand;
constexpr auto kExtendedTable = make_table<ExtendedEntry, 256, ExtendedCommand>({
    {ExtendedCommand::adpcm, extended_adpcm},
    {ExtendedCommand::resample, extended_resample},
    {ExtendedCommand::load_upper, extended_load_upper},
    {ExtendedCommand::set_loop, extended_set_loop},
    {ExtendedCommand::load_buffer, extended_load_buffer},
    {ExtendedCommand::save_buffer, extended_save_buffer},
});

}  // namespace

void scan_rsp00(const std::uint8_t* rdram, const AudioTask& task, Rsp00Registers& registers,
                bool first_task, TaskRanges& out) {
    if (first_task) {
        out.reads.add(task.microcode_address, kImemBytes, k8MB);
        const std::uint32_t data = std::min(task.microcode_data_size, kRdramSize);
        out.reads.add(task.microcode_data_address,
                      (data + kDataLineBytes - 1) / kDataLineBytes * kDataLineBytes, k8MB);
    }
    const std::uint32_t commands = task.list_size >> 3;
    Rsp00Scan scan{registers, out};
    std::uint32_t position = task.list_address;
    std::uint32_t i = 0;
    for (; i < commands; ++i, position += 8) {
        const ListWord w{host_word(rdram, rdram_word_offset(position)),
                         host_word(rdram, rdram_word_offset(position + 4))};
        const std::uint32_t id = w.w0 >> 24;
        if (id >= rsp00::kCommandCount) {
            ++i;  // the engine reads the refused command, then stops
            break;
        }
        if (const Rsp00Entry e = kRsp00Table[id]) e(scan, w);
    }
    out.reads.add(task.list_address, std::uint64_t{i} * 8, k8MB);
}

void scan_extended(const std::uint8_t* rdram, const AudioTask& task, ExtendedRegisters& registers,
                   TaskRanges& out) {
    const std::uint32_t commands = task.list_size >> 3;
    const std::uint32_t list = task.list_address & 0xFFFFFF;
    out.reads.add(list & kLoadMask, std::uint64_t{commands} * 8, k4MB);
    ExtendedScan scan{registers, out};
    for (std::uint32_t i = 0; i < commands; ++i) {
        const std::uint32_t a = list + 8 * i;
        const ListWord w{host_word(rdram, a & kLoadMask), host_word(rdram, (a + 4) & kLoadMask)};
        if (const ExtendedEntry e = kExtendedTable[w.w0 >> 24]) e(scan, w);
    }
}

}  // namespace veld::recorder
