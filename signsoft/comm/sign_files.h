#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/file_time.h"

namespace platform {
class Stream;
}

// A sign file's time stamp: 40 bits, little-endian across 5 bytes. From bit 0: second (6 bits),
// minute (6), hour (5), day of month (5), month (4), full year (14). Setters keep only the low
// bits of a value that fit its field.
class TQVFileTime {
public:
    static constexpr size_t kSize = 5;

    int GetSecond() const { return Field(0, 6); }
    int GetMinute() const { return Field(6, 6); }
    int GetHour() const { return Field(12, 5); }
    int GetDay() const { return Field(17, 5); }
    int GetMonth() const { return Field(22, 4); }
    int GetYear() const { return Field(26, 14); }
    void SetSecond(int v) { SetField(0, 6, v); }
    void SetMinute(int v) { SetField(6, 6, v); }
    void SetHour(int v) { SetField(12, 5, v); }
    void SetDay(int v) { SetField(17, 5, v); }
    void SetMonth(int v) { SetField(22, 4, v); }
    void SetYear(int v) { SetField(26, 14, v); }

    // The moment in local time.
    void SetFromFileTime(platform::FileTime time);
    // A floating-point date (days since 1899-12-30, time as the fraction).
    void SetFromDateTime(double dateTime);

    void LoadFrom(const uint8_t bytes[kSize]);
    void SaveTo(uint8_t bytes[kSize]) const;

    // "2009.3.29 02:00": year, month and day as they are, hour and minute with two digits.
    std::string Text() const;

    bool operator==(const TQVFileTime&) const = default;

private:
    int Field(int first, int width) const;
    void SetField(int first, int width, int value);

    std::array<uint8_t, kSize> bytes_{};
};

// A file on the sign. Names are 8.3, at most 12 characters, in the ANSI code page.
class TQVFile {
public:
    // The file header on the wire and the directory entry of the disk image share their
    // first 28 bytes: name (NUL-padded), attribute, time, first data sector (0 on the wire),
    // size and the CRC-32 of the data.
    static constexpr size_t kNameSize = 12;
    static constexpr size_t kHeaderSize = 28;
    // Attribute of firmware, fonts and the font list.
    static constexpr uint8_t kSystemAttribute = 32;

    std::string Name;
    uint8_t Attribute = 0;
    TQVFileTime Time;
    uint32_t Size = 0;
    // Send the name as it is; otherwise it is lower-cased before sending.
    bool KeepCase = false;

    // The data: Size bytes, owned, or borrowed from a caller that keeps its buffer alive
    // while the file is in use.
    const uint8_t* Data() const { return borrowed_ ? borrowed_ : owned_.data(); }
    // Bytes Data() holds: Size, or fewer for a file that has only its header.
    size_t DataSize() const { return borrowed_ ? Size : owned_.size(); }
    void SetData(std::vector<uint8_t> data);
    void BorrowData(const uint8_t* data, uint32_t size);

    // Name, attribute, time, size and keep-case of another file, without its data.
    void AssignHeader(const TQVFile& other);
    // The same and a copy of the data.
    void Assign(const TQVFile& other);

    // Writes the 28-byte header; a name longer than 12 bytes keeps its first 12.
    void SaveHeader(platform::Stream& out, uint16_t firstSector, uint32_t crc) const;
    // Reads a 28-byte header into name, attribute, time and size (no data).
    void LoadHeader(platform::Stream& in, uint16_t* firstSector = nullptr, uint32_t* crc = nullptr);

private:
    std::vector<uint8_t> owned_;
    const uint8_t* borrowed_ = nullptr;
};

// The files of a directory listing or a transfer; owns its items.
class TQVFileList {
public:
    size_t Count() const { return items_.size(); }
    bool Empty() const { return items_.empty(); }
    TQVFile& Items(size_t index) { return *items_.at(index); }
    const TQVFile& Items(size_t index) const { return *items_.at(index); }
    TQVFile& Add(std::unique_ptr<TQVFile> file);
    TQVFile& Add() { return Add(std::make_unique<TQVFile>()); }
    void Delete(size_t index);
    void Clear() { items_.clear(); }

private:
    std::vector<std::unique_ptr<TQVFile>> items_;
};
