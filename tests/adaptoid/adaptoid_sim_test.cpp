// The simulated adapter's answers, packet by packet, worked out by hand from the way
// the console's PIF walks its channels.
#include "host/adaptoid_sim.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

namespace veld::adaptoid_sim {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Packet = std::array<std::uint8_t, 64>;

// A packet of zeros with `head` from byte 0 and `control` at byte 63.
Packet packet(const Bytes& head, std::uint8_t control) {
    Packet p{};
    for (std::size_t i = 0; i < head.size(); ++i) p[i] = head[i];
    p[63] = control;
    return p;
}

struct AnswerCase {
    const char* what;
    int controllers;
    Bytes sent;
    Bytes answered;  // control byte 0x01 on the way out, 0x00 on the way back
};

TEST(AdaptoidSimTest, AnswersLikeStandardPads) {
    const AnswerCase cases[] = {
        {"status on port 1",
         1,
         {0x01, 0x03, 0x00, 0xAA, 0xBB, 0xCC},
         {0x01, 0x03, 0x00, 0x05, 0x00, 0x02}},
        {"reset answers as status",
         1,
         {0x01, 0x03, 0xFF, 0xAA, 0xBB, 0xCC},
         {0x01, 0x03, 0xFF, 0x05, 0x00, 0x02}},
        {"buttons on port 2",
         2,
         {0x00, 0x01, 0x04, 0x01, 0, 0, 0, 0},
         {0x00, 0x01, 0x04, 0x01, 0x12, 0x34, 0x56, 0x78}},
        {"status on port 3 of two",
         2,
         {0x00, 0x00, 0x01, 0x03, 0x00, 0xAA, 0xBB, 0xCC},
         {0x00, 0x00, 0x01, 0x83, 0x00, 0xAA, 0xBB, 0xCC}},
        {"no controllers at all",
         0,
         {0x01, 0x03, 0x00, 0xAA, 0xBB, 0xCC},
         {0x01, 0x83, 0x00, 0xAA, 0xBB, 0xCC}},
        {"more than four controllers",
         9,
         {0x00, 0x00, 0x00, 0x01, 0x04, 0x01, 0, 0, 0, 0},
         {0x00, 0x00, 0x00, 0x01, 0x04, 0x01, 0x12, 0x34, 0x56, 0x78}},
        {"two answer bytes for status: flags cleared, size error",
         1,
         {0x01, 0xC2, 0x00, 0xAA, 0xBB},
         {0x01, 0x42, 0x00, 0x05, 0x00}},
        {"five answer bytes for buttons: four written, size error",
         1,
         {0x01, 0x05, 0x01, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE},
         {0x01, 0x45, 0x01, 0x12, 0x34, 0x56, 0x78, 0xEE}},
        {"no accessory to read",
         1,
         {0x03, 0x21, 0x02, 0x80, 0x01, 0xAA},
         {0x03, 0xA1, 0x02, 0x80, 0x01, 0xAA}},
        {"padding and an end marker, as the console sends",
         2,
         {0xFF, 0x01, 0x04, 0x01, 0,    0,    0,    0,    0xFF, 0x01, 0x03,
          0x00, 0,    0,    0,    0xFE, 0x01, 0x03, 0x00, 0,    0,    0},
         {0xFF, 0x01, 0x04, 0x01, 0x12, 0x34, 0x56, 0x78, 0xFF, 0x01, 0x03,
          0x00, 0x05, 0x00, 0x02, 0xFE, 0x01, 0x03, 0x00, 0,    0,    0}},
        {"an end marker as receive length ends the walk",
         1,
         {0x01, 0xFE, 0x00, 0xAA, 0xBB},
         {0x01, 0xFE, 0x00, 0xAA, 0xBB}},
        {"a fifth channel is not a port",
         4,
         {0x00, 0x00, 0x00, 0x00, 0x01, 0x03, 0x00, 0, 0, 0},
         {0x00, 0x00, 0x00, 0x00, 0x01, 0x03, 0x00, 0, 0, 0}},
    };
    const PadConfig base{0, {0x12, 0x34, 0x56, 0x78}};
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.what);
        PadConfig config = base;
        config.controllers = c.controllers;
        adaptoid::AdaptoidPacket p{};
        const Packet out = packet(c.sent, 0x01);
        std::copy(out.begin(), out.end(), p.bytes);

        answer_packet(config, p);

        const Packet expected = packet(c.answered, 0x00);
        for (std::size_t i = 0; i < 64; ++i) EXPECT_EQ(p.bytes[i], expected[i]) << "byte " << i;
    }
}

TEST(AdaptoidSimTest, BlockRunningIntoControlByteIsNotAnswered) {
    // Status on port 1 placed so that its last answer byte would be byte 63.
    Packet sent{};
    sent[57] = 0x01;  // T at 57, R at 58, command at 59, answers 60..62 fit exactly
    sent[58] = 0x03;
    sent[59] = 0x00;
    sent[63] = 0x01;
    Packet fits = sent;
    for (std::size_t i = 0; i < 57; ++i) fits[i] = 0xFF;  // padding up to the block

    adaptoid::AdaptoidPacket p{};
    std::copy(fits.begin(), fits.end(), p.bytes);
    answer_packet(PadConfig{1, {}}, p);
    EXPECT_EQ(p.bytes[60], 0x05);
    EXPECT_EQ(p.bytes[61], 0x00);
    EXPECT_EQ(p.bytes[62], 0x02);

    // One byte later the answer would overwrite the control byte: left alone.
    Packet late{};
    for (std::size_t i = 0; i < 58; ++i) late[i] = 0xFF;
    late[58] = 0x01;
    late[59] = 0x03;
    late[60] = 0x00;
    late[63] = 0x01;
    std::copy(late.begin(), late.end(), p.bytes);
    answer_packet(PadConfig{1, {}}, p);
    EXPECT_EQ(p.bytes[59], 0x03);
    EXPECT_EQ(p.bytes[61], 0x00);
    EXPECT_EQ(p.bytes[62], 0x00);
    EXPECT_EQ(p.bytes[63], 0x00);
}

struct OptionCase {
    std::vector<std::string> args;
    int exit_code;     // 1: taken, then the socket cannot be set up; 2: refused
    const char* says;  // in standard error
};

// Each option's range at its edge, and each way a command line is refused. The
// socket's folder does not exist, so a value the simulator takes ends it with 1 when
// it comes to listen; a value it refuses ends it with 2 before that, named as a usage
// mistake for what it is.
TEST(AdaptoidSimTest, OptionsAreTakenUpToTheirEdgesAndRefusedOnePast) {
    const veld::test::TempDir scratch("adaptoid-sim");
    const std::string socket = scratch.file("missing/Wish_NA1");
    constexpr char kTaken[] = "folder";  // cannot listen on ...: folder ... does not exist
    constexpr char kButtons[] = "--buttons takes 8 hex digits, with or without 0x, not";
    const OptionCase cases[] = {
        {{"--controllers", "0"}, 1, kTaken},
        // A sign is no digit (a value after = is the option's, whatever it begins with).
        {{"--controllers=-1"}, 2, "--controllers: \"-1\" is not a number"},
        {{"--controllers", "255"}, 1, kTaken},
        {{"--controllers", "256"}, 2, "--controllers takes 0 to 255"},
        {{"--controllers", "0xff"}, 1, kTaken},
        {{"--controllers", "0x100"}, 2, "--controllers takes 0 to 255"},
        {{"--controllers", "x"}, 2, "--controllers: \"x\" is not a number"},
        {{"--controllers"}, 2, "--controllers is missing its value"},
        {{"--buttons", "0123abcd"}, 1, kTaken},
        {{"--buttons", "9aAfF000"}, 1, kTaken},
        {{"--buttons", "0x0123abcd"}, 1, kTaken},
        {{"--buttons", "0123abc"}, 2, kButtons},
        {{"--buttons", "0123abcde"}, 2, kButtons},
        {{"--buttons", "0000000/"}, 2, kButtons},  // the characters around each digit range
        {{"--buttons", "0000000:"}, 2, kButtons},
        {{"--buttons", "0000000`"}, 2, kButtons},
        {{"--buttons", "0000000g"}, 2, kButtons},
        {{"--buttons", "0000000@"}, 2, kButtons},
        {{"--buttons", "0000000G"}, 2, kButtons},
        {{"--frob"}, 2, "unknown option \"--frob\""},
        {{"extra"}, 2, "unexpected argument \"extra\""},
    };
    for (const OptionCase& c : cases) {
        std::vector<std::string> args = {"adaptoid-sim"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // The socket first: an option missing its value is the last one.
        args.insert(args.begin() + 1, {"--socket", socket});
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const int rc = run_adaptoid_sim(static_cast<int>(args.size()), argv.data());
        const std::string out = ::testing::internal::GetCapturedStdout();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(rc, c.exit_code) << err;
        EXPECT_EQ(out, "");
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        // A refused value is named as a usage mistake.
        EXPECT_EQ(err.find("(try --help)") != std::string::npos, c.exit_code == 2) << err;
    }
}

}  // namespace
}  // namespace veld::adaptoid_sim
