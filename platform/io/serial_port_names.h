#pragma once
#include <string>
#include <vector>

namespace platform {

// The registry key that maps serial port names ("COM1") to devices.
inline constexpr char kSerialCommKey[] = "\\HARDWARE\\DEVICEMAP\\SERIALCOMM";
// Where the kernel lists its terminals.
inline constexpr char kSysfsTtyRoot[] = "/sys/class/tty";

// The device of serial port "COMn": the data of value "COMn" under the local machine's
// SERIALCOMM key, else the device the port list names COMn, else /dev/ttyS<n-1>
// (sysfsRoot is for tests).
std::string SerialPortDevice(int n, const std::string& sysfsRoot = kSysfsTtyRoot);

// One serial port as the port lists show it.
struct SerialPortEntry {
    std::string name;    // "COM3"
    std::string device;  // "/dev/ttyUSB0"
};

// The serial ports both programs list: the ports of the SERIALCOMM key (the pseudo-terminals
// that simulators register), then the serial devices under /sys/class/tty that the key does
// not name and that have something behind them (a legacy port without a UART reports port
// type 0 and is left out). Each of those is named COMn: /dev/ttyS<k> COM<k+1> when the key
// has no such name, any other the lowest number that neither the key nor a /dev/ttyS
// device claims.
std::vector<SerialPortEntry> ListSerialPorts(const std::string& sysfsRoot = kSysfsTtyRoot);

}  // namespace platform
