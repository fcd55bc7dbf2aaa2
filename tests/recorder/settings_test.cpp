// veld_recorder.ini, the environment over it, relative paths and the defaults.
#include "recorder/recorder_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace veld::recorder {
namespace {

TEST(RecorderSettings, ParsesKeysCommentsAndSectionsAndNamesWhatItCannotRead) {
    const SettingsText t = parse_settings(
        "; the recorder\r\n"
        "[recorder]\n"
        "  Plugin = \"veld_audio_rsp00.dll\"  ; quoted\n"
        "captures=caps # trailing comment\n"
        "command_set = Extended\n"
        "compress = no\n"
        "volume = 11\n"
        "just words\n");
    EXPECT_EQ(t.plugin, "veld_audio_rsp00.dll");
    EXPECT_EQ(t.captures, "caps");
    EXPECT_EQ(t.command_set, "Extended");
    EXPECT_EQ(t.compress, "no");
    EXPECT_EQ(t.problems, (std::vector<std::string>{"line 7: unknown setting \"volume\"",
                                                    "line 8: no '=' in \"just words\""}));
}

// Text of any kind (here: random bytes from the characters that matter): every line
// is either taken or named as a problem by its number, nothing else.
TEST(RecorderSettings, AnyTextIsReadOrItsLinesNamed) {
    const char alphabet[] = "ab=;#[] \"\t\r\n\0\xff";
    std::mt19937 twister(7);
    auto rng = [&twister] { return static_cast<std::uint32_t>(twister()); };
    for (int round = 0; round < 500; ++round) {
        std::string text;
        for (std::uint32_t n = rng() % 64; n > 0; --n)
            text += alphabet[rng() % (sizeof alphabet - 1)];
        const SettingsText t = parse_settings(text);
        for (const std::string& p : t.problems)
            EXPECT_TRUE(p.rfind("line ", 0) == 0 || p.rfind("... ", 0) == 0) << p;
        EXPECT_FALSE(t.plugin || t.captures || t.command_set || t.compress) << text;
    }
}

// A line longer than a setting may take is refused by its number, and never kept:
// the reader takes the text in pieces, as from the file, and holds one line's limit.
TEST(RecorderSettings, ALineTooLongIsRefusedByItsNumberAndNeverHeld) {
    const std::string limit_line = "plugin = " + std::string(kSettingsLineLimit - 9, 'a');
    const struct {
        std::string text;
        std::optional<std::string> plugin;
        const char* problem;  // the start of the one problem, or nullptr
    } cases[] = {
        {limit_line + "\n", limit_line.substr(9), nullptr},
        {limit_line + "a\ncaptures = c\n", std::nullopt,
         "line 1: 4097 bytes, more than the 4096 a setting may take; ignored. It starts "
         "\"plugin = aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\""},
        {"; ok\n" + limit_line + "\x1b\x1b", std::nullopt,
         "line 2: 4098 bytes, more than the 4096"},
    };
    for (const auto& c : cases) {
        const SettingsText t = parse_settings(c.text);
        EXPECT_EQ(t.plugin, c.plugin);
        if (c.problem == nullptr) {
            EXPECT_TRUE(t.problems.empty());
            continue;
        }
        ASSERT_EQ(t.problems.size(), 1u);
        EXPECT_EQ(t.problems[0].rfind(c.problem, 0), 0u) << t.problems[0];
    }

    // 50 MB of one line, a megabyte at a time, then a line that counts.
    SettingsReader reader;
    reader.feed("plugin = ");
    const std::string piece(1 << 20, '\x1b');
    for (int i = 0; i < 50; ++i) reader.feed(piece);
    reader.feed("\ncompress = no\n");
    const SettingsText t = reader.finish();
    EXPECT_FALSE(t.plugin);
    EXPECT_EQ(t.compress, "no");
    ASSERT_EQ(t.problems.size(), 1u);
    EXPECT_LT(t.problems[0].size(), 200u) << t.problems[0];
    EXPECT_EQ(t.problems[0].rfind("line 1: 52428809 bytes", 0), 0u) << t.problems[0];
    EXPECT_EQ(t.problems[0].find('\x1b'), std::string::npos);
}

// A file of binary garbage: every problem quotes a short excerpt with its bytes
// escaped, and after a few lines the rest are counted in one line.
TEST(RecorderSettings, GarbageIsQuotedEscapedAndItsLinesCountedPastAFew) {
    std::string text = "\x1b[2Jplugin\x07 = x\n";
    for (int i = 0; i < 1000; ++i) text += std::string(300, '\x9b') + "\n";
    const SettingsText t = parse_settings(text);
    ASSERT_EQ(t.problems.size(), kSettingsProblemLimit + 1);
    EXPECT_EQ(t.problems[0], "line 1: unknown setting \"\\x1B[2jplugin\\x07\"");
    EXPECT_EQ(t.problems[1].rfind("line 2: no '=' in \"\\x9B\\x9B", 0), 0u) << t.problems[1];
    EXPECT_NE(t.problems[1].find("\"... (300 bytes)"), std::string::npos) << t.problems[1];
    EXPECT_EQ(t.problems.back(), "... 993 more lines not understood, the first at line 9");
    for (const std::string& p : t.problems) {
        EXPECT_LT(p.size(), 120u) << p;
        EXPECT_TRUE(std::none_of(p.begin(), p.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f;
        })) << p;
    }
}

TEST(RecorderSettings, CommandSetNames) {
    const std::pair<const char*, std::optional<CommandSet>> cases[] = {
        {"auto", CommandSet::automatic}, {"", CommandSet::automatic},
        {"RSP00", CommandSet::rsp00},    {"extended", CommandSet::extended},
        {"pages", CommandSet::pages},    {"mixer2", std::nullopt},
    };
    for (const auto& [text, set] : cases) EXPECT_EQ(parse_command_set(text), set) << text;
}

class SettingsFiles : public ::testing::Test {
  protected:
    void write_ini(const std::string& text) { std::ofstream(dir.file(kSettingsFileName)) << text; }
    test::TempDir dir{"recorder-settings"};
    std::string library = dir.file("veld_recorder.so");
    test::ScopedEnv no_plugin{kEnvPlugin, nullptr};
    test::ScopedEnv no_captures{kEnvCaptures, nullptr};
    test::ScopedEnv no_set{kEnvCommandSet, nullptr};
    test::ScopedEnv no_compress{kEnvCompress, nullptr};
};

TEST_F(SettingsFiles, RelativePathsAreTakenFromTheLibrarysFolder) {
    write_ini("plugin = inner/veld_audio_extended.so\ncaptures = /somewhere/else\n");
    const RecorderSettings s = load_settings(library);
    EXPECT_TRUE(s.settings_found);
    EXPECT_EQ(s.settings_file, dir.file(kSettingsFileName));
    EXPECT_EQ(s.plugin, dir.file("inner/veld_audio_extended.so"));
    EXPECT_EQ(s.captures, "/somewhere/else");
    EXPECT_EQ(s.command_set, CommandSet::automatic);
    EXPECT_TRUE(s.problems.empty());
}

// A host that names the library by a bare name: its folder is not known, and the
// current one stands for it, so the loader still gets a full path, never a bare name
// it would look for along the system's search path.
TEST_F(SettingsFiles, ALibraryNamedWithoutAFolderTakesRelativePathsFromTheCurrentOne) {
    write_ini("plugin = veld_audio_extended.so\ncaptures = caps\n");
    const std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const RecorderSettings s = load_settings("veld_recorder.so");
    std::filesystem::current_path(was);
    EXPECT_TRUE(s.settings_found);
    EXPECT_EQ(s.plugin,
              (std::filesystem::canonical(dir.path()) / "veld_audio_extended.so").string());
    EXPECT_EQ(s.captures, (std::filesystem::canonical(dir.path()) / "caps").string());
}

TEST_F(SettingsFiles, TheEnvironmentOverridesTheFile) {
    write_ini("plugin = a.so\ncaptures = caps\ncommand_set = rsp00\ncompress = yes\n");
    test::ScopedEnv plugin(kEnvPlugin, "/opt/b.so");
    test::ScopedEnv captures(kEnvCaptures, "here");
    test::ScopedEnv set(kEnvCommandSet, "pages");
    test::ScopedEnv compress(kEnvCompress, "no");
    const RecorderSettings s = load_settings(library);
    EXPECT_FALSE(s.compress);
    EXPECT_EQ(s.plugin, "/opt/b.so");
    EXPECT_EQ(s.captures, dir.file("here"));
    EXPECT_EQ(s.command_set, CommandSet::pages);
}

TEST_F(SettingsFiles, WithoutAFileNoPluginIsNamedAndCapturesGoToTheDataFolder) {
    test::ScopedEnv data("XDG_DATA_HOME", dir.file("data").c_str());
    const RecorderSettings s = load_settings(library);
    EXPECT_FALSE(s.settings_found);
    EXPECT_TRUE(s.plugin.empty());
    EXPECT_EQ(s.captures, dir.file("data/veld/captures"));
}

TEST_F(SettingsFiles, AnUnknownCommandSetRecordsPagesAndSaysSo) {
    write_ini("command_set = fast\n");
    const RecorderSettings s = load_settings(library);
    EXPECT_EQ(s.command_set, CommandSet::pages);
    ASSERT_EQ(s.problems.size(), 1u);
    EXPECT_NE(s.problems[0].find("\"fast\""), std::string::npos);
}

}  // namespace
}  // namespace veld::recorder
