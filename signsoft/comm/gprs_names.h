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
// without their escapes as VisibleGPRSText writes them, A-Z folded to a-z. An empty key
// names nothing.
std::string GPRSNameKey(std::string_view text);

// Whether two texts are one name, for finding a terminal and for refusing a name that more
// than one terminal answers to: their keys are equal, or one of them holds a bidirectional
// control and their keys hold the same characters in another order, or they show alike in a
// line of either direction. Such a control can show a text's characters in any order
// (U+202E + "ybboL" shows as "Lobby"); without one, a text shows in the order the Unicode
// bidirectional algorithm gives it ("1" + alef + "2" shows as "12" + alef, as "12" + alef
// does), in a line left to right, and, when it holds right-to-left letters, also right to
// left. A bracket turned around shows as its mirror image: with such a control a bracket and
// its mirror image count as one character; without one, only where the algorithm turns it.
bool SameGPRSName(std::string_view a, std::string_view b);
