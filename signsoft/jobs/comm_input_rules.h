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

// What a link takes: a TCP port from 1 to 65535; a sign's address and group, each one byte
// of the frame header, from 0 to 255; a serial line's baud rate from 1.
constexpr int kLastTcpPort = 65535;
constexpr int kLastHeaderByte = 255;

// The whole number of the text when it lies from low to high; nothing otherwise.
std::optional<int> NumberInRange(const std::string& text, int low, int high);

// The refusal of a value outside its range, naming its field: "Remote Port must be a
// number from 1 to 65535.".
std::string RangeMessage(const std::string& field, int low, int high);
// The same for a range without an upper end: "Baud Rate must be a number of at least 1.".
std::string MinimumMessage(const std::string& field, int low);

// What a serial link takes for its baud rate: a rate of the line's standard table, or one
// of the two of the program's lists between them (14400, 28800). A port set to another
// rate runs at a speed no sign does.
bool IsSerialBaudRate(int rate);
// Its refusal, naming the field and every rate it takes: "Baud Rate must be one of 50,
// 75, ... 4000000.".
std::string BaudRateMessage(const std::string& field);

// Whether the text is an IPv4 or IPv6 address in numbers ("999.1.1.1" is none).
bool IsAddressText(const std::string& text);
// Its refusal, naming the field and the text.
std::string AddressMessage(const std::string& field, const std::string& text);

// Whether a link can be made to the text as a host, without asking a name server: an IPv4
// or IPv6 address, or a host name (labels of letters, digits, "-" and "_" between dots,
// the last one not a number). "999.1.1.1" is neither.
bool IsHostText(const std::string& text);
// Its refusal, naming the field and the text.
std::string HostMessage(const std::string& field, const std::string& text);
