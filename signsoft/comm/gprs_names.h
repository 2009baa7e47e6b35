#pragma once
#include <string>
#include <string_view>

// The texts a GPRS terminal reports (name, identifier, phone, type) are its own and prove
// nothing. Some characters in them do not show, or turn the text around (U+202E), so that
// a stranger's name could read as a sign's: controls, line and paragraph separators and
// Unicode's default-ignorable characters (bidirectional controls, zero-width characters,
// fillers, variation selectors, tags). Texts are UTF-8; bytes that are no character stay.

// The text as windows and messages show it: each such character written as \uXXXX
// (\UXXXXXXXX past U+FFFF).
std::string VisibleGPRSText(std::string_view text);

// The name a text stands for when terminals are looked up: without such characters and
// without their escapes as VisibleGPRSText writes them, A-Z folded to a-z. Two texts with
// one key are one name; an empty key names nothing.
std::string GPRSNameKey(std::string_view text);
