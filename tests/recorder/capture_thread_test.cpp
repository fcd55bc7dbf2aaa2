// The recorder's writer thread against a writer the test holds: its sink waits at a
// gate the test opens, and the thread's clock is the test's. The queue at exactly
// its limit and one past it; the stall stop, a clock's ten seconds after the last
// progress; the thread's own flush, half a second after the last record.
#include "recorder/capture_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>

#include "capture/capture_reader.h"

namespace veld::recorder {
namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

// The thread's clock: it stands still unless the test gives it a step, and then
// moves on by the step each time the thread reads it. Time passes only as the
// thread looks, so however the machine schedules the thread, it sees the same.
std::atomic<Clock::rep> g_ticks{0};
std::atomic<Clock::rep> g_step{0};
Clock::time_point test_now() {
    const Clock::rep step = g_step.load();
    return Clock::time_point{Clock::duration{g_ticks.fetch_add(step) + step}};
}
// Sets the step for the life of the object.
class Ticking {
  public:
    explicit Ticking(Clock::duration step) { g_step = step.count(); }
    ~Ticking() { g_step = 0; }
    Ticking(const Ticking&) = delete;
    Ticking& operator=(const Ticking&) = delete;
};

// The writer's bytes go through a sink that waits while the gate is shut; the test
// knows when the writer thread is waiting there.
class Gate {
  public:
    bool pass(std::span<const std::uint8_t> bytes) {
        std::unique_lock<std::mutex> lock(mutex_);
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
        --waiting_;
        written_.insert(written_.end(), bytes.begin(), bytes.end());
        changed_.notify_all();
        return true;
    }
    void shut() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = false;
    }
    void open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Until the writer thread waits at the shut gate.
    void until_held() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return waiting_ > 0; });
    }
    Bytes written() {
        std::lock_guard<std::mutex> lock(mutex_);
        return written_;
    }
    // Until what passed the gate satisfies `enough`, looked at after each write.
    template <typename Enough>
    void until_written(Enough enough) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return enough(written_); });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = true;
    int waiting_ = 0;
    Bytes written_;
};

// A task whose queue entry is exactly `size` bytes (a run of size - 72 bytes).
ChangeBatch batch_of(std::size_t size) {
    ChangeBatch b;
    const std::size_t bytes = size - 64 - 8;
    b.runs.push_back({0, static_cast<std::uint32_t>(bytes)});
    b.bytes.assign(bytes, 0x5A);
    return b;
}

AudioTask numbered(std::uint32_t n) {
    AudioTask h{};
    h.list_size = n;
    return h;
}

// A push while the thread's clock moves a second at each look: a push that waits
// for room meets the stall after ten of its looks, one that does not returns at once.
bool push_while_the_clock_runs(CaptureThread& thread, ChangeBatch batch, std::uint32_t n) {
    const Ticking ticking(std::chrono::seconds(1));
    return thread.task(std::move(batch), numbered(n));
}

std::vector<std::uint32_t> tasks_in(const Bytes& bytes) {
    auto reader = capture::StreamReader::from_bytes(bytes, "the held writer");
    capture::RecordView record;
    std::vector<std::uint32_t> tasks;
    while (reader->next(record)) {
        if (record.kind == capture::RecordKind::task) tasks.push_back(record.header.list_size);
    }
    return tasks;
}

struct Held : ::testing::Test {
    static constexpr std::size_t kLimit = 4096;
    Gate gate;
    std::unique_ptr<CaptureThread> thread;
    void SetUp() override {
        std::string error;
        auto writer = capture::StreamWriter::create_on(
            [this](std::span<const std::uint8_t> b) { return gate.pass(b); }, "the held writer",
            {.command_set = "rsp00", .compress = false}, error);
        ASSERT_NE(writer, nullptr) << error;
        thread = std::make_unique<CaptureThread>(std::move(writer), kLimit, test_now);
    }
    void TearDown() override {
        gate.open();  // on every path: the thread's end joins it
        thread.reset();
    }
    // Task 0 taken by the writer thread and held in the sink: it still counts in the
    // queue until it is written.
    void hold_the_first_task() {
        gate.shut();
        ASSERT_TRUE(thread->task(batch_of(128), numbered(0)));
        gate.until_held();
    }
};

TEST_F(Held, APushThatBringsTheQueueExactlyToItsLimitIsTakenAtOnce) {
    hold_the_first_task();
    ASSERT_TRUE(thread->task(batch_of(1024), numbered(1)));  // the queue was empty
    // 128 + 1024 + the rest: exactly the limit.
    EXPECT_TRUE(push_while_the_clock_runs(*thread, batch_of(kLimit - 128 - 1024), 2));
    EXPECT_EQ(thread->failure(), std::nullopt);
    EXPECT_FALSE(thread->stalled());
    gate.open();
    thread->stop();
    EXPECT_EQ(thread->failure(), std::nullopt);
    // Every task is in the capture, in order.
    EXPECT_EQ(tasks_in(gate.written()), (std::vector<std::uint32_t>{0, 1, 2}));
}

TEST_F(Held, APushOnePastTheLimitWaitsAndAStuckWriterStopsTheCapture) {
    hold_the_first_task();
    ASSERT_TRUE(thread->task(batch_of(1024), numbered(1)));
    ASSERT_TRUE(thread->task(batch_of(kLimit - 128 - 1024 - 72), numbered(2)));
    // One byte more than there is room for: it waits, the writer gets nowhere, and
    // ten seconds on the thread's clock stop the capture.
    EXPECT_FALSE(push_while_the_clock_runs(*thread, batch_of(73), 3));
    EXPECT_TRUE(thread->stalled());
    const std::optional<std::string> failure = thread->failure();
    ASSERT_TRUE(failure.has_value());
    EXPECT_NE(failure->find("the disk did not keep up with the recording (nothing written for 10 "
                            "seconds) to the held writer"),
              std::string::npos)
        << *failure;
    EXPECT_FALSE(thread->task(batch_of(128), numbered(4)));  // stopped for good
}

TEST_F(Held, AWriterThatGetsOnIsNotStalledHoweverLongTheWait) {
    hold_the_first_task();
    ASSERT_TRUE(thread->task(batch_of(kLimit - 128), numbered(1)));
    // Full: the next push waits; the writer is let go, and room comes before the
    // clock moves, so it is taken.
    auto done =
        std::async(std::launch::async, [this] { return thread->task(batch_of(128), numbered(2)); });
    gate.open();
    EXPECT_TRUE(done.get());
    EXPECT_FALSE(thread->stalled());
}

// Records that stop coming (the game paused) are flushed by the thread itself once
// half a second has passed on its clock since the last flush: a compressed capture
// holds them decodable only then. Without that flush the test waits until CTest
// ends it.
TEST(CaptureThreadFlush, TheLastRecordsAreFlushedHalfASecondOnTheThreadsClock) {
    Gate gate;
    std::string error;
    auto writer = capture::StreamWriter::create_on(
        [&gate](std::span<const std::uint8_t> b) { return gate.pass(b); }, "the held writer",
        {.command_set = "rsp00", .compress = true}, error);
    ASSERT_NE(writer, nullptr) << error;
    CaptureThread thread(std::move(writer), 1 << 20, test_now);
    // Both queued on a clock that stands still: written with no flush of their own.
    ASSERT_TRUE(thread.task(batch_of(200), numbered(0)));
    ASSERT_TRUE(thread.task(batch_of(200), numbered(1)));
    // Then a tenth of a second at each look: the thread, idle, finds half a second
    // gone after a few looks and flushes.
    const Ticking ticking(std::chrono::milliseconds(100));
    gate.until_written([](const Bytes& bytes) { return tasks_in(bytes).size() >= 2; });
    EXPECT_EQ(tasks_in(gate.written()), (std::vector<std::uint32_t>{0, 1}));
    thread.stop();
    EXPECT_EQ(thread.failure(), std::nullopt);
}

}  // namespace
}  // namespace veld::recorder
