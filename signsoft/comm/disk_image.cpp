/*
 * Builds in memory the disk image that the installer puts on a sign: a boot block, a sector chain
 * table and its copy, a directory, the firmware, the sign fonts and a font list. The image is a
 * sparse set of fixed-size blocks keyed by address, and a byte never written reads as 0xFF. Each
 * sector has a 16-bit little-endian chain entry at ChainStart*kSectorSize + 2*sector; 0 ends a
 * chain and kFreeSector marks a free sector. A directory entry is named by a packed value: entry
 * index times 0x10000 plus sector, with 0 meaning none. Build sets sectorCount_ and the table
 * positions that every other operation relies on, and the constructor runs it once for a default
 * image.
 */
#include "signsoft/comm/disk_image.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/core/file_time.h"
#include "platform/core/paths.h"
#include "platform/core/profile_ini.h"
#include "platform/core/stream.h"
#include "platform/core/text.h"
#include "signsoft/base/crc.h"
#include "signsoft/base/file_routines.h"
#include "signsoft/base/qvapp_exception.h"
#include "signsoft/comm/font_list.h"
#include "signsoft/sign/sign_font.h"

namespace {

constexpr const char* kSection = "QVOSInstaller";
// Offsets in a directory entry.
constexpr uint32_t kEntryAttribute = 12;
constexpr uint32_t kEntryFirstSector = 18;
constexpr uint32_t kEntrySizeField = 20;
constexpr uint8_t kFreeEntry = 0xFF;

std::mutex memoryMapsMutex;
// Starts as the default configuration's maps; each Build replaces them, and every access goes
// through memoryMapsMutex because InstallerMemoryMaps may be called from other threads.
std::array<uint32_t, TQVOSInstallerConfig::kMemoryMapCount> memoryMaps = TQVOSInstallerConfig().EBIMemMaps;

// A decimal number (with an optional sign) or a hex one after "0x" or "$"; false for
// anything else or a number that does not fit 32 bits.
bool ParseNumber(const std::string& text, int64_t& value) {
    // Surrounding spaces and tabs are ignored, and a sign may come before "$" or "0x": "$1F" and
    // "0x1f" both give 31, and "-$10" gives -16. A bare "0x" or "$" is rejected.
    std::string t = text;
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
    size_t i = t.find_first_not_of(" \t");
    if (i == std::string::npos) return false;
    bool negative = false;
    if (t[i] == '-' || t[i] == '+') negative = t[i++] == '-';
    int base = 10;
    if (t.compare(i, 1, "$") == 0) {
        base = 16;
        i += 1;
    } else if (t.size() > i + 1 && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= t.size()) return false;
    int64_t n = 0;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return false;
        n = n * base + digit;
        // The limit is checked after every digit, so n never grows far past 32 bits and cannot
        // overflow int64_t.
        if (n > 0xFFFFFFFFll) return false;
    }
    value = negative ? -n : n;
    return true;
}

int64_t ReadNumber(const platform::IniFile& ini, const std::string& key, int64_t defaultValue) {
    int64_t value;
    return ParseNumber(ini.ReadString(kSection, key, ""), value) ? value : defaultValue;
}

uint32_t ReadU32(const platform::IniFile& ini, const std::string& key, uint32_t defaultValue) {
    // A negative number wraps in the cast: "-1" becomes 0xFFFFFFFF.
    return static_cast<uint32_t>(ReadNumber(ini, key, defaultValue));
}

std::string FileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

TQVOSInstallerConfig TQVOSInstallerConfig::Load(const std::string& iniPath, const std::string& programFolder) {
    const platform::IniFile ini(iniPath);
    TQVOSInstallerConfig config;
    const auto path = [&](const char* key, const char* file) {
        // The default is the file's name in the program folder; the ini text is ANSI and is
        // converted to UTF-8 for use as a path.
        return platform::AnsiToUtf8(ini.ReadString(kSection, key, platform::Utf8ToAnsi(programFolder + file)));
    };
    config.BootSector = path("BootSector", "boot.bin");
    // Only the low 16 bits of DiskMedia are kept.
    config.DiskMedia = static_cast<uint16_t>(ReadU32(ini, "DiskMedia", config.DiskMedia));
    config.SectorCount = ReadNumber(ini, "SectorCount", config.SectorCount);
    config.BootAddress = ReadU32(ini, "BootAddress", config.BootAddress);
    for (size_t i = 0; i < kMemoryMapCount; ++i)
        config.EBIMemMaps[i] = ReadU32(ini, "EBIMemMaps" + std::to_string(i), config.EBIMemMaps[i]);
    config.TargetOSFile = platform::CutAnsi(ini.ReadString(kSection, "TargetOSFile", config.TargetOSFile), 11);
    config.SourceOSFile = path("SourceOSFile", "qvos.sys");
    config.OSInstaller = path("OSInstaller", "qvinst.bin");
    return config;
}

std::array<uint32_t, TQVOSInstallerConfig::kMemoryMapCount> InstallerMemoryMaps() {
    std::lock_guard<std::mutex> lock(memoryMapsMutex);
    return memoryMaps;
}

const TQVOSBuffer* TQVOSBuffers::Find(uint32_t address) const {
    // Returns null for a block that was never written; callers then read 0xFF.
    auto found = byAddress_.find(address);
    return found == byAddress_.end() ? nullptr : found->second;
}

TQVOSBuffer& TQVOSBuffers::Touch(uint32_t address) {
    auto found = byAddress_.find(address);
    if (found != byAddress_.end()) return *found->second;
    // A new block is filled with 0xFF, so creating it does not change what its bytes read. The map
    // holds raw pointers into items_, which stay valid because the vector owns each block through
    // a unique_ptr.
    auto buffer = std::make_unique<TQVOSBuffer>();
    buffer->Address = address;
    buffer->Data.fill(0xFF);
    items_.push_back(std::move(buffer));
    byAddress_[address] = items_.back().get();
    return *items_.back();
}

void TQVOSBuffers::Clear() {
    byAddress_.clear();
    items_.clear();
}

TQVFileManager::TQVFileManager(std::string configPath, std::string fontFolder)
    : configPath_(configPath.empty() ? platform::InstallFolder() + "config.ini" : std::move(configPath)),
      fontFolder_(fontFolder.empty() ? GetAppDataDir() : std::move(fontFolder)) {
    // A trailing slash is ensured so that file names such as "fontlist.txt" can be appended
    // directly.
    if (fontFolder_.back() != '/') fontFolder_ += '/';
    try {
        Build("");
    } catch (const std::exception&) {
        // The default image is a convenience; the installation builds its own and reports.
    }
}

uint8_t TQVFileManager::ReadByte(uint32_t offset) const {
    // The offset is rounded down to a block boundary by a mask, which requires TQVOSBuffer::kSize
    // to be a power of two; the remainder indexes into the block.
    const TQVOSBuffer* buffer = Buffers.Find(kImageBase + (offset & ~(TQVOSBuffer::kSize - 1)));
    return buffer ? buffer->Data[offset % TQVOSBuffer::kSize] : 0xFF;
}

void TQVFileManager::WriteByte(uint32_t offset, uint8_t value) {
    Buffers.Touch(kImageBase + (offset & ~(TQVOSBuffer::kSize - 1))).Data[offset % TQVOSBuffer::kSize] = value;
}

void TQVFileManager::ReadSector(uint32_t n, uint8_t* buffer) const {
    const uint32_t offset = n * kSectorSize;
    // The whole sector is copied from a single block, so sectors must never straddle a block
    // boundary; that holds while kSize is a multiple of kSectorSize.
    const TQVOSBuffer* block = Buffers.Find(kImageBase + (offset & ~(TQVOSBuffer::kSize - 1)));
    if (block) std::memcpy(buffer, block->Data.data() + offset % TQVOSBuffer::kSize, kSectorSize);
    else std::memset(buffer, 0xFF, kSectorSize);
}

void TQVFileManager::WriteSector(uint32_t n, const uint8_t* buffer) {
    const uint32_t offset = n * kSectorSize;
    TQVOSBuffer& block = Buffers.Touch(kImageBase + (offset & ~(TQVOSBuffer::kSize - 1)));
    std::memcpy(block.Data.data() + offset % TQVOSBuffer::kSize, buffer, kSectorSize);
}

uint32_t TQVFileManager::UsedSectors() const {
    uint32_t used = 0;
    // Sectors that end a chain (entry 0) count as used.
    for (uint32_t s = 0; s < sectorCount_; ++s)
        if (NextSector(s) != kFreeSector) ++used;
    return used;
}

uint16_t TQVFileManager::NextSector(uint32_t sector) const {
    // With ChainStart 8 and the 512-byte sectors Build's message names, sector 3's entry is at
    // 8*512 + 6 = 4102.
    const uint32_t offset = ChainStart * kSectorSize + sector * 2;
    return static_cast<uint16_t>(ReadByte(offset) | ReadByte(offset + 1) << 8);
}

void TQVFileManager::SetChain(uint32_t sector, uint16_t value) {
    const uint32_t offset = ChainStart * kSectorSize + sector * 2;
    WriteByte(offset, static_cast<uint8_t>(value));
    WriteByte(offset + 1, static_cast<uint8_t>(value >> 8));
}

uint16_t TQVFileManager::AllocSector(uint32_t previous) {
    // The lowest free sector is taken. It is marked as the end of a chain, linked after previous
    // unless previous is 0, and blanked to 0xFF. If no free sector remains, qeWritingDiskFailed is
    // raised.
    for (uint32_t s = 0; s < sectorCount_; ++s) {
        if (NextSector(s) != kFreeSector) continue;
        SetChain(s, 0);
        if (previous != 0) SetChain(previous, static_cast<uint16_t>(s));
        uint8_t blank[kSectorSize];
        std::memset(blank, 0xFF, sizeof blank);
        WriteSector(s, blank);
        return static_cast<uint16_t>(s);
    }
    throw EQvappException(qeWritingDiskFailed);
}

void TQVFileManager::FreeSector(uint32_t sector) {
    // Sector 0, the boot block that chains to the directory, is never freed.
    if (sector >= 1) SetChain(sector, kFreeSector);
}

void TQVFileManager::FreeChain(uint32_t sector) {
    // Bounded by the sector count, so a damaged chain cannot loop.
    for (uint32_t n = 0; n < sectorCount_ && sector != 0 && sector != kFreeSector && sector < sectorCount_; ++n) {
        const uint16_t next = NextSector(sector);
        FreeSector(sector);
        sector = next;
    }
}

uint32_t TQVFileManager::FindEntry(const std::string& name) const {
    // The name is cut or zero-padded to kNameSize bytes and compared byte by byte with the start
    // of each entry, walking the directory's chain of sectors.
    uint8_t key[TQVFile::kNameSize] = {};
    std::memcpy(key, name.data(), std::min(name.size(), TQVFile::kNameSize));
    uint32_t sector = DirStart;
    for (uint32_t n = 0; n < sectorCount_ && sector != 0 && sector < sectorCount_; ++n) {
        for (uint32_t i = 0; i < kEntriesPerSector; ++i) {
            const uint32_t offset = sector * kSectorSize + i * kEntrySize;
            bool same = true;
            for (uint32_t b = 0; b < TQVFile::kNameSize && same; ++b) same = ReadByte(offset + b) == key[b];
            if (same) return i * 0x10000 + sector;
        }
        sector = NextSector(sector);
    }
    return 0;
}

uint32_t TQVFileManager::CreateEntry(const TQVFile& header) {
    // Duplicate names are rejected before any sector is allocated.
    if (FindEntry(header.Name) != 0) throw platform::Exception("File already exists.");
    uint32_t sector = DirStart;
    uint32_t entry = 0;
    for (uint32_t n = 0; n < sectorCount_ && entry == 0; ++n) {
        for (uint32_t i = 0; i < kEntriesPerSector && entry == 0; ++i)
            if (ReadByte(sector * kSectorSize + i * kEntrySize + kEntryAttribute) == kFreeEntry)
                entry = i * 0x10000 + sector;
        if (entry != 0) break;
        const uint16_t next = NextSector(sector);
        // A new directory sector comes from AllocSector, blank, so all of its attribute bytes read
        // as free; its first entry has index 0, which makes the packed value just its sector
        // number.
        if (next == 0 || next >= sectorCount_) {
            // Every directory sector is full: link a new one after the last.
            entry = AllocSector(sector);
            break;
        }
        sector = next;
    }
    if (entry == 0) throw EQvappException(qeWritingDiskFailed);

    TQVFile empty;
    empty.AssignHeader(header);
    empty.Size = 0;
    platform::MemoryStream record;
    // The entry is stored with size 0 and a freshly allocated first data sector, followed by a
    // zero word. The first kEntrySize bytes of this record are copied into the image.
    empty.SaveHeader(record, AllocSector(0), 0);
    record.WriteU32(0);
    // The low 16 bits give the sector and the high bits the entry index within it.
    const uint32_t offset = (entry & 0xFFFF) * kSectorSize + (entry >> 16) * kEntrySize;
    for (uint32_t b = 0; b < kEntrySize; ++b) WriteByte(offset + b, record.Bytes()[b]);
    return entry;
}

void TQVFileManager::WriteEntryData(const std::string& name, platform::Stream& source) {
    const uint32_t entry = FindEntry(name);
    if (entry == 0) throw platform::Exception("Can not open. " + name + " does not exists.");
    const uint32_t entryOffset = (entry & 0xFFFF) * kSectorSize + (entry >> 16) * kEntrySize;
    const uint16_t first = static_cast<uint16_t>(ReadByte(entryOffset + kEntryFirstSector) |
                                                 ReadByte(entryOffset + kEntryFirstSector + 1) << 8);

    // A full sector is written only when more data follows, so a file of exactly n sectors
    // takes n sectors.
    uint32_t sector = first;
    uint8_t buffer[kSectorSize];
    std::memset(buffer, 0xFF, sizeof buffer);
    uint32_t used = 0;
    uint64_t size = 0;
    uint8_t chunk[kSectorSize];
    for (size_t n; (n = source.Read(chunk, sizeof chunk)) > 0;) {
        for (size_t i = 0; i < n; ++i) {
            if (used == kSectorSize) {
                WriteSector(sector, buffer);
                const uint16_t next = NextSector(sector);
                // Sectors already chained from an earlier write are reused before new ones are
                // allocated.
                sector = next != 0 && next != kFreeSector ? next : AllocSector(sector);
                std::memset(buffer, 0xFF, sizeof buffer);
                used = 0;
            }
            buffer[used++] = chunk[i];
        }
        size += n;
    }
    // The last sector is always written, so an empty source still leaves one blank sector.
    WriteSector(sector, buffer);
    const uint16_t rest = NextSector(sector);
    // Chain sectors left over from a longer earlier content are freed, and the file's chain is
    // ended at its last sector.
    if (rest != 0 && rest != kFreeSector) FreeChain(rest);
    SetChain(sector, 0);

    TCRC32 crc;
    uint64_t left = size;
    // The CRC is computed over the bytes read back from the image, counting only size bytes so the
    // 0xFF padding is left out. For example, a 700-byte file contributes 512 bytes from its first
    // sector and 188 from its second.
    for (uint32_t s = first; left > 0; s = NextSector(s)) {
        uint8_t data[kSectorSize];
        ReadSector(s, data);
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(left, kSectorSize));
        crc.Update(data, static_cast<int>(n));
        left -= n;
    }
    platform::MemoryStream fields;
    // The size is truncated to 32 bits and written with the CRC as 8 bytes at kEntrySizeField.
    fields.WriteU32(static_cast<uint32_t>(size));
    fields.WriteU32(crc.Value());
    for (uint32_t b = 0; b < 8; ++b) WriteByte(entryOffset + kEntrySizeField + b, fields.Bytes()[b]);
}

void TQVFileManager::AddStream(const TQVFile& header, platform::Stream& source) {
    CreateEntry(header);
    WriteEntryData(header.Name, source);
}

void TQVFileManager::AddFile(const std::string& path, const std::string& name) {
    platform::FileStream source(path, platform::FileMode::OpenRead);
    TQVFile header;
    // The name is either the given one or the path's file name converted to ANSI, and is cut to
    // kNameSize bytes either way.
    header.Name = (name.empty() ? platform::Utf8ToAnsi(FileNameOf(path)) : name).substr(0, TQVFile::kNameSize);
    header.Attribute = TQVFile::kSystemAttribute;
    platform::FileTime time;
    if (GetFileWriteTime(path, time)) header.Time.SetFromFileTime(time);
    AddStream(header, source);
}

// A font goes into the image only when the font inside the file carries its list name.
std::vector<std::string> TQVFileManager::AddFonts() {
    std::vector<std::string> names;
    for (const TFontListEntry& entry : ReadFontList(fontFolder_)) {
        TQVSignFont font;
        if (!font.LoadFromFile(entry.Path)) {
            if (!font.ErrorText().empty()) throw platform::EStreamError(font.ErrorText());
            throw platform::Exception("The font file " + entry.Path + " is not a sign font.");
        }
        // A font whose list name differs from its internal name, ignoring ASCII case, is skipped
        // silently. A file that does not load raises, using the font's own error text when it has
        // one.
        if (!platform::EqualIgnoringAsciiCase(platform::AnsiToUtf8(entry.Name), font.Name())) continue;
        const std::string fontName = platform::Utf8ToAnsi(font.Name());
        CheckFontFileName(entry, fontName);
        names.push_back(fontName);
        // AddFile cuts the name with ".qvf" to kNameSize bytes.
        AddFile(entry.Path, fontName + ".qvf");
    }
    return names;
}

void TQVFileManager::Build(const std::string& firmwareFile) {
    Buffers.Clear();
    // With sectorCount_ at 0, every loop over sectors does nothing until a valid size is set
    // below.
    sectorCount_ = 0;
    const TQVOSInstallerConfig config = TQVOSInstallerConfig::Load(configPath_, platform::InstallFolder());
    {
        std::lock_guard<std::mutex> lock(memoryMapsMutex);
        // The shared maps are replaced even if the build fails later.
        memoryMaps = config.EBIMemMaps;
    }
    // The layout is fixed: boot block in sectors 0-7, chain table from 8, its copy from 16, and
    // the directory at 24.
    ChainStart = 8;
    ChainCopy = 16;
    DirStart = 24;
    const int64_t diskSize = DiskSize != 0 ? DiskSize : config.SectorCount * kSectorSize;
    // A nonzero DiskSize overrides the configured sector count and is rounded up to whole sectors:
    // 1000 bytes give 2 sectors, which the range check then rejects.
    const int64_t sectors = diskSize < 0 ? 0 : (diskSize + kSectorSize - 1) / kSectorSize;
    if (sectors < kMinSectors || sectors > kMaxSectors)
        throw platform::Exception("A disk of " + std::to_string(sectors) + " sectors cannot be built: it must have " +
                                  std::to_string(kMinSectors) + " to " + std::to_string(kMaxSectors) +
                                  " sectors of 512 bytes.");
    sectorCount_ = static_cast<uint32_t>(sectors);

    // 1-2. Boot sector block and an empty chain table.
    platform::MemoryStream boot(std::vector<uint8_t>(TQVOSBuffer::kSize, 0xFF));
    {
        platform::FileStream file(config.BootSector, platform::FileMode::OpenRead);
        file.Read(boot.Bytes().data(), TQVOSBuffer::kSize);
    }
    // From offset 4 the boot block holds the media word, the chain table sector, the sector count,
    // the boot address, each memory map and the target file name. The chain copy sector is at
    // offset 66.
    boot.SetPosition(4);
    boot.WriteU16(config.DiskMedia);
    boot.WriteU16(ChainStart);
    boot.WriteU32(sectorCount_);
    boot.WriteU32(config.BootAddress);
    for (uint32_t value : config.EBIMemMaps) boot.WriteU32(value);
    uint8_t target[TQVFile::kNameSize] = {};
    std::memcpy(target, config.TargetOSFile.data(), std::min(config.TargetOSFile.size(), sizeof target));
    boot.Write(target, sizeof target);
    boot.SetPosition(66);
    boot.WriteU16(ChainCopy);
    for (uint32_t s = 0; s < 8; ++s) WriteSector(s, boot.Data() + s * kSectorSize);
    uint8_t blank[kSectorSize];
    std::memset(blank, 0xFF, sizeof blank);
    // One sector of the table holds 256 entries, so sectorCount_/256 + 1 sectors are blanked, and
    // each entry then reads 0xFFFF.
    for (uint32_t s = ChainStart; s <= ChainStart + sectorCount_ / 256; ++s) WriteSector(s, blank);

    // 3. The system's sectors 0-24 are in use.
    SetChain(0, DirStart);
    for (uint32_t s = 1; s <= DirStart; ++s) SetChain(s, 0);

    // 4-6. Firmware, fonts and the font list.
    AddFile(firmwareFile.empty() ? config.SourceOSFile : firmwareFile, config.TargetOSFile);
    const std::vector<std::string> fonts = AddFonts();
    std::string list;
    for (const auto& name : fonts) list += name + "\r\n";
    TQVFile fontList;
    fontList.Name = "fonts.lst";
    fontList.Attribute = TQVFile::kSystemAttribute;
    platform::FileTime listTime;
    if (GetFileWriteTime(fontFolder_ + "fontlist.txt", listTime)) fontList.Time.SetFromFileTime(listTime);
    platform::MemoryStream listData(std::vector<uint8_t>(list.begin(), list.end()));
    AddStream(fontList, listData);

    // 7. The chain entries sum to 0 modulo 65,536.
    uint16_t sum = 0;
    // Entry 7 is set so that all entries add up to 0: its new value e7 - sum turns the total into
    // sum - e7 + e7 - sum. For example, e7 = 0 and sum = 0x1234 give 0xEDCC.
    for (uint32_t s = 0; s < sectorCount_; ++s) sum = static_cast<uint16_t>(sum + NextSector(s));
    SetChain(7, static_cast<uint16_t>(NextSector(7) - sum));

    // 8. The copy of the chain table.
    uint8_t sector[kSectorSize];
    // The copy is taken last, after the checksum, so the eight copied table sectors match the
    // final table.
    for (uint32_t s = 0; s < 8; ++s) {
        ReadSector(ChainStart + s, sector);
        WriteSector(ChainCopy + s, sector);
    }
}
