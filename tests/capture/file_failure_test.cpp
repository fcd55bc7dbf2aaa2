// The capture library when the system refuses a file call: every call of each kind
// the writer and the reader make (the first, one in the middle, the last) failed in
// turn with a chosen errno. The writer says "cannot create" or "cannot write" with
// the system's reason, reports no later call as done, and leaves on the disk a
// capture that reads back as the records it took (cut where the failure came). The
// reader says "cannot open" or "cannot read", never that the capture ended or is
// damaged.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "capture/capture_format.h"
#include "capture/capture_reader.h"
#include "capture/capture_writer.h"
#include "platform/platform.h"
#include "tests/support/failing_files.h"
#include "tests/support/temp_dir.h"

namespace veld::capture {
namespace {

using test::FailingFiles;
using test::FileCall;

AudioTask task_header(std::uint32_t n) {
    AudioTask t{};
    t.task_type = 2;
    t.list_address = 0x1000 * n;
    t.list_size = 16;
    return t;
}

// What a writer run made of the steps it was asked.
struct WriterRun {
    bool created = false;
    std::string error;
    std::vector<std::uint32_t> accepted;  // the tasks it said it wrote, by list address
    bool later_step_done = false;         // a step reported done after one failed
    bool closed = false;
};

// A capture of eight tasks, one with a change larger than any buffer, and two audio
// interface events, flushed midway; every step's answer kept.
WriterRun write_capture(const std::string& path, bool compress) {
    WriterRun run;
    WriterOptions options;
    options.compress = compress;
    options.sync = platform::sync_to_disk;
    auto writer = StreamWriter::create(path, options, run.error);
    if (!writer) return run;
    run.created = true;
    std::vector<std::uint8_t> big(300 * 1024);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 13 + 7);
    AiRegisters registers{};
    registers.dac_rate = 1234;
    bool failed = false;
    auto step = [&](bool ok) {
        if (ok && failed) run.later_step_done = true;
        failed = failed || !ok;
        return ok;
    };
    for (std::uint32_t n = 1; n <= 8; ++n) {
        const std::uint8_t small[3] = {1, 2, static_cast<std::uint8_t>(n)};
        const ChangeView change{0x100 * n, n == 3 ? std::span<const std::uint8_t>(big)
                                                  : std::span<const std::uint8_t>(small)};
        if (step(writer->task(std::span(&change, 1), task_header(n))))
            run.accepted.push_back(0x1000 * n);
        if (n == 4) {
            step(writer->ai_event(AiEvent::length_changed, registers, small));
            step(writer->flush());
        }
        if (n == 6) step(writer->ai_event(AiEvent::dac_rate_changed, registers, {}));
    }
    run.closed = writer->close();
    if (run.closed && failed) run.later_step_done = true;
    if (!run.closed) run.error = writer->error();
    return run;
}

// The list addresses of the tasks the file holds, read as any reader would; the cut
// when there is one.
std::vector<std::uint32_t> tasks_on_disk(const std::string& path, std::optional<CutPoint>& cut) {
    std::vector<std::uint32_t> tasks;
    const auto reader = StreamReader::open(path);
    RecordView r;
    while (reader->next(r))
        if (r.kind == RecordKind::task) tasks.push_back(r.header.list_address);
    cut = reader->cut();
    return tasks;
}

struct Failure {
    FileCall call;
    int error;
    const char* verb;  // in the message
};

TEST(CaptureWriterFileFailures, EachFailedCallIsReportedWithItsReasonAndWhatWasWrittenReadsBack) {
    const Failure kFailures[] = {
        {FileCall::create_new, EACCES, "create"}, {FileCall::adopt, EMFILE, "create"},
        {FileCall::write, EIO, "write"},          {FileCall::write, ENOSPC, "write"},
        {FileCall::flush, ENOSPC, "write"},       {FileCall::sync, EIO, "write"},
        {FileCall::close, EIO, "write"},
    };
    for (const bool compress : {false, true}) {
        int total[test::kFileCallKinds] = {};
        {
            const test::TempDir dir("capture-io");
            FailingFiles counting;
            const WriterRun clean = write_capture(dir.file("c.vcap"), compress);
            ASSERT_TRUE(clean.closed) << clean.error;
            for (std::size_t k = 0; k < test::kFileCallKinds; ++k)
                total[k] = counting.calls(static_cast<FileCall>(k), test::Streams::outputs);
        }
        for (const Failure& f : kFailures) {
            const int calls = total[static_cast<std::size_t>(f.call)];
            ASSERT_GT(calls, 0) << file_call_name(f.call);
            for (const int nth : test::first_middle_last(calls)) {
                SCOPED_TRACE(std::string(compress ? "compressed, " : "plain, ") +
                             file_call_name(f.call) + " " + std::to_string(nth) + " of " +
                             std::to_string(calls) + ", " + std::strerror(f.error));
                const test::TempDir dir("capture-io");
                const std::string path = dir.file("c.vcap");
                WriterRun run;
                const int descriptors = test::open_descriptors();
                {
                    FailingFiles failing(f.call, nth, f.error, test::Streams::outputs);
                    run = write_capture(path, compress);
                    EXPECT_TRUE(failing.failed());
                }
                EXPECT_EQ(test::open_descriptors(), descriptors) << "a descriptor left open";
                EXPECT_FALSE(run.closed);
                EXPECT_FALSE(run.later_step_done);
                EXPECT_EQ(run.error, std::string("cannot ") + f.verb + " capture " + path + ": " +
                                         format::system_reason(f.error));
                if (!run.created) {
                    // Nothing of a capture that never began is left.
                    EXPECT_FALSE(std::filesystem::exists(path));
                    continue;
                }
                std::optional<CutPoint> cut;
                std::vector<std::uint32_t> read;
                ASSERT_NO_THROW(read = tasks_on_disk(path, cut));
                // Plain records reach the file as they are taken; compressed ones may
                // still sit in the compressor when the failure comes.
                if (compress)
                    EXPECT_TRUE(
                        std::equal(read.begin(), read.end(), run.accepted.begin(),
                                   run.accepted.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                              read.size(), run.accepted.size()))) &&
                        read.size() <= run.accepted.size());
                else
                    EXPECT_EQ(read, run.accepted);
            }
        }
    }
}

TEST(CaptureReaderFileFailures, AFailedOpenOrReadIsReportedAsSuchNeverAsAnEndOrDamage) {
    for (const bool compress : {false, true}) {
        const test::TempDir dir("capture-io");
        const std::string path = dir.file("c.vcap");
        ASSERT_TRUE(write_capture(path, compress).closed);
        std::optional<CutPoint> cut;
        int reads = 0;
        {
            FailingFiles counting;
            ASSERT_EQ(tasks_on_disk(path, cut).size(), 8u);
            reads = counting.calls(FileCall::read, test::Streams::inputs);
        }
        ASSERT_GT(reads, 2);  // the header, the records in several blocks, the end
        const Failure kFailures[] = {{FileCall::open, EACCES, "open"},
                                     {FileCall::read, EIO, "read"}};
        for (const Failure& f : kFailures)
            for (const int nth : test::first_middle_last(f.call == FileCall::open ? 1 : reads)) {
                SCOPED_TRACE(std::string(compress ? "compressed, " : "plain, ") +
                             file_call_name(f.call) + " " + std::to_string(nth));
                FailingFiles failing(f.call, nth, f.error, test::Streams::inputs);
                try {
                    tasks_on_disk(path, cut);
                    ADD_FAILURE() << "read to its end";
                } catch (const CaptureError& e) {
                    ADD_FAILURE() << "called damaged: " << e.what();
                } catch (const std::runtime_error& e) {
                    EXPECT_EQ(e.what(), std::string("cannot ") + f.verb + " capture " + path +
                                            ": " + format::system_reason(f.error));
                }
                EXPECT_TRUE(failing.failed());
            }
    }
}

}  // namespace
}  // namespace veld::capture
