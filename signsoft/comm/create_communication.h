#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/io/serial_port_names.h"
#include "signsoft/comm/comm_sign.h"
#include "signsoft/comm/communication.h"

// The link settings of the communication settings dialog, as stored under the program's
// registry root. A missing value, or one of the wrong type, keeps its default.
struct TLinkSettings {
    std::string ComPort = "COM1";  // "TCPIP", "JTAG", "GPRS" or a serial port name
    int BaudRate = 9600;
    int SignAddress = 1;
    int SignGroup = 0;
    std::string RemoteHost;  // the TCP transport's default host when empty
    int RemotePort = 5005;
    std::string GPRSClient;
    bool HalfDuplex = false;

    static TLinkSettings Read();
};

// Builds the transport for an address-book entry, or from the registry settings when
// sign is null. The caller owns the result. A TCP entry or setting whose port is not a
// number from 1 to 65,535, and an entry whose address is not a number, raise
// platform::Exception; the JTAG cable raises platform::EPortDriverMissing when this machine
// offers no parallel port the user may use.
std::unique_ptr<TCommunication> CreateCommunication(const TCommSign* sign);

// Sets the program-wide HalfDuplex for a link to sign (or to the registry's interface).
void UpdateHalfDuplex(const TCommunication& link, const TCommSign* sign);

// The serial port names the system lists, in its order (the same as the configuration
// tool's; sysfsRoot is for tests).
void GetComPortList(std::vector<std::string>& list, const std::string& sysfsRoot = platform::kSysfsTtyRoot);

// The registry value "TargetGroup" when groupExists says the address book holds it, else "".
std::string GetTargetGroup(const std::function<bool(const std::string&)>& groupExists);
