// veld-host demo as a user runs it: exit codes, and the files it writes are the
// composed capture, the engine's own stream as a WAV, and a PNG.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "host/capture.h"
#include "host/replay.h"
#include "tests/host/demo_engine_run.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace veld::demo {
namespace {

int run(const std::string& args) {
    const std::string command = std::string(VELD_HOST) + " demo " + args + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::uint8_t> file_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct ExitCase {
    const char* args;
    int code;
};

TEST(DemoCli, ExitCodes) {
    const ExitCase cases[] = {
        {"--help", 0},       {"--set mono", 2},
        {"--frobnicate", 2}, {"stray", 2},
        {"-o", 2},           {"--plugins /nonexistent-veld-plugins -o /tmp/veld-demo-unused", 1},
    };
    for (const ExitCase& c : cases) EXPECT_EQ(run(c.args), c.code) << c.args;
}

TEST(DemoCli, WritesCaptureWavAndSpectrogram) {
    const veld::test::TempDir scratch("demo-cli");
    // A folder whose name holds a quote: the spectrogram's command line must carry it.
    const fs::path dir = scratch.path() / "it's out";
    const bool sox = std::system("sox --version >/dev/null 2>&1") == 0;
    const std::string plugins = fs::path(VELD_RSP00_PLUGIN).parent_path().string();
    ASSERT_EQ(run("--set extended --quiet --no-compress --plugins " + plugins + " -o \"" +
                  dir.string() + "\"" + (sox ? "" : " --no-spectrogram")),
              0);

    const DemoSong song = compose_demo(CommandSet::extended);
    EXPECT_TRUE(host::read_capture((dir / "demo-extended.vcap").string()) == song.capture);
    const testing::EngineRun direct = testing::run_engine(CommandSet::extended, song.capture);
    EXPECT_TRUE(file_bytes(dir / "demo-extended.wav") == host::wav_file_bytes(direct.stream));
    EXPECT_FALSE(fs::exists(dir / "demo-rsp00.wav")) << "--set extended renders one set only";
    if (sox) {
        const std::vector<std::uint8_t> png = file_bytes(dir / "demo-extended.png");
        ASSERT_GT(png.size(), 8u);
        EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
    }
}

// A sox that is there but does not work (it fails its own --version) is no sox: the
// demo says so before it renders anything, rather than after.
TEST(DemoCli, ASoxThatFailsIsRefusedBeforeAnythingIsWritten) {
    const veld::test::TempDir scratch("demo-sox");
    const fs::path bin = scratch.path() / "bin";
    fs::create_directories(bin);
    std::ofstream(bin / "sox") << "#!/bin/sh\nexit 1\n";
    fs::permissions(bin / "sox", fs::perms::owner_all);
    const fs::path out = scratch.path() / "out";
    const fs::path err = scratch.path() / "err.txt";
    const std::string plugins = fs::path(VELD_RSP00_PLUGIN).parent_path().string();
    const std::string command = "PATH='" + bin.string() + "' " + VELD_HOST +
                                " demo --quiet --plugins " + plugins + " -o " + out.string() +
                                " >/dev/null 2>" + err.string();
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::vector<std::uint8_t> bytes = file_bytes(err);
    const std::string said(bytes.begin(), bytes.end());
    EXPECT_NE(said.find("demo: sox is needed for the spectrograms"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(out) && !fs::is_empty(out)) << "rendered before refusing";
}

}  // namespace
}  // namespace veld::demo
