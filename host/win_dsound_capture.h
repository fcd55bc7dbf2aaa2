// Windows build: a recording DirectSound of the host's own, handed to a loaded
// plug-in in place of the system's by redirecting the plug-in's import of
// DSOUND.dll!DirectSoundCreate, and the import of every other library loaded by then
// (a plug-in that wraps another, as the recorder does, has the inner one play). The
// secondary buffers it creates keep what the
// plug-in writes, and every Unlock appends the written regions, in order, to the
// recording: the same bytes the plug-in's stream appended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/win_imports.h"

namespace veld::host {

class DsoundCapture {
  public:
    // Patches the import table of the loaded module (an HMODULE) and of every other
    // library in the process that imports it. Throws std::runtime_error when the
    // module does not import DirectSoundCreate from DSOUND.dll and no other library
    // does. One capture at a time.
    explicit DsoundCapture(void* module);
    // Puts the original import back.
    ~DsoundCapture();
    DsoundCapture(const DsoundCapture&) = delete;
    DsoundCapture& operator=(const DsoundCapture&) = delete;

    // How many bytes have been recorded so far.
    std::size_t size() const;
    // The bytes recorded so far; the recording starts again empty.
    std::vector<std::uint8_t> take();

  private:
    std::vector<std::unique_ptr<ImportPatch>> patches_;
};

}  // namespace veld::host
