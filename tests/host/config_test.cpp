// veld-host config as a user runs it, by table: print, set, a variable over the file,
// a bad key, a bad value, a folder that cannot be written, and no folder at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/host/host_process.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"

namespace {

using veld::host::testing::run_host;

// A folder nobody can make files in, root included.
const std::string kUnwritable = "/proc/self";

struct ConfigCase {
    const char* what;
    bool recorder;              // the recorder (veld_recorder.ini), else the rsp00 build
    bool in_unwritable_folder;  // the plug-in's path lies in kUnwritable
    const char* old_file;       // beside the plug-in first; nullptr: none
    std::vector<std::string> changes;
    std::vector<std::string> env;  // with @ for the test's folder
    int status;
    std::vector<std::string> out;  // lines standard output holds
    const char* err;               // what standard error holds ("" for nothing)
    const char* file_after;  // beside the plug-in ("@user" for the user's folder); nullptr: none
};
void PrintTo(const ConfigCase& c, std::ostream* os) {
    *os << c.what;
}

const char* const kSaved =
    "; Veld audio settings, saved by its dialog or veld-host config\n"
    "timing = in-step\nlead_ms = 40\nsync = wait\nvolume = 40\ndevice = USB Audio\n";

class HostConfig : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(HostConfig, PrintsAndSavesByThePluginsRules) {
    const ConfigCase& c = GetParam();
    veld::test::TempDir dir("host-config");
    const std::string folder = c.in_unwritable_folder ? kUnwritable : dir.path().string();
    const std::string plugin = folder + (c.recorder ? "/veld_recorder.so" : "/veld_audio_rsp00.so");
    if (!c.in_unwritable_folder)
        std::filesystem::copy_file(c.recorder ? VELD_RECORDER_PLUGIN : VELD_RSP00_PLUGIN, plugin);
    const std::string beside = folder + (c.recorder ? "/veld_recorder.ini" : "/veld_audio.ini");
    if (c.old_file != nullptr) std::ofstream(beside) << c.old_file;
    std::vector<std::string> args = {"config", plugin};
    args.insert(args.end(), c.changes.begin(), c.changes.end());
    std::vector<std::string> env = {"XDG_CONFIG_HOME=" + dir.file("config")};
    for (std::string e : c.env) {
        if (const auto at = e.find('@'); at != std::string::npos)
            e.replace(at, 1, dir.path().string());
        env.push_back(e);
    }
    const auto done = run_host(VELD_HOST_EXE, args, env);
    EXPECT_EQ(done.status, c.status) << done.err;
    for (const std::string& line : c.out) {
        EXPECT_NE(done.out.find(line), std::string::npos) << "missing \"" << line << "\" in\n"
                                                          << done.out;
    }
    if (*c.err == '\0') {
        EXPECT_EQ(done.err, "");
    } else {
        EXPECT_NE(done.err.find(c.err), std::string::npos) << done.err;
    }
    const std::string user_file =
        dir.file(c.recorder ? "config/veld/veld_recorder.ini" : "config/veld/veld_audio.ini");
    if (c.file_after == nullptr) {
        EXPECT_FALSE(std::filesystem::exists(beside) && c.old_file == nullptr);
        EXPECT_FALSE(std::filesystem::exists(user_file));
    } else if (std::string(c.file_after) == "@user") {
        EXPECT_EQ(veld::test::read_whole_file(user_file), kSaved);
    } else {
        EXPECT_EQ(veld::test::read_whole_file(beside), c.file_after);
    }
}

const char* const kRecorderSaved =
    "; Veld recorder settings, saved by its dialog or veld-host config\n"
    "plugin = \"veld_audio_rsp00.so\"\ncommand_set = rsp00\ncompress = no\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, HostConfig,
    ::testing::Values(
        ConfigCase{"print the defaults",
                   false,
                   false,
                   nullptr,
                   {},
                   {},
                   0,
                   {"(none)", "timing   = as-specified", "(default)", "device   = default"},
                   "",
                   nullptr},
        ConfigCase{"print a file and a variable over it",
                   false,
                   false,
                   "volume = 30\n",
                   {},
                   {"VELD_AUDIO_SYNC=drop"},
                   0,
                   {"(found)", "volume   = 30", "(file, line 1)", "sync     = drop",
                    "(variable VELD_AUDIO_SYNC)"},
                   "",
                   "volume = 30\n"},
        // Each key's source on its own line: a key that printed another's would show.
        ConfigCase{"every key says where it came from",
                   false,
                   false,
                   "timing = in-step\nvolume = 30\n",
                   {},
                   {"VELD_AUDIO_SYNC=drop"},
                   0,
                   {"timing   = in-step                  (file, line 1)",
                    "lead_ms  = 40                       (default)",
                    "sync     = drop                     (variable VELD_AUDIO_SYNC)",
                    "volume   = 30                       (file, line 2)",
                    "device   = default                  (default)"},
                   "",
                   "timing = in-step\nvolume = 30\n"},
        ConfigCase{"set, the variable's value left out of the file",
                   false,
                   false,
                   "volume = 30\n",
                   {"timing=in-step", "volume = 40", "device=USB Audio"},
                   {"VELD_AUDIO_LEAD_MS=90"},
                   0,
                   {"saved in", "volume   = 40", "(file, line 5)", "lead_ms  = 90",
                    "(variable VELD_AUDIO_LEAD_MS)"},
                   "",
                   kSaved},
        ConfigCase{"a bad key saves nothing",
                   false,
                   false,
                   "volume = 30\n",
                   {"volum=40"},
                   {},
                   2,
                   {},
                   "no setting \"volum\"",
                   "volume = 30\n"},
        ConfigCase{"a bad value saves nothing",
                   false,
                   false,
                   "volume = 30\n",
                   {"lead_ms=9000"},
                   {},
                   2,
                   {},
                   "lead_ms = \"9000\" is not a whole number from 10 to 500",
                   "volume = 30\n"},
        ConfigCase{"an unwritable folder saves in the user's",
                   false,
                   true,
                   nullptr,
                   {"timing=in-step", "volume=40", "device=USB Audio"},
                   {},
                   0,
                   {"saved in", "user settings folder", "(file, line 6)"},
                   "no file",
                   "@user"},
        ConfigCase{"no folder anywhere fails",
                   false,
                   true,
                   nullptr,
                   {"volume=40"},
                   {"XDG_CONFIG_HOME=/proc/self/veld-none"},
                   1,
                   {},
                   "were not saved",
                   nullptr},
        ConfigCase{"the recorder: print",
                   true,
                   false,
                   "compress = no\n",
                   {},
                   {"VELD_RECORDER_COMMAND_SET=pages"},
                   0,
                   {"plugin      = (none)", "compress    = no", "(file, line 1)",
                    "command_set = pages", "(variable VELD_RECORDER_COMMAND_SET)"},
                   "",
                   "compress = no\n"},
        ConfigCase{"the recorder: set",
                   true,
                   false,
                   "compress = no\n",
                   {"plugin=veld_audio_rsp00.so", "command_set=rsp00"},
                   {},
                   0,
                   {"saved in", "veld_audio_rsp00.so (file, line 2)", "command_set = rsp00"},
                   "",
                   kRecorderSaved},
        ConfigCase{"the recorder: a bad value saves nothing",
                   true,
                   false,
                   "compress = no\n",
                   {"compress=maybe"},
                   {},
                   2,
                   {},
                   "compress = \"maybe\" is neither yes nor no",
                   "compress = no\n"}));

}  // namespace
