// Reading captures of either version (docs/capture-format.md) one record at a time.
//
// A reader holds one record at a time, never the whole capture: its memory is at
// most one record's payload (16 MB), the zstd window (at most 16 MB) and small
// buffers, whatever the file's header, counts or compressed body claim. A version
// 2 capture that was cut short reads up to its last whole record and then says
// where it was cut (cut()); damage in either version throws CaptureError.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "capture/capture_writer.h"

namespace veld::capture {

// A capture that cannot be read: damaged, or compressed where this build has no
// zstd. what() names the byte offset at fault (of the file, or of the
// decompressed stream, and says which); offset() is that number.
class CaptureError : public std::runtime_error {
  public:
    CaptureError(const std::string& message, std::uint64_t offset)
        : std::runtime_error(message), offset_(offset) {}
    std::uint64_t offset() const { return offset_; }

  private:
    std::uint64_t offset_;
};

struct CaptureHeader {
    std::uint16_t version = 0;  // 1 or 2
    bool compressed = false;
    // The writer recorded every audio interface call the host made (version 2 header
    // flag bit 1): a replay makes no call of its own, its first DAC rate included.
    bool every_ai_call = false;
    std::string command_set;  // the hint: "rsp00", "extended", "" or another text
};

// Where a cut capture stops: every record before `record_offset` is whole.
struct CutPoint {
    std::uint64_t file_size = 0;  // where the file ends
    // Where the first incomplete record starts: a file offset, or with zstd an
    // offset in the decompressed records.
    std::uint64_t record_offset = 0;
    std::string where;  // "inside a task record", "after the last whole record", ...
};

enum class RecordKind { initial_rdram, task, ai_event };

// One record; the views stay valid until the next call of next().
struct RecordView {
    RecordKind kind = RecordKind::task;
    std::span<const std::uint8_t> image;  // initial_rdram
    ChangeList changes;                   // task
    AudioTask header{};                   // task
    AiEvent event = AiEvent::dac_rate_changed;
    AiRegisters registers{};
    std::span<const std::uint8_t> buffer;  // ai_event: the buffer bytes (host image order)
};

// What a reader may be asked besides the bytes.
struct ReadOptions {
    // Called before every block of work (each read from the file, each step of the
    // zstd decoder, which makes at most 128 KB): a caller that must stop (Ctrl-C)
    // throws from here, so however the input is made the reader lets go within one
    // block. Also called when a read was interrupted by a signal, which is then
    // retried.
    std::function<void()> poll{};
    // The most "nothing" that may lie between records: zero bytes after the last
    // whole record, or compressed bytes that decode to nothing (empty zstd blocks).
    // A capture with more is damaged: no writer makes it.
    std::uint64_t nothing_limit = std::uint64_t{1} << 30;  // 1 GB
};

class StreamReader {
  public:
    // Opens the file and reads its header. std::runtime_error "cannot open capture
    // PATH: <reason>"; CaptureError for a header that is damaged or cut.
    static std::unique_ptr<StreamReader> open(const std::string& path,
                                              const ReadOptions& options = {});
    // The same over a stream the caller keeps open (standard input), named `name`.
    static std::unique_ptr<StreamReader> from_stream(std::FILE* stream, const std::string& name,
                                                     const ReadOptions& options = {});
    // The same over a file the caller opened, which the reader closes.
    static std::unique_ptr<StreamReader> adopt(std::FILE* file, const std::string& name,
                                               const ReadOptions& options = {});
    // The same over bytes in memory that outlive the reader.
    static std::unique_ptr<StreamReader> from_bytes(std::span<const std::uint8_t> bytes,
                                                    const std::string& name,
                                                    const ReadOptions& options = {});
    ~StreamReader();

    const CaptureHeader& header() const;
    // The next record; false at the end of the capture, where cut() tells a
    // capture that was closed from one that was cut. Throws CaptureError (its
    // message starts with the capture's name) for damage.
    bool next(RecordView& record);
    // After next() returned false: where the capture was cut, or nullopt when it
    // ended as a closed capture does.
    const std::optional<CutPoint>& cut() const;
    // What has been read so far.
    std::uint64_t tasks() const;
    std::uint64_t events() const;
    std::uint64_t bytes_read() const;  // of the file

    struct State;

  private:
    explicit StreamReader(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// Whether a file's first bytes (at least the magic's 8) are the capture magic, of
// any version.
bool begins_as_capture(std::span<const std::uint8_t> head);

// The sample rate a DAC rate register gives on an NTSC console.
constexpr std::uint32_t kNtscAudioClock = 48681812;
constexpr double dac_sample_rate(std::uint32_t dac_rate) {
    return static_cast<double>(kNtscAudioClock) / (static_cast<double>(dac_rate) + 1.0);
}

// The DAC rate registers a console's audio interface plays: the register holds 14
// bits, and a divider below 127 would ask for more than 380 kHz. A capture's buffer
// with another value (damage, or a broken recorder) has no sample rate to write.
constexpr std::uint32_t kMinDacRate = 127, kMaxDacRate = 0x3FFF;
constexpr bool plausible_dac_rate(std::uint32_t dac_rate) {
    return dac_rate >= kMinDacRate && dac_rate <= kMaxDacRate;
}

}  // namespace veld::capture
