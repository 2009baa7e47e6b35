#include "platform/io/serial_port_names.h"

namespace platform {

std::string SerialPortDevice(int n) { return "/dev/ttyS" + std::to_string(n - 1); }

std::vector<SerialPortEntry> ListSerialPorts(const std::string&) { return {}; }

}  // namespace platform
