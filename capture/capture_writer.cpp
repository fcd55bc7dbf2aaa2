// The stream writer of version 2 captures (capture_writer.h).
//
// Each record goes out as it is made: its head (type, length, check), its payload
// in the pieces the caller holds, its check. Nothing is gathered in memory first,
// so writing a task costs no copy of its changes. With zstd the pieces go through
// one streaming compressor whose frame is flushed, not ended, until close().
#include "capture/capture_writer.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#ifdef VELD_HAVE_ZSTD
#include <zstd.h>
#endif

#include "capture/capture_format.h"
#include "platform/file_calls.h"

namespace veld::capture {

// An entry in the list is a 4-byte offset, a 4-byte length and then that many bytes. The view
// points into the list's own storage, so it must not outlive it.
ChangeView ChangeList::iterator::operator*() const {
    return {format::get_u32(at_), std::span(at_ + 8, format::get_u32(at_ + 4))};
}
// Steps over the 8 fixed bytes and the payload whose length they give: an entry with 16 bytes of
// data moves `at_` on by 24. Nothing here checks bounds, so the list must be well formed.
ChangeList::iterator& ChangeList::iterator::operator++() {
    at_ += 8 + format::get_u32(at_ + 4);
    return *this;
}

namespace {

// A compressed capture is flushed at least this often while records keep coming.
constexpr auto kFlushInterval = std::chrono::seconds(1);
constexpr int kZstdLevel = 3;

}  // namespace

// Everything one capture in progress needs. Exactly one target is in use: create() sets `file`,
// create_on() sets `sink`. Bytes go down through put_payload() (check), put() (compression or not)
// and write_file() (target).
struct StreamWriter::State {
    std::string path;
    std::FILE* file = nullptr;
    ByteSink sink;                       // the target when not a file
    bool (*sync)(std::FILE*) = nullptr;  // puts a flushed file on the disk
    bool compress = false;
    bool failed = false;  // a write failed: every later call fails
    bool closed = false;
    bool had_initial = false;
    // Both counts go up only once a record has been written whole, and close() stores them in the
    // end record.
    std::uint32_t tasks = 0;
    std::uint32_t events = 0;
    std::string error;
    std::chrono::steady_clock::time_point (*now)() = nullptr;  // the flush's clock
    // The time of the last flush that succeeded; end_record() measures the flush interval from
    // here.
    std::chrono::steady_clock::time_point last_flush;
#ifdef VELD_HAVE_ZSTD
    ZSTD_CCtx* zstd = nullptr;
    // Room for one step of compressor output. make_state() sizes it once and compress_bytes()
    // reuses it for each step.
    std::vector<std::uint8_t> zstd_out;
#endif
    // The record being written: its check so far.
    std::uint32_t payload_crc = 0;

    // Only releases resources and writes no end record: that is close()'s work. close() and
    // create()'s failure path null `file` after closing it, so it is not closed twice here.
    ~State() {
#ifdef VELD_HAVE_ZSTD
        ZSTD_freeCCtx(zstd);
#endif
        if (file != nullptr) platform::file_calls().close(file);
    }

    // For failures after which the output can no longer be trusted to hold whole records. The
    // first reason is kept, since a later one would only be a consequence of it.
    bool fail(const std::string& why) {
        if (!failed) error = why;
        failed = true;
        return false;
    }
    // For a request turned down before any of its bytes were written. `failed` stays clear, so the
    // capture is intact and the next valid record can still follow.
    bool refuse(const std::string& why) {
        error = why;
        return false;
    }
    // Each call that adds a record or flushes asks this first. After a failure it leaves `error`
    // alone, so the caller still sees the original reason.
    bool usable() {
        if (failed) return false;
        if (closed) return refuse("the capture " + path + " is already closed");
        return true;
    }

    // The single way out to the target, for header, plain and compressed bytes alike. Zero bytes
    // succeed without touching the target, which is common with zstd, as it often takes input
    // without producing output.
    bool write_file(const std::uint8_t* data, std::size_t n) {
        if (sink) {
            // A sink may throw (its own message says why): the writer fails as for a
            // false return, so nothing escapes its destructor's close.
            try {
                if (n == 0 || sink(std::span(data, n))) return true;
            } catch (const std::exception& e) {
                return fail(e.what());
            }
            return fail("cannot write capture " + path);
        }
        if (n != 0 && platform::file_calls().write(data, 1, n, file) != n)
            return fail("cannot write capture " + path + ": " + format::system_reason(errno));
        return true;
    }

#ifdef VELD_HAVE_ZSTD
    // Feeds bytes (or none) to the compressor with `mode` and writes what comes out;
    // for flush and end, until the compressor says it has nothing left.
    bool compress_bytes(const std::uint8_t* data, std::size_t n, ZSTD_EndDirective mode) {
        ZSTD_inBuffer in{data, n, 0};
        for (;;) {
            ZSTD_outBuffer out{zstd_out.data(), zstd_out.size(), 0};
            const std::size_t left = ZSTD_compressStream2(zstd, &out, &in, mode);
            if (ZSTD_isError(left))
                return fail("cannot compress capture " + path + ": " + ZSTD_getErrorName(left));
            if (!write_file(zstd_out.data(), out.pos)) return false;
            // With ZSTD_e_continue the work is done once the input is consumed, even if zstd still
            // holds some of it back. For flush and end the return value counts bytes still inside
            // the compressor, so the loop runs until it is 0; stopping sooner would leave the last
            // records incomplete in the file.
            const bool done = mode == ZSTD_e_continue ? in.pos == in.size : left == 0;
            if (done) return true;
        }
    }
#endif

    bool put(const std::uint8_t* data, std::size_t n) {
#ifdef VELD_HAVE_ZSTD
        if (compress) return compress_bytes(data, n, ZSTD_e_continue);
#endif
        return write_file(data, n);
    }
    // The check runs over the payload before compression, and each piece continues from the
    // previous result. The pieces of a record must therefore be put in file order, between
    // begin_record() and end_record().
    bool put_payload(std::span<const std::uint8_t> bytes) {
        payload_crc = format::crc32(bytes, payload_crc);
        return put(bytes.data(), bytes.size());
    }
    bool put_payload_u32(std::uint32_t v) {
        std::uint8_t b[4];
        format::set_u32(b, v);
        return put_payload(b);
    }

    // `length` is promised before the payload is written, so the caller must then put exactly that
    // many payload bytes. The head has its own check over type and length, which lets a reader
    // verify the length before relying on it.
    bool begin_record(format::RecordType type, std::uint32_t length) {
        std::uint8_t head[format::kRecordHeadSize];
        format::set_u32(head, static_cast<std::uint32_t>(type));
        format::set_u32(head + 4, length);
        format::set_u32(head + 8, format::crc32(std::span(head, 8)));
        payload_crc = 0;
        return put(head, sizeof head);
    }
    // The tail goes through put(), not put_payload(), as the check does not cover itself. The
    // clock is looked at only here, so a flush falls between records: 0.4 s after the last one
    // nothing happens, at 1 s or more this record is flushed too.
    bool end_record() {
        std::uint8_t tail[format::kRecordTailSize];
        format::set_u32(tail, payload_crc);
        if (!put(tail, sizeof tail)) return false;
        if (now() - last_flush >= kFlushInterval) return flush();
        return true;
    }

    bool write_header(const std::string& command_set, bool every_ai_call);

    // The order matters: zstd first hands over what it holds, then the stdio buffer goes to the
    // system, then `sync` puts it on the disk. Done the other way round, the newest records would
    // stay behind in a buffer. With a sink only the zstd step applies.
    bool flush() {
#ifdef VELD_HAVE_ZSTD
        if (compress && !compress_bytes(nullptr, 0, ZSTD_e_flush)) return false;
#endif
        if (file != nullptr && platform::file_calls().flush(file) != 0)
            return fail("cannot write capture " + path + ": " + format::system_reason(errno));
        if (file != nullptr && sync != nullptr && !sync(file))
            return fail("cannot write capture " + path + ": " + format::system_reason(errno));
        last_flush = now();
        return true;
    }
};

StreamWriter::StreamWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}

// Closes a capture its owner left open, so that it still gets its end record. The result is lost
// here; a caller that must know whether the capture is complete calls close() itself.
StreamWriter::~StreamWriter() {
    if (state_ && !state_->closed) close();
}

namespace {

// The writer's state for these options, before it has a target; nullptr with
// `error` set when the options cannot be written.
std::unique_ptr<StreamWriter::State> make_state(const std::string& path,
                                                const WriterOptions& options, std::string& error) {
    // The size must stay below the field's, so that at least one zero byte follows the text in the
    // header. A zero inside the text would make it read back shorter than it was given.
    if (options.command_set.size() >= format::kCommandSetHintSize ||
        options.command_set.find('\0') != std::string::npos) {
        error = "command set hint \"" + options.command_set + "\" is too long for a capture";
        return nullptr;
    }
    auto state = std::make_unique<StreamWriter::State>();
    state->path = path;
    state->sync = options.sync;
    state->now =
        options.now != nullptr ? options.now : [] { return std::chrono::steady_clock::now(); };
    state->last_flush = state->now();
#ifdef VELD_HAVE_ZSTD
    // Without zstd in the build `compress` stays false whatever the options ask: the records go
    // out plain, the header flag stays clear and compressed() says so.
    state->compress = options.compress;
    if (state->compress) {
        state->zstd = ZSTD_createCCtx();
        if (state->zstd == nullptr ||
            ZSTD_isError(
                ZSTD_CCtx_setParameter(state->zstd, ZSTD_c_compressionLevel, kZstdLevel)) ||
            ZSTD_isError(ZSTD_CCtx_setParameter(state->zstd, ZSTD_c_checksumFlag, 1))) {
            error = "cannot start the capture's compressor (out of memory)";
            return nullptr;
        }
        state->zstd_out.resize(ZSTD_CStreamOutSize());
    }
#endif
    return state;
}

}  // namespace

// The header, never compressed: a reader learns the flags before the stream.
bool StreamWriter::State::write_header(const std::string& command_set, bool every_ai_call) {
    // Starts as all zeros, which pads the hint and any bytes not set below.
    std::uint8_t header[format::kHeader2Size] = {};
    std::memcpy(header + format::header2::kMagicAt, format::kMagic, sizeof format::kMagic);
    format::set_u16(header + format::header2::kVersionAt, format::kVersion2);
    format::set_u16(header + format::header2::kSizeAt, format::kHeader2Size);
    format::set_u32(
        header + format::header2::kFlagsAt,
        (compress ? format::kFlagZstd : 0) | (every_ai_call ? format::kFlagEveryAiCall : 0));
    std::memcpy(header + format::header2::kHintAt, command_set.data(), command_set.size());
    // Covers each byte before the check itself, so it has to be computed after all the other
    // fields are set.
    format::set_u32(header + format::header2::kCheckAt,
                    format::crc32(std::span(header, format::header2::kCheckAt)));
    // Goes to write_file() directly, past the compressor. The flush comes second because it may
    // already draw the first bytes of the zstd frame, which belong behind the header; it also
    // makes a target that cannot be written show up at creation.
    return write_file(header, sizeof header) && flush();
}

std::unique_ptr<StreamWriter> StreamWriter::create(const std::string& path,
                                                   const WriterOptions& options,
                                                   std::string& error) {
    auto state = make_state(path, options, error);
    if (!state) return nullptr;
    // Exclusive creation: an existing capture (or anything else) is never replaced.
    const platform::FileCalls& files = platform::file_calls();
    const int fd = files.create_new(path.c_str(), 0644);
    if (fd < 0) {
        error = "cannot create capture " + path + ": " + format::system_reason(errno);
        return nullptr;
    }
    state->file = files.adopt(fd, "wb");
    if (state->file == nullptr) {
        error = "cannot create capture " + path + ": " + format::system_reason(errno);
        // The stream was never made, so the state's destructor has nothing to close and the
        // descriptor has to be released here.
        platform::close_descriptor(fd);
        std::remove(path.c_str());  // ours: created above, exclusively
        return nullptr;
    }
    if (!state->write_header(options.command_set, options.every_ai_call)) {
        // Copied out before the return destroys the state that holds the message.
        error = state->error;
        files.close(state->file);
        state->file = nullptr;
        std::remove(path.c_str());
        return nullptr;
    }
    return std::unique_ptr<StreamWriter>(new StreamWriter(std::move(state)));
}

// As create(), but there is no file to remove on failure: the sink may already have received part
// of the header.
std::unique_ptr<StreamWriter> StreamWriter::create_on(ByteSink sink, const std::string& name,
                                                      const WriterOptions& options,
                                                      std::string& error) {
    auto state = make_state(name, options, error);
    if (!state) return nullptr;
    state->sink = std::move(sink);
    if (!state->write_header(options.command_set, options.every_ai_call)) {
        error = state->error;
        return nullptr;
    }
    return std::unique_ptr<StreamWriter>(new StreamWriter(std::move(state)));
}

std::unique_ptr<StreamWriter> StreamWriter::create_in_memory(std::vector<std::uint8_t>& out,
                                                             const WriterOptions& options,
                                                             std::string& error) {
    // The lambda keeps a reference to `out`, so the vector must outlive the writer, including the
    // bytes its destructor's close() appends.
    return create_on(
        [&out](std::span<const std::uint8_t> bytes) {
            out.insert(out.end(), bytes.begin(), bytes.end());
            return true;
        },
        "(memory)", options, error);
}

bool StreamWriter::initial_rdram(std::span<const std::uint8_t> image) {
    State& s = *state_;
    if (!s.usable()) return false;
    if (s.had_initial) return s.refuse("the capture already has its initial RDRAM");
    if (s.tasks != 0) return s.refuse("the initial RDRAM must come before the first task");
    if (image.size() > kRdramSize)
        return s.refuse("initial RDRAM of " + std::to_string(image.size()) +
                        " bytes is larger than the 8 MB image");
    // Set before writing: if the write fails, `failed` blocks further records anyway.
    s.had_initial = true;
    return s.begin_record(format::RecordType::initial_rdram,
                          static_cast<std::uint32_t>(image.size())) &&
           s.put_payload(image) && s.end_record();
}

namespace {

// One task record from any range of changes: checked whole before a byte is written.
template <typename Changes>
bool write_task(StreamWriter::State& s, const Changes& changes, std::size_t count,
                const AudioTask& header) {
    if (!s.usable()) return false;
    // The payload is the count, the changes with 8 bytes each in front, then the task header.
    // Changes of 16 and 4 bytes add 24 and 12, giving 40 + sizeof(AudioTask).
    std::uint64_t length = 4 + sizeof(AudioTask);
    std::size_t i = 0;
    for (const ChangeView c : changes) {
        // Summed in 64 bits, as a large offset could wrap around in 32 and pass. A change may end
        // exactly at the limit: 16 bytes at 0x7FFFF0 are accepted, 17 are refused.
        if (std::uint64_t{c.offset} + c.bytes.size() > kRdramSize)
            return s.refuse("change " + std::to_string(i) + " of " +
                            std::to_string(c.bytes.size()) + " bytes at RDRAM offset " +
                            std::to_string(c.offset) + " passes the 8 MB image");
        length += 8 + c.bytes.size();
        if (length > format::kMaxPayload)
            return s.refuse("the task's changes are more than a record holds (" +
                            std::to_string(format::kMaxPayload) + " bytes)");
        ++i;
    }
    if (!s.begin_record(format::RecordType::task, static_cast<std::uint32_t>(length)) ||
        !s.put_payload_u32(static_cast<std::uint32_t>(count)))
        return false;
    // The second walk over the same range: it must yield the same changes as the first, or the
    // payload would not match the length and count already written.
    for (const ChangeView c : changes)
        if (!s.put_payload_u32(c.offset) ||
            !s.put_payload_u32(static_cast<std::uint32_t>(c.bytes.size())) ||
            !s.put_payload(c.bytes))
            return false;
    std::uint32_t words[format::kTaskHeaderWords];
    // Written word by word through set_u32(), so the file's byte order is the format's own. The
    // words must add up to sizeof(AudioTask), which the length above counted.
    std::memcpy(words, &header, sizeof words);
    for (std::uint32_t w : words)
        if (!s.put_payload_u32(w)) return false;
    if (!s.end_record()) return false;
    ++s.tasks;
    return true;
}

}  // namespace

bool StreamWriter::task(std::span<const ChangeView> changes, const AudioTask& header) {
    return write_task(*state_, changes, changes.size(), header);
}

bool StreamWriter::copy_task(const ChangeList& changes, const AudioTask& header) {
    return write_task(*state_, changes, changes.size(), header);
}

bool StreamWriter::ai_event(AiEvent event, const AiRegisters& r,
                            std::span<const std::uint8_t> buffer) {
    State& s = *state_;
    if (!s.usable()) return false;
    if (event != AiEvent::dac_rate_changed && event != AiEvent::length_changed)
        return s.refuse("unknown audio interface event " +
                        std::to_string(static_cast<std::uint32_t>(event)));
    if (event == AiEvent::dac_rate_changed && !buffer.empty())
        return s.refuse("a DAC rate change carries no buffer");
    // Subtracting on the constant side keeps the comparison free of overflow for any buffer size.
    if (buffer.size() > format::kMaxPayload - format::kAiEventFixedSize)
        return s.refuse("an audio interface buffer of " + std::to_string(buffer.size()) +
                        " bytes is more than a record holds");
    // This order is the order in the file. Together with the event before it and the buffer size
    // after it, the registers make up the fixed part counted by kAiEventFixedSize.
    const std::uint32_t registers[format::kAiRegisterCount] = {
        r.dram_address, r.length, r.control, r.status, r.dac_rate, r.bit_rate};
    if (!s.begin_record(format::RecordType::ai_event,
                        static_cast<std::uint32_t>(format::kAiEventFixedSize + buffer.size())) ||
        !s.put_payload_u32(static_cast<std::uint32_t>(event)))
        return false;
    for (std::uint32_t v : registers)
        if (!s.put_payload_u32(v)) return false;
    if (!s.put_payload_u32(static_cast<std::uint32_t>(buffer.size())) || !s.put_payload(buffer) ||
        !s.end_record())
        return false;
    ++s.events;
    return true;
}

bool StreamWriter::flush() {
    State& s = *state_;
    return s.usable() && s.flush();
}

// Can be called again: later calls only repeat whether the capture was written without failure.
// After a failed write no end record is added, so the capture does not pass for a complete one,
// but the file is still closed.
bool StreamWriter::close() {
    State& s = *state_;
    if (s.closed) return !s.failed;
    bool ok = !s.failed;
    if (ok)
        ok = s.begin_record(format::RecordType::end, format::kEndPayloadSize) &&
             s.put_payload_u32(s.tasks) && s.put_payload_u32(s.events) && s.end_record();
#ifdef VELD_HAVE_ZSTD
    // Ends the zstd frame, which must come after the end record because that record is part of the
    // compressed stream.
    if (ok && s.compress) ok = s.compress_bytes(nullptr, 0, ZSTD_e_end);
#endif
    s.closed = true;
    // Closing can be what writes the last buffered bytes, so its result counts. An earlier failure
    // keeps its own message, as `ok` is then already false.
    if (s.file != nullptr && platform::file_calls().close(s.file) != 0 && ok)
        ok = s.fail("cannot write capture " + s.path + ": " + format::system_reason(errno));
    s.file = nullptr;
    return ok;
}

const std::string& StreamWriter::error() const {
    return state_->error;
}
bool StreamWriter::compressed() const {
    return state_->compress;
}
const std::string& StreamWriter::path() const {
    return state_->path;
}

bool zstd_available() {
#ifdef VELD_HAVE_ZSTD
    return true;
#else
    return false;
#endif
}

}  // namespace veld::capture
