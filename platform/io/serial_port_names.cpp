#include "platform/io/serial_port_names.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <set>

#include "platform/core/exception.h"
#include "platform/core/registry.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

constexpr char kLegacyPrefix[] = "ttyS";

// True for a tty of sysfs that is a real serial line: it has a device behind it (the
// virtual consoles have none), and for the 8250 legacy ports one that answers (a port
// type other than 0).
bool IsSerialDevice(const fs::path& tty) {
    std::error_code ec;
    if (!fs::exists(tty / "device", ec)) return false;
    const fs::path type = tty / "type";
    if (fs::exists(type, ec)) {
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

// The k of "ttyS<k>", else -1.
int LegacyIndex(const std::string& name) {
    const std::string digits = name.rfind(kLegacyPrefix, 0) == 0 ? name.substr(sizeof kLegacyPrefix - 1) : "";
    if (digits.empty() || digits.size() > 4 || !std::all_of(digits.begin(), digits.end(), ::isdigit)) return -1;
    return std::stoi(digits);
}

// The n of "COMn", else 0.
int ComNumber(const std::string& name) {
    if (name.size() < 4 || name.size() > 8 || name.compare(0, 3, "COM") != 0) return 0;
    const std::string digits = name.substr(3);
    return std::all_of(digits.begin(), digits.end(), ::isdigit) ? std::stoi(digits) : 0;
}

// Device names in the order people count them: "ttyUSB2" before "ttyUSB10".
bool NaturalLess(const std::string& a, const std::string& b) {
    const auto split = [](const std::string& s) {
        size_t end = s.size();
        while (end > 0 && std::isdigit(static_cast<unsigned char>(s[end - 1]))) --end;
        const std::string digits = s.substr(end);
        return std::make_pair(s.substr(0, end), digits.empty() || digits.size() > 9 ? -1 : std::stoi(digits));
    };
    return split(a) < split(b);
}

std::vector<SerialPortEntry> RegisteredPorts() {
    std::vector<SerialPortEntry> ports;
    try {
        Registry registry(RegRoot::LocalMachine);
        if (registry.OpenKey(kSerialCommKey, false)) {
            for (const std::string& name : registry.GetValueNames()) {
                try {
                    ports.push_back({name, registry.ReadString(name)});
                } catch (const Exception&) {
                    // An unreadable entry counts as none.
                }
            }
        }
    } catch (const Exception&) {
    }
    return ports;
}

}  // namespace

std::string SerialPortDevice(int n, const std::string& sysfsRoot) {
    const std::string name = "COM" + std::to_string(n);
    for (const SerialPortEntry& port : ListSerialPorts(sysfsRoot))
        if (port.name == name && !port.device.empty()) return port.device;
    return "/dev/ttyS" + std::to_string(n - 1);
}

std::vector<SerialPortEntry> ListSerialPorts(const std::string& sysfsRoot) {
    std::vector<SerialPortEntry> ports = RegisteredPorts();
    std::set<int> taken;
    for (const SerialPortEntry& port : ports) taken.insert(ComNumber(port.name));

    // Every ttyS<k> of sysfs, with hardware or not, keeps COM<k+1> for itself.
    std::vector<std::string> present;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(sysfsRoot, ec)) {
        const std::string name = entry.path().filename().string();
        if (const int k = LegacyIndex(name); k >= 0) taken.insert(k + 1);
        if (!IsSerialDevice(entry.path())) continue;
        const std::string device = "/dev/" + name;
        const bool known = std::any_of(ports.begin(), ports.end(),
                                       [&](const SerialPortEntry& p) { return p.device == device; });
        if (!known) present.push_back(name);
    }
    std::sort(present.begin(), present.end(), NaturalLess);

    std::vector<SerialPortEntry> found;
    // Numbered in this order: the adapters, then legacy ports whose number the key gave away.
    std::vector<std::string> unnamed, displaced;
    for (const std::string& name : present) {
        const int k = LegacyIndex(name);
        if (k < 0) {
            unnamed.push_back(name);
            continue;
        }
        const std::string com = "COM" + std::to_string(k + 1);
        const bool keyNamesIt = std::any_of(ports.begin(), ports.end(),
                                            [&](const SerialPortEntry& p) { return p.name == com; });
        if (keyNamesIt)
            displaced.push_back(name);
        else
            found.push_back({com, "/dev/" + name});
    }
    unnamed.insert(unnamed.end(), displaced.begin(), displaced.end());
    int next = 1;
    for (const std::string& name : unnamed) {
        while (taken.count(next)) ++next;
        taken.insert(next);
        found.push_back({"COM" + std::to_string(next), "/dev/" + name});
    }
    std::sort(found.begin(), found.end(),
              [](const SerialPortEntry& a, const SerialPortEntry& b) { return NaturalLess(a.device, b.device); });
    ports.insert(ports.end(), found.begin(), found.end());
    return ports;
}

}  // namespace platform
