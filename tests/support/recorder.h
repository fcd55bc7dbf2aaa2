// Recording what the private sound server plays (scripts/with-sound-server): a
// `parec` on the null sink's monitor, writing a WAV file, started and stopped by
// the test itself. Only meaningful when VELD_SOUND_SERVER is set.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tests/support/child_process.h"

namespace veld::test {

// Whether the tests run under scripts/with-sound-server.
bool sound_server_available();

class Recording {
  public:
    // Starts `parec -d <source> --file-format=wav` into `path` at `rate`, stereo s16le.
    // `latency_ms` other than 0 asks parec to follow the sink that closely (its default
    // holds back a second or more, lost when it is stopped).
    Recording(const std::string& path, unsigned rate = 44100,
              const std::string& source = "capture.monitor", unsigned latency_ms = 0);
    ~Recording();
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    bool started() const { return child_ != nullptr && child_->started(); }
    // Stops the recorder (SIGINT, so it finishes the file) and waits for it (a
    // minute at most, then it is killed). True when it ended by that signal or
    // with exit code 0.
    bool stop();

    // Blocks until the recording's file holds more than `bytes`, woken by the file's
    // own changes (inotify), not by a clock: the sound server's sink makes samples
    // at its rate whether anything plays or not, so a count of bytes is a span of
    // the server's time. False when the recorder ends first.
    bool wait_until_holds(std::uintmax_t bytes) const;

  private:
    std::string path_;
    std::unique_ptr<ChildProcess> child_;
};

}  // namespace veld::test
