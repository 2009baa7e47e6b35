#pragma once
#include <cstdint>
#include <string>

namespace cardparams {

// Results of the parameter file conversions, as the card control's dispatch methods return
// them (16-bit; -1 reaches a caller as 65535).
using ParamStatus = int16_t;

constexpr ParamStatus kStatusDone = 1;
constexpr ParamStatus kStatusNullArgument = 0;   // also: a raw buffer shorter than 4,096 bytes
constexpr ParamStatus kStatusBadFile = -1;       // no verify text, or a file too short
constexpr ParamStatus kStatusFileNotOpened = -2; // the file could not be opened or written

// Why the last conversion of this thread that gave kStatusFileNotOpened could not open, read
// or write its file, naming it (empty when the writer gave no reason).
const std::string& LastFileError();
// Keeps why for LastFileError and gives kStatusFileNotOpened.
ParamStatus FileNotOpened(const std::string& why);

}  // namespace cardparams
