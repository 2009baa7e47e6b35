#include "signsoft/comm/gprs_names.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <vector>

#include "platform/core/text.h"
#include "signsoft/comm/bidi_order.h"

namespace {

struct Range {
    char32_t first, last;
};

// Controls, line and paragraph separators, and Unicode's default-ignorable code points.
constexpr Range kHidden[] = {
    {0x0000, 0x001F},   {0x007F, 0x009F},   {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C},
    {0x115F, 0x1160},   {0x17B4, 0x17B5},   {0x180B, 0x180F},   {0x200B, 0x200F},   {0x2028, 0x202E},
    {0x2060, 0x206F},   {0x3164, 0x3164},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},
    {0xFFF0, 0xFFFB},   {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};

bool IsHidden(char32_t c) {
    const auto* it = std::upper_bound(std::begin(kHidden), std::end(kHidden), c,
                                      [](char32_t value, const Range& r) { return value < r.first; });
    return it != std::begin(kHidden) && c <= std::prev(it)->last;
}

// Calls each(c, first, length) for every character of text, first and length in UTF-16 units.
template <typename Each>
void ForEachCharacter(const std::u16string& text, Each each) {
    for (size_t at = 0; at < text.size();) {
        const bool pair = at + 1 < text.size() && text[at] >= 0xD800 && text[at] <= 0xDBFF &&
                          text[at + 1] >= 0xDC00 && text[at + 1] <= 0xDFFF;
        const char32_t c = pair ? 0x10000 + ((char32_t(text[at]) - 0xD800) << 10) + (text[at + 1] - 0xDC00) : text[at];
        each(c, at, pair ? 2 : 1);
        at += pair ? 2 : 1;
    }
}

std::string Escape(char32_t c) {
    char out[16];
    std::snprintf(out, sizeof out, c > 0xFFFF ? "\\U%08X" : "\\u%04X", static_cast<unsigned>(c));
    return out;
}

// The length of the escape of a hidden character at text[at] as Escape writes it (any case
// of hex digits), or 0; c is that character.
size_t HiddenEscapeAt(std::u16string_view text, size_t at, char32_t& c) {
    if (text.compare(at, 2, u"\\u") != 0 && text.compare(at, 2, u"\\U") != 0) return 0;
    const size_t digits = text[at + 1] == u'u' ? 4 : 8;
    if (at + 2 + digits > text.size()) return 0;
    c = 0;
    for (size_t i = at + 2; i < at + 2 + digits; ++i) {
        const char16_t d = text[i];
        const int value = d >= u'0' && d <= u'9'   ? d - u'0'
                          : d >= u'a' && d <= u'f' ? d - u'a' + 10
                          : d >= u'A' && d <= u'F' ? d - u'A' + 10
                                                   : -1;
        if (value < 0) return 0;
        c = c * 16 + static_cast<char32_t>(value);
    }
    return IsHidden(c) ? 2 + digits : 0;
}

// Characters that change the order in which the characters around them show.
bool IsBidirectionalControl(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// What a text names: its characters that show, A-Z folded to a-z, and whether it holds a
// bidirectional control.
struct Name {
    std::u16string key;
    bool turnable = false;
};

Name NameOf(std::string_view text) {
    const std::u16string characters = platform::Utf8ToUtf16(text);
    // Escapes first, so that a name taken from what a window shows is the terminal's name.
    std::u16string unescaped;
    for (size_t at = 0; at < characters.size();) {
        char32_t c = 0;
        const size_t escape = HiddenEscapeAt(characters, at, c);
        if (escape == 0) {
            unescaped += characters[at++];
            continue;
        }
        if (c > 0xFFFF) {
            unescaped += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            c = 0xDC00 + ((c - 0x10000) & 0x3FF);
        }
        unescaped += static_cast<char16_t>(c);
        at += escape;
    }
    Name name;
    ForEachCharacter(unescaped, [&](char32_t c, size_t at, size_t length) {
        if (IsBidirectionalControl(c)) name.turnable = true;
        if (IsHidden(c)) return;
        for (size_t i = at; i < at + length; ++i) {
            const char16_t u = unescaped[i];
            name.key += u >= u'A' && u <= u'Z' ? char16_t(u - u'A' + u'a') : u;
        }
    });
    return name;
}

// The characters of a key in one order, each mirrored one as the first of its pair: what
// the key can show as in any order.
std::u32string CharactersInAnyOrder(const std::u16string& key) {
    std::u32string characters;
    ForEachCharacter(key, [&](char32_t c, size_t, size_t) { characters += bidi::MirrorPairFirst(c); });
    std::sort(characters.begin(), characters.end());
    return characters;
}

// What a key without bidirectional controls shows as: in a line running left to right, and
// when it holds right-to-left letters also in one running right to left (its own direction,
// where its window leaves it that).
std::vector<std::u32string> WaysShown(const std::u16string& key) {
    std::u32string characters;
    ForEachCharacter(key, [&](char32_t c, size_t, size_t) { characters += c; });
    std::vector<std::u32string> ways{bidi::ShownOrder(characters, false)};
    if (bidi::HoldsRightToLeft(characters)) ways.push_back(bidi::ShownOrder(characters, true));
    return ways;
}

}  // namespace

std::string VisibleGPRSText(std::string_view text) {
    const std::u16string characters = platform::Utf8ToUtf16(text);
    std::string shown;
    ForEachCharacter(characters, [&](char32_t c, size_t at, size_t length) {
        shown += IsHidden(c) ? Escape(c) : platform::Utf16ToUtf8(std::u16string_view(characters).substr(at, length));
    });
    return shown;
}

std::string GPRSNameKey(std::string_view text) { return platform::Utf16ToUtf8(NameOf(text).key); }

bool SameGPRSName(std::string_view a, std::string_view b) {
    const Name first = NameOf(a);
    const Name second = NameOf(b);
    if (first.key.empty() || second.key.empty()) return false;
    if (first.key == second.key) return true;
    // Characters in another order are as many (a mirrored one is one unit as its pair).
    if (first.key.size() != second.key.size()) return false;
    if (first.turnable || second.turnable) return CharactersInAnyOrder(first.key) == CharactersInAnyOrder(second.key);
    const std::vector<std::u32string> shownFirst = WaysShown(first.key);
    const std::vector<std::u32string> shownSecond = WaysShown(second.key);
    return std::any_of(shownFirst.begin(), shownFirst.end(), [&](const std::u32string& way) {
        return std::find(shownSecond.begin(), shownSecond.end(), way) != shownSecond.end();
    });
}
