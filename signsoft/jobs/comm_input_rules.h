#pragma once
#include <optional>
#include <string>
#include <vector>

// Rules the communication settings and the address book share for what the user types.

// The port box's text once the user leaves it: "JTAG", "TCPIP" and "GPRS" (any case) stay
// as typed but for surrounding blanks, and so do a port of the list and a device path ("/dev/ttyUSB0"); anything else
// becomes "COM" + n, n the number after a leading "COM" (any case) or the whole text, 1 when
// that is not a number of at least 1.
std::string NormalizePortText(const std::string& text, const std::vector<std::string>& listedPorts = {});

// The text upper-cased, unless it is a device path or a listed port of another spelling,
// which the system tells apart by case.
std::string UpperPortText(const std::string& text, const std::vector<std::string>& listedPorts = {});

// Whole decimal number of the text (surrounding blanks and a leading "+" allowed); nothing
// for any other text or a number beyond the int range.
std::optional<int> WholeNumberOf(const std::string& text);

// The text without surrounding blanks.
std::string TrimBlanks(const std::string& text);
