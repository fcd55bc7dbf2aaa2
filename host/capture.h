// Captures as veld-host uses them: the capture library's model, reader and writer
// (capture/, layout in docs/capture-format.md) under the host's names, and the
// whole-file forms the demo and the tests use.
#pragma once

#include <string>

#include "capture/capture_model.h"

namespace veld::host {

using capture::Capture;
using capture::CaptureError;
using capture::CaptureEvent;
using capture::CaptureTask;
using capture::CaptureWriteOptions;
using capture::parse_capture;
using capture::RdramChange;
using capture::serialize_capture;
using capture::zstd_available;

constexpr std::size_t kCommandSetHintSize = capture::format::kCommandSetHintSize;

// Whole-file forms. read_capture throws CaptureError for a damaged capture (a cut
// version 2 capture reads as far as it goes) and std::runtime_error when the file
// cannot be opened.
Capture read_capture(const std::string& path);
void write_capture(const std::string& path, const Capture& capture,
                   const CaptureWriteOptions& options = {});

}  // namespace veld::host
