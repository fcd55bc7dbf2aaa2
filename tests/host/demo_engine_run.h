// Runs a demo capture through an engine directly, the way the plug-in shell would,
// recording what the engine hands to the stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "host/capture.h"
#include "host/demo/demo.h"

namespace veld::demo::testing {

struct EngineRun {
    std::vector<std::uint8_t> stream;  // every byte appended, in order
    int message_boxes = 0;
    int refused_tasks = 0;
};

// `after_task`, when given, sees the RDRAM image after each task.
using AfterTask = std::function<void(std::size_t task, const std::uint8_t* rdram)>;
EngineRun run_engine(CommandSet set, const host::Capture& capture,
                     const AfterTask& after_task = {});

// Left plus right of a 16-bit stereo stream, as doubles.
std::vector<double> mono(const std::vector<std::uint8_t>& stream);

// Equal-tempered frequency of a MIDI note (A4 = 69 = 440 Hz).
double note_frequency(int midi);
// The strongest frequency of x's Hann-windowed spectrum between 0.45 f0 and 2.2 f0.
double peak_frequency(const std::vector<double>& x, double f0);
double rms(const std::vector<double>& x, std::size_t from, std::size_t to);

}  // namespace veld::demo::testing
