#pragma once
#include <string>
#include <vector>

namespace platform {

// The registry key that maps serial port names ("COM1") to devices.
inline constexpr char kSerialCommKey[] = "\\HARDWARE\\DEVICEMAP\\SERIALCOMM";

// The device of serial port "COMn": the data of value "COMn" under the local machine's
// SERIALCOMM key, else /dev/ttyS<n-1>.
std::string SerialPortDevice(int n);

// One serial port as the port lists show it.
struct SerialPortEntry {
    std::string name;    // "COM3", or the device's name when it has no COM number
    std::string device;  // "/dev/ttyUSB0"
};

// The ports of the SERIALCOMM key, then the serial devices under /sys/class/tty that the
// key does not name (sysfsRoot is for tests).
std::vector<SerialPortEntry> ListSerialPorts(const std::string& sysfsRoot = "/sys/class/tty");

}  // namespace platform
