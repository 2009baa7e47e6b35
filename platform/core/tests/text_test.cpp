#include "platform/core/text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "testsupport/scoped_environment.h"

using namespace platform;

namespace {

std::string Hex(const std::string& bytes) {
    std::string out;
    char buffer[4];
    for (unsigned char c : bytes) {
        std::snprintf(buffer, sizeof buffer, "%02x", c);
        out += buffer;
    }
    return out;
}

std::string Hex16(const std::u16string& units) {
    std::string bytes;
    for (char16_t c : units) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return Hex(bytes);
}

// Runs Debian's Python on a script (no single quotes in it) and returns its output lines.
std::vector<std::string> Python(const std::string& script, const std::string& args) {
    std::vector<std::string> lines;
    std::string command = "/usr/bin/python3 -c '" + script + "'" + args;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return lines;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        std::string line = buffer;
        if (!line.empty() && line.back() == '\n') line.pop_back();
        lines.push_back(line);
    }
    ::pclose(pipe);
    return lines;
}

// The code page the test names, until the object ends.
struct CodePage {
    explicit CodePage(const char* name) : variable("LEDSUITE_ANSI_CODEPAGE", name) {}
    testsupport::ScopedEnvironment variable;
};

}  // namespace

TEST(Text, Utf8AndUtf16RoundTrip) {
    const std::u16string samples[] = {u"", u"plain ASCII", u"Zürich €5", u"中文字符", u"\U0001F600 grin \U00010348",
                                      u"\uFFFF\u0001\u0000x"};
    for (const auto& s : samples) EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(s)), s);
    EXPECT_EQ(Utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80"), (std::u16string{0xD83D, 0xDE00}));
}

// Broken input becomes U+FFFD the way Python's "replace" handler does it.
TEST(Text, InvalidInputAgreesWithPython) {
    const std::vector<std::string> utf8 = {
        "\xC0\xAF", "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xF0\x9F\x98", "a\xFFz", "\x80\xBF",
        "\xE2\x82", "\xE2\x82\xACok", "\xF8\x88\x80\x80\x80", "\xC3"};
    std::string script = "import sys\nfor h in sys.argv[1:]:\n    print(bytes.fromhex(h).decode(\"utf-8\",\"replace\").encode(\"utf-16-le\").hex())";
    std::string args;
    for (const auto& s : utf8) args += " " + Hex(s);
    auto expected = Python(script, args);
    ASSERT_EQ(expected.size(), utf8.size()) << "python3 did not answer";
    for (size_t i = 0; i < utf8.size(); ++i) EXPECT_EQ(Hex16(Utf8ToUtf16(utf8[i])), expected[i]) << Hex(utf8[i]);

    // Unpaired surrogates.
    EXPECT_EQ(Utf16ToUtf8(std::u16string{0xD800, u'a'}), "\xEF\xBF\xBD" "a");
    EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', 0xDC00}), "a\xEF\xBF\xBD");
    EXPECT_EQ(Utf16ToUtf8(std::u16string{0xDE00, 0xD83D}), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

// Only A-Z fold: UTF-8 and ANSI bytes of other letters stay as they are.
TEST(Text, AsciiCaseFolding) {
    EXPECT_EQ(ToAsciiLower(std::string("KVT Sign \xC3\x84 \xC4 Z@[")), "kvt sign \xC3\x84 \xC4 z@[");
    EXPECT_TRUE(EqualIgnoringAsciiCase("Frame1", "FRAME1"));
    EXPECT_FALSE(EqualIgnoringAsciiCase("\xC3\x84", "\xC3\xA4"));  // Ä and ä
    EXPECT_FALSE(EqualIgnoringAsciiCase("frame", "frame1"));
    EXPECT_FALSE(EqualIgnoringAsciiCase(std::string("true\0", 5), "true"));
}

TEST(Text, AnsiDefaultsToWindows1252) {
    EXPECT_EQ(AnsiCodePage(), "WINDOWS-1252");
    EXPECT_EQ(Utf8ToAnsi("café €5 “q”"), "caf\xE9 \x80" "5 \x93q\x94");
    EXPECT_EQ(AnsiToUtf8("caf\xE9 \x80" "5"), "café €5");
    EXPECT_EQ(Utf8ToAnsi("a中\U0001F600b"), "a??b");      // a surrogate pair is one character
    EXPECT_EQ(AnsiToUtf8("x\x81y"), "x\xEF\xBF\xBDy");   // a byte the code page leaves undefined
    EXPECT_EQ(Utf16ToAnsi(u"\u00C4\u00D6"), "\xC4\xD6");
    EXPECT_EQ(AnsiToUtf16("\xC4\xD6"), u"\u00C4\u00D6");
    EXPECT_EQ(CutAnsi("abcdef", 3), "abc");
    EXPECT_EQ(CutAnsi("abc", 10), "abc");
}

TEST(Text, OverriddenCodePage) {
    {
        CodePage gbk("936");  // a bare number names the Windows code page
        EXPECT_EQ(AnsiCodePage(), "CP936");
        EXPECT_EQ(Utf8ToAnsi("a中文"), "a\xD6\xD0\xCE\xC4");
        EXPECT_EQ(AnsiToUtf8("a\xD6\xD0\xCE\xC4"), "a中文");
        EXPECT_EQ(Utf8ToAnsi("\u0628€"), "?\x80");  // CP936 has the euro sign at 0x80 but no Arabic
        // A cut never splits a double-byte character.
        EXPECT_EQ(CutAnsi("a\xD6\xD0\xCE\xC4", 2), "a");
        EXPECT_EQ(CutAnsi("a\xD6\xD0\xCE\xC4", 3), "a\xD6\xD0");
        EXPECT_EQ(CutAnsi("\xD6\xD0\xCE\xC4", 3), "\xD6\xD0");
        EXPECT_EQ(CutAnsi("\xD6\xD0\xCE\xC4", 1), "");
        EXPECT_EQ(AnsiToUtf8("a\xD6"), "a\xEF\xBF\xBD");  // a lead byte cut off at the end
    }
    {
        CodePage shiftJis("CP932");
        EXPECT_EQ(Utf8ToAnsi("ｱ日"), "\xB1\x93\xFA");
        EXPECT_EQ(CutAnsi("\xB1\x93\xFA", 2), "\xB1");
    }
    {
        CodePage utf8("65001");
        EXPECT_EQ(AnsiCodePage(), "UTF-8");
        EXPECT_EQ(Utf8ToAnsi("a\u20AC"), "a\xE2\x82\xAC");
        EXPECT_EQ(CutAnsi("a\xE2\x82\xAC", 3), "a");
    }
    {
        CodePage unknown("NO-SUCH-CODEPAGE");
        EXPECT_EQ(AnsiCodePage(), "WINDOWS-1252");
        EXPECT_EQ(Utf8ToAnsi("é"), "\xE9");
    }
}
