#include "configtool/core/com_port_list.h"

#include <algorithm>
#include <cctype>

#include "configtool/core/tool_text.h"
#include "platform/io/serial_port_names.h"

namespace configtool {

namespace {

// A port name holds at most five characters ("COM12"): the six-byte buffer it is read into.
constexpr size_t kMaxPortName = 5;

}  // namespace

int PortNumberOfName(const std::string& name) {
    const size_t start = name.find_first_not_of("COM");
    return start == std::string::npos ? 0 : DecimalValue(std::string_view(name).substr(start));
}

void InsertPortSorted(std::vector<std::string>& list, const std::string& name) {
    const int number = PortNumberOfName(name);
    const auto larger = std::find_if(list.begin(), list.end(),
                                     [&](const std::string& entry) { return PortNumberOfName(entry) > number; });
    list.insert(larger, name);
}

std::vector<std::string> ListComPorts(const std::string& sysfsRoot) {
    std::vector<std::string> list;
    for (const platform::SerialPortEntry& port : platform::ListSerialPorts(sysfsRoot)) {
        std::string name = port.name;
        // A device without a COM name takes the one that COMn's default device gives it.
        constexpr std::string_view kLegacy = "/dev/ttyS";
        if (name.rfind("COM", 0) != 0 && port.device.rfind(kLegacy, 0) == 0) {
            const std::string index = port.device.substr(kLegacy.size());
            if (!index.empty() && std::all_of(index.begin(), index.end(), ::isdigit))
                name = "COM" + std::to_string(DecimalValue(index) + 1);
        }
        if (name.empty() || name.size() > kMaxPortName) continue;
        if (std::find(list.begin(), list.end(), name) != list.end()) continue;
        InsertPortSorted(list, name);
    }
    return list;
}

}  // namespace configtool
