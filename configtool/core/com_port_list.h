#pragma once
#include <string>
#include <vector>

#include "platform/io/serial_port_names.h"

namespace configtool {

// The port number of a port name: the text after its leading "C", "O" and "M" characters,
// read as a decimal (0 when it is none).
int PortNumberOfName(const std::string& name);

// Inserts name into a list kept in ascending port-number order: before the first entry
// whose number is larger, else at the end.
void InsertPortSorted(std::vector<std::string>& list, const std::string& name);

// The serial ports the port combo boxes list: the names of the platform's serial port list
// (the same as the sign software's), names of more than five characters left out, in
// port-number order.
std::vector<std::string> ListComPorts(const std::string& sysfsRoot = platform::kSysfsTtyRoot);

}  // namespace configtool
