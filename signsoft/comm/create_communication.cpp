/*
 * Builds the byte transport for a sign link, either from an address-book entry or from the link
 * settings stored under the program's registry root. Numeric fields are checked before they reach
 * a socket or a one-byte header field. The file also sets the program-wide half-duplex flag and
 * reads the serial port list and the stored target group. Registry reads swallow every exception,
 * so a missing root or a mistyped value falls back to defaults. Address-book fields that do not
 * parse raise platform::Exception instead.
 */
#include "signsoft/comm/create_communication.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "platform/core/registry.h"
#include "platform/io/serial_port_names.h"
#include "signsoft/comm/ice_comms.h"
#include "signsoft/comm/transports.h"

namespace {

std::string UpperCase(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A whole decimal integer; nothing when s is not one.
std::optional<int> ToInt(const std::string& s) {
    int value = 0;
    const char* begin = s.data();
    const char* end = s.data() + s.size();
    while (begin < end && *begin == ' ') ++begin;
    if (begin < end && *begin == '+') ++begin;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end || begin == end) return std::nullopt;
    return value;
}

uint16_t CheckedPort(int port, const std::string& shown) {
    if (port < 1 || port > 65535)
        throw platform::Exception("The TCP port \"" + shown + "\" is not a port number from 1 to 65535.");
    return static_cast<uint16_t>(port);
}

// Address and group travel as one byte of the link header; a larger number would wrap onto
// another sign (256 onto 0, which every sign accepts).
int CheckedHeaderByte(int value, const std::string& what, const std::string& shown) {
    if (value < 0 || value > 255)
        throw platform::Exception("The sign " + what + " \"" + shown + "\" is not a number from 0 to 255.");
    return value;
}

template <typename T, typename Read>
void ReadValue(platform::Registry& registry, const char* name, T& value, Read read) {
    try {
        // A value that exists but cannot be read as this type throws inside read; the throw is
        // caught below, so the field keeps the default it came in with.
        if (registry.ValueExists(name)) value = read(name);
    } catch (const std::exception&) {
        // The wrong type keeps the default.
    }
}

}  // namespace

TLinkSettings TLinkSettings::Read() {
    TLinkSettings settings;
    try {
        platform::Registry registry;
        // If the root cannot be opened, every field keeps its default, for example ComPort "COM1"
        // at 9600 baud.
        if (!registry.OpenKeyReadOnly(RegistryRoot)) return settings;
        auto str = [&](const std::string& n) { return registry.ReadString(n); };
        auto num = [&](const std::string& n) { return registry.ReadInteger(n); };
        ReadValue(registry, "ComPort", settings.ComPort, str);
        ReadValue(registry, "BaudRate", settings.BaudRate, num);
        ReadValue(registry, "SignAddress", settings.SignAddress, num);
        ReadValue(registry, "SignGroup", settings.SignGroup, num);
        ReadValue(registry, "RemoteHost", settings.RemoteHost, str);
        ReadValue(registry, "RemotePort", settings.RemotePort, num);
        ReadValue(registry, "GPRSClient", settings.GPRSClient, str);
        // The flag is stored as an integer, and any nonzero value counts as true.
        ReadValue(registry, "HalfDuplex", settings.HalfDuplex, [&](const std::string& n) { return num(n) != 0; });
    } catch (const std::exception&) {
    }
    return settings;
}

std::unique_ptr<TCommunication> CreateCommunication(const TCommSign* sign) {
    std::unique_ptr<TCommunication> link;
    if (sign) {
        // The address is parsed before any transport is built, so a bad entry constructs nothing.
        const std::optional<int> address = ToInt(sign->Address);
        if (!address) throw platform::Exception("The sign address \"" + sign->Address + "\" is not a number.");
        const std::string& type = sign->CommType;
        if (type == "TCPIP") {
            // A port that is not a number must not send the link to the default host.
            const std::optional<int> port = ToInt(sign->Para2);
            if (!port) throw platform::Exception("The TCP port \"" + sign->Para2 + "\" is not a number.");
            link = std::make_unique<TTCPIPComms>(sign->Para1, CheckedPort(*port, sign->Para2));
        } else if (type == "GPRS") {
            // Para1 is used when it is set, otherwise Para2.
            link = std::make_unique<TGPRSComms>(sign->Para1.empty() ? sign->Para2 : sign->Para1);
        } else {
            // For any other type the link is serial. A baud field that does not parse falls back
            // to 9600 instead of raising.
            const int baud = ToInt(sign->Para2).value_or(9600);
            link = std::make_unique<TSerialComms>(sign->Para1, baud);
        }
        // Only Address is taken from an entry; Group keeps the link's default of 0.
        link->Address = CheckedHeaderByte(*address, "address", sign->Address);
        return link;
    }

    const TLinkSettings settings = TLinkSettings::Read();
    // Address and group are range-checked before the transport is constructed, but they are
    // assigned only after it, at the end.
    CheckedHeaderByte(settings.SignAddress, "address", std::to_string(settings.SignAddress));
    CheckedHeaderByte(settings.SignGroup, "group", std::to_string(settings.SignGroup));
    // Only the keyword comparison ignores case; a serial port name is passed on exactly as stored.
    const std::string port = UpperCase(settings.ComPort);
    if (port == "TCPIP") {
        const std::string host = settings.RemoteHost.empty() ? TTCPIPComms::kDefaultHost : settings.RemoteHost;
        link = std::make_unique<TTCPIPComms>(host,
                                             CheckedPort(settings.RemotePort, std::to_string(settings.RemotePort)));
    } else if (port == "JTAG") {
        link = std::make_unique<TICEComms>();
    } else if (port == "GPRS") {
        link = std::make_unique<TGPRSComms>(settings.GPRSClient);
    } else {
        link = std::make_unique<TSerialComms>(settings.ComPort, settings.BaudRate);
    }
    link->Address = settings.SignAddress;
    link->Group = settings.SignGroup;
    return link;
}

void UpdateHalfDuplex(const TCommunication& link, const TCommSign* sign) {
    // Links of protocol version 3 or below are always half duplex. Otherwise an entry of type
    // "RS485" decides, or the stored HalfDuplex setting when there is no entry.
    const bool older = link.GetProtocolVersionOfLink() <= 3;
    if (sign) {
        HalfDuplex = older || sign->CommType == "RS485";
        return;
    }
    HalfDuplex = older || TLinkSettings::Read().HalfDuplex;
}

void GetComPortList(std::vector<std::string>& list, const std::string& sysfsRoot) {
    list.clear();
    // Entries without a name are skipped, so the list keeps the system's order minus those.
    for (const platform::SerialPortEntry& entry : platform::ListSerialPorts(sysfsRoot))
        if (!entry.name.empty()) list.push_back(entry.name);
}

std::string GetTargetGroup(const std::function<bool(const std::string&)>& groupExists) {
    try {
        platform::Registry registry;
        // The stored group is returned only when groupExists is non-null and confirms it; a
        // failure to read the registry yields "".
        if (registry.OpenKeyReadOnly(RegistryRoot) && registry.ValueExists("TargetGroup")) {
            const std::string group = registry.ReadString("TargetGroup");
            if (groupExists && groupExists(group)) return group;
        }
    } catch (const std::exception&) {
    }
    return "";
}
