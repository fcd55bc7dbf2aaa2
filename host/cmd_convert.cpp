// veld-host convert IN OUT: rewrite a capture in either version, compressed or
// not, a record at a time.
#include <cstdio>

#include "host/capture_input.h"
#include "host/cli.h"
#include "host/file_bytes.h"
#include "host/output_file.h"

namespace veld::host {

int cmd_convert(int argc, char** argv) {
    Args args(argc, argv, 1);
    if (args.wants_help()) {
        std::printf(
            "usage: veld-host convert IN OUT [--no-compress] [--version 1|2]\n"
            "Reads the capture IN (either version) and writes it to OUT in version 2 (a\n"
            "stream that survives being cut) or, with --version 1, in the first version,\n"
            "its records compressed with zstd unless --no-compress is given. Version 1\n"
            "holds no audio interface events. A capture that was cut is written up to\n"
            "its last whole record, and closed. A build without zstd (a Windows build\n"
            "made where Debian's zstd source could not be had) says so for a compressed\n"
            "capture. IN may be - for standard input, OUT - for standard output. OUT\n"
            "appears only once complete; a failed convert leaves nothing behind.\n");
        return kExitOk;
    }
    CaptureWriteOptions options;
    options.compress = !args.flag("--no-compress");
    if (const auto v = args.value("--version")) {
        if (*v != "1" && *v != "2")
            throw UsageError{"--version must be 1 or 2, not \"" + *v + "\""};
        options.version = static_cast<std::uint16_t>(*v == "1" ? 1 : 2);
    }
    const std::vector<std::string> files = args.positional();
    if (files.size() != 2) throw UsageError{"expected IN and OUT"};
    if (options.compress && !zstd_available()) {
        error_line("convert: this build has no zstd; add --no-compress");
        return kExitFailure;
    }
    OutputFile out(files[1], "capture");
    const CaptureInput input = CaptureInput::open(files[0]);
    capture::convert_capture([&] { return input.reader(); },
                             [&](std::span<const std::uint8_t> bytes) {
                                 out.write(bytes);
                                 return true;
                             },
                             options, file_label(files[1]));
    out.commit();
    if (input.summary().cut) error_line("convert: note: " + input.cut_message("wrote"));
    return kExitOk;
}

}  // namespace veld::host
