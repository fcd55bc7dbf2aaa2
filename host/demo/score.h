// The tune: five bars at 120 beats a minute (an eighth note is 15 tasks), the first
// bar a solo for the lead, then Am - F - C - G under bass, three pad voices and
// percussion, and a closing chord.
#pragma once

#include <cstdint>
#include <vector>

#include "host/demo/instruments.h"

namespace veld::demo {

struct VoiceSetup {
    InstrumentId instrument;
    double level;  // of full scale, before the envelope
    double pan;    // 0 left .. 1 right
    double send;   // share sent to the auxiliary buses
};
const VoiceSetup& voice_setup(std::uint32_t voice);

// Times in tasks (60 a second). For the noise voice `midi` is unused and `speed_scale`
// sets the playback speed (bright hats play the burst faster).
struct ScoreNote {
    std::uint32_t voice;
    int midi;
    std::uint32_t start_task;
    std::uint32_t gate_tasks;  // note-on to the end of its release
    double velocity;
    double speed_scale;
};
const std::vector<ScoreNote>& demo_score();
std::uint32_t demo_task_count();

}  // namespace veld::demo
