#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cardcontrol/params/protocol_version.h"
#include "configtool/core/config_image.h"

// Which values a parameter file may give the card's fields before the tool sends the file:
// each field's width in the card's image, narrowed where the pages offer less. One table for
// every check, so a file the tool refuses is a file the pages could not have made.
namespace configtool {

struct ParamRange {
    long long low;
    long long high;
};

// The range of a SystemConfigureParam field, by its member name (as the image layout names
// it: "_16PixelReverse", "CabinetPosX") and array element; nullopt for a name it does not know.
std::optional<ParamRange> ParamFieldRange(std::string_view field, int index);

// What keeps a parameter INI file from being a card's whole parameter block, as the card
// control reads it at that protocol: keys it reads that the file lacks (one line naming the
// first few and counting the rest), values that are no number, texts longer than their
// fields, and numbers outside their fields' ranges ("Key=value is not within low..high"),
// all as the file gives them. Empty when there is none (or the file is no parameter file,
// which its reader refuses by itself).
std::vector<std::string> IniFileProblems(const std::string& path, cardparams::ProtocolVersion protocol);

// What keeps a 4,096-byte image from being a card's parameter image as the tool's own .bin
// exports hold it: the "RT" marker missing at bytes 128-129, or fields outside their ranges.
// Empty when it is one.
std::vector<std::string> CardImageProblems(const ConfigMemoryImage& image);

// The first few problems as the lines of a message, with a count of the rest.
std::string ProblemLines(const std::vector<std::string>& problems);

}  // namespace configtool
