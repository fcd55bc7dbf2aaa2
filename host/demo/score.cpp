#include "host/demo/score.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace veld::demo {

namespace {
constexpr std::uint32_t kEighth = 15;
constexpr std::uint32_t kBar = 8 * kEighth;
enum Voice : std::uint32_t { lead, bass, pad_low, pad_mid, pad_high, drums };

const std::array<VoiceSetup, 6> kVoices = {{
    {InstrumentId::lead, 0.34, 0.45, 0.25},
    {InstrumentId::bass, 0.36, 0.5, 0.0},
    {InstrumentId::pad, 0.14, 0.2, 0.3},
    {InstrumentId::pad, 0.14, 0.5, 0.3},
    {InstrumentId::pad, 0.14, 0.8, 0.3},
    {InstrumentId::noise, 0.22, 0.6, 0.15},
}};

std::vector<ScoreNote> build() {
    std::vector<ScoreNote> s;
    auto note = [&](std::uint32_t v, int midi, std::uint32_t start, std::uint32_t gate,
                    double velocity = 1.0) {
        s.push_back({v, midi, start, gate, velocity, 1.0});
    };
    // Bar 0: the lead alone, one note per eighth, so each stands clear.
    const int solo[8] = {69, 72, 76, 81, 79, 76, 74, 72};  // A4 C5 E5 A5 G5 E5 D5 C5
    for (std::uint32_t i = 0; i < 8; ++i) note(lead, solo[i], i * kEighth, kEighth - 2);
    // Bars 1-4: one chord a bar.
    const int chords[4][3] = {{57, 60, 64}, {53, 57, 60}, {55, 60, 64}, {55, 59, 62}};
    const int roots[4] = {33, 29, 36, 31};  // A1 F1 C2 G1
    const int melody[4][4] = {
        {81, 79, 76, 72}, {77, 81, 79, 77}, {76, 79, 76, 72}, {74, 71, 74, 79}};
    for (std::uint32_t bar = 0; bar < 4; ++bar) {
        const std::uint32_t t0 = (bar + 1) * kBar;
        for (std::uint32_t k = 0; k < 3; ++k) note(pad_low + k, chords[bar][k], t0, kBar - 4, 0.9);
        for (std::uint32_t e = 0; e < 8; ++e)
            note(bass, roots[bar] + ((e % 2) != 0 ? 12 : 0), t0 + e * kEighth, kEighth - 3);
        for (std::uint32_t q = 0; q < 4; ++q)
            note(lead, melody[bar][q], t0 + q * 2 * kEighth, 2 * kEighth - 3, 0.9);
        for (std::uint32_t e = 0; e < 8; ++e) {
            const bool snare = e == 2 || e == 6;
            s.push_back({drums, 0, t0 + e * kEighth, snare ? 6u : 3u, snare ? 1.0 : 0.35,
                         snare ? 1.0 : 1.5});
        }
    }
    // Closing: A minor with the lead on A4, held and released.
    const std::uint32_t end = 5 * kBar;
    for (std::uint32_t k = 0; k < 3; ++k) note(pad_low + k, chords[0][k], end, 40, 0.9);
    note(bass, 33, end, 40);
    note(lead, 69, end, 40, 0.8);
    std::stable_sort(s.begin(), s.end(), [](const ScoreNote& a, const ScoreNote& b) {
        return a.start_task < b.start_task;
    });
    return s;
}
}  // namespace

const VoiceSetup& voice_setup(std::uint32_t voice) {
    if (voice >= kVoices.size()) throw std::out_of_range("no such voice");
    return kVoices[voice];
}

const std::vector<ScoreNote>& demo_score() {
    static const std::vector<ScoreNote> score = build();
    return score;
}

std::uint32_t demo_task_count() {
    return 5 * kBar + 48;
}

}  // namespace veld::demo
