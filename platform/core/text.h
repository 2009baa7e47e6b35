#pragma once
#include <string>
#include <string_view>

namespace platform {

// UTF-8 <-> UTF-16. Invalid input (broken sequences, unpaired surrogates, overlong forms)
// becomes U+FFFD; these never throw.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// The code page of the "ANSI" byte strings that the files and peers carry: the iconv name in
// LEDSUITE_ANSI_CODEPAGE ("CP936", or a Windows code page number such as "936"; "65001" is
// UTF-8), else "WINDOWS-1252".
// A name iconv does not know falls back to "WINDOWS-1252".
std::string AnsiCodePage();

// ANSI <-> UTF-8 and UTF-16. Bytes that are no character of the code page become U+FFFD;
// characters the code page lacks become "?".
std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);
std::u16string AnsiToUtf16(std::string_view ansi);
std::string Utf16ToAnsi(std::u16string_view utf16);

// A-Z made a-z. Every other byte stays as it is, whatever the locale: names and keys in UTF-8
// or in the ANSI code page fold alike.
inline char ToAsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
inline std::string ToAsciiLower(std::string text) {
    for (char& c : text) c = ToAsciiLower(c);
    return text;
}
// Whether a and b are the same text when A-Z and a-z count as one.
inline bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (ToAsciiLower(a[i]) != ToAsciiLower(b[i])) return false;
    return true;
}

// The longest head of ansi of at most maxBytes bytes that does not end inside a character
// (a double-byte character of CP936 and the like is kept whole or left out).
std::string CutAnsi(std::string_view ansi, size_t maxBytes);

}  // namespace platform
