// veld-host convert IN OUT: rewrite a capture, compressed or not.
#include <cstdio>

#include "host/capture.h"
#include "host/cli.h"
#include "host/output_file.h"

namespace veld::host {

int cmd_convert(int argc, char** argv) {
    Args args(argc, argv, 1);
    if (args.wants_help()) {
        std::printf(
            "usage: veld-host convert IN OUT [--no-compress]\n"
            "Reads the capture IN and writes it to OUT, its body compressed with zstd\n"
            "unless --no-compress is given. The Windows build has no zstd: it reads and\n"
            "writes only uncompressed captures, so convert zstd ones with the Linux build.\n"
            "IN may be - for standard input, OUT - for standard output. OUT appears only\n"
            "once complete; a failed convert leaves nothing behind.\n");
        return kExitOk;
    }
    CaptureWriteOptions options;
    options.compress = !args.flag("--no-compress");
    const std::vector<std::string> files = args.positional();
    if (files.size() != 2) throw UsageError{"expected IN and OUT"};
    if (options.compress && !zstd_available()) {
        error_line("convert: this build has no zstd; add --no-compress");
        return kExitFailure;
    }
    OutputFile out(files[1], "capture");
    const Capture capture = read_capture(files[0]);
    out.write(serialize_capture(capture, options));
    out.commit();
    return kExitOk;
}

}  // namespace veld::host
