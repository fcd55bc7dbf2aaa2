// The fidelity runs' task lists: a splitmix64 stream (the same numbers everywhere,
// unlike the standard library's distributions) drawn into command words with the
// engines' own command ids.
#include "tests/fidelity/generated_lists.h"

#include <array>
#include <cstring>
#include <type_traits>
#include <vector>

#include "abi/audio_command.h"
#include "extended/extended_commands.h"
#include "host/demo/commands.h"
#include "rsp00/rsp00_commands.h"

namespace veld::fidelity {
namespace {

class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }
    std::uint32_t word() { return static_cast<std::uint32_t>(next()); }
    template <typename T, std::size_t N>
    T pick(const std::array<T, N>& from) {
        return from[below(N)];
    }

  private:
    std::uint64_t state_;
};

using Rsp00 = rsp00::CommandId;
using Extended = extended::CommandId;

constexpr std::array<Extended, 19> kExtendedIds = {
    Extended::adpcm,           Extended::clear_buffer, Extended::mix_gain,
    Extended::resample,        Extended::probe_state,  Extended::set_buffers,
    Extended::duplicate_block, Extended::move_buffer,  Extended::load_upper,
    Extended::mix_gain_again,  Extended::interleave,   Extended::mixer2_notice,
    Extended::set_loop,        Extended::decimate,     Extended::env_setup_ramp,
    Extended::env_mixer,       Extended::load_buffer,  Extended::save_buffer,
    Extended::env_setup_volume};

// Half-word edges: empty, one, small, around 4 KB (the low working memory and the
// rsp00 buffer space), the sign bit and the top.
constexpr std::array<std::uint32_t, 16> kHalfEdges = {
    0x0000, 0x0001, 0x0002, 0x0008, 0x0010, 0x0020, 0x0170, 0x02E0,
    0x0FF0, 0x0FFF, 0x1000, 0x7FFF, 0x8000, 0xFFF0, 0xFFFE, 0xFFFF};

// RDRAM addresses at the edges: the image's start and end, the list's 4 MB, the
// two windows and their ends, pages no window maps, and the topmost page.
constexpr std::array<std::uint32_t, 14> kAddressEdges = {
    0x00000000, 0x003FFFF0, 0x007FFFE0, 0x007FFFFC, 0x00800000, 0x00FFF000, 0x10000000,
    0x80000000, 0x807FFFF0, 0x80800000, 0xA0000000, 0xA07FFFF0, 0xC0000000, 0xFFFFF000};

constexpr std::array<std::uint32_t, 9> kFlagEdges = {0x00, 0x01, 0x02, 0x04, 0x06,
                                                     0x08, 0x0F, 0x80, 0xFF};

std::uint32_t half(Random& r) {
    return r.below(4) == 0 ? (r.word() & 0xFFFF) : r.pick(kHalfEdges);
}

// Every draw is a statement of its own: the order in which a call's arguments are
// evaluated differs between the builds' compilers and widths, and the lists must not.
std::uint32_t halves(Random& r, std::uint32_t low_mask = 0xFFFF) {
    const std::uint32_t high = half(r);
    const std::uint32_t low = half(r) & low_mask;
    return AudioCommand::halves(high, low);
}

std::uint32_t second_word(Random& r) {
    switch (r.below(4)) {
        case 0: {
            const std::uint32_t edge = r.pick(kAddressEdges);
            const std::uint32_t step = r.word() & 0x1FC;
            return r.below(2) == 0 ? edge : edge + step;
        }
        case 1:
            return halves(r);
        case 2:
            return r.word() & 0x7FFFFC;  // somewhere in the image, word aligned
        default:
            return r.word();
    }
}

// Any command of a set, every field drawn: the set's own word encoder with the id.
template <typename Id>
void add_command(demo::CommandList& list, Random& r, Id id) {
    const std::uint32_t flags = r.below(3) == 0 ? (r.word() & 0xFF) : r.pick(kFlagEdges);
    const std::uint32_t low = half(r);
    const std::uint32_t w1 = second_word(r);
    if constexpr (std::is_same_v<Id, Rsp00>) {
        list.add(rsp00::encode::word(id, flags, low, w1));
    } else {
        list.add(extended::encode::word(id, flags, low, w1));
    }
}

// Stereo frames for the stream at the end of most lists: rsp00's interleave after
// its buffers are set, the extended set's with the length in its flags or, with
// flags 0, from the buffer count register.
void add_output(CommandSet set, demo::CommandList& list, Random& r) {
    const std::uint32_t left = half(r) & 0xFFE;
    const std::uint32_t right = half(r) & 0xFFE;
    const std::uint32_t in = half(r);
    const std::uint32_t out = half(r);
    const std::uint32_t count = half(r) & 0x3FF;
    if (set == CommandSet::rsp00) {
        list.add(rsp00::encode::setbuff(in, out, count));
        list.add(rsp00::encode::interleave(left, right));
        return;
    }
    if (r.below(2) == 0) list.add(extended::encode::set_buffers(in, out, count));
    const std::uint32_t length = r.below(2) == 0 ? 0 : 16 * (1 + r.below(255));
    const std::uint32_t frames_at = half(r);
    list.add(extended::encode::interleave(frames_at, left, right, length));
}

demo::CommandList make_list(CommandSet set, Random& r) {
    demo::CommandList list;
    const std::uint32_t commands = 1 + r.below(24);
    for (std::uint32_t i = 0; i < commands; ++i) {
        if (set == CommandSet::rsp00) {
            add_command(list, r, static_cast<Rsp00>(r.below(rsp00::kCommandCount)));
        } else if (r.below(10) != 0) {
            add_command(list, r, r.pick(kExtendedIds));
        } else {
            // Any id at all: the ones the set gives no meaning to are skipped.
            add_command(list, r, static_cast<Extended>(r.below(256)));
        }
    }
    if (r.below(4) != 0) add_output(set, list, r);
    return list;
}

host::RdramChange words_at(std::uint32_t offset, const std::vector<std::uint32_t>& words) {
    host::RdramChange change;
    change.offset = offset;
    change.bytes.resize(4 * words.size());
    std::memcpy(change.bytes.data(), words.data(), change.bytes.size());
    return change;
}

}  // namespace

host::Capture generate_lists(CommandSet set, std::uint32_t count, std::uint64_t seed) {
    Random r(seed);
    host::Capture capture;
    capture.command_set = set == CommandSet::rsp00 ? "rsp00" : "extended";
    capture.initial_rdram.resize(kRdramSize);
    for (std::uint32_t i = 0; i < kRdramSize; i += 8) {
        const std::uint64_t v = r.next();
        std::memcpy(capture.initial_rdram.data() + i, &v, 8);
    }
    capture.tasks.reserve(count);
    for (std::uint32_t t = 0; t < count; ++t) {
        host::CaptureTask task;
        const demo::CommandList list = make_list(set, r);
        // Lists live in the console's first 4 MB, where both engines read them.
        const std::uint32_t list_page = r.word() & 0x3FE000;
        const std::uint32_t list_at = list_page + 8 * r.below(256);
        task.changes.push_back(words_at(list_at, list.words()));
        // Fresh sample bytes for the decoders and mixers to chew on.
        std::vector<std::uint32_t> samples(64 + r.below(192));
        for (std::uint32_t& w : samples) w = r.word();
        const std::uint32_t samples_at = r.word() & 0x7FF000;
        task.changes.push_back(words_at(samples_at, samples));

        AudioTask& h = task.header;
        h.task_type = 2;
        h.microcode_address = r.word() & 0x7FF000;
        h.microcode_size = 0x1000;
        h.microcode_data_address = r.word() & 0x7FF000;
        h.microcode_data_size = 0x800;
        h.output_address = r.word();
        h.output_size = r.word() & 0xFFFF;
        h.list_address = list_at;
        const auto bytes = static_cast<std::uint32_t>(4 * list.words().size());
        h.list_size = r.below(8) == 0 ? bytes + r.below(8) : bytes;
        capture.tasks.push_back(std::move(task));
    }
    return capture;
}

}  // namespace veld::fidelity
