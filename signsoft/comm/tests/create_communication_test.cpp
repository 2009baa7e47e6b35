/*
 * Tests CreateCommunication, which builds a link object either from an address-book entry
 * (TCommSign) or, when given null, from the stored registry settings. The concrete class is chosen
 * from the comm type or ComPort text, and the tests check it with dynamic_cast. Each test opens a
 * ScopedSettings, and its Set calls write registry values that later CreateCommunication(nullptr)
 * calls read back. Address and group are parsed and range-checked before the link is returned, and
 * bad text raises an error whose message these tests match exactly or by fragment. The file also
 * covers the global HalfDuplex flag, target-group lookup and the COM port list.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "exception_test_support.h"
#include "platform/core/tests/temp_dir.h"
#include "platform/io/port_io.h"
#include "platform/io/serial_port_names.h"
#include "platform/io/tests/fake_tty_tree.h"
#include "signsoft/comm/create_communication.h"
#include "signsoft/comm/ice_comms.h"
#include "transport_test_support.h"

namespace {

// Builds an address-book entry with every field given as text, as the parser receives it; Para1
// and Para2 mean different things per comm type.
TCommSign Entry(const std::string& address, const std::string& type, const std::string& p1, const std::string& p2) {
    TCommSign sign;
    sign.Address = address;
    sign.CommType = type;
    sign.Para1 = p1;
    sign.Para2 = p2;
    return sign;
}

TEST(CreateCommunication, FromAddressBookEntries) {
    ScopedSettings settings;
    {
        // For TCPIP, Para1 is the host and Para2 the port; the group is not in the entry and comes
        // out as 0.
        const TCommSign e = Entry("12", "TCPIP", "127.0.0.1", "6001");
        auto link = CreateCommunication(&e);
        auto* tcp = dynamic_cast<TTCPIPComms*>(link.get());
        ASSERT_NE(tcp, nullptr);
        EXPECT_EQ(tcp->Host(), "127.0.0.1");
        EXPECT_EQ(tcp->Port(), 6001);
        EXPECT_EQ(link->Address, 12);
        EXPECT_EQ(link->Group, 0);
    }
    struct SerialCase {
        const char* type;
        const char* p2;
        int baud;
    };
    // Para1 is the port and Para2 the baud rate for every serial type; "fast" is not a number, and
    // that case expects 9600 rather than an error.
    for (SerialCase c : {SerialCase{"RS232", "19200", 19200}, SerialCase{"RS485", "38400", 38400},
                         SerialCase{"MODEM", "2400", 2400}, SerialCase{"RS422", "fast", 9600}}) {
        const TCommSign e = Entry("3", c.type, "COM4", c.p2);
        auto link = CreateCommunication(&e);
        auto* serial = dynamic_cast<TSerialComms*>(link.get());
        ASSERT_NE(serial, nullptr) << c.type;
        EXPECT_EQ(serial->GetPortName(), "COM4");
        EXPECT_EQ(serial->GetBaudRate(), c.baud) << c.type;
        EXPECT_EQ(link->Address, 3);
    }
    // The GPRS client name is Para1, or Para2 when Para1 is empty, as the second tuple shows.
    for (auto [p1, p2, name] : {std::tuple{"dtu-1", "dtu-2", "dtu-1"}, std::tuple{"", "dtu-2", "dtu-2"}}) {
        const TCommSign e = Entry("0", "GPRS", p1, p2);
        auto link = CreateCommunication(&e);
        auto* gprs = dynamic_cast<TGPRSComms*>(link.get());
        ASSERT_NE(gprs, nullptr);
        EXPECT_EQ(gprs->GetClientName(), name);
        EXPECT_EQ(link->Address, 0);
    }
}

TEST(CreateCommunication, EntryWithABadPortOrAddressRaisesInsteadOfUsingADefault) {
    ScopedSettings settings;
    // Each port is rejected: not a number, empty, trailing characters, above 65535, and zero; the
    // message quotes the text as given.
    for (const char* port : {"abc", "", "80x", "70000", "0"}) {
        const TCommSign e = Entry("1", "TCPIP", "127.0.0.1", port);
        const std::string message = MessageOf([&] { CreateCommunication(&e); });
        EXPECT_NE(message.find(std::string("TCP port \"") + port + "\""), std::string::npos) << message;
    }
    const TCommSign e = Entry("one", "RS232", "COM1", "9600");
    EXPECT_EQ(MessageOf([&] { CreateCommunication(&e); }), "The sign address \"one\" is not a number.");
}

TEST(CreateCommunication, AnAddressOrGroupBeyondOneByteRaisesInsteadOfWrapping) {
    ScopedSettings settings;
    // 256 and 300 are too large, and -1 is negative; each raises rather than being cut to one
    // byte, while 255 on the next lines is accepted.
    for (const char* address : {"256", "300", "-1"}) {
        const TCommSign e = Entry(address, "RS232", "COM1", "9600");
        EXPECT_EQ(MessageOf([&] { CreateCommunication(&e); }),
                  std::string("The sign address \"") + address + "\" is not a number from 0 to 255.");
    }
    const TCommSign top = Entry("255", "RS232", "COM1", "9600");
    EXPECT_EQ(CreateCommunication(&top)->Address, 255);
    struct Case {
        int address, group;
        const char* message;
    };
    const Case cases[] = {{256, 0, "The sign address \"256\" is not a number from 0 to 255."},
                          {1, 300, "The sign group \"300\" is not a number from 0 to 255."},
                          {-2, 0, "The sign address \"-2\" is not a number from 0 to 255."}};
    // The same range rule holds for integers read from the registry, for the group as well as the
    // address.
    for (const Case& c : cases) {
        settings.Set([&](platform::Registry& r) {
            r.WriteInteger("SignAddress", c.address);
            r.WriteInteger("SignGroup", c.group);
        });
        EXPECT_EQ(MessageOf([] { CreateCommunication(nullptr); }), c.message);
    }
}

TEST(CreateCommunication, FromTheRegistrySettings) {
    ScopedSettings settings;
    {
        auto link = CreateCommunication(nullptr);  // nothing stored: COM1 at 9600
        auto* serial = dynamic_cast<TSerialComms*>(link.get());
        ASSERT_NE(serial, nullptr);
        EXPECT_EQ(serial->GetPortName(), "COM1");
        EXPECT_EQ(serial->GetBaudRate(), 9600);
        EXPECT_EQ(link->Address, 1);
    }
    // BaudRate is written as a string here, and the link below still builds, so a value of the
    // wrong type does not stop it; ComPort "tcpip" is matched in lower case.
    settings.Set([](platform::Registry& r) {
        r.WriteString("ComPort", "tcpip");
        r.WriteString("RemoteHost", "127.0.0.1");
        r.WriteInteger("RemotePort", 7001);
        r.WriteInteger("SignAddress", 9);
        r.WriteInteger("SignGroup", 4);
        r.WriteString("BaudRate", "wrong type");
    });
    {
        auto link = CreateCommunication(nullptr);
        auto* tcp = dynamic_cast<TTCPIPComms*>(link.get());
        ASSERT_NE(tcp, nullptr);
        EXPECT_EQ(tcp->Host(), "127.0.0.1");
        EXPECT_EQ(tcp->Port(), 7001);
        EXPECT_EQ(link->Address, 9);
        EXPECT_EQ(link->Group, 4);
        // Creating the link does not open its connection.
        EXPECT_FALSE(tcp->IsOpen());
    }
    settings.Set([](platform::Registry& r) { r.WriteString("ComPort", "GPRS"); r.WriteString("GPRSClient", "dtu"); });
    EXPECT_EQ(dynamic_cast<TGPRSComms&>(*CreateCommunication(nullptr)).GetClientName(), "dtu");
    // SignAddress 9 from the earlier Set is still stored, so the jtag link below gets address 9.
    settings.Set([](platform::Registry& r) { r.WriteString("ComPort", "jtag"); });
    {
        // Building the link checks only that a parallel port can be used here.
        platform::SetParallelPortOpener([](uint16_t) -> std::unique_ptr<platform::PortIo> {
            throw platform::EIoError("no port");
        });
        auto jtag = CreateCommunication(nullptr);
        EXPECT_NE(dynamic_cast<TICEComms*>(jtag.get()), nullptr);
        EXPECT_EQ(jtag->Address, 9);
        // Clearing the opener restores the default lookup; the message check runs only on machines
        // with none of the three parport device files.
        platform::SetParallelPortOpener(nullptr);
        // Without one the message names the device and what the user needs.
        std::error_code ec;
        bool anyPort = false;
        for (const char* device : {"/dev/parport0", "/dev/parport1", "/dev/parport2"})
            anyPort |= std::filesystem::exists(device, ec);
        if (!anyPort) {
            const std::string message = MessageOf([] { CreateCommunication(nullptr); });
            EXPECT_NE(message.find("/dev/parport0"), std::string::npos) << message;
            EXPECT_NE(message.find("read and write access"), std::string::npos) << message;
        }
    }
    settings.Set([](platform::Registry& r) {
        r.WriteString("ComPort", "COM3");
        r.WriteInteger("BaudRate", 57600);
    });
    auto link = CreateCommunication(nullptr);
    auto& serial = dynamic_cast<TSerialComms&>(*link);
    EXPECT_EQ(serial.GetPortName(), "COM3");
    EXPECT_EQ(serial.GetBaudRate(), 57600);
}

TEST(CreateCommunication, HalfDuplexAndTargetGroup) {
    ScopedSettings settings;
    // HalfDuplex is a shared global, so it is cleared before and after the call to keep other
    // tests independent of its value.
    HalfDuplex = false;
    TTCPIPComms link("127.0.0.1", 1);
    UpdateHalfDuplex(link, nullptr);
    EXPECT_TRUE(HalfDuplex.load());  // every protocol this program speaks is half duplex
    HalfDuplex = false;

    // With no TargetGroup stored the result is empty even though the predicate accepts everything;
    // a stored name is returned only when the predicate accepts it.
    EXPECT_EQ(GetTargetGroup([](const std::string&) { return true; }), "");
    settings.Set([](platform::Registry& r) { r.WriteString("TargetGroup", "North"); });
    EXPECT_EQ(GetTargetGroup([](const std::string& g) { return g == "North"; }), "North");
    EXPECT_EQ(GetTargetGroup([](const std::string&) { return false; }), "");
}

TEST(CreateCommunication, PortListStartsWithTheMappedPorts) {
    ScopedSettings settings;
    {
        platform::Registry machine(platform::RegRoot::LocalMachine);
        machine.OpenKey(platform::kSerialCommKey, true);
        machine.WriteString("COM5", "/dev/ttyUSB0");
        machine.WriteString("COM6", "/dev/ttyUSB1");
    }
    // The starting item shows that GetComPortList replaces the list's contents instead of
    // appending to them.
    std::vector<std::string> list{"left over"};
    GetComPortList(list);
    ASSERT_GE(list.size(), 2u);
    // Names mapped under the serial-comm key come first, in the order COM5 then COM6.
    EXPECT_EQ(list[0], "COM5");
    EXPECT_EQ(list[1], "COM6");
}

// The configuration tool lists the same names for this machine (its ListComPorts test).
TEST(CreateCommunication, PortListLeavesOutLegacyPortsWithoutAUart) {
    ScopedSettings settings;
    {
        platform::Registry machine(platform::RegRoot::LocalMachine);
        machine.OpenKey(platform::kSerialCommKey, true);
        machine.WriteString("COM9", "/dev/pts/4");
    }
    // The fake sysfs tree stands in for the machine's tty devices; the expected list keeps mapped
    // COM9 first, then COM5 from the tree, and omits any port the tree gives no UART.
    TempDir dir;
    FakeTtyTree tree(dir / "sys");
    tree.AddTypicalMachine();
    std::vector<std::string> list;
    GetComPortList(list, tree.Root());
    EXPECT_EQ(list, (std::vector<std::string>{"COM9", "COM5"}));
}

}  // namespace
