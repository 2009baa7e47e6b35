#pragma once
#include <bitset>
#include <cstdint>
#include <string>

// Number conversions shared by the sign software: hexadecimal and decimal digits,
// hexadecimal texts as little-endian byte strings, padded decimals, BCD, byte order.
// Bad input raises platform::EConvertError ("Invalid DEC number", "Invalid HEX number",
// "String is empty").

// "0"-"9" then "A"-"F" for the low four bits of value.
char HexDigitChar(int value);
// Two upper-case hex digits; with leadingZero a "0" goes in front of values from 0xA0 on,
// so that the text begins with a decimal digit.
std::string ByteToHex(uint8_t value, bool leadingZero);
// The high byte through ByteToHex with leadingZero, then the low byte without it.
std::string WordToHex(uint16_t value, bool leadingZero);
// The high word through WordToHex with leadingZero, then the low word without it.
std::string DWordToHex(uint32_t value, bool leadingZero);

// Value of "0"-"9"; raises "Invalid DEC number" otherwise.
int DecDigitValue(char ch);
// Value of a hex digit in either case; raises "Invalid HEX number" otherwise.
int HexCharToInt(char ch);
// Value of a hex digit in either case, -1 for any other character.
int HexDigitValue(char ch);

// Shifts the hex digits of the trimmed text into count bytes of buf as one little-endian
// number; digits that leave the top byte are lost.
void HexStrToBytes(const std::string& s, int count, uint8_t* buf);
// HexStrToBytes with four bytes: the last eight digits of the text as a 32-bit value.
uint32_t HexStrToInt(const std::string& s);

// width 0: plain decimal; width > 0: left-padded with "0" to width characters (never cut);
// width < 0: thousands separated by ",".
std::string IntToStrPadded(int width, int64_t value);
// The decimal digits of value read back as hexadecimal: 99 gives 0x99. Negative values
// raise "Invalid HEX number".
uint32_t IntToBcd(int64_t value);

inline uint16_t MakeWord(uint8_t lo, uint8_t hi) { return static_cast<uint16_t>(hi << 8 | lo); }
inline uint32_t SwapBytes32(uint32_t v) {
    return v >> 24 | (v >> 8 & 0xFF00u) | (v << 8 & 0xFF0000u) | v << 24;
}

// A set of byte characters.
using CharSet = std::bitset<256>;
CharSet MakeCharSet(const std::string& members);
inline bool CharInSet(char ch, const CharSet& set) { return set[static_cast<uint8_t>(ch)]; }
