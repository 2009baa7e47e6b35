// The firmware numbers the start-up wizard takes from the card's version reply.

#include <gtest/gtest.h>

#include <string>

#include "configtool/core/firmware_numbers.h"

using namespace configtool;

namespace {

struct FirmwareCase {
    std::string reply;
    FirmwareNumbers expected;
};

TEST(ParseFirmwareNumbers, ReadsPldMcuAndProAsTheCardWritesThem) {
    const FirmwareCase cases[] = {
        {"PLD15MCU13", {15, 13, 0}},
        {"CARD V2 PLD 0x1A MCU 207", {20, 207, 0}},  // "01A" (x skipped): 10 + 1 x 10 + 0 x 100
        {"PLD:5 PRO 42", {'5', 0, 42}},   // without MCU: the character two places after the D
        {"XPLD-3PRO12", {'3', 0, 12}},
        {"PLDPRO7", {'R', 0, 7}},
        {"PLD:", {0, 0, 0}},               // too short for the character
        {"MCU31", {0, 31, 0}},             // no PLD
        {"SIMCARD V1.00", {0, 0, 0}},      // none of them
        {"", {0, 0, 0}},
        {std::string("PLD15MCU13\0PRO99", 16), {15, 13, 0}},  // the text ends at its NUL
        {"PLD1fMCU2", {25, 2, 0}},          // hexadecimal digits count 10-15 in decimal places
    };
    for (const FirmwareCase& c : cases) {
        EXPECT_EQ(ParseFirmwareNumbers(c.reply), c.expected) << c.reply;
    }
}

TEST(ParseFirmwareNumbers, ReadsOnlyTheBytesOfTheReply) {
    const char buffer[] = "PLD15MCU139999";
    EXPECT_EQ(ParseFirmwareNumbers(std::string_view(buffer, 10)), (FirmwareNumbers{15, 13, 0}));
}

}  // namespace
