#include "platform/io/serial_port_names.h"

#include <algorithm>
#include <filesystem>

#include "platform/core/exception.h"
#include "platform/core/registry.h"

namespace platform {

namespace {

// True for a tty of sysfs that is a real serial line: it has a device behind it (the
// virtual consoles have none), and for the 8250 legacy ports one that answers (a port
// type other than 0).
bool IsSerialDevice(const std::filesystem::path& tty) {
    std::error_code ec;
    if (!std::filesystem::exists(tty / "device", ec)) return false;
    const std::filesystem::path type = tty / "type";
    if (std::filesystem::exists(type, ec)) {
        std::FILE* f = std::fopen(type.c_str(), "r");
        int value = 0;
        if (f) {
            if (std::fscanf(f, "%d", &value) != 1) value = 0;
            std::fclose(f);
        }
        return value != 0;
    }
    return true;
}

}  // namespace

std::string SerialPortDevice(int n) {
    const std::string name = "COM" + std::to_string(n);
    try {
        Registry registry(RegRoot::LocalMachine);
        if (registry.OpenKey(kSerialCommKey, false) && registry.ValueExists(name)) {
            const std::string device = registry.ReadString(name);
            if (!device.empty()) return device;
        }
    } catch (const Exception&) {
        // An unreadable entry counts as none.
    }
    return "/dev/ttyS" + std::to_string(n - 1);
}

std::vector<SerialPortEntry> ListSerialPorts(const std::string& sysfsRoot) {
    std::vector<SerialPortEntry> ports;
    try {
        Registry registry(RegRoot::LocalMachine);
        if (registry.OpenKey(kSerialCommKey, false)) {
            for (const std::string& name : registry.GetValueNames()) {
                try {
                    ports.push_back({name, registry.ReadString(name)});
                } catch (const Exception&) {
                }
            }
        }
    } catch (const Exception&) {
    }
    std::vector<SerialPortEntry> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(sysfsRoot, ec)) {
        if (!IsSerialDevice(entry.path())) continue;
        const std::string device = "/dev/" + entry.path().filename().string();
        const bool known = std::any_of(ports.begin(), ports.end(),
                                       [&](const SerialPortEntry& p) { return p.device == device; });
        if (!known) found.push_back({entry.path().filename().string(), device});
    }
    std::sort(found.begin(), found.end(),
              [](const SerialPortEntry& a, const SerialPortEntry& b) { return a.device < b.device; });
    ports.insert(ports.end(), found.begin(), found.end());
    return ports;
}

}  // namespace platform
