#pragma once
#include <cstdint>

// The 32-bit cells of a text message. A value below 0xFF000000 is a character (its UTF-16
// code unit in bits 0-15); 0xFF in the top byte makes a tag whose kind is the upper 16 bits
// and whose value is the lower 16 bits.
namespace qvcell {

constexpr uint32_t kSentinel = 0xFF000000;   // stands at both ends of the buffer
constexpr uint32_t kNoCell = 0xFF000001;     // the absence of a cell; never stored
constexpr uint32_t kLineBreak = 0xFF000002;  // end of paragraph
constexpr uint32_t kPageBreak = 0xFF000003;
constexpr uint32_t kTab = 0xFF000004;

// Kinds of the tags that carry a value.
constexpr uint32_t kFont = 0xFF010000;              // index into the font list
constexpr uint32_t kColor = 0xFF020000;             // colour index, or 0x8000 + custom pair
constexpr uint32_t kPicture = 0xFF030000;
constexpr uint32_t kTime = 0xFF040000;
constexpr uint32_t kTemperature = 0xFF050000;
constexpr uint32_t kCounter = 0xFF060000;
constexpr uint32_t kParagraph = 0xFF070000;         // index into the paragraph formats
constexpr uint32_t kOutline = 0xFF080000;           // outline byte
constexpr uint32_t kOutlineColorLow = 0xFF090000;   // outline colour bits 0-15
constexpr uint32_t kOutlineColorHigh = 0xFF0A0000;  // outline colour bits 16-23

constexpr uint32_t kCustomColor = 0x8000;  // colour value bit of a custom fore/back pair

constexpr uint32_t Kind(uint32_t cell) { return cell & 0xFFFF0000u; }
constexpr uint32_t Value(uint32_t cell) { return cell & 0xFFFFu; }
constexpr uint32_t Make(uint32_t kind, uint32_t value) { return kind | (value & 0xFFFFu); }

constexpr bool IsCharacter(uint32_t cell) { return cell < 0xFF000000u; }
constexpr bool IsBreak(uint32_t cell) {
    return cell == kSentinel || cell == kLineBreak || cell == kPageBreak;
}
constexpr bool IsLiveField(uint32_t cell) {
    return Kind(cell) == kTime || Kind(cell) == kTemperature || Kind(cell) == kCounter;
}
// A caret position of its own: characters, tab, breaks, pictures and live fields.
constexpr bool IsContent(uint32_t cell) {
    return IsCharacter(cell) || cell == kLineBreak || cell == kPageBreak || cell == kTab ||
           Kind(cell) == kPicture || IsLiveField(cell);
}
// Font, colour, outline and the two outline-colour parts.
constexpr bool IsAttribute(uint32_t cell) {
    const uint32_t k = Kind(cell);
    return k == kFont || k == kColor || k == kOutline || k == kOutlineColorLow || k == kOutlineColorHigh;
}
// Where a line may wrap while word wrap is on.
constexpr bool IsWrapPoint(uint32_t cell) { return cell == 0x20 || cell == kTab; }
// Where caret moves by word stop.
constexpr bool IsWordDelimiter(uint32_t cell) {
    if (IsWrapPoint(cell) || IsBreak(cell)) return true;
    return (cell >= 33 && cell <= 47) || (cell >= 58 && cell <= 64) || (cell >= 91 && cell <= 94) ||
           cell == 96 || (cell >= 123 && cell <= 127);
}

}  // namespace qvcell
