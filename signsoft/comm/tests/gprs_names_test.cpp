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

}  // namespace
