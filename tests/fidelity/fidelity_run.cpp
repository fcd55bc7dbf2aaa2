// veld-fidelity: replays generated task lists through one audio plug-in, as an
// emulator drives it, and prints for every task a digest of the host's RDRAM after
// it and of the stream bytes it appended. Built for Linux, Win32 and Win64; the
// fidelity stage of scripts/test runs each build of each plug-in and requires the
// same lines from all three.
//
//   veld-fidelity PLUGIN --set rsp00|extended [--lists N] [--seed S]
//
// Output: "lists HASH" (the generated tasks themselves, so that lists that differ
// between builds are told apart from plug-ins that do), "task I rdram HASH stream
// BYTES HASH boxes N HASH" per task (the message boxes its list raised, which the
// host takes instead of showing), then "N task lists".
// Exit codes: 0 done, 1 the plug-in failed to load or run, 2 wrong command line.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <span>
#include <string>
#include <vector>

#include "host/replay.h"
#include "tests/fidelity/generated_lists.h"

namespace {

constexpr const char* kUsage =
    "usage: veld-fidelity PLUGIN --set rsp00|extended [--lists N] [--seed S]\n"
    "Replays N generated task lists (default 1000, from seed S, default 1) through\n"
    "the audio plug-in and prints, per task, digests of RDRAM and of the stream bytes.\n"
    "Exit codes: 0 done, 1 the plug-in failed, 2 wrong command line.\n";

// FNV-1a over 64-bit words, then the tail bytes: the same digest on every build.
std::uint64_t digest(std::span<const std::uint8_t> bytes) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, bytes.data() + i, 8);
        h = (h ^ w) * 0x100000001B3ull;
    }
    for (; i < bytes.size(); ++i) h = (h ^ bytes[i]) * 0x100000001B3ull;
    return h;
}

bool parse_number(const char* text, std::uint64_t& out) {
    char* end = nullptr;
    out = std::strtoull(text, &end, 0);
    return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    std::string plugin;
    std::string set_name;
    std::uint64_t lists = 1000;
    std::uint64_t seed = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--set" && has_value) {
            set_name = argv[++i];
        } else if (a == "--lists" && has_value && parse_number(argv[i + 1], lists)) {
            ++i;
        } else if (a == "--seed" && has_value && parse_number(argv[i + 1], seed)) {
            ++i;
        } else if (plugin.empty() && !a.empty() && a[0] != '-') {
            plugin = a;
        } else {
            std::fprintf(stderr, "veld-fidelity: unexpected argument \"%s\"\n%s", a.c_str(),
                         kUsage);
            return 2;
        }
    }
    if (plugin.empty() || (set_name != "rsp00" && set_name != "extended") || lists == 0 ||
        lists > 1000000) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const auto set = set_name == "rsp00" ? veld::fidelity::CommandSet::rsp00
                                         : veld::fidelity::CommandSet::extended;
    const veld::host::Capture capture =
        veld::fidelity::generate_lists(set, static_cast<std::uint32_t>(lists), seed);

    std::uint64_t lists_digest = digest(capture.initial_rdram);
    for (const veld::host::CaptureTask& task : capture.tasks) {
        for (const veld::host::RdramChange& change : task.changes) {
            lists_digest ^= digest(change.bytes) + change.offset;
        }
        const std::span<const std::uint8_t> header(
            reinterpret_cast<const std::uint8_t*>(&task.header), sizeof task.header);
        lists_digest = lists_digest * 31 + digest(header);
    }
    std::printf("lists %016llx\n", static_cast<unsigned long long>(lists_digest));

    std::vector<std::uint64_t> rdram_digests;
    std::vector<std::size_t> marks;
    veld::host::ReplayOptions options;
    options.marks = &marks;
    options.inspect_rdram = [&rdram_digests](std::size_t, std::span<const std::uint8_t> rdram) {
        rdram_digests.push_back(digest(rdram));
    };
    // The boxes each task raised: how many, and a digest of their lines.
    std::vector<std::uint32_t> box_counts(capture.tasks.size());
    std::vector<std::uint64_t> box_digests(capture.tasks.size(), digest({}));
    options.keep_going = true;
    options.on_message = [&](std::size_t task, const std::string& line) {
        if (task >= capture.tasks.size()) return;  // not raised by a list
        ++box_counts[task];
        const std::span<const std::uint8_t> bytes(
            reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
        box_digests[task] = box_digests[task] * 31 + digest(bytes);
    };
    std::vector<std::uint8_t> stream;
    try {
        stream = veld::host::replay(plugin, capture, options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "veld-fidelity: %s\n", e.what());
        return 1;
    }
    if (marks.size() != capture.tasks.size() || marks.back() > stream.size()) {
        std::fprintf(stderr, "veld-fidelity: the stream recording lost track of the tasks\n");
        return 1;
    }
    std::size_t from = 0;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const std::span<const std::uint8_t> part(stream.data() + from, marks[i] - from);
        std::printf("task %zu rdram %016llx stream %zu %016llx boxes %u %016llx\n", i,
                    static_cast<unsigned long long>(rdram_digests[i]), part.size(),
                    static_cast<unsigned long long>(digest(part)), box_counts[i],
                    static_cast<unsigned long long>(box_digests[i]));
        from = marks[i];
    }
    std::printf("%zu task lists\n", marks.size());
    return 0;
}
