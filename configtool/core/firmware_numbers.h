#pragma once
#include <cstdint>
#include <string_view>

namespace configtool {

// The three numbers of a card's firmware version text that the tool keeps: PLD, MCU and
// PRO.
struct FirmwareNumbers {
    uint32_t pld = 0;
    uint32_t mcu = 0;
    uint32_t pro = 0;
    bool operator==(const FirmwareNumbers&) const = default;
};

// Reads the numbers from the firmware version reply (only its bytes count; the text need
// not end in a NUL). With "MCU": PLD is the number between "PLD" and "MCU", MCU the number
// after "MCU". Without it: PLD is the character code two places after the "D" of "PLD",
// PRO the number after "PRO". A number is read from the right, each hexadecimal digit
// adding its value (0-15) times 1, 10, 100 ... by its place; other characters are skipped.
// What the text does not hold reads as 0.
FirmwareNumbers ParseFirmwareNumbers(std::string_view reply);

}  // namespace configtool
