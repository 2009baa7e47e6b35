// How terminal texts are shown and which name they stand for.
#include "signsoft/comm/gprs_names.h"

#include <gtest/gtest.h>

namespace {

TEST(GprsNames, HiddenCharactersShowAsEscapesAndAreNoPartOfTheName) {
    struct Case {
        const char* text;
        const char* shown;
        const char* key;
    };
    const Case cases[] = {
        {"Lobby", "Lobby", "lobby"},
        {"\u202EybboL", "\\u202EybboL", "ybbol"},             // reads "Lobby" when shown as given
        {"Lob\u200Bby", "Lob\\u200Bby", "lobby"},              // zero-width space
        {"\u202DLobby\u202C", "\\u202DLobby\\u202C", "lobby"},  // override and pop
        {"\u2066Lobby\u2069\u200E", "\\u2066Lobby\\u2069\\u200E", "lobby"},
        {"Lobby\u00AD\u3164\uFE0F\uFEFF", "Lobby\\u00AD\\u3164\\uFE0F\\uFEFF", "lobby"},
        {"Lobby\U000E0041", "Lobby\\U000E0041", "lobby"},  // a tag, past U+FFFF
        {"Pier\tQuay\r\n", "Pier\\u0009Quay\\u000D\\u000A", "pierquay"},
        {"\\u202DLobby", "\\u202DLobby", "lobby"},    // as a window shows a look-alike
        {"\\u202dlobby", "\\u202dlobby", "lobby"},    // typed in lower case
        {"\\u0041x", "\\u0041x", "\\u0041x"},         // an escape of a character that shows is text
        {"\\u202", "\\u202", "\\u202"},               // no escape
        {"Caf\u00E9 \u4E1C", "Caf\u00E9 \u4E1C", "caf\u00E9 \u4E1C"},
        {"\u200B\u202E", "\\u200B\\u202E", ""},       // names nothing
        {"\xFF", "\uFFFD", "\uFFFD"},                 // no character: shown as the replacement
        {"x\xEF\\u200B\x99", "x\uFFFD\\u200B\uFFFD", "x\uFFFD\uFFFD"},  // an escape between broken bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(VisibleGPRSText(c.text), c.shown);
        EXPECT_EQ(GPRSNameKey(c.text), c.key);
        EXPECT_EQ(GPRSNameKey(VisibleGPRSText(c.text)), GPRSNameKey(c.text)) << "what is shown names the same";
    }
}

// A text that bidirectional controls may show in another order is one name with every name
// it may show as, and so is a text that right-to-left letters may show with its numbers,
// words and signs in another order; otherwise, characters in another order are another name.
TEST(GprsNames, TextsThatMayShowAsAnotherNameAreThatName) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"Lobby", "lobby", true},
        {"Lobby", "Lob\u200Bby", true},
        {"Lobby", "\u202EybboL", true},                // shows as "Lobby"
        {"Lobby", "\\u202EybboL", true},              // as a window shows it, or a stranger types it
        {"\u202EybboL", "\\u202EybboL", true},
        {"Lobby->2", "\u202E2<-ybboL", true},          // "<" turned around shows as ">"
        {"Lobby (2)", "\u202E(2) ybboL", true},
        {"Lobby 1", "\u200F1 Lobby", true},            // a right-to-left mark may move the digit
        {"\u00ABLobby\u00BB", "\u202E\u00ABybboL\u00BB", true},
        {"Lobby", "\u2067ybboL\u2069", true},          // any such control: every order counts
        {"12 \u05D0\u05D1", "\u05D0\u05D1 12", true},     // right-to-left letters move the number
        {"\u0633\u0648\u0642 (2)", "(2) \u0633\u0648\u0642", true},  // and the brackets, turned
        {"\u05E9\u05DC\u05D8 12", "\u05E9\u05DC\u05D8 21", false},    // a number shows its digits in order
        {"\u05D0 Lobby", "\u05D0 ybboL", false},        // and a word its letters
        {"12\u05D0", "1\u05D02", true},                  // both show "12" then the letter
        {"Lobby12\u05D0", "Lobby1\u05D02", true},
        {"\u0639\u0645\u0644 1", "\u0639\u0644\u0645 1", false},  // a right-to-left word shows its letters in order
        {"North Gate \u05D0", "Gate North \u05D0", false}, // and words of one direction their order
        {"\u05D0(\u0628)", "(\u0628)\u05D0", true},      // brackets go with the letters they hold
        {"\u05D0 >", "< \u05D0", true},                  // one turned around shows as the other
        {"Gate 3 >", "Gate 3 <", false},               // a bracket not turned around shows as it is
        {"\u05E9\u05E2\u05E8 3 >", "\u05E9\u05E2\u05E8 3 <", false},  // and turned, as its mirror image
        {"Lobby", "ybboL", false},                     // nothing turns it: it shows as it reads
        {"Lobby->2", "2<-ybboL", false},
        {"Lobby", "\u202EybboL2", false},              // another character
        {"Lobby", "\u202EyboL", false},
        {"Lobby", "\u202EybboI", false},
        {"Pier", "Quay", false},
        {"", "", false},                                 // names nothing
        {"\u202E", "\u200B", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(VisibleGPRSText(c.a) + " / " + VisibleGPRSText(c.b));
        EXPECT_EQ(SameGPRSName(c.a, c.b), c.same);
        EXPECT_EQ(SameGPRSName(c.b, c.a), c.same) << "either way round";
        if (!GPRSNameKey(c.a).empty()) {
            EXPECT_TRUE(SameGPRSName(c.a, VisibleGPRSText(c.a))) << "what shows names it";
        }
    }
}

}  // namespace
