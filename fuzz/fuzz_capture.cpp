// veld-host's capture reader on arbitrary bytes: a capture is either refused with a
// CaptureError or read into records that keep the format's range rules, and what was
// read writes back and reads again to the same records.
#include <cstdint>
#include <span>

#include "fuzz/fuzz_support.h"
#include "host/capture.h"

using namespace veld;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    host::Capture capture;
    try {
        capture = host::parse_capture(std::span<const std::uint8_t>(data, size));
    } catch (const host::CaptureError& e) {
        fuzz::check(e.what() != nullptr && e.what()[0] != '\0', "refusal without a reason");
        return 0;
    }
    fuzz::check(capture.command_set.size() < host::kCommandSetHintSize,
                "command set hint too long");
    fuzz::check(capture.initial_rdram.size() <= kRdramSize, "initial RDRAM above the image");
    for (const host::CaptureTask& task : capture.tasks)
        for (const host::RdramChange& change : task.changes)
            fuzz::check(
                change.offset <= kRdramSize && change.bytes.size() <= kRdramSize - change.offset,
                "change reaching past the image");

    host::CaptureWriteOptions plain;
    plain.compress = false;
    const auto bytes = host::serialize_capture(capture, plain);
    fuzz::check(host::parse_capture(bytes) == capture, "capture does not read back as written");
    return 0;
}
