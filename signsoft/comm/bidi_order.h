#pragma once

#include <string>

namespace bidi {

// The bidirectional classes a line without explicit embeddings, isolates or separators holds:
// left to right, right to left (Arabic letters apart), European and Arabic numbers, their
// separators and terminators, marks on the character before, white space, other neutrals.
enum Class : unsigned char { kL, kR, kAL, kEN, kAN, kES, kET, kCS, kNSM, kWS, kON };

Class ClassOf(char32_t c);

// The first of a character and its mirror image, as whichever of them shows where the other
// is written: a character that does not show mirrored is itself.
char32_t MirrorPairFirst(char32_t c);

// Whether text holds a character that runs right to left, so that it may show in a line of
// either direction (a text's direction is its first such letter's, or its window's).
bool HoldsRightToLeft(const std::u32string& text);

// The characters of one line of text from left to right as they show in a line running right
// to left when rightToLeft, else left to right, each one at a right-to-left level as its mirror
// image.
std::u32string ShownOrder(const std::u32string& text, bool rightToLeft);

}  // namespace bidi
