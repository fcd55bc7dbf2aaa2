// The progress bar of veld-host's long commands (render, demo): drawn on stderr when
// it is a terminal, nothing when piped or under --quiet.
#pragma once

#include <cstddef>
#include <string>

namespace veld::host {

class ProgressBar {
  public:
    // `label` goes before the bar, padded to 9 characters; empty for none.
    explicit ProgressBar(bool quiet, const std::string& label = {});
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // Redraws only when the bar grows by a step, and always at the end.
    void operator()(std::size_t done, std::size_t total);

  private:
    bool shown_;
    bool drawn_ = false;
    std::size_t last_ = 0;
    std::string prefix_;  // the padded label and a blank, or nothing
};

}  // namespace veld::host
