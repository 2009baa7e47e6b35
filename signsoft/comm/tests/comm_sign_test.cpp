/*
 * Tests the address book of signs. Saving writes a 32-bit little-endian count, then for each sign
 * eight strings, each a 16-bit little-endian length and its bytes: Address, Name, Location, Group,
 * CommType, Para1, Para2, Para3. Loading replaces the list and keeps every sign or just one group.
 * Windows-1252 texts load as their characters and save back as the same bytes. A short or
 * oversized file raises EStreamError and leaves the list as it was.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "signsoft/comm/comm_sign.h"

namespace {

// An RS232 sign on COM1; Para2 is 9600 unless given.
TCommSign MakeSign(const std::string& address, const std::string& group, const std::string& para2 = "9600") {
    TCommSign s;
    s.Address = address;
    s.Name = "Sign " + address;
    s.Location = "Hall";
    s.Group = group;
    s.CommType = "RS232";
    s.Para1 = "COM1";
    s.Para2 = para2;
    s.Para3 = "";
    return s;
}

// Three signs: the first and third in North, the second in South with an empty Para2.
TCommSignList MakeBook() {
    TCommSignList list;
    list.Add(MakeSign("1", "North"));
    list.Add(MakeSign("2", "South", ""));
    list.Add(MakeSign("3", "North"));
    return list;
}

std::vector<uint8_t> Saved(const TCommSignList& list) {
    platform::MemoryStream stream;
    list.SaveToStream(stream);
    return stream.Bytes();
}

std::vector<std::string> Addresses(const TCommSignList& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i) out.push_back(list.Items(i).Address);
    return out;
}

}  // namespace

TEST(AddressBook, RecordLayout) {
    TCommSignList list;
    TCommSign s;
    s.Address = "7";
    s.CommType = "TCPIP";
    list.Add(s);
    // Each empty string is just its two zero length bytes.
    const std::vector<uint8_t> expected = {
        1, 0, 0, 0,            // count
        1, 0, '7',             // Address
        0, 0, 0, 0, 0, 0,      // Name, Location, Group
        5, 0, 'T', 'C', 'P', 'I', 'P',
        0, 0, 0, 0, 0, 0,      // Para1..Para3
    };
    EXPECT_EQ(Saved(list), expected);
}

TEST(AddressBook, TextsAreKeptInTheAnsiCodePage) {
    // A book as the other programs that share it write it: Windows-1252 bytes.
    const std::vector<uint8_t> file = {
        1, 0, 0, 0,
        1, 0, '4',
        6, 0, 'Z', 0xFC, 'r', 'i', 'c', 'h',  // Name
        5, 0, 'H', 0xE4, 'l', 'l', 'e',       // Location
        3, 0, 'S', 0xFC, 'd',                 // Group
        5, 0, 'R', 'S', '2', '3', '2',
        4, 0, 'C', 'O', 'M', '1',
        4, 0, '9', '6', '0', '0',
        0, 0,
    };
    platform::MemoryStream stream(file);
    TCommSignList book;
    book.LoadFromStream(stream, true, "");
    ASSERT_EQ(book.Count(), 1);
    EXPECT_EQ(book.Items(0).Name, "Z\u00fcrich");
    EXPECT_EQ(book.Items(0).Location, "H\u00e4lle");
    EXPECT_EQ(book.Items(0).Group, "S\u00fcd");
    // Saved again, the file is byte for byte what was read.
    EXPECT_EQ(Saved(book), file);
}

TEST(AddressBook, RoundTripKeepsEmptyStringsAndOrder) {
    const TCommSignList book = MakeBook();
    platform::MemoryStream stream(Saved(book));
    TCommSignList loaded;
    // A stale entry: loading must replace the list, not append to it.
    loaded.Add(MakeSign("old", "x"));
    loaded.LoadFromStream(stream, true, "");
    ASSERT_EQ(loaded.Count(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(loaded.Items(i), book.Items(i));
    // An empty string loads back empty.
    EXPECT_EQ(loaded.Items(1).Para2, "");
}

TEST(AddressBook, CountZeroLoadsAnEmptyList) {
    platform::MemoryStream stream(std::vector<uint8_t>{0, 0, 0, 0});
    TCommSignList list;
    list.Add(MakeSign("1", "g"));
    list.LoadFromStream(stream, true, "");
    EXPECT_EQ(list.Count(), 0);
    // An empty list saves as its four count bytes only.
    EXPECT_EQ(Saved(list), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(AddressBook, GroupFilter) {
    const auto bytes = Saved(MakeBook());
    // allGroups keeps every sign whatever the group; the group "All" does too; any other group
    // must match exactly, case included.
    const struct {
        bool allGroups;
        std::string group;
        std::vector<std::string> expected;
    } cases[] = {
        {true, "South", {"1", "2", "3"}},
        {false, "All", {"1", "2", "3"}},
        {false, "North", {"1", "3"}},
        {false, "north", {}},  // exact comparison
        {false, "West", {}},
    };
    for (const auto& c : cases) {
        platform::MemoryStream stream(bytes);
        TCommSignList list;
        list.LoadFromStream(stream, c.allGroups, c.group);
        EXPECT_EQ(Addresses(list), c.expected) << c.group;
    }
}

TEST(AddressBook, TruncatedOrHostileFileLeavesTheBookAsItWas) {
    const auto good = Saved(MakeBook());
    std::vector<std::vector<uint8_t>> bad;
    // Cuts inside the count, right after it, inside the first sign, and one byte short of the end.
    for (size_t cut : {size_t(0), size_t(2), size_t(4), size_t(9), good.size() - 1}) bad.emplace_back(good.begin(), good.begin() + cut);
    // A count of 4294967295 with only two bytes of data after it.
    bad.push_back({0xFF, 0xFF, 0xFF, 0xFF, 0, 0});  // count far beyond the data
    auto longString = good;
    // Bytes 4 and 5 are the first string's length.
    longString[4] = 0xFF;                          // first string claims 65,535 bytes
    longString[5] = 0xFF;
    bad.push_back(longString);

    for (const auto& bytes : bad) {
        // The list starts full, so a failed load must leave its three signs.
        TCommSignList list = MakeBook();
        platform::MemoryStream stream(bytes);
        EXPECT_THROW(list.LoadFromStream(stream, true, ""), platform::EStreamError) << bytes.size();
        EXPECT_EQ(Addresses(list), (std::vector<std::string>{"1", "2", "3"}));
    }
}

TEST(AddressBook, FileRoundTripAndFailedLoad) {
    // A folder named after the process id, so runs at the same time do not share files.
    const auto dir = std::filesystem::temp_directory_path() / ("addressbook-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / kAddressBookFileName).string();

    MakeBook().SaveToFile(path);
    TCommSignList loaded;
    loaded.LoadFromFile(path, false, "North");
    EXPECT_EQ(Addresses(loaded), (std::vector<std::string>{"1", "3"}));

    // Saving a smaller book replaces the file whole.
    TCommSignList one;
    one.Add(MakeSign("9", "East"));
    one.SaveToFile(path);
    loaded.LoadFromFile(path, true, "");
    EXPECT_EQ(Addresses(loaded), (std::vector<std::string>{"9"}));
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename(), kAddressBookFileName);  // no temporary file left behind

    // Claims two signs but gives only one byte after the count.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string("\x02\x00\x00\x00\x01", 5);
    try {
        loaded.LoadFromFile(path, true, "");
        ADD_FAILURE() << "a truncated file loaded";
    } catch (const platform::EStreamError& e) {
        // The error message names the address book file.
        EXPECT_NE(e.Message().find("AddressBook.dat"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(Addresses(loaded), (std::vector<std::string>{"9"}));
    // A missing file raises too.
    EXPECT_THROW(loaded.LoadFromFile((dir / "missing.dat").string(), true, ""), platform::EStreamError);
    std::filesystem::remove_all(dir);
}

TEST(AddressBook, ModemEntries) {
    TCommSign s;
    s.CommType = "MODEM";
    // Only "MODEM" in upper case makes a modem entry.
    EXPECT_TRUE(s.IsModem());
    s.CommType = "modem";
    EXPECT_FALSE(s.IsModem());
}
