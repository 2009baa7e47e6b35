#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/core/stream.h"
#include "signsoft/base/stream_strings.h"

// The name of the address book file in the user's application-data folder.
inline constexpr const char* kAddressBookFileName = "AddressBook.dat";
// The address book file of this user.
std::string AddressBookPath();
// The most bytes one text of an entry takes in the file (a 16-bit length).
inline constexpr int kMaxEntryTextBytes = kMaxWordLenStrBytes;
// Whether a text fits one text of an entry in the file: the file keeps it in the ANSI code
// page, where a character may take more than one byte.
bool FitsEntryText(const std::string& text);
// The group name that selects every entry.
inline constexpr const char* kAllGroups = "All";

// One address-book entry: a sign and how to reach it.
class TCommSign {
public:
    std::string Address;   // sign address as decimal text
    std::string Name;
    std::string Location;
    std::string Group;
    std::string CommType;  // "TCPIP", "GPRS", "MODEM", "RS485", or a plain serial line
    std::string Para1;     // serial port, TCP host or GPRS terminal name
    std::string Para2;     // baud rate, TCP port or alternative GPRS terminal name
    std::string Para3;     // phone number of a modem

    bool IsModem() const { return CommType == "MODEM"; }
    bool operator==(const TCommSign&) const = default;
};

// An address book file whose bytes were read but hold no whole address book (damaged or
// cut short), as against one that could not be read at all.
class EDamagedAddressBook : public platform::EStreamError {
public:
    using EStreamError::EStreamError;
};

// The address book: an owning list of entries, stored as a 32-bit count followed by
// the eight u16-length strings of each entry.
class TCommSignList {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    TCommSign& Items(int index) { return *items_.at(index); }
    const TCommSign& Items(int index) const { return *items_.at(index); }
    TCommSign& Add(const TCommSign& sign);
    void Delete(int index);
    void Clear() { items_.clear(); }

    void SaveToStream(platform::Stream& stream) const;
    // Reads a whole book. With allGroups, or with group "All", every entry is kept;
    // otherwise only the entries of that group (exact comparison). A malformed stream
    // raises platform::EStreamError and leaves the list as it was.
    void LoadFromStream(platform::Stream& stream, bool allGroups, const std::string& group);

    // The file forms: saving writes a temporary file and renames it over the old one.
    // Loading raises platform::EStreamError for a file that cannot be read, and
    // EDamagedAddressBook for one that was read but is malformed.
    void SaveToFile(const std::string& path) const;
    void LoadFromFile(const std::string& path, bool allGroups, const std::string& group);

private:
    std::vector<std::unique_ptr<TCommSign>> items_;
};
