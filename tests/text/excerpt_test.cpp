// Quoting a user's value in a message: what is escaped, what stays, where it is cut.
#include "text/excerpt.h"

#include <gtest/gtest.h>

#include <string>

namespace veld::text {
namespace {

using namespace std::string_literals;

TEST(Excerpt, EscapesWhatATerminalWouldActOnAndKeepsText) {
    const struct {
        std::string value;
        const char* quoted;
    } cases[] = {
        {"", "\"\""},
        {"veld_audio_extended.dll", "\"veld_audio_extended.dll\""},
        {"C:\\Games\\Plugin\\\"x\".dll", "\"C:\\Games\\Plugin\\\"x\".dll\""},
        {"a\tb\nc\rd", "\"a\\tb\\nc\\rd\""},
        {"\x1b[2J\a\x7f"s, "\"\\x1B[2J\\x07\\x7F\""},
        {"nul\0byte"s, "\"nul\\x00byte\""},
        // Well-formed UTF-8 stays: two, three and four bytes.
        {"Jos\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5",
         "\"Jos\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5\""},
        // Each lead byte's range at its edges: U+07FF, U+0800, U+FFFD, U+10000, U+10FFFF.
        {"\xdf\xbf \xe0\xa0\x80 \xef\xbf\xbd \xf0\x90\x80\x80 \xf4\x8f\xbf\xbf",
         "\"\xdf\xbf \xe0\xa0\x80 \xef\xbf\xbd \xf0\x90\x80\x80 \xf4\x8f\xbf\xbf\""},
        // C1 controls (U+009B is a terminal's CSI), the same raw, stray continuation
        // bytes, overlong forms, surrogates, beyond U+10FFFF, and a cut sequence.
        {"\xc2\x9b"
         "1m",
         "\"\\xC2\\x9B1m\""},
        {"\x9b"
         "1m",
         "\"\\x9B1m\""},
        {"\x80\xbf", "\"\\x80\\xBF\""},
        {"\xc0\xaf\xe0\x80\xaf", "\"\\xC0\\xAF\\xE0\\x80\\xAF\""},
        {"\xed\xa0\x80", "\"\\xED\\xA0\\x80\""},
        {"\xf4\x90\x80\x80", "\"\\xF4\\x90\\x80\\x80\""},
        {"\xe2\x82", "\"\\xE2\\x82\""},
        {"\xff\xfe", "\"\\xFF\\xFE\""},
    };
    for (const auto& c : cases) EXPECT_EQ(excerpt(c.value), c.quoted) << c.quoted;
}

// The limit counts what is written between the quotes; a cut never splits an escape
// or a character, and says how long the value was.
TEST(Excerpt, ALongValueIsCutAtAWholeCharacterAndMarked) {
    const struct {
        std::string value;
        std::size_t limit;
        const char* quoted;
    } cases[] = {
        {"abcdef", 6, "\"abcdef\""},
        {"abcdefg", 6, "\"abcdef\"... (7 bytes)"},
        {"abcde\x01", 6, "\"abcde\"... (6 bytes)"},
        {"abc\x01", 7, "\"abc\\x01\""},
        {"ab\xe2\x82\xac", 4, "\"ab\"... (5 bytes)"},
        {"ab\xe2\x82\xac", 5, "\"ab\xe2\x82\xac\""},
        {"a\nb", 2, "\"a\"... (3 bytes)"},
        {"a\nb", 3, "\"a\\n\"... (3 bytes)"},
        {"anything", 0, "\"\"... (8 bytes)"},
    };
    for (const auto& c : cases) EXPECT_EQ(excerpt(c.value, c.limit), c.quoted) << c.quoted;
}

// A system's own text (a loader's reason) gets the same escapes, without quotes.
TEST(Excerpt, PrintableIsTheExcerptWithoutItsQuotes) {
    EXPECT_EQ(printable("./\x1b]0;x\a.so: cannot open"), "./\\x1B]0;x\\x07.so: cannot open");
    EXPECT_EQ(printable("abcdef", 3), "abc... (6 bytes)");
}

TEST(Excerpt, AHugeValueGivesAShortMessage) {
    const std::string huge(50u << 20, '\x1b');
    const std::string quoted = excerpt(huge);
    EXPECT_LE(quoted.size(), kExcerptLimit + 32);
    EXPECT_EQ(quoted.substr(0, 5), "\"\\x1B");
    EXPECT_NE(quoted.find("\"... (52428800 bytes)"), std::string::npos) << quoted;
    EXPECT_EQ(quoted.find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace veld::text
