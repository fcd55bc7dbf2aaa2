// Reading and writing capture files (layout: docs/capture-format.md).
//
// Nothing in a capture is trusted: every count and length is checked against the
// bytes that are really left before anything is allocated for it, so a damaged
// file costs at most its own size in memory and ends in a CaptureError that names
// the offset of the field at fault.
#include "host/capture.h"

#include <cinttypes>
#include <cstdio>
#include <limits>

#ifdef VELD_HAVE_ZSTD
#include <zstd.h>
#endif

#include "host/file_bytes.h"

namespace veld::host {
namespace {

constexpr std::uint8_t kMagic[8] = {'V', 'E', 'L', 'D', 'C', 'A', 'P', 0x1a};
constexpr std::uint16_t kVersion = 1;
constexpr std::uint16_t kHeaderSize = 48;
constexpr std::uint32_t kFlagZstd = 0x1;
constexpr std::uint32_t kKnownFlags = kFlagZstd;
// Smallest task record: its change count and its header.
constexpr std::uint64_t kMinTaskBytes = 4 + sizeof(AudioTask);
constexpr std::uint64_t kChangeHeadBytes = 8;
// Limits on a compressed body's claimed size, so that a forged size cannot ask
// for absurd memory: no zstd frame expands by more than 1:65536 (its best case,
// runs of one byte, is about 1:43000), and no real capture needs 4 GB.
constexpr std::uint64_t kMaxBodySize = std::uint64_t{1} << 32;
constexpr std::uint64_t kMaxZstdRatio = 65536;

std::string describe(std::uint64_t offset) {
    char text[64];
    std::snprintf(text, sizeof text, "offset %" PRIu64 " (0x%" PRIx64 ")", offset, offset);
    return text;
}

[[noreturn]] void fail(std::uint64_t offset, const std::string& what, const char* where = "") {
    throw CaptureError(std::string("capture damaged at ") + where + describe(offset) + ": " + what,
                       offset);
}

std::uint32_t get_u32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}
std::uint16_t get_u16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint64_t get_u64(const std::uint8_t* p) {
    return std::uint64_t{get_u32(p)} | std::uint64_t{get_u32(p + 4)} << 32;
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put_u64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    put_u32(out, static_cast<std::uint32_t>(v));
    put_u32(out, static_cast<std::uint32_t>(v >> 32));
}

// Walks the body; offsets in messages are `base` + position, with `where` saying
// which space they count in.
class BodyReader {
  public:
    BodyReader(std::span<const std::uint8_t> body, std::uint64_t base, const char* where)
        : body_(body), base_(base), where_(where) {}

    std::uint64_t left() const { return body_.size() - pos_; }
    std::uint64_t here() const { return base_ + pos_; }

    [[noreturn]] void fail_here(const std::string& what) const { fail(here(), what, where_); }
    [[noreturn]] void fail_at(std::uint64_t pos, const std::string& what) const {
        fail(base_ + pos, what, where_);
    }

    std::uint32_t u32(const char* what) {
        need(4, what);
        const std::uint32_t v = get_u32(body_.data() + pos_);
        pos_ += 4;
        return v;
    }
    std::span<const std::uint8_t> bytes(std::size_t n, const char* what) {
        need(n, what);
        auto s = body_.subspan(pos_, n);
        pos_ += n;
        return s;
    }
    std::size_t pos() const { return pos_; }

  private:
    void need(std::uint64_t n, const char* what) const {
        if (left() < n)
            fail_here(std::string("truncated: ") + std::to_string(n) + " bytes of " + what +
                      " needed, " + std::to_string(left()) + " left");
    }

    std::span<const std::uint8_t> body_;
    std::size_t pos_ = 0;
    std::uint64_t base_;
    const char* where_;
};

Capture parse_body(std::span<const std::uint8_t> body, std::uint64_t base, const char* where,
                   std::string command_set) {
    BodyReader in(body, base, where);
    Capture capture;
    capture.command_set = std::move(command_set);

    const std::size_t rdram_at = in.pos();
    const std::uint32_t rdram_size = in.u32("initial RDRAM length");
    if (rdram_size > kRdramSize)
        in.fail_at(rdram_at, "initial RDRAM length " + std::to_string(rdram_size) +
                                 " is larger than the 8 MB image");
    if (rdram_size > in.left())
        in.fail_at(rdram_at, "initial RDRAM length " + std::to_string(rdram_size) +
                                 " is larger than the rest of the body (" +
                                 std::to_string(in.left()) + " bytes)");
    const auto rdram = in.bytes(rdram_size, "initial RDRAM");
    capture.initial_rdram.assign(rdram.begin(), rdram.end());

    const std::size_t count_at = in.pos();
    const std::uint32_t task_count = in.u32("task count");
    if (task_count > in.left() / kMinTaskBytes)
        in.fail_at(count_at, "task count " + std::to_string(task_count) + " needs more than the " +
                                 std::to_string(in.left()) + " bytes left");
    capture.tasks.resize(task_count);

    for (std::uint32_t t = 0; t < task_count; ++t) {
        CaptureTask& task = capture.tasks[t];
        const std::size_t changes_at = in.pos();
        const std::uint32_t change_count = in.u32("change count");
        if (change_count > in.left() / kChangeHeadBytes)
            in.fail_at(changes_at, "task " + std::to_string(t) + ": change count " +
                                       std::to_string(change_count) +
                                       " is larger than the rest of the body");
        task.changes.resize(change_count);
        for (std::uint32_t c = 0; c < change_count; ++c) {
            RdramChange& change = task.changes[c];
            const std::size_t range_at = in.pos();
            change.offset = in.u32("change offset");
            const std::uint32_t length = in.u32("change length");
            if (std::uint64_t{change.offset} + length > kRdramSize)
                in.fail_at(range_at, "task " + std::to_string(t) + ": range of " +
                                         std::to_string(length) + " bytes at RDRAM " +
                                         describe(change.offset) + " passes the 8 MB image");
            if (length > in.left())
                in.fail_at(range_at + 4, "task " + std::to_string(t) + ": change length " +
                                             std::to_string(length) +
                                             " is larger than the rest of the body (" +
                                             std::to_string(in.left()) + " bytes)");
            const auto data = in.bytes(length, "changed bytes");
            change.bytes.assign(data.begin(), data.end());
        }
        const auto header = in.bytes(sizeof(AudioTask), "task header");
        std::uint32_t words[16];
        for (int w = 0; w < 16; ++w) words[w] = get_u32(header.data() + 4 * w);
        std::memcpy(&task.header, words, sizeof words);
    }
    if (in.left() != 0)
        in.fail_here(std::to_string(in.left()) + " unexpected bytes after the last task");
    return capture;
}

#ifdef VELD_HAVE_ZSTD
std::vector<std::uint8_t> decompress(std::span<const std::uint8_t> stored,
                                     std::uint64_t body_size) {
    struct Ctx {
        ZSTD_DCtx* p = ZSTD_createDCtx();
        ~Ctx() { ZSTD_freeDCtx(p); }
    } ctx;
    if (ctx.p == nullptr) throw std::runtime_error("zstd: out of memory");
    std::vector<std::uint8_t> out;
    // Grown as output really arrives, never at once to a size the header claims.
    out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(body_size, 1u << 20)));
    ZSTD_inBuffer input{stored.data(), stored.size(), 0};
    std::size_t produced = 0;
    std::size_t last = 1;
    auto check = [&](std::size_t r) {
        if (ZSTD_isError(r))
            fail(kHeaderSize + input.pos,
                 std::string("zstd body cannot be decompressed (") + ZSTD_getErrorName(r) + ")");
        return r;
    };
    while (last != 0) {
        if (produced == out.size()) {
            if (produced == body_size) break;
            out.resize(static_cast<std::size_t>(
                std::min<std::uint64_t>(body_size, std::uint64_t{out.size()} * 2)));
        }
        ZSTD_outBuffer output{out.data(), out.size(), produced};
        const std::size_t in_before = input.pos;
        last = check(ZSTD_decompressStream(ctx.p, &output, &input));
        const bool moved = output.pos != produced || input.pos != in_before;
        produced = output.pos;
        if (!moved) break;
    }
    // The body is full: the frame must end here, without one byte more.
    while (last != 0) {
        std::uint8_t probe = 0;
        ZSTD_outBuffer extra{&probe, 1, 0};
        const std::size_t in_before = input.pos;
        last = check(ZSTD_decompressStream(ctx.p, &extra, &input));
        if (extra.pos != 0)
            fail(32, "the body decompresses to more than the " + std::to_string(body_size) +
                         " bytes the header gives");
        if (input.pos == in_before) break;
    }
    if (last != 0 || produced != body_size)
        fail(kHeaderSize + input.pos, "zstd body ends after " + std::to_string(produced) + " of " +
                                          std::to_string(body_size) + " bytes");
    if (input.pos != input.size)
        fail(kHeaderSize + input.pos, "unexpected bytes after the zstd body");
    out.resize(produced);
    return out;
}

std::vector<std::uint8_t> compress(const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> out(ZSTD_compressBound(body.size()));
    const std::size_t n = ZSTD_compress(out.data(), out.size(), body.data(), body.size(), 3);
    if (ZSTD_isError(n)) throw std::runtime_error(std::string("zstd: ") + ZSTD_getErrorName(n));
    out.resize(n);
    return out;
}
#endif

}  // namespace

bool zstd_available() {
#ifdef VELD_HAVE_ZSTD
    return true;
#else
    return false;
#endif
}

Capture parse_capture(std::span<const std::uint8_t> file) {
    if (file.size() < kHeaderSize)
        fail(file.size(), "truncated: the header needs " + std::to_string(kHeaderSize) +
                              " bytes, the file has " + std::to_string(file.size()));
    if (std::memcmp(file.data(), kMagic, sizeof kMagic) != 0)
        fail(0, "not a veld capture (bad magic)");
    const std::uint16_t version = get_u16(file.data() + 8);
    if (version != kVersion)
        fail(8, "capture version " + std::to_string(version) +
                    " is not supported (this tool reads " + std::to_string(kVersion) + ")");
    const std::uint16_t header_size = get_u16(file.data() + 10);
    if (header_size != kHeaderSize)
        fail(10, "header size " + std::to_string(header_size) + " is not " +
                     std::to_string(kHeaderSize));
    const std::uint32_t flags = get_u32(file.data() + 12);
    if ((flags & ~kKnownFlags) != 0) fail(12, "unknown flags " + std::to_string(flags));
    const char* hint = reinterpret_cast<const char*>(file.data() + 16);
    if (hint[kCommandSetHintSize - 1] != 0) fail(31, "command set hint is not terminated");
    std::string command_set(hint);
    const std::uint64_t body_size = get_u64(file.data() + 32);
    const std::uint64_t stored_size = get_u64(file.data() + 40);
    const std::uint64_t present = file.size() - kHeaderSize;
    if (stored_size > present)
        fail(file.size(), "truncated: the header gives a body of " + std::to_string(stored_size) +
                              " bytes, only " + std::to_string(present) + " follow it");
    if (stored_size < present)
        fail(kHeaderSize + stored_size,
             std::to_string(present - stored_size) + " unexpected bytes after the body");
    const auto stored = file.subspan(kHeaderSize);

    if ((flags & kFlagZstd) == 0) {
        if (body_size != stored_size)
            fail(32, "body size " + std::to_string(body_size) + " differs from the stored " +
                         std::to_string(stored_size) + " bytes of an uncompressed body");
        return parse_body(stored, kHeaderSize, "", std::move(command_set));
    }
#ifdef VELD_HAVE_ZSTD
    if (body_size > kMaxBodySize || body_size > (stored_size + 64) * kMaxZstdRatio)
        fail(32, "body size " + std::to_string(body_size) + " is more than " +
                     std::to_string(stored_size) + " compressed bytes can hold");
    const std::vector<std::uint8_t> body = decompress(stored, body_size);
    return parse_body(body, 0, "decompressed body ", std::move(command_set));
#else
    // Not damage: a compressed capture this build cannot decompress.
    throw CaptureError(
        "the capture's body is compressed with zstd (flag at offset 12), which "
        "the Windows build of veld-host cannot read; the Linux build converts "
        "it: veld-host convert IN OUT --no-compress",
        12);
#endif
}

std::vector<std::uint8_t> serialize_capture(const Capture& capture,
                                            const CaptureWriteOptions& options) {
    if (capture.command_set.size() >= kCommandSetHintSize ||
        capture.command_set.find('\0') != std::string::npos)
        throw std::invalid_argument("command set hint \"" + capture.command_set +
                                    "\" is too long for a capture");
    if (capture.initial_rdram.size() > kRdramSize)
        throw std::invalid_argument("initial RDRAM is larger than the 8 MB image");
    if (capture.tasks.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::invalid_argument("too many tasks for one capture");

    std::vector<std::uint8_t> body;
    body.reserve(capture.initial_rdram.size() + 8 +
                 capture.tasks.size() * static_cast<std::size_t>(kMinTaskBytes));
    put_u32(body, static_cast<std::uint32_t>(capture.initial_rdram.size()));
    body.insert(body.end(), capture.initial_rdram.begin(), capture.initial_rdram.end());
    put_u32(body, static_cast<std::uint32_t>(capture.tasks.size()));
    for (std::size_t t = 0; t < capture.tasks.size(); ++t) {
        const CaptureTask& task = capture.tasks[t];
        put_u32(body, static_cast<std::uint32_t>(task.changes.size()));
        for (const RdramChange& change : task.changes) {
            if (change.bytes.size() > kRdramSize ||
                std::uint64_t{change.offset} + change.bytes.size() > kRdramSize)
                throw std::invalid_argument("task " + std::to_string(t) +
                                            ": a change passes the 8 MB image");
            put_u32(body, change.offset);
            put_u32(body, static_cast<std::uint32_t>(change.bytes.size()));
            body.insert(body.end(), change.bytes.begin(), change.bytes.end());
        }
        std::uint32_t words[16];
        std::memcpy(words, &task.header, sizeof words);
        for (std::uint32_t w : words) put_u32(body, w);
    }

    std::uint32_t flags = 0;
    std::vector<std::uint8_t> stored;
    if (options.compress) {
#ifdef VELD_HAVE_ZSTD
        stored = compress(body);
        flags |= kFlagZstd;
#else
        throw std::invalid_argument(
            "this build of veld-host has no zstd: write the capture with --no-compress");
#endif
    }
    std::vector<std::uint8_t> file(kMagic, kMagic + sizeof kMagic);
    put_u16(file, kVersion);
    put_u16(file, kHeaderSize);
    put_u32(file, flags);
    char hint[kCommandSetHintSize] = {};
    capture.command_set.copy(hint, kCommandSetHintSize - 1);
    file.insert(file.end(), hint, hint + kCommandSetHintSize);
    put_u64(file, body.size());
    const std::vector<std::uint8_t>& payload = options.compress ? stored : body;
    put_u64(file, payload.size());
    file.insert(file.end(), payload.begin(), payload.end());
    return file;
}

Capture read_capture(const std::string& path) {
    const std::vector<std::uint8_t> file = read_file_bytes(path, "capture");
    try {
        return parse_capture(file);
    } catch (const CaptureError& e) {
        throw CaptureError(file_label(path) + ": " + e.what(), e.offset());
    }
}

void write_capture(const std::string& path, const Capture& capture,
                   const CaptureWriteOptions& options) {
    write_file_bytes(path, serialize_capture(capture, options));
}

}  // namespace veld::host
