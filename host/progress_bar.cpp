#include "host/progress_bar.h"

#include <cstdio>

#include "platform/host_system.h"

namespace veld::host {
namespace {

bool stderr_is_terminal() {
    return platform::is_terminal(stderr);
}

}  // namespace

ProgressBar::ProgressBar(bool quiet, const std::string& label)
    : shown_(!quiet && stderr_is_terminal()),
      prefix_(label.empty()
                  ? std::string()
                  : label + std::string(label.size() < 9 ? 9 - label.size() : 0, ' ') + ' ') {}

ProgressBar::~ProgressBar() {
    if (shown_ && drawn_) std::fputc('\n', stderr);
}

void ProgressBar::operator()(std::size_t done, std::size_t total) {
    if (!shown_ || total == 0) return;
    constexpr std::size_t kWidth = 40;
    const std::size_t filled = done * kWidth / total;
    if (drawn_ && filled == last_ && done != total) return;
    last_ = filled;
    drawn_ = true;
    std::fprintf(stderr, "\r%s[%-*.*s] %zu/%zu tasks", prefix_.c_str(), static_cast<int>(kWidth),
                 static_cast<int>(filled), "########################################", done, total);
    std::fflush(stderr);
}

}  // namespace veld::host
