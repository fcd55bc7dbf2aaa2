// The heard tests' judgement (bench/markers.h): marker bursts found in a recording,
// and held against the markers sent by order, once each, a lap played again and
// pitch, never by a bound in real time. The recordings here are made up, so each
// case shows one way a stream can be heard: in step, late by a stalled host or
// device, a lap again, swapped, short of markers, at the wrong pitch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "bench/markers.h"

namespace veld::markers {
namespace {

TEST(Markers, BurstsOfARecordingHaveTheirOnsetAndPitch) {
    // Markers of one 60 Hz frame at 32,000 Hz, every 0.1 s, played at 44,100 Hz.
    constexpr double kRate = 44100;
    constexpr std::uint32_t kFrames = 533;
    std::vector<float> mono(static_cast<std::size_t>(kRate * 2.0), 0.0f);
    std::vector<std::int16_t> stereo(2 * kFrames);
    for (std::size_t m = 0; m < 16; ++m) {
        fill_marker(stereo.data(), kFrames, 32000, m);
        // Played at 32,000 Hz: each frame lasts 1/32000 s; sampled at the recording's rate.
        const auto at = static_cast<std::size_t>((0.05 + 0.1 * static_cast<double>(m)) * kRate);
        const auto length = static_cast<std::size_t>(kFrames * kRate / 32000);
        for (std::size_t i = 0; i < length; ++i)
            mono[at + i] =
                stereo[2 * static_cast<std::size_t>(static_cast<double>(i) * 32000 / kRate)];
    }
    const std::vector<Burst> bursts = find_bursts(mono, kRate);
    ASSERT_EQ(bursts.size(), 16u);
    for (std::size_t m = 0; m < bursts.size(); ++m) {
        EXPECT_EQ(bursts[m].pitch, m % kPitches.size()) << m;
        // To a tenth of a millisecond or so: a gap of one is told from a pitch error.
        EXPECT_NEAR(bursts[m].onset, 0.05 + 0.1 * static_cast<double>(m), 0.00015) << m;
    }
}

// 300 markers 0.1 s apart in the sound, handed over by a host with a little jitter,
// each heard 45 ms after it was handed over unless a case says otherwise.
constexpr std::size_t kSent = 300;
std::vector<Sent> sent_markers() {
    std::vector<Sent> sent;
    for (std::size_t m = 0; m < kSent; ++m) {
        const double place = 0.1 * static_cast<double>(m);
        sent.push_back({place, 0.2 + place + 0.003 * std::sin(static_cast<double>(m))});
    }
    return sent;
}
struct Heard {
    std::size_t marker;
    double onset;
    double seconds = 0.015;  // a whole marker, as find_bursts hears one
};
std::vector<Burst> bursts_of(const std::vector<Heard>& heard) {
    std::vector<Burst> bursts;
    for (const Heard& h : heard) bursts.push_back({h.onset, h.marker % kPitches.size(), h.seconds});
    return bursts;
}
// In step: each marker at its place in the sound from the first one's hearing on.
std::vector<Heard> in_step(const std::vector<Sent>& sent, double pitch = 1.0) {
    std::vector<Heard> heard;
    for (std::size_t m = 0; m < sent.size(); ++m) heard.push_back({m, 3.0 + sent[m].place / pitch});
    return heard;
}

// Sorts what was heard by when.
void by_onset(std::vector<Heard>& h) {
    std::sort(h.begin(), h.end(), [](const Heard& a, const Heard& b) { return a.onset < b.onset; });
}

// What a case must show: in step or not, the markers lost (where they are what
// matters), and which of the faults the judgement must name (above 0). A lap heard
// late is known by the markers heard again, whatever they are taken for.
enum Fault { twice, far_off, lost, pitch };
struct Case {
    const char* what;
    std::function<void(std::vector<Sent>&, std::vector<Heard>&)> make;
    bool heard_in_step;
    std::size_t lost;
    std::vector<Fault> seen;
};

TEST(Markers, JudgementByOrderOnceEachLapAndPitch) {
    const std::vector<Case> cases = {
        {"in step", [](auto&, auto&) {}, true, 0, {}},
        {"the host stalls 0.7 s: later handed, later heard, still in step",
         [](std::vector<Sent>& s, std::vector<Heard>& h) {
             for (std::size_t m = 100; m < kSent; ++m) {
                 s[m].handed += 0.7;
                 h[m].onset += 0.7;
             }
         },
         true,
         0,
         {}},
        {"the device falls 0.35 s behind, and back when three chunks are dropped",
         [](auto&, std::vector<Heard>& h) {
             for (std::size_t m = 80; m < 150; ++m) h[m].onset += 0.35;
             h.erase(h.begin() + 147, h.begin() + 150);
         },
         true,
         3,
         {}},
        {"a marker cut in two by gaps short and long",
         [](auto&, std::vector<Heard>& h) {
             // The gap moves what follows on by as much.
             h[30].seconds = h[90].seconds = 0.008;
             for (std::size_t m = 91; m < kSent; ++m) h[m].onset += 0.082;
             h.insert(h.begin() + 91, {90, h[90].onset + 0.09, 0.008});
             h.insert(h.begin() + 31, {30, h[30].onset + 0.045, 0.008});
         },
         true,
         0,
         {}},
        {"a device stalled mid-marker: marker 145 heard only as a piece whose pitch is "
         "another's",
         [](auto&, std::vector<Heard>& h) {
             h[145].marker = 142;
             h[145].seconds = 0.006;
         },
         true,
         1,
         {}},
        {"a whole marker heard again just after itself",
         [](auto&, std::vector<Heard>& h) {
             h.insert(h.begin() + 31, {30, h[30].onset + 0.045});
         },
         false,
         0,
         {twice}},
        {"five markers lost",
         [](auto&, std::vector<Heard>& h) {
             for (std::size_t m : {250u, 200u, 150u, 100u, 50u}) h.erase(h.begin() + m);
         },
         true,
         5,
         {}},
        {"seven markers lost",
         [](auto&, std::vector<Heard>& h) {
             for (std::size_t m : {280u, 250u, 200u, 150u, 100u, 51u, 50u}) h.erase(h.begin() + m);
         },
         false,
         7,
         {lost}},
        {"ten markers heard again a lap (2.048 s) later",
         [](auto&, std::vector<Heard>& h) {
             for (std::size_t m = 100; m < 110; ++m) h.push_back({m, h[m].onset + 2.048});
             by_onset(h);
         },
         false,
         0,
         {twice}},
        {"two neighbours swapped",
         [](auto&, std::vector<Heard>& h) { std::swap(h[60].marker, h[61].marker); },
         false,
         1,
         {twice}},
        {"the player overtakes the writer at marker 200: the ring's last lap again, and "
         "the rest a lap late",
         [](auto&, std::vector<Heard>& h) {
             for (std::size_t m = 200; m < kSent; ++m) h[m].onset += 2.048;
             for (std::size_t m = 180; m < 200; ++m) h.push_back({m, h[m].onset + 2.048});
             by_onset(h);
         },
         false,
         0,
         {twice}},
        {"every interval holds a gap: no pitch to judge, and the sound ever later",
         [](auto&, std::vector<Heard>& h) {
             for (std::size_t m = 0; m < kSent; ++m) h[m].onset += 0.02 * static_cast<double>(m);
         },
         false,
         0,
         {pitch, far_off}},
    };
    for (const Case& c : cases) {
        std::vector<Sent> sent = sent_markers();
        std::vector<Heard> heard = in_step(sent);
        c.make(sent, heard);
        const Verdict v = judge(bursts_of(heard), sent);
        const std::string said = std::string(c.what) + ": " + v.text();
        EXPECT_EQ(v.in_step(), c.heard_in_step) << said;
        const auto seen = [&](Fault f) {
            return std::find(c.seen.begin(), c.seen.end(), f) != c.seen.end();
        };
        if (c.heard_in_step || seen(lost)) {
            EXPECT_EQ(v.lost, c.lost) << said;
        }
        EXPECT_EQ(v.twice != 0, seen(twice)) << said;
        EXPECT_EQ(v.far_off != 0, seen(far_off)) << said;
        EXPECT_EQ(v.whole * 10 < v.sent, seen(pitch)) << said;
    }
}

TEST(Markers, PitchOfTheWholeIntervals) {
    for (const double pitch : {1.0005, 0.9995, 1.002, 0.998}) {
        const std::vector<Sent> sent = sent_markers();
        const Verdict v = judge(bursts_of(in_step(sent, pitch)), sent);
        EXPECT_NEAR(v.pitch_error, pitch - 1, 1e-6) << pitch;
        EXPECT_EQ(v.in_step(), std::abs(pitch - 1) <= kMaxPitchError) << pitch << ": " << v.text();
    }
}

TEST(Markers, SentFileReadOrRefusedByLine) {
    struct Row {
        const char* text;
        bool ok;
        const char* why;
    };
    const Row rows[] = {
        {"0 0.2\n0.1 0.31\n", true, ""},
        {"0\n0.1\n\n0.2\n", true, ""},
        {"", false, "no markers"},
        {"0 0.2\nzero\n", false, "line 2 is not one or two numbers"},
        {"0 0.2 0.3\n", false, "line 1 is not one or two numbers"},
        {"0 nan\n", false, "line 1 is not one or two numbers"},
        {"0.1 0.2\n0.1 0.3\n", false, "line 2 runs backwards"},
        {"0 0.5\n0.1 0.4\n", false, "line 2 runs backwards"},
    };
    for (const Row& r : rows) {
        std::vector<Sent> sent;
        std::string why;
        EXPECT_EQ(read_sent(r.text, sent, why), r.ok) << r.text;
        EXPECT_EQ(why, r.why) << r.text;
    }
    std::vector<Sent> sent;
    std::string why;
    ASSERT_TRUE(read_sent("0\n0.1 0.25\n", sent, why));
    EXPECT_EQ(sent[0].handed, 0.0);  // one number: its place is its time
    EXPECT_EQ(sent[1].handed, 0.25);
}

}  // namespace
}  // namespace veld::markers
