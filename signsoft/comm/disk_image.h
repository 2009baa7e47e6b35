#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "signsoft/comm/sign_files.h"

namespace platform {
class Stream;
}

// The settings of the disk-image installation: section [QVOSInstaller] of "config.ini" beside
// the program. Paths are UTF-8; TargetOSFile stays in the ANSI code page, as the image stores it.
struct TQVOSInstallerConfig {
    static constexpr size_t kMemoryMapCount = 9;

    std::string BootSector;
    uint16_t DiskMedia = 256;
    int64_t SectorCount = 1024;
    uint32_t BootAddress = 0x20000000;
    std::array<uint32_t, kMemoryMapCount> EBIMemMaps = {0x10002125, 0x20003101, 0x30002125,
                                                        0x40002125, 0x50000025, 0x60000025,
                                                        0x70000025, 0x80000025, 0};
    std::string TargetOSFile = "qvos.sys";
    std::string SourceOSFile;
    std::string OSInstaller;

    // Reads the file; missing keys (or a missing file) give the defaults, with the program
    // files taken from programFolder (ending in "/"). Numbers may be decimal or hex ("0x", "$").
    static TQVOSInstallerConfig Load(const std::string& iniPath, const std::string& programFolder);
};

// The nine memory-controller values of the last image build (the defaults before one); the
// JTAG installer writes them to the target.
std::array<uint32_t, TQVOSInstallerConfig::kMemoryMapCount> InstallerMemoryMaps();

// 4,096 bytes (8 sectors) of the disk image at Address = 0x10000000 + first sector x 512.
struct TQVOSBuffer {
    static constexpr uint32_t kSize = 4096;
    uint32_t Address = 0;
    std::array<uint8_t, kSize> Data;
};

// The buffers of an image in the order they were first touched.
class TQVOSBuffers {
public:
    size_t Count() const { return items_.size(); }
    const TQVOSBuffer& Items(size_t index) const { return *items_.at(index); }
    // The buffer at address, or null.
    const TQVOSBuffer* Find(uint32_t address) const;
    // The buffer at address, made (filled with 0xFF) when missing.
    TQVOSBuffer& Touch(uint32_t address);
    void Clear();

private:
    std::vector<std::unique_ptr<TQVOSBuffer>> items_;
    std::unordered_map<uint32_t, TQVOSBuffer*> byAddress_;
};

// Builds the complete image of the sign's flash disk in memory: boot sector block, sector
// chain table and its copy, directory, firmware, sign fonts and the font list.
//
// Sectors of 512 bytes; sector n lies at image address 0x10000000 + n x 512 and a sector never
// written reads as 0xFF. The chain table holds one 16-bit entry per sector: 0xFFFF free, 0 the
// last sector of its chain, else the next sector. The directory holds 32-byte entries, 16 a
// sector, and continues along the chain.
class TQVFileManager {
public:
    static constexpr uint32_t kImageBase = 0x10000000;
    static constexpr uint32_t kSectorSize = 512;
    static constexpr uint32_t kEntrySize = 32;
    static constexpr uint32_t kEntriesPerSector = kSectorSize / kEntrySize;
    static constexpr uint16_t kFreeSector = 0xFFFF;
    // The chain table has to end before its copy at sector 16, and the first 25 sectors are
    // the system's.
    static constexpr uint32_t kMinSectors = 25;
    static constexpr uint32_t kMaxSectors = 8 * 256 - 1;

    // Builds a default image at once; a failure leaves it partial and is not reported.
    // configPath: the "config.ini" to read (empty: beside the program); fontFolder: where
    // "fontlist.txt" and the fonts are (empty: the sign software's per-user data folder).
    explicit TQVFileManager(std::string configPath = "", std::string fontFolder = "");

    // The disk size in bytes; 0 takes SectorCount x 512 of the settings.
    uint32_t DiskSize = 0;
    uint16_t ChainStart = 8;
    uint16_t ChainCopy = 16;
    uint16_t DirStart = 24;
    TQVOSBuffers Buffers;

    // Builds the image with the firmware file (empty: SourceOSFile of the settings). A disk
    // size out of range raises platform::Exception before anything is built; a full disk
    // raises EQvappException 21; missing files raise EStreamError.
    void Build(const std::string& firmwareFile);

    uint32_t SectorCount() const { return sectorCount_; }
    // The sectors the built image uses (the system's included).
    uint32_t UsedSectors() const;
    // Copies sector n (512 bytes) out of the image.
    void ReadSector(uint32_t n, uint8_t* buffer) const;
    void WriteSector(uint32_t n, const uint8_t* buffer);

    // Entry index x 0x10000 + directory sector of the name (compared over 12 bytes), or 0.
    uint32_t FindEntry(const std::string& name) const;
    // Adds a disk file under name (empty: its file name), attribute 32, with its last-write time.
    void AddFile(const std::string& path, const std::string& name);

private:
    uint16_t NextSector(uint32_t sector) const;
    void SetChain(uint32_t sector, uint16_t value);
    uint16_t AllocSector(uint32_t previous);
    void FreeSector(uint32_t sector);
    void FreeChain(uint32_t sector);
    uint32_t CreateEntry(const TQVFile& header);
    void AddStream(const TQVFile& header, platform::Stream& source);
    void WriteEntryData(const std::string& name, platform::Stream& source);
    std::vector<std::string> AddFonts();
    uint8_t ReadByte(uint32_t offset) const;
    void WriteByte(uint32_t offset, uint8_t value);

    std::string configPath_;
    std::string fontFolder_;
    uint32_t sectorCount_ = 0;
};
