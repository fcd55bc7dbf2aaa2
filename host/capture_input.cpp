// Captures as commands read them (capture_input.h).
#include "host/capture_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "host/file_bytes.h"
#include "host/stop_request.h"
#include "platform/file_calls.h"

namespace veld::host {

struct CaptureInput::Spool {
    std::FILE* file = nullptr;  // a temporary file of the system's, gone when closed
    ~Spool() {
        if (file != nullptr) platform::file_calls().close(file);
    }
};

namespace {

// The reader's view of a stop: Ctrl-C reaches it within one block of its work.
const capture::ReadOptions kReadOptions{.poll = check_stop};

}  // namespace

bool read_once(const std::string& path) {
    if (path == "-") return true;
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    return !ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
           !std::filesystem::is_directory(status);
}

namespace {

// An input that can be read only once, copied to a temporary file.
std::shared_ptr<const CaptureInput::Spool> spool(const std::string& path) {
    const FileHandle in = open_input(path, "capture");  // in binary
    const std::string label = file_label(path);
    const platform::FileCalls& files = platform::file_calls();
    auto spool = std::make_shared<CaptureInput::Spool>();
    spool->file = files.temporary();
    if (spool->file == nullptr)
        throw std::runtime_error("cannot make a temporary file for " + label + ": " +
                                 reason(errno));
    std::vector<char> buffer(1 << 16);
    std::size_t n = 0;
    int write_error = 0;  // the first write that failed: the rest is read, not kept
    errno = 0;
    while ((n = files.read(buffer.data(), 1, buffer.size(), in.get())) > 0) {
        check_stop();
        if (write_error == 0 && files.write(buffer.data(), 1, n, spool->file) != n)
            write_error = errno ? errno : EIO;
        errno = 0;
    }
    if (files.failed(in.get()) != 0) {
        const int error = errno;
        check_stop();  // a stop that broke the read off is what happened
        throw std::runtime_error("cannot read " + label + ": " + reason(error ? error : EIO));
    }
    if (write_error == 0 && files.flush(spool->file) != 0) write_error = errno ? errno : EIO;
    if (write_error != 0)
        throw std::runtime_error("cannot keep a copy of " + label + ": " + reason(write_error));
    return spool;
}

}  // namespace

std::string capture_display_name(const std::string& path) {
    return path == "-" ? "standard input" : path;
}

CaptureSummary summarize(capture::StreamReader& reader) {
    CaptureSummary s;
    s.header = reader.header();
    capture::RecordView v;
    std::uint64_t event = 0;
    while (reader.next(v)) {
        check_stop();
        if (v.kind == capture::RecordKind::task) ++s.tasks;
        if (v.kind != capture::RecordKind::ai_event) continue;
        const std::uint64_t number = event++;
        if (v.event == capture::AiEvent::dac_rate_changed) {
            ++s.dac_rate_events;
            continue;
        }
        ++s.buffer_events;
        if (!capture::plausible_dac_rate(v.registers.dac_rate)) {
            if (s.skipped_buffers++ == 0) {
                s.first_skipped_event = number;
                s.first_skipped_dac_rate = v.registers.dac_rate;
            }
            continue;
        }
        s.buffer_bytes += v.buffer.size();
        s.buffer_frames += v.buffer.size() / 4;
        s.buffer_seconds += static_cast<double>(v.buffer.size() / 4) /
                            capture::dac_sample_rate(v.registers.dac_rate);
        if (!s.first_buffer_dac_rate) s.first_buffer_dac_rate = v.registers.dac_rate;
        if (*s.first_buffer_dac_rate != v.registers.dac_rate) s.dac_rate_varies = true;
    }
    s.file_size = reader.bytes_read();
    s.cut = reader.cut();
    return s;
}

std::string skipped_buffers_message(const CaptureSummary& s) {
    if (s.skipped_buffers == 0) return {};
    char rate[16];
    std::snprintf(rate, sizeof rate, "0x%x", s.first_skipped_dac_rate);
    std::string text = "audio interface event " + std::to_string(s.first_skipped_event) +
                       " (AiLenChanged) has the DAC rate register " + rate +
                       ", which no console plays (" + std::to_string(capture::kMinDacRate) +
                       " to " + std::to_string(capture::kMaxDacRate) + "): its buffer is left out";
    if (s.skipped_buffers > 1)
        text += ", and " + std::to_string(s.skipped_buffers - 1) + " more such buffers";
    return text;
}

CaptureInput CaptureInput::open(const std::string& path) {
    CaptureInput in;
    in.name_ = capture_display_name(path);
    if (read_once(path))
        in.spool_ = spool(path);
    else
        in.path_ = path;
    auto reader = in.reader();
    in.summary_ = summarize(*reader);
    return in;
}

CaptureInput CaptureInput::of(const Capture& capture) {
    CaptureInput in;
    in.name_ = "capture";
    try {
        in.bytes_ = std::make_shared<const std::vector<std::uint8_t>>(
            serialize_capture(capture, {.compress = false}));
    } catch (const std::invalid_argument& e) {
        // A capture built in memory that breaks the format's rules is not replayed.
        throw std::runtime_error(std::string("the capture cannot be replayed: ") + e.what());
    }
    auto reader = in.reader();
    in.summary_ = summarize(*reader);
    return in;
}

std::unique_ptr<capture::StreamReader> CaptureInput::reader() const {
    if (bytes_) return capture::StreamReader::from_bytes(*bytes_, name_, kReadOptions);
    if (spool_) {
        std::rewind(spool_->file);
        return capture::StreamReader::from_stream(spool_->file, name_, kReadOptions);
    }
    return open_capture_reader(path_);
}

std::unique_ptr<capture::StreamReader> open_capture_reader(const std::string& path) {
    FileHandle file = open_input(path, "capture");
    if (path == "-")
        return capture::StreamReader::from_stream(file.get(), file_label(path), kReadOptions);
    return capture::StreamReader::adopt(file.release(), file_label(path), kReadOptions);
}

std::string CaptureInput::cut_message(const char* what_is_done) const {
    const auto& cut = summary_.cut;
    if (!cut) return {};
    const char* space = summary_.header.compressed ? " of the decompressed records" : "";
    return name_ + " was cut at byte " + std::to_string(cut->file_size) + " (" + cut->where +
           ", at byte " + std::to_string(cut->record_offset) + space + "): " + what_is_done +
           " the " + std::to_string(summary_.tasks) + " whole tasks and " +
           std::to_string(summary_.dac_rate_events + summary_.buffer_events) +
           " audio interface events before it";
}

}  // namespace veld::host
