#pragma once
#include <filesystem>
#include <fstream>
#include <string>

// A fake /sys/class/tty under root: terminals with or without a device, a driver and a
// port type, as the kernel shows them.
class FakeTtyTree {
public:
    explicit FakeTtyTree(std::filesystem::path root) : root_(std::move(root)) {
        std::filesystem::create_directories(root_);
    }
    const std::filesystem::path& Root() const { return root_; }

    void Add(const std::string& name, bool device, bool driver = false, const char* type = nullptr) {
        const std::filesystem::path tty = root_ / name;
        std::filesystem::create_directories(tty);
        if (device) std::filesystem::create_directories(tty / "device");
        if (driver) std::filesystem::create_directories(tty / "device" / "driver");
        if (type) std::ofstream(tty / "type") << type << "\n";
    }
    // What most machines show: the legacy ports ttyS0-3 bound to their driver but with no
    // UART behind them (port type 0), a USB adapter with its driver, a virtual console.
    void AddTypicalMachine() {
        for (int k = 0; k < 4; ++k) Add("ttyS" + std::to_string(k), true, true, "0");
        Add("ttyUSB0", true, true);
        Add("tty1", false);
    }

private:
    std::filesystem::path root_;
};
