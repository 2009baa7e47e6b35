/*
 * Keeps the address book as a list of owned entries and stores it as a 32-bit count followed by
 * each entry's eight texts. Texts are converted from UTF-8 to the ANSI code page on writing and
 * back on reading. Loading builds a new list and replaces the old one only after every entry was
 * read. The file forms add a write through a temporary file and an error that tells a damaged file
 * from an unreadable one.
 */
#include "signsoft/comm/comm_sign.h"

#include "signsoft/base/file_routines.h"
#include "signsoft/base/stream_strings.h"
#include "platform/core/text.h"

using platform::Stream;

namespace {

// Every entry takes at least its eight string lengths.
constexpr uint64_t kMinEntrySize = 8 * 2;

// The book keeps its texts in the ANSI code page, as every program that shares the file does.
void WriteSign(Stream& stream, const TCommSign& sign) {
    // The order of these fields is the file layout, and ReadSign reads them in the same order.
    for (const std::string* field : {&sign.Address, &sign.Name, &sign.Location, &sign.Group, &sign.CommType,
                                     &sign.Para1, &sign.Para2, &sign.Para3})
        WriteWordLenStr(stream, platform::Utf8ToAnsi(*field));
}

TCommSign ReadSign(Stream& stream) {
    TCommSign sign;
    for (std::string* field : {&sign.Address, &sign.Name, &sign.Location, &sign.Group, &sign.CommType,
                               &sign.Para1, &sign.Para2, &sign.Para3}) {
        std::string raw;
        ReadWordLenStr(stream, raw);
        *field = platform::AnsiToUtf8(raw);
    }
    return sign;
}

}  // namespace

std::string AddressBookPath() { return GetAppDataDir() + kAddressBookFileName; }

bool FitsEntryText(const std::string& text) {
    // Measures the length after conversion to ANSI, not the UTF-8 length of the text.
    return platform::Utf8ToAnsi(text).size() <= static_cast<size_t>(kMaxEntryTextBytes);
}

// Entries are held by pointer, so the returned reference stays valid when later Adds grow the
// vector.
TCommSign& TCommSignList::Add(const TCommSign& sign) {
    items_.push_back(std::make_unique<TCommSign>(sign));
    return *items_.back();
}

void TCommSignList::Delete(int index) {
    if (index < 0 || index >= Count()) throw platform::Exception("List index out of bounds");
    items_.erase(items_.begin() + index);
}

void TCommSignList::SaveToStream(Stream& stream) const {
    stream.WriteU32(static_cast<uint32_t>(items_.size()));
    for (const auto& sign : items_) WriteSign(stream, *sign);
}

void TCommSignList::LoadFromStream(Stream& stream, bool allGroups, const std::string& group) {
    const uint32_t count = stream.ReadU32();
    // A count that the rest of the stream cannot hold is refused before reading on.
    stream.RequireRemaining(uint64_t(count) * kMinEntrySize);
    const bool keepAll = allGroups || group == kAllGroups;
    std::vector<std::unique_ptr<TCommSign>> loaded;
    for (uint32_t i = 0; i < count; ++i) {
        // Entries of other groups are still read, since reading them is the only way past them.
        TCommSign sign = ReadSign(stream);
        if (keepAll || sign.Group == group) loaded.push_back(std::make_unique<TCommSign>(std::move(sign)));
    }
    items_ = std::move(loaded);
}

void TCommSignList::SaveToFile(const std::string& path) const {
    platform::MemoryStream stream;
    SaveToStream(stream);
    platform::WriteFileAtomically(path, stream.Bytes());
}

void TCommSignList::LoadFromFile(const std::string& path, bool allGroups, const std::string& group) {
    // A failure to read the file happens outside the try, so it is not reported as a damaged book.
    platform::MemoryStream stream(platform::ReadFileBytes(path));
    try {
        LoadFromStream(stream, allGroups, group);
    } catch (const platform::EStreamError& e) {
        throw EDamagedAddressBook("The address book \"" + path + "\" is damaged or incomplete (" + e.Message() + ").");
    }
}
