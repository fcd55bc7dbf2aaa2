// The recorder's writer thread: the host's thread hands it what a task changed, and
// it compresses and writes the capture (capture/capture_writer.h), flushing so that
// what is on disk is never more than about a second behind the game.
//
// The host's thread never waits on the disk unless the queue is full; then it waits
// while the writer still makes progress. A writer that fails, or makes no progress
// for kStallSeconds with the queue full, stops the capture: from then on every call
// refuses, and failure() says why, so the recorder tells the user once. Nothing is
// dropped without that.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "capture/capture_writer.h"
#include "platform/platform.h"
#include "recorder/change_tracker.h"

namespace veld::recorder {

class CaptureThread {
  public:
    // The clock of the flushes and of the stall; none: the system's steady clock. A
    // test hands one it moves itself.
    using Now = std::chrono::steady_clock::time_point (*)();

    // Takes the writer over and starts the thread. `queue_limit`: bytes that may wait.
    CaptureThread(std::unique_ptr<capture::StreamWriter> writer, std::size_t queue_limit,
                  Now now = nullptr);
    // stop().
    ~CaptureThread();
    CaptureThread(const CaptureThread&) = delete;
    CaptureThread& operator=(const CaptureThread&) = delete;

    // An empty batch for the next task: the buffers of one already written.
    ChangeBatch take_batch();
    // Each false once the capture has stopped.
    bool initial_rdram(std::vector<std::uint8_t> image);
    bool task(ChangeBatch changes, const AudioTask& header);
    bool ai_event(capture::AiEvent event, const capture::AiRegisters& registers,
                  std::vector<std::uint8_t> buffer);

    // The reason the capture stopped, or nullopt while it records.
    std::optional<std::string> failure() const;
    // Blocks until the capture has stopped, by a failure or by stop(): for a caller
    // that must see the writer's failure before it goes on.
    void wait_stopped();
    // Writes everything queued, closes the capture and ends the thread. The failure,
    // if any, stays readable.
    void stop();
    // Whether the capture stopped because the writer made no progress: it may be
    // stuck in the system for good, so stop() could wait for ever.
    bool stalled() const;
    // Tells the thread to end once it comes back, without waiting for it. The object
    // must then outlive the thread: the owner gives it up for good.
    void abandon();

    static constexpr int kStallSeconds = 10;

  private:
    struct Item {
        enum class Kind { initial, task, ai } kind = Kind::task;
        ChangeBatch changes;  // initial: bytes only; ai: the buffer in bytes
        AudioTask header{};
        capture::AiEvent event{};
        capture::AiRegisters registers{};
        std::size_t size() const { return changes.bytes.size() + 8 * changes.runs.size() + 64; }
    };
    bool push(Item item);
    void run();
    bool write(Item& item, std::vector<capture::ChangeView>& views);

    std::unique_ptr<capture::StreamWriter> writer_;
    const std::size_t queue_limit_;
    const Now now_;
    mutable platform::Mutex mutex_;
    platform::CondVar work_;  // items queued, or stopping
    platform::CondVar room_;  // an item written, or the capture stopped
    std::deque<Item> queue_;
    std::vector<ChangeBatch> spare_;  // buffers of written tasks, for take_batch
    std::size_t queued_bytes_ = 0;
    std::uint64_t written_ = 0;  // items done, to tell progress from a stall
    bool stopping_ = false;
    bool stalled_ = false;
    std::optional<std::string> failure_;
    std::unique_ptr<platform::Thread> thread_;
};

}  // namespace veld::recorder
