/*
 * Holds sign file headers and their data. TQVFileTime keeps a date and time as bit fields in a
 * fixed byte array, read and written one bit at a time. TQVFile keeps its data either in its own
 * vector or as a pointer into a caller's buffer, and Size follows whichever was set last.
 * SaveHeader and LoadHeader use the same field order: name padded to kNameSize, attribute, time
 * bytes, first sector, size and CRC. TQVFileList owns its files through unique_ptr.
 */
#include "signsoft/comm/sign_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/core/stream.h"

// Bit 0 is the lowest bit of byte 0, and the value is built least significant bit first: first 10,
// width 3 reads bits 2 to 4 of byte 1.
int TQVFileTime::Field(int first, int width) const {
    int value = 0;
    for (int i = 0; i < width; ++i) {
        const int bit = first + i;
        if (bytes_[bit / 8] & (1u << (bit % 8))) value |= 1 << i;
    }
    return value;
}

// Only the low width bits of value are written; the bits around the field keep their values.
void TQVFileTime::SetField(int first, int width, int value) {
    for (int i = 0; i < width; ++i) {
        const int bit = first + i;
        const uint8_t mask = static_cast<uint8_t>(1u << (bit % 8));
        if (value & (1 << i)) bytes_[bit / 8] |= mask;
        else bytes_[bit / 8] &= static_cast<uint8_t>(~mask);
    }
}

void TQVFileTime::SetFromFileTime(platform::FileTime time) {
    SetFromDateTime(platform::DateTimeFromFileTime(time));
}

// Milliseconds are decoded but not stored.
void TQVFileTime::SetFromDateTime(double dateTime) {
    int year, month, day, hour, minute, second, millisecond;
    platform::DecodeDate(dateTime, year, month, day);
    platform::DecodeTime(dateTime, hour, minute, second, millisecond);
    SetYear(year);
    SetMonth(month);
    SetDay(day);
    SetHour(hour);
    SetMinute(minute);
    SetSecond(second);
}

void TQVFileTime::LoadFrom(const uint8_t bytes[kSize]) { std::memcpy(bytes_.data(), bytes, kSize); }

void TQVFileTime::SaveTo(uint8_t bytes[kSize]) const { std::memcpy(bytes, bytes_.data(), kSize); }

std::string TQVFileTime::Text() const {
    char text[48];
    std::snprintf(text, sizeof text, "%d.%d.%d %02d:%02d", GetYear(), GetMonth(), GetDay(), GetHour(), GetMinute());
    return text;
}

void TQVFile::SetData(std::vector<uint8_t> data) {
    owned_ = std::move(data);
    borrowed_ = nullptr;
    Size = static_cast<uint32_t>(owned_.size());
}

// The bytes are not copied, so the caller's buffer has to outlive every use of this file's data.
void TQVFile::BorrowData(const uint8_t* data, uint32_t size) {
    owned_.clear();
    borrowed_ = data;
    Size = size;
}

void TQVFile::AssignHeader(const TQVFile& other) {
    Name = other.Name;
    Attribute = other.Attribute;
    Time = other.Time;
    Size = other.Size;
    KeepCase = other.KeepCase;
}

// The bytes are copied into owned storage even when other only borrows them, so this copy does not
// depend on other's buffer.
void TQVFile::Assign(const TQVFile& other) {
    AssignHeader(other);
    const uint8_t* data = other.Data();
    owned_.assign(data, data + other.DataSize());
    borrowed_ = nullptr;
}

void TQVFile::SaveHeader(platform::Stream& out, uint16_t firstSector, uint32_t crc) const {
    uint8_t name[kNameSize] = {};
    // Longer names are cut to kNameSize; shorter ones are padded with zero bytes.
    std::memcpy(name, Name.data(), std::min(Name.size(), kNameSize));
    out.Write(name, kNameSize);
    out.WriteU8(Attribute);
    uint8_t time[TQVFileTime::kSize];
    Time.SaveTo(time);
    out.Write(time, sizeof time);
    out.WriteU16(firstSector);
    out.WriteU32(Size);
    out.WriteU32(crc);
}

void TQVFile::LoadHeader(platform::Stream& in, uint16_t* firstSector, uint32_t* crc) {
    char name[kNameSize];
    in.ReadExact(name, kNameSize);
    // The name ends at the first zero byte, or after kNameSize bytes when there is none.
    Name.assign(name, strnlen(name, kNameSize));
    Attribute = in.ReadU8();
    uint8_t time[TQVFileTime::kSize];
    in.ReadExact(time, sizeof time);
    Time.LoadFrom(time);
    const uint16_t sector = in.ReadU16();
    Size = in.ReadU32();
    const uint32_t sum = in.ReadU32();
    // Null pointers are allowed; the fields are read either way, so the stream still moves past
    // the whole header.
    if (firstSector) *firstSector = sector;
    if (crc) *crc = sum;
}

// The reference points to the file the list now owns.
TQVFile& TQVFileList::Add(std::unique_ptr<TQVFile> file) {
    items_.push_back(std::move(file));
    return *items_.back();
}

void TQVFileList::Delete(size_t index) { items_.erase(items_.begin() + static_cast<long>(index)); }
