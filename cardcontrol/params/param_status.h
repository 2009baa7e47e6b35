#pragma once
#include <cstdint>

namespace cardparams {

// Results of the parameter file conversions, as the card control's dispatch methods return
// them (16-bit; -1 reaches a caller as 65535).
using ParamStatus = int16_t;

constexpr ParamStatus kStatusDone = 1;
constexpr ParamStatus kStatusNullArgument = 0;   // also: a raw buffer shorter than 4,096 bytes
constexpr ParamStatus kStatusBadFile = -1;       // no verify text, or a file too short
constexpr ParamStatus kStatusFileNotOpened = -2; // the file could not be opened or written

}  // namespace cardparams
