/*
 * Tests TAddressBook: groups follow the rows and "All" is offered, modem entries of one number
 * stay together, lookup matches addresses as numbers, and saving sorts phone numbers and loads
 * back. Sign fills a row with COM1, 9600 and the name "N" plus its address, and Addresses lists a
 * sign list's addresses in order.
 */
#include "signsoft/jobs/address_book.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "job_test_support.h"

namespace {

TCommSign Sign(const std::string& address, const std::string& group, const std::string& type = "RS232",
               const std::string& phone = "") {
    TCommSign s;
    s.Address = address;
    s.Name = "N" + address;
    s.Group = group;
    s.CommType = type;
    s.Para1 = "COM1";
    s.Para2 = "9600";
    s.Para3 = phone;
    return s;
}

std::vector<std::string> Addresses(const TCommSignList& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i) out.push_back(list.Items(i).Address);
    return out;
}

}  // namespace

TEST(TAddressBook, EmptyBookHasNoGroupsAndNoSigns) {
    TAddressBook book;
    // The stale entries show that GetGroups and GetSigns replace what the output held.
    std::vector<std::string> groups{"stale"};
    book.GetGroups(groups);
    EXPECT_TRUE(groups.empty());
    EXPECT_FALSE(book.GroupExists("All"));
    EXPECT_FALSE(book.GroupExists(""));
    TCommSignList list;
    list.Add(Sign("9", "x"));
    book.GetSigns("All", list);
    EXPECT_EQ(list.Count(), 0);
    TCommSign found;
    EXPECT_FALSE(book.FindByAddress(1, found));
}

TEST(TAddressBook, GroupsFollowTheRowsAndAllIsOffered) {
    TAddressBook book;
    book.AddRow(Sign("1", "North"));
    book.AddRow(Sign("2", "South"));
    book.AddRow(Sign("3", "North"));
    book.AddRow(Sign("4", ""));
    std::vector<std::string> groups;
    book.GetGroups(groups);
    // A row without a group puts "" into the list, ahead of "All", yet GroupExists("") stays
    // false.
    EXPECT_EQ(groups, (std::vector<std::string>{"", "All", "North", "South"}));
    EXPECT_TRUE(book.GroupExists("All"));
    EXPECT_TRUE(book.GroupExists("South"));
    EXPECT_FALSE(book.GroupExists("south"));  // exact
    EXPECT_FALSE(book.GroupExists(""));

    // The last sign of a group takes the group with it; an edit moves a sign's group.
    book.DeleteRow(1);
    EXPECT_FALSE(book.GroupExists("South"));
    book.SetRow(0, Sign("1", "East"));
    EXPECT_EQ(book.Groups(), (std::vector<std::string>{"North", "East"}));
    book.SetRow(1, Sign("3", "East"));
    EXPECT_EQ(book.Groups(), (std::vector<std::string>{"East"}));
}

TEST(TAddressBook, GetSignsKeepsModemEntriesOfOneNumberTogether) {
    TAddressBook book;
    book.AddRow(Sign("1", "G", "MODEM", "555"));
    book.AddRow(Sign("2", "G", "TCPIP"));
    book.AddRow(Sign("3", "G", "MODEM", "777"));
    book.AddRow(Sign("4", "H", "MODEM", "555"));
    book.AddRow(Sign("5", "G", "MODEM", "555"));
    book.AddRow(Sign("6", "G", "MODEM", "777"));
    book.AddRow(Sign("7", "G", "RS485"));
    TCommSignList list;
    book.GetSigns("G", list);
    // G's 555 entries (1, 5) follow the first of them, and so do its 777 entries (3, 6); H's 4
    // stays out. With "All", 4 joins the 555 run.
    EXPECT_EQ(Addresses(list), (std::vector<std::string>{"1", "5", "2", "3", "6", "7"}));
    book.GetSigns("All", list);
    EXPECT_EQ(Addresses(list), (std::vector<std::string>{"1", "4", "5", "2", "3", "6", "7"}));
    book.GetSigns("Nowhere", list);
    EXPECT_EQ(list.Count(), 0);
}

TEST(TAddressBook, FindByAddressSkipsRowsThatAreNoNumbers) {
    TAddressBook book;
    book.AddRow(Sign("x7", "G"));
    book.AddRow(Sign("007", "G"));
    book.AddRow(Sign("7", "H"));
    TCommSign found;
    // "x7" is skipped; "007" equals 7 as a number and, being the earlier row, wins over "7".
    ASSERT_TRUE(book.FindByAddress(7, found));
    EXPECT_EQ(found.Address, "007");
    EXPECT_FALSE(book.FindByAddress(8, found));
}

TEST(TAddressBook, SaveSortsByPhoneAndLoadsBack) {
    jobtest::JobEnvironment env;
    const std::string path = env.Path("book/AddressBook.dat");
    TAddressBook book;
    book.AddRow(Sign("1", "G", "MODEM", "30"));
    book.AddRow(Sign("2", "G", "TCPIP", ""));
    book.AddRow(Sign("3", "G", "MODEM", "4"));
    book.AddRow(Sign("4", "G", "RS232", "x"));
    book.AddRow(Sign("5", "G", "MODEM", "100"));
    book.SaveToFile(path);
    // Phone numbers ascending in their places; rows without a number stay where they are.
    std::vector<std::string> rows;
    for (const auto& r : book.Rows()) rows.push_back(r.Address);
    // The modem places 0, 2 and 4 receive 4, 30 and 100 in numeric order; "x" counts as no number
    // and row 4 stays.
    EXPECT_EQ(rows, (std::vector<std::string>{"3", "2", "1", "4", "5"}));

    TAddressBook loaded;
    loaded.LoadFromFile(path);
    EXPECT_EQ(loaded.Rows(), book.Rows());
    EXPECT_EQ(loaded.Groups(), (std::vector<std::string>{"G"}));

    // A missing file is an empty book; a broken one leaves it empty and says so.
    loaded.LoadFromFile(env.Path("none.dat"));
    EXPECT_EQ(loaded.RowCount(), 0);
    std::ofstream(env.Path("broken.dat"), std::ios::binary) << "\x05\x00\x00\x00\x02";
    loaded.AddRow(Sign("1", "G"));
    // A broken file raises platform::Exception.
    EXPECT_THROW(loaded.LoadFromFile(env.Path("broken.dat")), platform::Exception);
    // The row added before the failed load is gone too.
    EXPECT_EQ(loaded.RowCount(), 0);
    EXPECT_TRUE(loaded.Groups().empty());
}
