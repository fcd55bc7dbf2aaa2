// Whole captures in memory and the rewriting between versions: what goes in comes
// out, in either version, compressed or not; what version 1 cannot hold is refused.
#include "capture/capture_model.h"

#include <gtest/gtest.h>

namespace veld::capture {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Six tasks, and task t carries t changes of 4 bytes, so task 0 covers the case of no change at
// all. Events are optional because version 1 refuses a capture that has them.
Capture sample(bool with_events) {
    Capture c;
    c.command_set = "extended";
    c.initial_rdram.assign(5000, 0);
    // Every seventh byte gets the low byte of its own index and the rest stay zero, so a misplaced
    // byte shows in the comparison.
    for (std::size_t i = 0; i < c.initial_rdram.size(); i += 7)
        c.initial_rdram[i] = static_cast<std::uint8_t>(i);
    for (std::uint32_t t = 0; t < 6; ++t) {
        CaptureTask task;
        task.header.list_address = 0x1000 * t;
        task.header.list_size = 8 * t;
        // Offsets run down from the end of RDRAM: k = 0 gives the last four bytes, which end
        // exactly at kRdramSize, and k = 1 the four before them.
        for (std::uint32_t k = 0; k < t; ++k)
            task.changes.push_back(
                {kRdramSize - 4 * (k + 1), Bytes(4, static_cast<std::uint8_t>(t))});
        c.tasks.push_back(task);
    }
    if (with_events) {
        c.events.push_back({0, AiEvent::dac_rate_changed, {0, 0, 0, 0, 1520, 15}, {}});
        c.events.push_back({2, AiEvent::length_changed, {0x2000, 8, 1, 0, 1520, 15}, Bytes(8, 3)});
        // The tasks are numbered 0 to 5, so 6 is one past the last of them.
        c.events.push_back({6, AiEvent::length_changed, {0x2008, 4, 1, 0, 1520, 15}, Bytes(4, 9)});
    }
    return c;
}

TEST(CaptureModel, RoundTripsInEitherVersion) {
    struct Case {
        std::uint16_t version;
        bool compress, events;
    };
    // Events appear only with version 2; the writer throws for them in version 1.
    const Case cases[] = {{1, false, false}, {1, true, false}, {2, false, false},
                          {2, true, false},  {2, false, true}, {2, true, true}};
    for (const Case& k : cases) {
        const Capture c = sample(k.events);
        const Bytes file = serialize_capture(c, {.compress = k.compress, .version = k.version});
        EXPECT_EQ(file[8], k.version);
        EXPECT_EQ(file[12] & 1, k.compress ? 1 : 0);
        // Starts empty and must stay empty, since a closed capture has no cut to report.
        std::optional<CutPoint> cut;
        EXPECT_EQ(parse_capture(file, &cut), c)
            << "version " << k.version << " compress " << k.compress << " events " << k.events;
        EXPECT_FALSE(cut.has_value());
    }
}

TEST(CaptureModel, ConvertsEitherWayWithoutLosingAByte) {
    const Capture c = sample(false);
    const Bytes v1 = serialize_capture(c, {.compress = false, .version = 1});
    // The input goes in as a callable that makes a new reader on each call, so a conversion can
    // begin again from the first byte. Output blocks are appended in the order they arrive.
    auto convert = [](const Bytes& in, CaptureWriteOptions o) {
        Bytes out;
        convert_capture([&] { return StreamReader::from_bytes(in, "in"); },
                        [&](std::span<const std::uint8_t> b) {
                            out.insert(out.end(), b.begin(), b.end());
                            return true;
                        },
                        o, "out");
        return out;
    };
    const Bytes v2z = convert(v1, {.compress = true, .version = 2});
    // Converting must give the same bytes as serializing directly, not just an equal capture. The
    // way back is compared as a parsed capture first and then, uncompressed, byte for byte with
    // v1.
    EXPECT_EQ(v2z, serialize_capture(c, {.compress = true, .version = 2}));
    const Bytes v1z = convert(v2z, {.compress = true, .version = 1});
    EXPECT_EQ(parse_capture(v1z), c);
    EXPECT_EQ(convert(v1z, {.compress = false, .version = 1}), v1);
}

TEST(CaptureModel, RefusesWhatAVersionCannotHold) {
    const Bytes v2 = serialize_capture(sample(true), {.compress = false});
    Bytes out;
    EXPECT_THROW(convert_capture([&] { return StreamReader::from_bytes(v2, "in"); },
                                 [&](std::span<const std::uint8_t>) { return true; },
                                 {.compress = false, .version = 1}, "in"),
                 std::invalid_argument);
    EXPECT_THROW(serialize_capture(sample(true), {.compress = false, .version = 1}),
                 std::invalid_argument);
    Capture bad = sample(false);
    // Task 1 is the first with a change. Its 4 bytes now end at kRdramSize + 1, one past the
    // image.
    bad.tasks[1].changes[0].offset = kRdramSize - 3;
    EXPECT_THROW(serialize_capture(bad), std::invalid_argument);
    bad = sample(false);
    // These 23 characters do not fit the header's 16-byte field, which must also hold a
    // terminating zero.
    bad.command_set = "a-very-long-command-set";
    EXPECT_THROW(serialize_capture(bad), std::invalid_argument);
    EXPECT_THROW(serialize_capture(sample(false), {.version = 3}), std::invalid_argument);
}

TEST(CaptureModel, ConvertingACutCaptureKeepsItsWholeRecordsAndSaysSo) {
    const Capture c = sample(true);
    Bytes v2 = serialize_capture(c, {.compress = false});
    // The closing record takes 24 bytes (12 head, 8 payload, 4 check), so the other 6 come off the
    // last event: its 4-byte check and 2 of its buffer bytes.
    v2.resize(v2.size() - 30);  // into the last event
    Bytes out;
    const ConvertResult r = convert_capture([&] { return StreamReader::from_bytes(v2, "in"); },
                                            [&](std::span<const std::uint8_t> b) {
                                                out.insert(out.end(), b.begin(), b.end());
                                                return true;
                                            },
                                            {.compress = true}, "out");
    ASSERT_TRUE(r.cut.has_value());
    EXPECT_EQ(r.tasks, 6u);
    EXPECT_EQ(r.events, 2u);
    std::optional<CutPoint> cut;
    Capture expected = c;
    // Only the event the cut went through is lost; the two before it and all six tasks stay.
    expected.events.pop_back();
    EXPECT_EQ(parse_capture(out, &cut), expected);
    EXPECT_FALSE(cut.has_value()) << "the rewritten capture is closed";
}

}  // namespace
}  // namespace veld::capture
