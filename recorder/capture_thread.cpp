// The writer thread's loop and the queue between it and the host's thread.
#include "recorder/capture_thread.h"

#include <chrono>

namespace veld::recorder {
namespace {

using Clock = std::chrono::steady_clock;
// Flushed at least this often while records come, and after the last one: a cut or
// killed recording loses less than a second.
constexpr auto kFlushEvery = std::chrono::milliseconds(500);
constexpr std::uint32_t kWakeMs = 50;
constexpr std::size_t kSpareBatches = 8;

}  // namespace

CaptureThread::CaptureThread(std::unique_ptr<capture::StreamWriter> writer, std::size_t queue_limit,
                             Now now)
    : writer_(std::move(writer)),
      queue_limit_(queue_limit),
      now_(now != nullptr ? now : [] { return Clock::now(); }) {
    thread_ = std::make_unique<platform::Thread>([this] { run(); });
}

CaptureThread::~CaptureThread() {
    stop();
}

ChangeBatch CaptureThread::take_batch() {
    platform::ScopedLock lock(mutex_);
    if (spare_.empty()) return {};
    ChangeBatch batch = std::move(spare_.back());
    spare_.pop_back();
    batch.clear();
    return batch;
}

bool CaptureThread::push(Item item) {
    const std::size_t size = item.size();
    platform::ScopedLock lock(mutex_);
    // A full queue: wait while the writer gets on; a writer that has stopped getting
    // on for kStallSeconds stops the capture.
    std::uint64_t seen = written_;
    Clock::time_point since = now_();
    while (!failure_ && !stopping_ && !queue_.empty() && queued_bytes_ + size > queue_limit_) {
        room_.wait_for(lock, kWakeMs);
        if (written_ != seen) {
            seen = written_;
            since = now_();
        } else if (now_() - since >= std::chrono::seconds(kStallSeconds)) {
            stalled_ = true;
            failure_ = "the disk did not keep up with the recording (nothing written for " +
                       std::to_string(kStallSeconds) + " seconds) to " + writer_->path();
        }
    }
    if (failure_ || stopping_) return false;
    queued_bytes_ += size;
    queue_.push_back(std::move(item));
    // The writer looks every kWakeMs; waking it for each task would cost the host's
    // thread a system call a task. Only a queue filling up calls it at once.
    if (queued_bytes_ > queue_limit_ / 4) work_.notify_all();
    return true;
}

bool CaptureThread::initial_rdram(std::vector<std::uint8_t> image) {
    Item item;
    item.kind = Item::Kind::initial;
    item.changes.bytes = std::move(image);
    return push(std::move(item));
}

bool CaptureThread::task(ChangeBatch changes, const AudioTask& header) {
    Item item;
    item.kind = Item::Kind::task;
    item.changes = std::move(changes);
    item.header = header;
    return push(std::move(item));
}

bool CaptureThread::ai_event(capture::AiEvent event, const capture::AiRegisters& registers,
                             std::vector<std::uint8_t> buffer) {
    Item item;
    item.kind = Item::Kind::ai;
    item.event = event;
    item.registers = registers;
    item.changes.bytes = std::move(buffer);
    return push(std::move(item));
}

std::optional<std::string> CaptureThread::failure() const {
    platform::ScopedLock lock(mutex_);
    return failure_;
}

void CaptureThread::wait_stopped() {
    platform::ScopedLock lock(mutex_);
    while (!failure_ && !stopping_) room_.wait_for(lock, kWakeMs);
}

bool CaptureThread::stalled() const {
    platform::ScopedLock lock(mutex_);
    return stalled_;
}

void CaptureThread::abandon() {
    platform::ScopedLock lock(mutex_);
    stopping_ = true;
    work_.notify_all();
}

void CaptureThread::stop() {
    {
        platform::ScopedLock lock(mutex_);
        stopping_ = true;
        work_.notify_all();
        room_.notify_all();
    }
    thread_.reset();  // joins
}

bool CaptureThread::write(Item& item, std::vector<capture::ChangeView>& views) {
    const std::span<const std::uint8_t> bytes(item.changes.bytes);
    switch (item.kind) {
        case Item::Kind::initial:
            return writer_->initial_rdram(bytes);
        case Item::Kind::ai:
            return writer_->ai_event(item.event, item.registers, bytes);
        case Item::Kind::task:
            break;
    }
    views.clear();
    std::size_t at = 0;
    for (const ChangeBatch::Run& run : item.changes.runs) {
        views.push_back({run.offset, bytes.subspan(at, run.length)});
        at += run.length;
    }
    return writer_->task(views, item.header);
}

void CaptureThread::run() {
    std::vector<capture::ChangeView> views;
    Clock::time_point last_flush = now_();
    bool unflushed = false;
    platform::ScopedLock lock(mutex_);
    for (;;) {
        if (queue_.empty() && !stopping_) work_.wait_for(lock, kWakeMs);
        if (queue_.empty()) {
            if (stopping_) break;
            if (unflushed && !failure_ && now_() - last_flush >= kFlushEvery) {
                lock.unlock();
                const bool ok = writer_->flush();
                lock.lock();
                if (!ok && !failure_) {
                    failure_ = writer_->error();
                    room_.notify_all();
                }
                unflushed = false;
                last_flush = now_();
            }
            continue;
        }
        Item item = std::move(queue_.front());
        queue_.pop_front();
        const bool skip = failure_.has_value();
        lock.unlock();
        bool ok = skip || write(item, views);
        if (ok && !skip && now_() - last_flush >= kFlushEvery) {
            ok = writer_->flush();
            last_flush = now_();
            unflushed = false;
        } else {
            unflushed = unflushed || !skip;
        }
        lock.lock();
        if (!ok && !failure_) failure_ = writer_->error();
        queued_bytes_ -= item.size();
        ++written_;
        if (item.kind == Item::Kind::task && spare_.size() < kSpareBatches)
            spare_.push_back(std::move(item.changes));
        room_.notify_all();
    }
    lock.unlock();
    const bool closed = writer_->close();
    lock.lock();
    if (!closed && !failure_) failure_ = writer_->error();
    room_.notify_all();
}

}  // namespace veld::recorder
