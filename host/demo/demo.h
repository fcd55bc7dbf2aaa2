// veld-host's built-in demo: a short tune for six voices, composed as real command
// lists for either command set, so that rendering it through a plug-in shows (and
// lets one hear) every stage of a voice: load, ADPCM, resample, envelope, mix,
// interleave.
#pragma once

#include <cstdint>
#include <vector>

#include "host/capture.h"

namespace veld::demo {

enum class CommandSet { rsp00, extended };
const char* command_set_name(CommandSet set);

constexpr std::uint32_t kVoiceCount = 6;
constexpr std::uint32_t kAllVoices = (1u << kVoiceCount) - 1;
const char* voice_name(std::uint32_t voice);

// One note of the score, in output frames (32000 a second).
struct DemoNote {
    std::uint32_t voice;
    int midi;  // MIDI note number; pitched voices only
    bool pitched;
    std::uint32_t start_frame;  // first frame of the note
    std::uint32_t end_frame;    // the release has ended by here
};

struct DemoSong {
    host::Capture capture;
    std::vector<DemoNote> notes;  // the notes of the voices composed, in score order
    std::uint32_t frames = 0;     // frames the tasks produce in all
};

// The tune as tasks of `set`, with only the voices in `voice_mask` playing (the
// tasks and their timing are the same whatever the mask).
DemoSong compose_demo(CommandSet set, std::uint32_t voice_mask = kAllVoices);

}  // namespace veld::demo

// veld-host demo [--set rsp00|extended|both] [-o DIR] [--plugins DIR] ...
// (global: veld-host's dispatcher names it so)
int cmd_demo(int argc, char** argv);
