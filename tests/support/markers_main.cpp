// veld-markers: whether a recording heard veld-pace-live's markers once each, in
// order and in step (bench/markers.h), for the heard tests of the in-step stream.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/markers.h"
#include "tests/support/tone.h"

int main(int argc, char** argv) {
    if (argc != 3 || std::string(argv[1]) == "--help") {
        std::fputs(
            "usage: veld-markers RECORDING.wav SENT.txt\n"
            "Finds the marker bursts in the recording (left channel) and holds them against\n"
            "the markers sent: one line each, where it lies in the game's sound and when the\n"
            "host handed it to the plug-in (seconds; one number: both). Each burst is known\n"
            "by its pitch and the host's time for it; heard in step when none is heard again\n"
            "or behind the last, none a lap from the host's time for it (more than a second\n"
            "off the run's delay), at most one in fifty is lost, and a tenth of the intervals\n"
            "at least came whole and at their pitch within 0.1 % (the samples are not\n"
            "altered). No bound in real time a busy machine could miss.\n"
            "Exit codes: 0 heard in step, 1 not, 2 bad arguments or files.\n",
            argc < 3 ? stderr : stdout);
        return argc < 3 ? 2 : 0;
    }
    std::string why;
    const auto wav = veld::test::read_wav(argv[1], &why);
    if (!wav) {
        std::fprintf(stderr, "veld-markers: %s\n", why.c_str());
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<veld::markers::Sent> sent;
    if (!in || !veld::markers::read_sent(text.str(), sent, why)) {
        std::fprintf(stderr, "veld-markers: %s: %s\n", argv[2],
                     in ? why.c_str() : "cannot be read");
        return 2;
    }
    const std::vector<std::int16_t> left = veld::test::channel(*wav, 0);
    const std::vector<float> samples(left.begin(), left.end());
    const auto verdict = veld::markers::judge(veld::markers::find_bursts(samples, wav->rate), sent);
    std::printf("%s\n", verdict.text().c_str());
    return verdict.in_step() ? 0 : 1;
}
