// The reader of both capture versions (capture_reader.h).
//
// Three layers: a source of file bytes (a FILE* or memory), the records' bytes
// (the same bytes, or what a streaming zstd decoder makes of them), and the walk
// over records (version 2) or over the body's counts (version 1). Nothing is
// allocated for a count or a length before it has been checked against its limit,
// and nothing is ever held for more than the record at hand.
#include "capture/capture_reader.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <functional>

#ifdef VELD_HAVE_ZSTD
#include <zstd.h>
#endif

#include "capture/capture_format.h"
#include "platform/file_calls.h"

namespace veld::capture {

namespace f = format;

namespace {

// A zstd frame declaring a larger window is refused rather than given the memory.
constexpr int kMaxWindowLog = 24;  // 16 MB
constexpr std::size_t kChunk = 1 << 17;
// Version 1 limits on a compressed body's claimed size: no zstd frame expands by
// more than 1:65536, and no real capture needs 4 GB.
constexpr std::uint64_t kMaxBody1Size = std::uint64_t{1} << 32;
constexpr std::uint64_t kMaxZstdRatio = 65536;
constexpr std::uint64_t kMinTask1Bytes = 4 + sizeof(AudioTask);
constexpr std::uint64_t kChange1HeadBytes = 8;

std::string describe(std::uint64_t offset) {
    char text[64];
    std::snprintf(text, sizeof text, "offset %" PRIu64 " (0x%" PRIx64 ")", offset, offset);
    return text;
}

// Bytes of the file, in order.
class Source {
  public:
    virtual ~Source() = default;
    // Up to n bytes; fewer only at the end of the file.
    virtual std::size_t read(std::uint8_t* to, std::size_t n) = 0;
    // The reader's poll (ReadOptions), or empty.
    std::function<void()> poll;
};

class FileSource : public Source {
  public:
    FileSource(std::FILE* file, bool owned, std::string name)
        : file_(file), owned_(owned), name_(std::move(name)) {}
    ~FileSource() override {
        if (owned_) platform::file_calls().close(file_);
    }
    std::size_t read(std::uint8_t* to, std::size_t n) override {
        std::size_t got = 0;
        while (got < n) {
            errno = 0;
            const std::size_t want = n - got;
            const std::size_t r = platform::file_calls().read(to + got, 1, want, file_);
            got += r;
            if (r < want && platform::file_calls().failed(file_)) {
                const int error = errno;
                // A signal broke the wait for a pipe or a terminal: the caller decides
                // whether that was a stop; otherwise the read goes on.
                if (error == EINTR) {
                    if (poll) poll();
                    std::clearerr(file_);
                    continue;
                }
                throw std::runtime_error("cannot read capture " + name_ + ": " +
                                         f::system_reason(error ? error : EIO));
            }
            if (r == 0) break;
        }
        return got;
    }

  private:
    std::FILE* file_;
    bool owned_;
    std::string name_;
};

class MemorySource : public Source {
  public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::size_t read(std::uint8_t* to, std::size_t n) override {
        const std::size_t k = std::min(n, bytes_.size() - pos_);
        if (k != 0) std::memcpy(to, bytes_.data() + pos_, k);
        pos_ += k;
        return k;
    }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

}  // namespace

struct StreamReader::State {
    std::string name;
    std::unique_ptr<Source> source;
    ReadOptions options;
    CaptureHeader header;
    std::size_t header_size = 0;
    std::uint64_t file_read = 0;  // bytes taken from the source
    // Version 1: the file bytes the body takes (the rest of the file).
    std::uint64_t stored_limit = UINT64_MAX;

    // The records' bytes: raw, or decoded.
    std::uint64_t decoded = 0;  // record bytes handed out so far
#ifdef VELD_HAVE_ZSTD
    ZSTD_DCtx* zstd = nullptr;
    std::vector<std::uint8_t> in, out;
    std::size_t in_pos = 0, in_size = 0, out_pos = 0, out_size = 0;
    bool frame_done = false;  // the decoder finished a frame
    bool source_done = false;
    std::size_t last_ret = 1;
    // Compressed bytes the decoder took since it last made a byte, and where they began.
    std::uint64_t barren = 0, barren_from = f::kHeader2Size;
#endif

    // The walk.
    std::vector<std::uint8_t> payload;  // the record at hand
    std::optional<CutPoint> cut;
    bool finished = false;
    bool had_initial = false;
    std::uint64_t tasks = 0, events = 0;
    // Version 1.
    int v1_stage = 0;  // 0: before the image, 1: tasks, 2: done
    std::uint64_t v1_body_size = 0;
    std::uint32_t v1_task_count = 0;

    ~State() {
#ifdef VELD_HAVE_ZSTD
        ZSTD_freeDCtx(zstd);
#endif
    }

    // ---- errors
    [[noreturn]] void damaged(std::uint64_t offset, const std::string& what,
                              const char* space = "") const {
        throw CaptureError(name + ": capture damaged at " + space + describe(offset) + ": " + what,
                           offset);
    }
    // Offsets in the records' space: of the file when they are not compressed.
    const char* space() const {
        if (!header.compressed) return "";
        return header.version == 1 ? "decompressed body " : "decompressed records ";
    }
    std::uint64_t base() const {
        return header.compressed ? 0 : header_size;
    }
    [[noreturn]] void damaged_here(std::uint64_t record_pos, const std::string& what) const {
        damaged(base() + record_pos, what, space());
    }

    // ---- file bytes
    std::size_t read_file(std::uint8_t* to, std::size_t n) {
        if (options.poll) options.poll();
        if (file_read >= stored_limit) return 0;
        n = static_cast<std::size_t>(std::min<std::uint64_t>(n, stored_limit - file_read));
        const std::size_t got = source->read(to, n);
        file_read += got;
        return got;
    }
    // Whether the file has bytes past what was read (reads one; only at the end).
    bool file_has_more() {
        std::uint8_t probe;
        const std::uint64_t limit = stored_limit;
        stored_limit = UINT64_MAX;
        const bool more = source->read(&probe, 1) == 1;
        stored_limit = limit;
        return more;
    }

    // ---- record bytes
    // Up to n record bytes; fewer only where they end (the file, or the frame).
    std::size_t read_records(std::uint8_t* to, std::size_t n) {
        std::size_t got = 0;
        if (!header.compressed) {
            got = read_file(to, n);
        } else {
#ifdef VELD_HAVE_ZSTD
            while (got < n) {
                if (out_pos < out_size) {
                    const std::size_t k = std::min(n - got, out_size - out_pos);
                    std::memcpy(to + got, out.data() + out_pos, k);
                    out_pos += k;
                    got += k;
                    continue;
                }
                if (!decode_more()) break;
            }
#endif
        }
        decoded += got;
        return got;
    }

#ifdef VELD_HAVE_ZSTD
    // Refills the decoded buffer; false when nothing more comes out.
    bool decode_more() {
        for (;;) {
            if (frame_done) return false;  // what follows a frame is checked at the end
            if (options.poll) options.poll();
            if (in_pos == in_size && !source_done) {
                in_size = read_file(in.data(), in.size());
                in_pos = 0;
                if (in_size == 0) source_done = true;
            }
            const std::size_t before = in_pos;
            ZSTD_inBuffer input{in.data(), in_size, in_pos};
            ZSTD_outBuffer output{out.data(), out.size(), 0};
            const std::size_t r = ZSTD_decompressStream(zstd, &output, &input);
            if (ZSTD_isError(r))
                damaged(file_read - (in_size - input.pos),
                        std::string("the zstd stream cannot be decompressed (") +
                            ZSTD_getErrorName(r) + ")");
            const bool consumed = input.pos != in_pos;
            in_pos = input.pos;
            last_ret = r;
            if (r == 0) frame_done = true;
            out_pos = 0;
            out_size = output.pos;
            if (out_size != 0) {
                barren = 0;
                barren_from = file_read - (in_size - in_pos);
                return true;
            }
            // Empty blocks cost the decoder no memory but take as long as the file
            // is: a stream of nothing but them is refused, not read for ever. (The
            // offset is where the decoder stood when it last made a byte.)
            barren += in_pos - before;
            if (barren > options.nothing_limit)
                damaged(barren_from, "more than " + std::to_string(options.nothing_limit) +
                                         " bytes of the zstd stream decode to nothing (empty "
                                         "blocks): no writer makes such a capture");
            if (frame_done) return false;
            // No output: more input is needed, unless there is none.
            if (!consumed && in_pos == in_size && source_done) return false;
        }
    }
#endif
    // Whether the compressed stream ended cleanly: the frame is complete, nothing
    // decoded is left over, and no input follows it.
    bool stream_ended_cleanly() {
#ifdef VELD_HAVE_ZSTD
        if (header.compressed) return frame_done && out_pos == out_size;
#endif
        return true;
    }
    bool input_after_stream() {
#ifdef VELD_HAVE_ZSTD
        if (header.compressed) {
            if (in_pos < in_size) return true;
            std::uint8_t probe;
            return read_file(&probe, 1) == 1 || (stored_limit != UINT64_MAX && file_has_more());
        }
#endif
        std::uint8_t probe;
        return read_records(&probe, 1) == 1 || (stored_limit != UINT64_MAX && file_has_more());
    }

    // Whether `head` and every record byte after it are zero (reads them all, up to
    // the limit of nothing; past it the capture is damaged at `start`).
    bool zeros_to_the_end(std::uint64_t start, const std::uint8_t* head, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            if (head[i] != 0) return false;
        std::uint8_t chunk[4096];
        for (;;) {
            const std::size_t got = read_records(chunk, sizeof chunk);
            for (std::size_t i = 0; i < got; ++i)
                if (chunk[i] != 0) return false;
            if (got < sizeof chunk) return true;
            if (decoded - start > options.nothing_limit)
                damaged_here(start, "more than " + std::to_string(options.nothing_limit) +
                                        " zero bytes follow the last whole record: no lost "
                                        "write leaves that many");
        }
    }

    // ---- header
    void read_header();
    // ---- version 2
    bool next2(RecordView& record);
    void parse_task(std::uint64_t at, std::span<const std::uint8_t> p, RecordView& record,
                    const std::string& task_name);
    void cut_at(std::uint64_t record_start, const std::string& where) {
        cut = CutPoint{file_read, base() + record_start, where};
        finished = true;
    }
    // ---- version 1
    bool next1(RecordView& record);
    std::uint32_t body_u32(const char* what);
    void body_bytes(std::uint8_t* to, std::size_t n, const char* what);
    std::uint64_t body_left() const {
        return v1_body_size - decoded;
    }
};

namespace {
const char* record_name(std::uint32_t type) {
    switch (static_cast<f::RecordType>(type)) {
        case f::RecordType::initial_rdram:
            return "initial RDRAM";
        case f::RecordType::task:
            return "task";
        case f::RecordType::ai_event:
            return "audio interface event";
        case f::RecordType::end:
            return "end";
    }
    return "unknown";
}
}  // namespace

void StreamReader::State::read_header() {
    std::uint8_t h[f::kHeader1Size] = {};
    std::size_t got = read_file(h, 10);
    if (got < sizeof f::kMagic) {
        if (got == 0) damaged(0, "the file is empty");
        if (std::memcmp(h, f::kMagic, got) != 0) damaged(0, "not a veld capture (bad magic)");
        damaged(got, "truncated: the file ends inside the capture magic");
    }
    if (std::memcmp(h, f::kMagic, sizeof f::kMagic) != 0)
        damaged(0, "not a veld capture (bad magic)");
    if (got < 10) damaged(got, "truncated: the file ends before the version");
    header.version = f::get_u16(h + 8);
    if (header.version != f::kVersion1 && header.version != f::kVersion2)
        damaged(8, "capture version " + std::to_string(header.version) +
                       " is not supported (this tool reads 1 and 2)");
    header_size = header.version == f::kVersion1 ? f::kHeader1Size : f::kHeader2Size;
    got += read_file(h + 10, header_size - 10);
    if (got < header_size)
        damaged(got, header.version == f::kVersion1
                         ? "truncated: the header needs " + std::to_string(header_size) +
                               " bytes, the file has " + std::to_string(got)
                         : "cut in the header (" + std::to_string(got) + " of its " +
                               std::to_string(header_size) + " bytes): no record to replay");
    const std::uint16_t size = f::get_u16(h + 10);
    if (size != header_size)
        damaged(10,
                "header size " + std::to_string(size) + " is not " + std::to_string(header_size));
    const std::uint32_t flags = f::get_u32(h + 12);
    const std::uint32_t known = header.version == f::kVersion1 ? f::kKnownFlags1 : f::kKnownFlags2;
    if ((flags & ~known) != 0) damaged(12, "unknown flags " + std::to_string(flags));
    const char* hint = reinterpret_cast<const char*>(h + 16);
    if (hint[f::kCommandSetHintSize - 1] != 0) damaged(31, "command set hint is not terminated");
    header.command_set = hint;
    header.compressed = (flags & f::kFlagZstd) != 0;
    header.every_ai_call = (flags & f::kFlagEveryAiCall) != 0;

    if (header.version == f::kVersion2) {
        if (f::get_u32(h + f::header2::kReservedAt) != 0)
            damaged(f::header2::kReservedAt, "reserved header word is not 0");
        if (f::get_u32(h + f::header2::kCheckAt) != f::crc32(std::span(h, f::header2::kCheckAt)))
            damaged(f::header2::kCheckAt, "header check fails: the header is damaged");
    } else {
        v1_body_size = f::get_u64(h + 32);
        const std::uint64_t stored = f::get_u64(h + 40);
        stored_limit = f::kHeader1Size + stored;
        if (!header.compressed && v1_body_size != stored)
            damaged(32, "body size " + std::to_string(v1_body_size) + " differs from the stored " +
                            std::to_string(stored) + " bytes of an uncompressed body");
        if (header.compressed &&
            (v1_body_size > kMaxBody1Size || v1_body_size > (stored + 64) * kMaxZstdRatio))
            damaged(32, "body size " + std::to_string(v1_body_size) + " is more than " +
                            std::to_string(stored) + " compressed bytes can hold");
    }
    if (header.compressed) {
#ifdef VELD_HAVE_ZSTD
        zstd = ZSTD_createDCtx();
        if (zstd == nullptr ||
            ZSTD_isError(ZSTD_DCtx_setParameter(zstd, ZSTD_d_windowLogMax, kMaxWindowLog)))
            throw std::runtime_error("zstd: out of memory");
        in.resize(kChunk);
        out.resize(kChunk);
#else
        // Not damage: a compressed capture this build cannot decompress.
        throw CaptureError(name +
                               ": the capture is compressed with zstd (flag at offset 12), "
                               "which this build of veld-host cannot read; a build with zstd "
                               "converts it: veld-host convert IN OUT --no-compress",
                           12);
#endif
    }
}

// ---- version 2

void StreamReader::State::parse_task(std::uint64_t at, std::span<const std::uint8_t> p,
                                     RecordView& record, const std::string& task_name) {
    // at: where the payload starts in the records' space.
    if (p.size() < 4 + sizeof(AudioTask))
        damaged_here(at, task_name + " record of " + std::to_string(p.size()) +
                             " bytes is too short for its change count and header");
    const std::uint32_t count = f::get_u32(p.data());
    const std::size_t changes_end = p.size() - sizeof(AudioTask);
    std::size_t pos = 4;
    for (std::uint32_t c = 0; c < count; ++c) {
        if (changes_end - pos < 8)
            damaged_here(at, task_name + ": change count " + std::to_string(count) +
                                 " is more than the record holds");
        const std::uint32_t offset = f::get_u32(p.data() + pos);
        const std::uint32_t length = f::get_u32(p.data() + pos + 4);
        if (std::uint64_t{offset} + length > kRdramSize)
            damaged_here(at + pos, task_name + ": range of " + std::to_string(length) +
                                       " bytes at RDRAM " + describe(offset) +
                                       " passes the 8 MB image");
        if (length > changes_end - pos - 8)
            damaged_here(at + pos + 4, task_name + ": change length " + std::to_string(length) +
                                           " is more than the record holds");
        pos += 8 + length;
    }
    if (pos != changes_end)
        damaged_here(at + pos, task_name + ": " + std::to_string(changes_end - pos) +
                                   " bytes between the last change and the header");
    record.kind = RecordKind::task;
    record.changes = ChangeList(p.subspan(4, changes_end - 4), count);
    std::uint32_t words[f::kTaskHeaderWords];
    for (std::size_t w = 0; w < f::kTaskHeaderWords; ++w)
        words[w] = f::get_u32(p.data() + changes_end + 4 * w);
    std::memcpy(&record.header, words, sizeof words);
}

bool StreamReader::State::next2(RecordView& record) {
    for (;;) {
        const std::uint64_t start = decoded;
        std::uint8_t head[f::kRecordHeadSize];
        const std::size_t got = read_records(head, sizeof head);
        if (got == 0) {
            // A zstd frame that ended without the end record, and more after it, was
            // not written by a writer that was cut short.
            if (header.compressed && stream_ended_cleanly() && input_after_stream())
                damaged(file_read - 1, "bytes after a compressed stream that has no end record");
            cut_at(start, "after the last whole record (the capture was not closed)");
            return false;
        }
        if (got < sizeof head) {
            cut_at(start, "inside a record head");
            return false;
        }
        const std::uint32_t type = f::get_u32(head);
        const std::uint32_t length = f::get_u32(head + 4);
        if (f::get_u32(head + 8) != f::crc32(std::span(head, 8))) {
            // A machine that lost power can leave the file longer than what reached
            // the disk, the rest zeros: that is a cut too, not damage.
            if (zeros_to_the_end(start, head, sizeof head)) {
                cut_at(start,
                       "in zero bytes that follow the last whole record (as a lost "
                       "write leaves them)");
                return false;
            }
            damaged_here(start, "record head check fails: the record's type or length is damaged");
        }
        if (type < 1 || type > 4)
            damaged_here(start, "unknown record type " + std::to_string(type));
        if (length > f::kMaxPayload)
            damaged_here(start + 4, std::string(record_name(type)) + " record of " +
                                        std::to_string(length) + " bytes passes the " +
                                        std::to_string(f::kMaxPayload) + "-byte limit");
        payload.resize(length);
        std::uint8_t tail[f::kRecordTailSize];
        if (read_records(payload.data(), length) < length ||
            read_records(tail, sizeof tail) < sizeof tail) {
            cut_at(start, std::string("inside ") +
                              (type == 2   ? "a "
                               : type == 3 ? "an "
                                           : "the ") +
                              record_name(type) + " record");
            return false;
        }
        if (f::get_u32(tail) != f::crc32(payload))
            damaged_here(start + f::kRecordHeadSize + length,
                         std::string(record_name(type)) + " record's payload check fails");
        const std::uint64_t at = start + f::kRecordHeadSize;
        const std::span<const std::uint8_t> p(payload);
        switch (static_cast<f::RecordType>(type)) {
            case f::RecordType::initial_rdram:
                if (had_initial) damaged_here(start, "a second initial RDRAM record");
                if (tasks != 0) damaged_here(start, "initial RDRAM after the first task");
                if (length > kRdramSize)
                    damaged_here(start + 4, "initial RDRAM of " + std::to_string(length) +
                                                " bytes is larger than the 8 MB image");
                had_initial = true;
                record.kind = RecordKind::initial_rdram;
                record.image = p;
                return true;
            case f::RecordType::task:
                parse_task(at, p, record, "task " + std::to_string(tasks));
                ++tasks;
                return true;
            case f::RecordType::ai_event: {
                if (length < f::kAiEventFixedSize)
                    damaged_here(start + 4, "audio interface event of " + std::to_string(length) +
                                                " bytes is too short");
                const std::uint32_t event = f::get_u32(p.data());
                if (event != 1 && event != 2)
                    damaged_here(at, "unknown audio interface event " + std::to_string(event));
                const std::uint32_t buffer = f::get_u32(p.data() + f::kAiEventFixedSize - 4);
                if (buffer != length - f::kAiEventFixedSize)
                    damaged_here(at + f::kAiEventFixedSize - 4,
                                 "buffer length " + std::to_string(buffer) + " is not the " +
                                     std::to_string(length - f::kAiEventFixedSize) +
                                     " bytes the record holds");
                if (event == 1 && buffer != 0)
                    damaged_here(at + f::kAiEventFixedSize - 4,
                                 "a DAC rate change carries a buffer");
                std::uint32_t r[f::kAiRegisterCount];
                for (std::size_t i = 0; i < f::kAiRegisterCount; ++i)
                    r[i] = f::get_u32(p.data() + 4 + 4 * i);
                record.kind = RecordKind::ai_event;
                record.event = static_cast<AiEvent>(event);
                record.registers = {r[0], r[1], r[2], r[3], r[4], r[5]};
                record.buffer = p.subspan(f::kAiEventFixedSize);
                ++events;
                return true;
            }
            case f::RecordType::end: {
                if (length != f::kEndPayloadSize)
                    damaged_here(start + 4,
                                 "end record of " + std::to_string(length) + " bytes, not 8");
                const std::uint32_t t = f::get_u32(p.data());
                const std::uint32_t e = f::get_u32(p.data() + 4);
                if (t != tasks || e != events)
                    damaged_here(at, "the end record counts " + std::to_string(t) + " tasks and " +
                                         std::to_string(e) + " events, the capture holds " +
                                         std::to_string(tasks) + " and " + std::to_string(events));
                const std::uint64_t after = decoded;
                if (header.compressed && !stream_ended_cleanly()) {
                    std::uint8_t probe;
                    if (read_records(&probe, 1) == 1)
                        damaged_here(after, "records after the end record");
                    if (!stream_ended_cleanly()) {
                        cut_at(after,
                               "in the compressed stream's last bytes, after the end record");
                        return false;
                    }
                }
                if (input_after_stream())
                    damaged(header.compressed ? file_read - 1 : base() + after,
                            header.compressed ? "bytes after the compressed records"
                                              : "bytes after the end record");
                finished = true;
                return false;
            }
        }
    }
}

// ---- version 1

std::uint32_t StreamReader::State::body_u32(const char* what) {
    std::uint8_t b[4];
    body_bytes(b, 4, what);
    return f::get_u32(b);
}

void StreamReader::State::body_bytes(std::uint8_t* to, std::size_t n, const char* what) {
    if (body_left() < n)
        damaged_here(decoded, std::string("truncated: ") + std::to_string(n) + " bytes of " + what +
                                  " needed, " + std::to_string(body_left()) + " left");
    if (read_records(to, n) < n) {
        if (!header.compressed)
            damaged(file_read, "truncated: the header gives a body of " +
                                   std::to_string(v1_body_size) + " bytes, the file ends at byte " +
                                   std::to_string(file_read));
        damaged(file_read, "zstd body ends after " + std::to_string(decoded) + " of " +
                               std::to_string(v1_body_size) + " bytes");
    }
}

bool StreamReader::State::next1(RecordView& record) {
    if (v1_stage == 0) {
        const std::uint64_t at = decoded;
        const std::uint32_t size = body_u32("initial RDRAM length");
        if (size > kRdramSize)
            damaged_here(at, "initial RDRAM length " + std::to_string(size) +
                                 " is larger than the 8 MB image");
        if (size > body_left())
            damaged_here(at, "initial RDRAM length " + std::to_string(size) +
                                 " is larger than the rest of the body (" +
                                 std::to_string(body_left()) + " bytes)");
        payload.resize(size);
        body_bytes(payload.data(), size, "initial RDRAM");
        const std::uint64_t count_at = decoded;
        v1_task_count = body_u32("task count");
        if (v1_task_count > body_left() / kMinTask1Bytes)
            damaged_here(count_at, "task count " + std::to_string(v1_task_count) +
                                       " needs more than the " + std::to_string(body_left()) +
                                       " bytes left");
        v1_stage = 1;
        if (size != 0) {
            had_initial = true;
            record.kind = RecordKind::initial_rdram;
            record.image = payload;
            return true;
        }
    }
    if (v1_stage == 1 && tasks < v1_task_count) {
        const std::string task_name = "task " + std::to_string(tasks);
        const std::uint64_t changes_at = decoded;
        const std::uint32_t count = body_u32("change count");
        if (count > body_left() / kChange1HeadBytes)
            damaged_here(changes_at, task_name + ": change count " + std::to_string(count) +
                                         " is larger than the rest of the body");
        // The task is gathered as a version 2 task payload, then read the same way.
        payload.resize(4);
        f::set_u32(payload.data(), count);
        for (std::uint32_t c = 0; c < count; ++c) {
            const std::uint64_t range_at = decoded;
            std::uint8_t head[8];
            body_bytes(head, 8, "change head");
            const std::uint32_t offset = f::get_u32(head);
            const std::uint32_t length = f::get_u32(head + 4);
            if (std::uint64_t{offset} + length > kRdramSize)
                damaged_here(range_at, task_name + ": range of " + std::to_string(length) +
                                           " bytes at RDRAM " + describe(offset) +
                                           " passes the 8 MB image");
            if (length > body_left())
                damaged_here(range_at + 4, task_name + ": change length " + std::to_string(length) +
                                               " is larger than the rest of the body (" +
                                               std::to_string(body_left()) + " bytes)");
            if (payload.size() + 8 + length + sizeof(AudioTask) > f::kMaxPayload)
                damaged_here(range_at, task_name + ": its changes pass the " +
                                           std::to_string(f::kMaxPayload) +
                                           "-byte limit of one task");
            const std::size_t pos = payload.size();
            payload.resize(pos + 8 + length);
            std::memcpy(payload.data() + pos, head, 8);
            body_bytes(payload.data() + pos + 8, length, "changed bytes");
        }
        const std::size_t pos = payload.size();
        payload.resize(pos + sizeof(AudioTask));
        body_bytes(payload.data() + pos, sizeof(AudioTask), "task header");
        parse_task(changes_at, payload, record, task_name);
        ++tasks;
        return true;
    }
    // Every task is read: the body, the frame and the file must all end here.
    if (body_left() != 0)
        damaged_here(decoded,
                     std::to_string(body_left()) + " unexpected bytes after the last task");
    if (header.compressed) {
        std::uint8_t probe;
        if (read_records(&probe, 1) == 1)
            damaged(32, "the body decompresses to more than the " + std::to_string(v1_body_size) +
                            " bytes the header gives");
        if (!stream_ended_cleanly())
            damaged(file_read, "zstd body ends after " + std::to_string(decoded) + " of " +
                                   std::to_string(v1_body_size) + " bytes");
        if (input_after_stream()) damaged(file_read - 1, "unexpected bytes after the zstd body");
    }
    if (file_has_more())
        damaged(stored_limit, "unexpected bytes after the body (the header gives " +
                                  std::to_string(stored_limit - f::kHeader1Size) + ")");
    finished = true;
    return false;
}

// ---- the reader

StreamReader::StreamReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
StreamReader::~StreamReader() = default;

namespace {
std::unique_ptr<StreamReader::State> make_state(std::unique_ptr<Source> source,
                                                const std::string& name,
                                                const ReadOptions& options) {
    auto s = std::make_unique<StreamReader::State>();
    s->name = name;
    s->options = options;
    source->poll = options.poll;
    s->source = std::move(source);
    s->read_header();
    return s;
}
}  // namespace

std::unique_ptr<StreamReader> StreamReader::open(const std::string& path,
                                                 const ReadOptions& options) {
    std::FILE* file = platform::file_calls().open(path.c_str(), "rb");
    if (file == nullptr)
        throw std::runtime_error("cannot open capture " + path + ": " + f::system_reason(errno));
    auto source = std::make_unique<FileSource>(file, true, path);
    return std::unique_ptr<StreamReader>(
        new StreamReader(make_state(std::move(source), path, options)));
}

std::unique_ptr<StreamReader> StreamReader::from_stream(std::FILE* stream, const std::string& name,
                                                        const ReadOptions& options) {
    auto source = std::make_unique<FileSource>(stream, false, name);
    return std::unique_ptr<StreamReader>(
        new StreamReader(make_state(std::move(source), name, options)));
}

std::unique_ptr<StreamReader> StreamReader::adopt(std::FILE* file, const std::string& name,
                                                  const ReadOptions& options) {
    auto source = std::make_unique<FileSource>(file, true, name);
    return std::unique_ptr<StreamReader>(
        new StreamReader(make_state(std::move(source), name, options)));
}

std::unique_ptr<StreamReader> StreamReader::from_bytes(std::span<const std::uint8_t> bytes,
                                                       const std::string& name,
                                                       const ReadOptions& options) {
    auto source = std::make_unique<MemorySource>(bytes);
    return std::unique_ptr<StreamReader>(
        new StreamReader(make_state(std::move(source), name, options)));
}

const CaptureHeader& StreamReader::header() const {
    return state_->header;
}

bool StreamReader::next(RecordView& record) {
    State& s = *state_;
    if (s.finished) return false;
    return s.header.version == f::kVersion1 ? s.next1(record) : s.next2(record);
}

const std::optional<CutPoint>& StreamReader::cut() const {
    return state_->cut;
}
std::uint64_t StreamReader::tasks() const {
    return state_->tasks;
}
std::uint64_t StreamReader::events() const {
    return state_->events;
}
std::uint64_t StreamReader::bytes_read() const {
    return state_->file_read;
}

bool begins_as_capture(std::span<const std::uint8_t> head) {
    return head.size() >= sizeof f::kMagic &&
           std::memcmp(head.data(), f::kMagic, sizeof f::kMagic) == 0;
}

}  // namespace veld::capture
