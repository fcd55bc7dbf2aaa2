// The tone analyser and the veld-tone-peak tool, on WAV files made here.
#include "tests/support/tone.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Builds WAV files in memory, byte by byte, and checks what the parser, the channel splitter and
// the peak finder make of them. The three small writers append to one growing vector, and make_wav
// uses them to lay out header and samples with faults on request. The last test saves such bytes
// to disk and runs the command-line tool on them through the shell, judging its printed number and
// exit status. Values are appended low byte first, as RIFF requires.
void put16(std::vector<std::uint8_t>& v, std::uint32_t x) {
    v.push_back(static_cast<std::uint8_t>(x));
    v.push_back(static_cast<std::uint8_t>(x >> 8));
}
// The low half goes first, so 0x12345678 is stored as 78 56 34 12.
void put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    put16(v, x & 0xFFFF);
    put16(v, x >> 16);
}
// Chunk names are exactly four bytes and carry no terminator, so t must have at least four
// characters.
void tag(std::vector<std::uint8_t>& v, const char* t) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(t[i]));
}

// A WAV file: `frames` frames, channel c a sine of freqs[c] Hz after `silence`
// zero frames. data_size_field overrides the data chunk's size field.
std::vector<std::uint8_t> make_wav(std::uint32_t rate, const std::vector<double>& freqs,
                                   std::uint32_t frames, std::uint32_t silence = 0,
                                   std::uint16_t bits = 16, long data_size_field = -1,
                                   bool extra_chunk = false) {
    const auto channels = static_cast<std::uint16_t>(freqs.size());
    std::vector<std::uint8_t> body;
    for (std::uint32_t i = 0; i < silence + frames; ++i) {
        for (double f : freqs) {
            // The subtraction is unsigned and would wrap during the silence, so it is made only
            // from the first tone frame on, where time starts at 0.
            const double t = static_cast<double>(i < silence ? 0 : i - silence) / rate;
            const double s = i < silence ? 0.0 : 12000.0 * std::sin(2 * std::numbers::pi * f * t);
            // Rounded to a signed sample first, then reinterpreted as unsigned, which keeps the
            // two's complement bits of negative values. The amplitude of 12000 stays well inside
            // the 16-bit range.
            put16(body, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(s))));
        }
    }
    std::vector<std::uint8_t> w;
    tag(w, "RIFF");
    // The 36 is 4 bytes for WAVE, 24 for the fmt chunk with its header, and 8 for the data chunk's
    // header.
    put32(w, static_cast<std::uint32_t>(36 + body.size()));
    tag(w, "WAVE");
    tag(w, "fmt ");
    put32(w, 16);
    put16(w, 1);
    put16(w, channels);
    put32(w, rate);
    put32(w, rate * channels * 2);
    put16(w, static_cast<std::uint16_t>(channels * 2));
    // Changes the header field alone; the samples are still written as 16 bits. That is enough for
    // a file the parser must refuse.
    put16(w, bits);
    if (extra_chunk) {
        tag(w, "LIST");
        // RIFF chunks start at even offsets, so a size of 3 is followed by a padding byte. A
        // reader that skipped just three bytes would look for the data chunk one byte early.
        put32(w, 3);
        w.insert(w.end(), {'a', 'b', 'c', 0});  // odd size, padded
    }
    tag(w, "data");
    // A negative override selects the true size, which leaves 0 free to be written as a deliberate
    // wrong value.
    put32(w, data_size_field >= 0 ? static_cast<std::uint32_t>(data_size_field)
                                  : static_cast<std::uint32_t>(body.size()));
    w.insert(w.end(), body.begin(), body.end());
    return w;
}

struct PeakCase {
    std::uint32_t rate;
    double freq;
    std::uint32_t frames;
};
void PrintTo(const PeakCase& c, std::ostream* os) {
    *os << c.freq << " Hz at " << c.rate;
}

class TonePeak : public ::testing::TestWithParam<PeakCase> {};

// The tolerance scales with the tone: 1 Hz at 1000 Hz, about 12.3 Hz at 12345 Hz. Rate, channel
// count and sample count are checked first, so a parsing error is not mistaken for a wrong peak.
TEST_P(TonePeak, FindsTheToneWithinATenthOfAPercent) {
    const PeakCase c = GetParam();
    const auto wav = veld::test::parse_wav(make_wav(c.rate, {c.freq}, c.frames));
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->rate, c.rate);
    EXPECT_EQ(wav->channels, 1);
    EXPECT_EQ(wav->samples.size(), c.frames);
    EXPECT_NEAR(veld::test::peak_frequency(wav->samples, wav->rate), c.freq, c.freq * 0.001);
}

// Lengths run from about 85 ms (4096 frames at 48000) to 2 s, and 3217.5 Hz covers a tone that is
// not a whole number.
INSTANTIATE_TEST_SUITE_P(Tones, TonePeak,
                         ::testing::Values(PeakCase{44100, 1000.0, 44100},
                                           PeakCase{44100, 440.0, 88200},
                                           PeakCase{32000, 1000.0, 32000},
                                           PeakCase{32000, 3217.5, 20000},
                                           PeakCase{48000, 12345.0, 4096}));

// The two tones start after 20000 silent frames, and a padded chunk sits before the data, so the
// parser must step over it to find the samples.
TEST(TonePeakFile, ChannelsAreSeparateAndSilenceIsSkipped) {
    const auto wav =
        veld::test::parse_wav(make_wav(44100, {1000.0, 1500.0}, 30000, 20000, 16, -1, true));
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->channels, 2);
    EXPECT_NEAR(veld::test::peak_frequency(veld::test::channel(*wav, 0), 44100), 1000.0, 1.0);
    EXPECT_NEAR(veld::test::peak_frequency(veld::test::channel(*wav, 1), 44100), 1500.0, 1.5);
    // Channels count from 0, so 2 is one past the end and gives an empty result.
    EXPECT_TRUE(veld::test::channel(*wav, 2).empty());
}

TEST(TonePeakFile, UnfinishedDataSizeReadsToTheEnd) {
    // These are the sizes commonly left by a writer that streams its output and does not go back
    // to fill in the header. Either one means all bytes up to the end of the file: 10000 bytes,
    // 5000 samples.
    for (long field : {0L, 0xFFFFFFFFL}) {
        const auto wav = veld::test::parse_wav(make_wav(44100, {700.0}, 5000, 0, 16, field));
        ASSERT_TRUE(wav) << field;
        EXPECT_EQ(wav->samples.size(), 5000u) << field;
    }
}

// The file is not wholly silent: 100 tone frames, about 2 ms, follow the zeros. Too short to
// measure, they must still give exactly 0.0, the value for no peak.
TEST(TonePeakFile, SilenceHasNoPeak) {
    const auto wav = veld::test::parse_wav(make_wav(44100, {1000.0}, 100, 40000));
    ASSERT_TRUE(wav);
    EXPECT_EQ(veld::test::peak_frequency(wav->samples, 44100), 0.0);
}

TEST(TonePeakFile, RejectsWhatIsNotSixteenBitPcm) {
    std::string why;
    EXPECT_FALSE(veld::test::parse_wav(make_wav(44100, {1000.0}, 100, 0, 8), &why));
    EXPECT_EQ(why, "not 16-bit PCM");
    auto bad = make_wav(44100, {1000.0}, 100);
    // Offset 8 is the first letter of WAVE, after the RIFF tag and its size.
    bad[8] = 'X';
    EXPECT_FALSE(veld::test::parse_wav(bad, &why));
    auto cut = make_wav(44100, {1000.0}, 100);
    // The fmt fields occupy offsets 20 to 35, so ten of their sixteen bytes remain.
    cut.resize(30);  // inside the fmt chunk
    EXPECT_FALSE(veld::test::parse_wav(cut, &why));
}

struct ToolRun {
    int status;
    std::string out;
};

// The arguments are pasted into a shell command as they stand, so callers put file paths in single
// quotes. Error output is discarded, leaving only standard output in the result.
ToolRun run_tool(const std::string& args) {
    const std::string cmd = std::string("'") + VELD_TONE_PEAK + "' " + args + " 2>/dev/null";
    ToolRun r{-1, {}};
    std::FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return r;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p) != nullptr) r.out += buf;
    const int s = pclose(p);
    // pclose returns a wait status, not the exit code itself. A tool ended by a signal gives -1,
    // the same as one that could not be started.
    r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return r;
}

TEST(TonePeakTool, PrintsTheDominantFrequencyAndExitCodes) {
    const veld::test::TempDir scratch("tone");
    const fs::path dir = scratch.path();
    auto write = [&](const char* name, const std::vector<std::uint8_t>& bytes) {
        // The stream is closed when the lambda returns, so the bytes are on disk before the tool
        // reads them.
        std::ofstream f(dir / name, std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
        return (dir / name).string();
    };
    const std::string tone = write("tone.wav", make_wav(44100, {1000.0, 2500.0}, 44100));
    const std::string silent = write("silent.wav", make_wav(44100, {1000.0}, 10, 1000));
    const std::string junk = write("junk.wav", std::vector<std::uint8_t>(64, 7));

    ToolRun r = run_tool("'" + tone + "'");
    EXPECT_EQ(r.status, 0);
    // std::stod throws on empty text; using "0" instead turns missing output into an ordinary
    // failed comparison.
    EXPECT_NEAR(std::stod(r.out.empty() ? "0" : r.out), 1000.0, 1.0);
    r = run_tool("--channel 1 '" + tone + "'");
    EXPECT_EQ(r.status, 0);
    EXPECT_NEAR(std::stod(r.out.empty() ? "0" : r.out), 2500.0, 2.5);
    // Exit status 2 covers a channel the file lacks, an unreadable file and missing arguments,
    // while 1 means a valid file in which no tone was found.
    EXPECT_EQ(run_tool("--channel 2 '" + tone + "'").status, 2);
    EXPECT_EQ(run_tool("'" + silent + "'").status, 1);
    EXPECT_EQ(run_tool("'" + junk + "'").status, 2);
    EXPECT_EQ(run_tool("").status, 2);
    r = run_tool("--help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("usage: veld-tone-peak"), std::string::npos);
}

}  // namespace
