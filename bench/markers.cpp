// Marker bursts: sending and finding them (see markers.h).
#include "bench/markers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

namespace veld::markers {

void fill_marker(std::int16_t* stereo, std::uint32_t frames, double rate, std::size_t index) {
    const double hz = kPitches[index % kPitches.size()];
    const double fade = 0.002 * rate;
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double edge = std::min({1.0, (i + 1) / fade, (frames - i) / fade});
        const double v = kAmplitude * edge * std::sin(2 * std::numbers::pi * hz * i / rate);
        stereo[2 * i] = stereo[2 * i + 1] = static_cast<std::int16_t>(std::lround(v));
    }
}

namespace {

// The power of `hz` in samples [from, to) (Goertzel).
double power(const std::vector<float>& s, std::size_t from, std::size_t to, double rate,
             double hz) {
    const double w = 2 * std::numbers::pi * hz / rate;
    const double c = 2 * std::cos(w);
    double a = 0, b = 0;
    for (std::size_t i = from; i < to; ++i) {
        const double n = s[i] + c * a - b;
        b = a;
        a = n;
    }
    return a * a + b * b - c * a * b;
}

// Where a burst of pitch `p` found in the window at `from` starts, to a fraction of
// a sample, whatever the phase of its tone: the tone's amplitude, demodulated at its
// pitch over whole periods, rises along the burst's 2 ms fade-in, and the moment it
// passes half the burst's full amplitude is the middle of the fade, 1 ms after the
// start. The interval between two markers is then known well enough to tell a gap of
// a millisecond from a pitch error.
double exact_onset(const std::vector<float>& s, std::size_t from, std::size_t window, double rate,
                   std::size_t p) {
    const double w = 2 * std::numbers::pi * kPitches[p] / rate;
    // Whole periods over at least half a millisecond.
    const double period = rate / kPitches[p];
    const double periods = std::ceil(0.0005 * rate / period);
    const auto span = static_cast<std::size_t>(std::lround(periods * period));
    const std::size_t first = from >= 3 * window ? from - 3 * window : 0;
    const std::size_t last = from + 5 * window;
    if (last + span > s.size()) return static_cast<double>(from) / rate;
    // Amplitude at the middle of each span from `first` on.
    std::vector<double> amplitude;
    for (std::size_t at = first; at <= last; ++at) {
        double in = 0;
        double quad = 0;
        for (std::size_t i = at; i < at + span; ++i) {
            in += s[i] * std::cos(w * static_cast<double>(i));
            quad += s[i] * std::sin(w * static_cast<double>(i));
        }
        amplitude.push_back(2 * std::sqrt(in * in + quad * quad) / static_cast<double>(span));
    }
    // The full amplitude: the most it reaches past the fade (the burst lasts longer).
    const double full = *std::max_element(amplitude.begin(), amplitude.end());
    const double half = full / 2;
    for (std::size_t k = 1; k < amplitude.size(); ++k) {
        if (amplitude[k] < half) continue;
        const double between = (half - amplitude[k - 1]) / (amplitude[k] - amplitude[k - 1]);
        const double middle =
            static_cast<double>(first + k - 1) + between + static_cast<double>(span) / 2;
        return middle / rate - 0.001;
    }
    return static_cast<double>(from) / rate;
}

}  // namespace

std::vector<Burst> find_bursts(const std::vector<float>& s, double rate) {
    // 2 ms windows: a burst is a run of loud windows after at least 20 ms of quiet.
    const auto window = static_cast<std::size_t>(rate * 0.002);
    const double loud = kAmplitude * 0.15;
    std::vector<Burst> out;
    std::size_t quiet = 1000;
    std::size_t from = 0;
    bool in_burst = false;
    for (std::size_t w = 0; w + window <= s.size(); w += window) {
        double sum = 0;
        for (std::size_t i = w; i < w + window; ++i) sum += double{s[i]} * s[i];
        const bool is_loud = std::sqrt(sum / static_cast<double>(window)) > loud;
        if (is_loud && !in_burst && quiet >= 10) {
            in_burst = true;
            from = w;
        } else if (!is_loud && in_burst) {
            in_burst = false;
            std::size_t best = 0;
            double best_power = -1;
            for (std::size_t p = 0; p < kPitches.size(); ++p) {
                const double pw = power(s, from, w, rate, kPitches[p]);
                if (pw > best_power) {
                    best_power = pw;
                    best = p;
                }
            }
            out.push_back({exact_onset(s, from, window, rate, best), best,
                           static_cast<double>(w - from) / rate});
        }
        quiet = is_loud ? 0 : quiet + 1;
    }
    return out;
}

bool read_sent(const std::string& text, std::vector<Sent>& out, std::string& why) {
    out.clear();
    std::size_t line = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string row = text.substr(at, end - at);
        at = end + 1;
        ++line;
        if (row.find_first_not_of(" \t\r") == std::string::npos) continue;
        double v[2] = {0, 0};
        int n = 0;
        const char* c = row.c_str();
        for (; n < 3; ++n) {
            char* next = nullptr;
            const double x = std::strtod(c, &next);
            if (next == c) break;
            if (n < 2) v[n] = x;
            c = next;
        }
        const bool rest_blank = std::string(c).find_first_not_of(" \t\r") == std::string::npos;
        if (n == 0 || n > 2 || !rest_blank || !std::isfinite(v[0]) || !std::isfinite(v[1])) {
            why = "line " + std::to_string(line) + " is not one or two numbers";
            return false;
        }
        const Sent s{v[0], n == 2 ? v[1] : v[0]};
        if (!out.empty() && (s.place <= out.back().place || s.handed < out.back().handed)) {
            why = "line " + std::to_string(line) + " runs backwards";
            return false;
        }
        out.push_back(s);
    }
    if (out.empty()) why = "no markers";
    return !out.empty();
}

namespace {

// The marker of `pitch` whose handing over lies nearest `t` on the host's clock.
std::size_t nearest_of_pitch(const std::vector<Sent>& sent, double t, std::size_t pitch) {
    const std::size_t n = sent.size();
    const std::size_t period = kPitches.size();
    const auto it = std::lower_bound(sent.begin(), sent.end(), t,
                                     [](const Sent& s, double x) { return s.handed < x; });
    const auto j = static_cast<std::size_t>(it - sent.begin());
    // The markers of that pitch at or below j and the one after it.
    std::size_t below = j >= pitch ? j - (j - pitch) % period : pitch;
    std::size_t best = n;
    double best_off = 0;
    for (std::size_t m : {below >= period ? below - period : n, below, below + period}) {
        if (m >= n) continue;
        const double off = std::abs(sent[m].handed - t);
        if (best == n || off < best_off) {
            best = m;
            best_off = off;
        }
    }
    return best;
}

}  // namespace

Verdict judge(const std::vector<Burst>& heard_raw, const std::vector<Sent>& sent) {
    // A burst cut in two by a gap is one marker.
    std::vector<Burst> heard;
    for (const Burst& b : heard_raw) {
        if (!heard.empty() && b.onset - heard.back().onset < kMergeSeconds) {
            heard.back().seconds += b.seconds;
            continue;
        }
        heard.push_back(b);
    }
    Verdict v;
    v.sent = sent.size();
    v.heard = heard.size();
    if (heard.empty() || sent.empty()) return v;
    // The first burst is the first marker of its pitch; from there each burst is the
    // marker of its pitch that the host handed over nearest the time the burst
    // stands for, at the delay of the marker heard before it.
    const std::size_t first = heard[0].pitch;
    if (first >= sent.size()) {
        v.twice = heard.size();
        return v;
    }
    std::vector<bool> matched(sent.size(), false);
    std::vector<double> delays;
    double delay = heard[0].onset - sent[first].handed;
    std::size_t last = first;
    double last_onset = heard[0].onset;
    double last_seconds = 0;  // how long the marker last heard has been heard, in pieces
    double heard_span = 0;
    double sent_span = 0;
    for (std::size_t i = 0; i < heard.size(); ++i) {
        const std::size_t m =
            i == 0 ? first : nearest_of_pitch(sent, heard[i].onset - delay, heard[i].pitch);
        if (i > 0 && m == last &&
            last_seconds + heard[i].seconds <= kMarkerSeconds + kPieceSeconds) {
            last_seconds += heard[i].seconds;  // the rest of the marker just heard
            continue;
        }
        if (m >= sent.size() || matched[m] || (i > 0 && m < last)) {
            // A whole marker heard again, or behind what was heard, is an old lap. A
            // piece shorter than a marker is what a device that stalled mid-marker let
            // through, its pitch taken from too little sound: a lap plays whole ones.
            if (heard[i].seconds < kMarkerSeconds - kPieceSeconds)
                ++v.pieces;
            else
                ++v.twice;
            continue;
        }
        if (i > 0 && m == last + 1) {
            const double h = heard[i].onset - last_onset;
            const double s = sent[m].place - sent[last].place;
            if (std::abs(h - s) <= kWholeSeconds) {
                heard_span += h;
                sent_span += s;
                ++v.whole;
            } else {
                ++v.skips;
            }
        }
        matched[m] = true;
        last = m;
        last_onset = heard[i].onset;
        last_seconds = heard[i].seconds;
        delay = heard[i].onset - sent[m].handed;
        delays.push_back(delay);
    }
    for (std::size_t m = first; m < sent.size(); ++m) {
        if (matched[m]) continue;
        if (v.lost++ < 8) v.first_lost.push_back(m);
    }
    std::sort(delays.begin(), delays.end());
    const double median = delays[delays.size() / 2];
    for (const double d : delays) {
        if (std::abs(d - median) > kLapSeconds) ++v.far_off;
    }
    v.delay_spread_ms = (delays.back() - delays.front()) * 1000;
    if (heard_span > 0) v.pitch_error = sent_span / heard_span - 1;
    return v;
}

bool Verdict::in_step() const {
    return heard != 0 && twice == 0 && far_off == 0 && lost * 50 <= sent && whole * 10 >= sent &&
           std::abs(pitch_error) <= kMaxPitchError;
}

std::string Verdict::lost_list() const {
    if (first_lost.empty()) return "";
    std::string list;
    for (const std::size_t m : first_lost) list += (list.empty() ? "" : " ") + std::to_string(m);
    return " (" + list + (lost > first_lost.size() ? " ..." : "") + ")";
}

std::string Verdict::text() const {
    char pitch[32];
    std::snprintf(pitch, sizeof pitch, "%+.3f %%", 100 * pitch_error);
    return "markers: " + std::to_string(sent) + " sent, " + std::to_string(heard) + " heard, " +
           std::to_string(lost) + " lost" + lost_list() + ", " + std::to_string(twice) +
           " heard again or behind, " + std::to_string(pieces) + " stray pieces, " +
           std::to_string(far_off) + " a lap off; delay from the host's handing over spread over " +
           std::to_string(static_cast<int>(std::lround(delay_spread_ms))) + " ms; " +
           std::to_string(whole) + " intervals whole, " + std::to_string(skips) +
           " with a gap; pitch " + pitch;
}

}  // namespace veld::markers
