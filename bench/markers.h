// The markers veld-pace-live sends and veld-markers listens for: every kEvery-th
// frame of the game is a tone burst, its pitch one of kPitches in turn, so that a
// recording of what was heard shows each marker once, in order and in step, or not.
//
// The sender writes one line per marker: where it lies in the game's sound (seconds
// at the DAC's rate) and when the host handed it to the plug-in (seconds on the
// host's own clock); a line of one number is a marker whose place is also its time.
// The judgement never holds a burst against a bound in real time that a busy
// machine could miss: each burst is known by its pitch and by the host's own time
// for it, counted from the marker heard before it, and judged by order, once each,
// a lap of the ring played again, and the pitch of the intervals that came whole.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace veld::markers {

constexpr std::size_t kEvery = 6;
// Eight pitches: a burst is known among the markers of its pitch, 48 frames (0.8 s)
// apart, so the device may be late by up to 0.4 s on the marker before it.
constexpr std::array<double, 8> kPitches{600.0,  850.0,  1150.0, 1500.0,
                                         1900.0, 2400.0, 3000.0, 3700.0};
constexpr double kAmplitude = 12000.0;

// Fills `frames` stereo frames at `rate` with marker `index`'s burst (faded in and
// out over 2 ms).
void fill_marker(std::int16_t* stereo, std::uint32_t frames, double rate, std::size_t index);

// A burst found in a recording: where it starts (seconds) and which pitch it has.
struct Burst {
    double onset;
    std::size_t pitch;
    double seconds = 1.0 / 60;  // how long it was heard loud
};
// The bursts of a mono recording at `rate`.
std::vector<Burst> find_bursts(const std::vector<float>& samples, double rate);

// A marker as sent: its place in the game's sound and when the host handed it over.
struct Sent {
    double place;
    double handed;
};
// The markers of a sender's file, in order; false (and why) when it holds none or a
// line that is not one or two numbers, or its places or times run backwards.
bool read_sent(const std::string& text, std::vector<Sent>& out, std::string& why);

// Bursts closer than kMergeSeconds are one marker cut by a gap. A burst of the marker
// just heard is its rest, after a gap of any length, when the two together last no
// longer than a whole marker (kMarkerSeconds, a 60 Hz frame, and kPieceSeconds for
// the edges of the pieces): a marker heard again is a whole one. An interval between
// neighbours is whole when heard within kWholeSeconds of its length in the sound.
// A marker heard further than kLapSeconds from the host's time for it (counted by the
// run's median delay) is a lap of a ring played again: half the shortest ring's lap.
constexpr double kMergeSeconds = 0.03;
constexpr double kMarkerSeconds = 1.0 / 60;
constexpr double kPieceSeconds = 0.004;
constexpr double kWholeSeconds = 0.001;
constexpr double kLapSeconds = 1.0;
constexpr double kMaxPitchError = 0.001;
struct Verdict {
    std::size_t sent = 0;
    std::size_t heard = 0;                // bursts, the two halves of a cut one taken as one
    std::size_t lost = 0;                 // markers never heard (after the first heard)
    std::vector<std::size_t> first_lost;  // the first few of them, by number
    std::size_t twice = 0;                // bursts of a marker already heard or behind the last one
    std::size_t pieces = 0;   // bursts shorter than a marker that match none: cut by a stall
    std::size_t far_off = 0;  // markers heard a lap from the host's time for them
    // The spread of the delay from the host's handing over to the hearing, over the
    // markers heard: how far from in step the sound stayed.
    double delay_spread_ms = 0;
    // How much faster the sound ran than it was made (sharp: above 0), over the
    // intervals between
    // neighbours that came whole: its pitch error, since the samples are not
    // altered. The others held a gap.
    double pitch_error = 0;
    std::size_t whole = 0;
    std::size_t skips = 0;
    // Heard in step: none twice or a lap off, at most one in fifty lost (a device
    // that ran dry on a loaded machine), a tenth of the intervals whole at least, and
    // their pitch within kMaxPitchError.
    bool in_step() const;
    std::string text() const;
    std::string lost_list() const;  // " (12 13 ...)", the first lost, or ""
};
Verdict judge(const std::vector<Burst>& heard, const std::vector<Sent>& sent);

}  // namespace veld::markers
