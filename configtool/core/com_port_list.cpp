/*
 * Builds the list of serial port names the combo boxes show. Empty names, names longer than five
 * characters and duplicates are dropped, and each remaining name is inserted by the number after
 * its COM prefix.
 */
#include "configtool/core/com_port_list.h"

#include <algorithm>

#include "configtool/core/tool_text.h"
#include "platform/io/serial_port_names.h"

namespace configtool {

namespace {

// A port name holds at most five characters ("COM12"): the six-byte buffer it is read into.
constexpr size_t kMaxPortName = 5;

}  // namespace

int PortNumberOfName(const std::string& name) {
    // Skips any leading run of C, O and M; for example, "COM12" gives 12 and "COM" alone gives 0.
    const size_t start = name.find_first_not_of("COM");
    return start == std::string::npos ? 0 : DecimalValue(std::string_view(name).substr(start));
}

void InsertPortSorted(std::vector<std::string>& list, const std::string& name) {
    const int number = PortNumberOfName(name);
    const auto larger = std::find_if(list.begin(), list.end(),
                                     [&](const std::string& entry) { return PortNumberOfName(entry) > number; });
    // Inserting before the first larger number keeps names with equal numbers in arrival order.
    list.insert(larger, name);
}

std::vector<std::string> ListComPorts(const std::string& sysfsRoot) {
    std::vector<std::string> list;
    for (const platform::SerialPortEntry& port : platform::ListSerialPorts(sysfsRoot)) {
        if (port.name.empty() || port.name.size() > kMaxPortName) continue;
        if (std::find(list.begin(), list.end(), port.name) != list.end()) continue;
        InsertPortSorted(list, port.name);
    }
    return list;
}

}  // namespace configtool
