/*
 * Tests the sign file records: the 40-bit packed time stamp, the fixed-size file header, the
 * copying of owned and borrowed data, and the owning file list. Packed rebuilds the expected stamp
 * from the field widths, and ValueOf reads the five saved bytes back as a little-endian number, so
 * the two can be compared for any field values. The header tests save a record, load it back and
 * compare each field.
 */
#include "signsoft/comm/sign_files.h"

#include <gtest/gtest.h>

#include "platform/core/file_time.h"
#include "platform/core/stream.h"

namespace {

// The 40-bit value of a time stamp, put together here from the field table.
uint64_t Packed(uint64_t year, uint64_t month, uint64_t day, uint64_t hour, uint64_t minute, uint64_t second) {
    // Second and minute take 6 bits, hour and day 5, month 4 and year 14, filling bits 0 to 39.
    return second | minute << 6 | hour << 12 | day << 17 | month << 22 | year << 26;
}

uint64_t ValueOf(const TQVFileTime& time) {
    uint8_t bytes[TQVFileTime::kSize];
    time.SaveTo(bytes);
    uint64_t v = 0;
    // Bytes 4 down to 0 are shifted in, so byte 0 ends up as the lowest eight bits.
    for (int i = 4; i >= 0; --i) v = v << 8 | bytes[i];
    return v;
}

}  // namespace

TEST(TQVFileTime, FieldsSitWhereTheLayoutPutsThem) {
    struct Case {
        int year, month, day, hour, minute, second;
    } cases[] = {{2009, 3, 29, 2, 0, 0}, {2000, 1, 1, 0, 0, 0}, {16383, 15, 31, 31, 63, 63}, {0, 0, 0, 0, 0, 0},
                 {2026, 12, 12, 23, 59, 58}};
    for (const auto& c : cases) {
        TQVFileTime t;
        t.SetYear(c.year);
        t.SetMonth(c.month);
        t.SetDay(c.day);
        t.SetHour(c.hour);
        t.SetMinute(c.minute);
        t.SetSecond(c.second);
        EXPECT_EQ(ValueOf(t), Packed(c.year, c.month, c.day, c.hour, c.minute, c.second)) << c.year;
        EXPECT_EQ(t.GetYear(), c.year);
        EXPECT_EQ(t.GetMonth(), c.month);
        EXPECT_EQ(t.GetDay(), c.day);
        EXPECT_EQ(t.GetHour(), c.hour);
        EXPECT_EQ(t.GetMinute(), c.minute);
        EXPECT_EQ(t.GetSecond(), c.second);

        uint8_t bytes[TQVFileTime::kSize];
        t.SaveTo(bytes);
        TQVFileTime back;
        back.LoadFrom(bytes);
        EXPECT_EQ(back, t);
    }
}

TEST(TQVFileTime, SettersKeepOnlyTheBitsThatFit) {
    TQVFileTime t;
    t.SetYear(2009);
    t.SetMonth(3);
    t.SetDay(29);
    // 16384 + 2009 keeps only its low 14 bits, 2009, and 69 keeps its low 6 bits, 5, so minute
    // stays 0.
    t.SetYear(16384 + 2009);  // 14 bits
    t.SetSecond(64 + 5);      // 6 bits, the neighbour keeps its value
    EXPECT_EQ(t.GetYear(), 2009);
    EXPECT_EQ(t.GetSecond(), 5);
    EXPECT_EQ(t.GetMinute(), 0);
    EXPECT_EQ(t.GetMonth(), 3);
    EXPECT_EQ(t.GetDay(), 29);
    // -1 has every bit set, so the 14-bit year reads back as 16383 while month stays 3.
    t.SetYear(-1);
    EXPECT_EQ(t.GetYear(), 16383);
    EXPECT_EQ(t.GetMonth(), 3);
}

TEST(TQVFileTime, TextAndDateTime) {
    TQVFileTime t;
    t.SetFromDateTime(platform::EncodeDate(2009, 3, 29) + platform::EncodeTime(2, 0, 7, 0));
    // Month and day are unpadded, hours and minutes zero-padded; the seconds are kept but not
    // shown.
    EXPECT_EQ(t.Text(), "2009.3.29 02:00");
    EXPECT_EQ(t.GetSecond(), 7);
    // The 999 milliseconds are dropped, not rounded up, so second stays 59.
    t.SetFromDateTime(platform::EncodeDate(2026, 11, 5) + platform::EncodeTime(14, 9, 59, 999));
    EXPECT_EQ(t.Text(), "2026.11.5 14:09");
    EXPECT_EQ(t.GetSecond(), 59);

    // A file time is shown in local time.
    const double local = platform::EncodeDate(2015, 6, 30) + platform::EncodeTime(8, 30, 0, 0);
    t.SetFromFileTime(platform::FileTimeFromDateTime(local));
    EXPECT_EQ(t.Text(), "2015.6.30 08:30");
}

TEST(TQVFile, HeaderRecord) {
    TQVFile f;
    f.Name = "qvos.sys";
    f.Attribute = 32;
    f.Time.SetYear(2009);
    f.Time.SetMonth(3);
    f.SetData({1, 2, 3});
    platform::MemoryStream out;
    f.SaveHeader(out, 0x1234, 0xCAFEBABE);
    // The record is 12 zero-padded name bytes, the attribute byte, five time bytes, then the
    // two-byte sector, four-byte size and four-byte CRC, all little-endian: 28 bytes.
    const std::vector<uint8_t> expected = {'q', 'v', 'o', 's', '.', 's', 'y', 's', 0, 0, 0, 0, 32,
                                           0, 0, 0xC0, 0x64, 0x1F,  // 2009 << 26 | 3 << 22 = 0x1F64C00000
                                           0x34, 0x12, 3, 0, 0, 0, 0xBE, 0xBA, 0xFE, 0xCA};
    EXPECT_EQ(out.Bytes(), expected);

    out.SetPosition(0);
    TQVFile back;
    uint16_t sector = 0;
    uint32_t crc = 0;
    // LoadHeader hands sector and CRC out through pointers; the later call shows that they can be
    // left out.
    back.LoadHeader(out, &sector, &crc);
    EXPECT_EQ(back.Name, "qvos.sys");
    EXPECT_EQ(back.Attribute, 32);
    EXPECT_EQ(back.Time, f.Time);
    EXPECT_EQ(back.Size, 3u);
    EXPECT_EQ(sector, 0x1234);
    EXPECT_EQ(crc, 0xCAFEBABEu);

    // A long name keeps the 12 bytes that fit; a header cut short is an error.
    TQVFile longName;
    longName.Name = "abcdefgh.ijklmn";
    platform::MemoryStream record;
    longName.SaveHeader(record, 0, 0);
    EXPECT_EQ(record.Size(), TQVFile::kHeaderSize);
    record.SetPosition(0);
    TQVFile loaded;
    loaded.LoadHeader(record);
    EXPECT_EQ(loaded.Name, "abcdefgh.ijk");
    // Twenty bytes are fewer than a header, so LoadHeader throws EStreamError.
    platform::MemoryStream cut(std::vector<uint8_t>(20, 'a'));
    EXPECT_THROW(loaded.LoadHeader(cut), platform::EStreamError);
}

TEST(TQVFile, AssignCopiesDataAndBorrowedDataStaysTheCallers) {
    const uint8_t buffer[4] = {9, 8, 7, 6};
    TQVFile source;
    source.Name = "$CMD$";
    source.KeepCase = true;
    source.BorrowData(buffer, sizeof buffer);
    EXPECT_EQ(source.Data(), buffer);

    TQVFile copy;
    // Assign copies name, KeepCase, size and bytes into storage of the copy's own, so its Data is
    // not the borrowed buffer.
    copy.Assign(source);
    EXPECT_EQ(copy.Name, "$CMD$");
    EXPECT_TRUE(copy.KeepCase);
    EXPECT_EQ(copy.Size, 4u);
    EXPECT_NE(copy.Data(), buffer);
    EXPECT_EQ(std::vector<uint8_t>(copy.Data(), copy.Data() + 4), std::vector<uint8_t>(buffer, buffer + 4));

    // A file that has only its header copies no bytes it does not hold.
    TQVFile headerOnly;
    // AssignHeader takes Size but no bytes, so Size is 4 while DataSize is 0, and a later Assign
    // copies only the bytes actually held.
    headerOnly.AssignHeader(copy);
    EXPECT_EQ(headerOnly.Size, 4u);
    EXPECT_EQ(headerOnly.DataSize(), 0u);
    TQVFile again;
    again.Assign(headerOnly);
    EXPECT_EQ(again.DataSize(), 0u);
}

TEST(TQVFileList, OwnsItsFiles) {
    TQVFileList list;
    // Add with no argument creates a file in the list and returns it by reference; Add with a
    // pointer takes ownership of that file.
    list.Add().Name = "a.txt";
    auto file = std::make_unique<TQVFile>();
    file->Name = "b.txt";
    list.Add(std::move(file));
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.Items(1).Name, "b.txt");
    // Deleting index 0 shifts the rest down, and Items checks its index and throws out_of_range
    // past the end.
    list.Delete(0);
    EXPECT_EQ(list.Items(0).Name, "b.txt");
    EXPECT_THROW(list.Items(1), std::out_of_range);
    list.Clear();
    EXPECT_TRUE(list.Empty());
}
