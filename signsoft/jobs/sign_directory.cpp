/*
 * Reads the sign's directory and free room, parses both listing formats, and estimates disk room
 * so that a refused file can be reported as a full sign. A sign of protocol version 3 or more
 * sends "$ROOT$" as a file: a length-prefixed header, then the entries. Older signs answer the
 * byte commands '0' and '1'. Both paths end in ParseDirectoryEntries. The freed-bytes helpers and
 * SignDiskBytes feed the room check in SendFileToSign.
 */
#include "signsoft/jobs/sign_directory.h"

#include <cctype>

#include "platform/core/stream.h"
#include "signsoft/base/qvapp_exception.h"
#include "signsoft/comm/communication.h"
#include "signsoft/comm/packet_io.h"

namespace {

// The bytes of each entry that LoadHeader reads. Larger entry sizes are stepped over, not read.
constexpr uint32_t kMinEntrySize = 28;
constexpr uint64_t kSector = 512;
const char* const kBadListing = "The sign sent a malformed directory listing.";

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool AllDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// A file of a show as the send job names it: "autorun.rdf", or four digits (a page or
// picture of a message or source) or eight (a page of a schedule's message), a dot and an
// extension.
bool IsShowFile(const TQVFile& file) {
    // Files with the system attribute never count as part of a show.
    if (file.Attribute == TQVFile::kSystemAttribute) return false;
    const std::string name = Lower(file.Name);
    if (name == "autorun.rdf") return true;
    const size_t dot = name.find('.');
    if (dot == std::string::npos) return false;
    const std::string stem = name.substr(0, dot), ext = name.substr(dot + 1);
    // "0001.png" and "12345678.bmp" pass. "001.png" and "abcd.png" fail.
    if ((stem.size() != 4 && stem.size() != 8) || !AllDigits(stem)) return false;
    // The extension must be 1 to 4 letters or digits. "0001.tar.gz" fails because its extension
    // "tar.gz" has six characters.
    if (ext.empty() || ext.size() > 4) return false;
    for (char c : ext)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

TSignDirectoryHeader ParseDirectoryHeader(const uint8_t* data, size_t size) {
    if (size < 4) throw platform::Exception(kBadListing);
    const uint32_t headerLength = GetLE32(data);
    // The length counts from after its own 4 bytes, and 16 covers Count through Free. The sum is
    // taken in 64 bits so that a length near 4 GiB cannot wrap. For example, a length of 16 needs
    // at least 20 bytes and gives First = 20.
    if (headerLength < 16 || uint64_t(headerLength) + 4 > size) throw platform::Exception(kBadListing);
    TSignDirectoryHeader head;
    head.Count = GetLE32(data + 4);
    head.EntrySize = GetLE32(data + 8);
    head.Total = GetLE32(data + 12);
    head.Free = GetLE32(data + 16);
    head.First = 4 + size_t(headerLength);
    return head;
}

void ParseDirectoryEntries(const uint8_t* data, size_t size, uint32_t count, uint32_t entrySize, TQVFileList& list) {
    list.Clear();
    // The product is taken in 64 bits: a count of 65536 with an entry size of 65536 would wrap to
    // 0 in 32 bits.
    if (entrySize < kMinEntrySize || uint64_t(count) * entrySize > size) throw platform::Exception(kBadListing);
    TQVFileList entries;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = data + size_t(i) * entrySize;
        platform::MemoryStream header(std::vector<uint8_t>(entry, entry + kMinEntrySize));
        entries.Add().LoadHeader(header);
    }
    // The entries are built apart and moved in only after all have loaded. A failing entry
    // therefore leaves list as cleared above.
    list = std::move(entries);
}

namespace {

void AskByteCommand(TCommunication& link, char code) {
    link.ResetState();
    link.WriteByte(static_cast<uint8_t>(code));
    link.SendFrame();
    link.WaitReply(code);
}

}  // namespace

void ReadDirectoryByCommand(TCommunication& link, TQVFileList& list) {
    AskByteCommand(link, '0');
    uint8_t head[3];
    link.ReadBytes(head, 3);
    // The reply's head holds a 16-bit little-endian count, then a one-byte entry size, so it
    // allows at most 65535 entries of at most 255 bytes.
    const uint32_t count = head[0] | head[1] << 8;
    const uint32_t entrySize = head[2];
    // The entry size is checked before the buffer is sized from it.
    if (entrySize < kMinEntrySize) throw platform::Exception(kBadListing);
    std::vector<uint8_t> entries(size_t(count) * entrySize);
    // An empty listing reads no entry bytes but still waits for the ready.
    if (!entries.empty()) link.ReadBytes(entries.data(), static_cast<int>(entries.size()));
    link.WaitReady();
    ParseDirectoryEntries(entries.data(), entries.size(), count, entrySize, list);
}

uint32_t AskSignNumber(TCommunication& link, char code) {
    AskByteCommand(link, code);
    const uint32_t value = ReadLinkU32(link);
    link.WaitReady();
    return value;
}

bool ReadSignSpace(TCommunication& link, TSignSpace& space) {
    space = {};
    try {
        if (link.GetProtocolVersionOfLink() >= 3) {
            platform::MemoryStream root;
            ReadFile(link, "$ROOT$", root);
            const std::vector<uint8_t>& b = root.Bytes();
            const TSignDirectoryHeader head = ParseDirectoryHeader(b.data(), b.size());
            // The header check guarantees First <= size, so this subtraction cannot underflow.
            ParseDirectoryEntries(b.data() + head.First, b.size() - head.First, head.Count, head.EntrySize,
                                  space.Files);
            space.Free = head.Free;
        } else {
            ReadDirectoryByCommand(link, space.Files);
            space.Free = AskSignNumber(link, '1');
        }
        return true;
    } catch (const EQvappException& e) {
        // A user break propagates, so a cancel is not taken for "the sign cannot tell". Every
        // other failure ends in false with an empty space.
        if (e.Code() == qeUserBreak) throw;
    } catch (const std::exception&) {
    }
    space = {};
    return false;
}

// Rounds up to whole sectors: 0 gives 0, 1 and 512 give 512, and 513 gives 1024.
uint64_t SignDiskBytes(uint64_t size) { return (size + kSector - 1) / kSector * kSector; }

uint64_t FreedByClear(const TQVFileList& files) {
    uint64_t freed = 0;
    for (size_t i = 0; i < files.Count(); ++i)
        if (IsShowFile(files.Items(i))) freed += files.Items(i).Size;
    return freed;
}

uint64_t FreedByReplacing(const TQVFileList& files, const std::vector<std::string>& names) {
    uint64_t freed = 0;
    for (size_t i = 0; i < files.Count(); ++i) {
        const std::string name = Lower(files.Items(i).Name);
        for (const std::string& replacing : names)
            if (Lower(replacing) == name) {
                freed += files.Items(i).Size;
                break;
            }
    }
    return freed;
}

void SendFileToSign(TCommunication& link, const TQVFile& file, const TTransferProgress& progress) {
    try {
        SendFile(link, file, progress);
    } catch (const std::exception& e) {
        // Only an ESignRefusal or the code qeWritingDiskFailed counts as a refusal. Every other
        // failure is raised again unchanged.
        const auto* coded = dynamic_cast<const EQvappException*>(&e);
        const bool refused = dynamic_cast<const ESignRefusal*>(&e) || (coded && coded->Code() == qeWritingDiskFailed);
        if (!refused) throw;
        // The sign does not say why: its room does. The file it refused is not on it.
        TSignSpace space;
        const std::string name = SignFileName(file.Name, file.KeepCase);
        // When the sign cannot report its room, the original failure is raised as it was.
        if (!ReadSignSpace(link, space)) throw;
        const uint64_t needed = SignDiskBytes(file.Size);
        // A file of the same name would be replaced, so its size counts as free. For example, a
        // 1000-byte file needs 1024 bytes; 600 free plus an old copy of 500 gives 1100, so the
        // original failure stands.
        const uint64_t free = space.Free + FreedByReplacing(space.Files, {name});
        if (needed <= free) throw;
        throw ESignRefusal(std::string(e.what()) + " The sign is full: \"" + name + "\" needs " +
                                  std::to_string(needed) + " bytes and " + std::to_string(free) +
                                  " bytes are free.");
    }
}
