/*
 * Tests TQVFileManager, which builds a sign disk image, held as address-tagged TQVOSBuffers, from
 * config.ini, a boot file, the firmware and a font list. The helpers make deterministic input:
 * Pattern gives seeded pseudo-random bytes and QvfFont a minimal font file. ImageWalker then reads
 * the result back independently, sector by sector. It joins the buffers into a flat disk, checks
 * the chain table, its copy and its checksum, follows the directory chain through 32-byte entries,
 * and follows each file's chain to rebuild its data. Each test builds an image into a fresh
 * temporary directory and compares what the walker found with the inputs.
 */
#include "signsoft/comm/disk_image.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>

#include "platform/core/file_time.h"
#include "signsoft/base/qvapp_exception.h"

namespace {

// Every offset in the walker is a sector number times this size.
constexpr uint32_t kSector = 512;

// Linear congruential generator, keeping the top byte of each state; the same seed always gives
// the same bytes, so tests can rebuild expected file contents.
std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        v[i] = static_cast<uint8_t>(seed >> 24);
    }
    return v;
}

// zlib CRC-32 over the whole file, starting from 0; an empty input gives 0.
uint32_t ImageCrc(const std::vector<uint8_t>& data) {
    return static_cast<uint32_t>(crc32(0L, data.data(), static_cast<uInt>(data.size())));
}

// Little-endian reads from the flat disk; the caller keeps at plus the width inside the vector.
uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// A sign font file with its name in a tEXt chunk.
std::vector<uint8_t> QvfFont(const std::string& name) {
    // Signature bytes, then chunks, each a 4-byte little-endian length, a 4-character tag, the
    // data and four zero bytes.
    std::vector<uint8_t> b = {0x89, 'Q', 'V', 'F', 0x0D, 0x0A, 0x1A, 0x0A};
    const auto chunk = [&b](const char* tag, const std::vector<uint8_t>& data) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(data.size() >> (8 * i)));
        b.insert(b.end(), tag, tag + 4);
        b.insert(b.end(), data.begin(), data.end());
        for (int i = 0; i < 4; ++i) b.push_back(0);
    };
    // tEXt data is keyword, NUL, value, so the manager can read the font name stored inside the
    // file.
    std::string keyword = "FontName";
    keyword.push_back('\0');
    keyword += name;
    const std::vector<uint8_t> text(keyword.begin(), keyword.end());
    chunk("FHDR", std::vector<uint8_t>(24, 1));
    chunk("tEXt", text);
    // About 700 bytes of body make each font need two sectors, which the directory-growth test
    // depends on.
    chunk("FDAT", Pattern(700, static_cast<uint32_t>(name.size())));
    chunk("FEND", {});
    return b;
}

// One parsed 32-byte directory entry, plus the bytes and sector numbers gathered by following its
// chain.
struct DirEntry {
    std::string name;
    uint8_t attribute;
    std::vector<uint8_t> time;
    uint16_t first;
    uint32_t size;
    uint32_t crc;
    std::vector<uint8_t> data;
    std::vector<uint32_t> sectors;
};

// Reads an image the way the sign does, from the buffers alone: the flat disk, the boot
// fields, the chain table, the directory chain and each file's chain. Checks every rule of
// the layout that does not depend on what was put in.
class ImageWalker {
public:
    explicit ImageWalker(const TQVOSBuffers& buffers) {
        // Each buffer must start on a 4096-byte boundary at or above 0x10000000, the disk's base
        // address, and no two may share an address.
        std::set<uint32_t> addresses;
        for (size_t i = 0; i < buffers.Count(); ++i) {
            const TQVOSBuffer& b = buffers.Items(i);
            EXPECT_EQ(b.Address % 4096, 0u);
            EXPECT_GE(b.Address, 0x10000000u);
            EXPECT_TRUE(addresses.insert(b.Address).second) << "two buffers at one address";
        }
        // The sector count lives at offset 8 of the boot block, so the first eight sectors are
        // read before the full disk size is known.
        const std::vector<uint8_t> boot = Sector(buffers, 0, 8);
        sectors = U32(boot, 8);
        disk = Sector(buffers, 0, sectors);
        // These two fields must hold 8 and 16, the sectors where Chain reads the table and the
        // copy check below finds its copy.
        EXPECT_EQ(U16(disk, 6), 8);
        EXPECT_EQ(U16(disk, 66), 16);
        for (size_t i = 0; i < buffers.Count(); ++i)
            EXPECT_LT((buffers.Items(i).Address - 0x10000000u) / kSector, sectors) << "buffer past the disk";

        // Chain: the sum of the entries is 0, the copy equals the table.
        uint16_t sum = 0;
        // Entries add with 16-bit wraparound, so the table is valid only when the total wraps to
        // exactly 0.
        for (uint32_t s = 0; s < sectors; ++s) sum = static_cast<uint16_t>(sum + Chain(s));
        EXPECT_EQ(sum, 0);
        EXPECT_TRUE(std::equal(disk.begin() + 8 * kSector, disk.begin() + 16 * kSector, disk.begin() + 16 * kSector));
        // Sector 0's entry points to the directory's first sector, 24.
        EXPECT_EQ(Chain(0), 24);
        for (uint32_t s = 1; s < 24; ++s)  // 7 holds the checksum, 24 links the directory
            if (s != 7) {
                EXPECT_EQ(Chain(s), 0) << s;
            }

        // Directory along its chain; then each file along its own.
        std::set<uint32_t> used;
        // Sectors 0 to 24 are the boot area, the two tables and the first directory sector, so no
        // file may claim them.
        for (uint32_t s = 0; s <= 24; ++s) used.insert(s);
        for (uint32_t s = 24;; s = Chain(s)) {
            if (s != 24) {
                EXPECT_TRUE(used.insert(s).second) << "directory sector " << s << " used twice";
            }
            directorySectors.push_back(s);
            for (uint32_t i = 0; i < 16; ++i) ReadEntry(s * kSector + i * 32, used);
            // A 0 link ends the directory; the size guard stops a looping chain after more steps
            // than the disk has sectors.
            if (Chain(s) == 0 || directorySectors.size() > sectors) break;
        }
        // Each sector no file claims must be free, 0xFFFF in the table, and left fully erased.
        for (uint32_t s = 0; s < sectors; ++s) {
            if (used.count(s)) {
                EXPECT_NE(Chain(s), 0xFFFF) << "sector " << s << " in use but free in the chain";
            } else {
                EXPECT_EQ(Chain(s), 0xFFFF) << "sector " << s << " marked used but nobody's";
                for (uint32_t b = 0; b < kSector; ++b)
                    if (disk[s * kSector + b] != 0xFF) {
                        ADD_FAILURE() << "free sector " << s << " was written";
                        break;
                    }
            }
        }
    }

    // Two bytes per sector, starting at sector 8.
    uint16_t Chain(uint32_t s) const { return U16(disk, 8 * kSector + 2 * s); }
    const DirEntry* Find(const std::string& name) const {
        for (const auto& e : entries)
            if (e.name == name) return &e;
        return nullptr;
    }

    uint32_t sectors = 0;
    std::vector<uint8_t> disk;
    std::vector<DirEntry> entries;
    std::vector<uint32_t> directorySectors;

private:
    // Starts from an all-0xFF image, as if erased, and copies each buffer's bytes into the window
    // that starts at first; bytes past the window are dropped.
    static std::vector<uint8_t> Sector(const TQVOSBuffers& buffers, uint32_t first, uint32_t count) {
        std::vector<uint8_t> out(size_t(count) * kSector, 0xFF);
        for (size_t i = 0; i < buffers.Count(); ++i) {
            const TQVOSBuffer& b = buffers.Items(i);
            const uint64_t at = b.Address - 0x10000000u - uint64_t(first) * kSector;
            for (size_t k = 0; k < b.Data.size(); ++k)
                if (at + k < out.size()) out[at + k] = b.Data[k];
        }
        return out;
    }

    void ReadEntry(size_t at, std::set<uint32_t>& used) {
        // Attribute byte 0xFF marks a free slot, and then all 32 bytes must be 0xFF.
        if (disk[at + 12] == 0xFF) {
            for (size_t k = 0; k < 32; ++k) EXPECT_EQ(disk[at + k], 0xFF) << "free entry holds data";
            return;
        }
        DirEntry e;
        // The name is up to 12 bytes, NUL-terminated only when shorter.
        e.name.assign(reinterpret_cast<const char*>(&disk[at]), strnlen(reinterpret_cast<const char*>(&disk[at]), 12));
        e.attribute = disk[at + 12];
        e.time.assign(disk.begin() + static_cast<long>(at) + 13, disk.begin() + static_cast<long>(at) + 18);
        e.first = U16(disk, at + 18);
        e.size = U32(disk, at + 20);
        e.crc = U32(disk, at + 24);
        EXPECT_EQ(U32(disk, at + 28), 0u);
        // Even an empty file takes one sector: size 0 needs 1, 513 needs 2 and 1024 needs 2.
        const uint32_t needed = std::max<uint32_t>(1, (e.size + kSector - 1) / kSector);
        uint32_t s = e.first;
        for (uint32_t n = 0; n < needed; ++n) {
            // Data sectors start at 25, after the reserved area.
            EXPECT_TRUE(s >= 25 && s < sectors) << e.name << " runs to sector " << s;
            if (s < 25 || s >= sectors) break;
            EXPECT_TRUE(used.insert(s).second) << "sector " << s << " of " << e.name << " used twice";
            e.sectors.push_back(s);
            // Takes a full sector until the last one, which gives only what is left of size; for
            // 513 bytes that is 512, then 1.
            const uint32_t take = std::min<uint32_t>(kSector, e.size - static_cast<uint32_t>(e.data.size()));
            e.data.insert(e.data.end(), disk.begin() + s * kSector, disk.begin() + s * kSector + take);
            if (n + 1 < needed) s = Chain(s);
        }
        if (!e.sectors.empty()) {
            // The last sector of a file must link to 0.
            EXPECT_EQ(Chain(e.sectors.back()), 0) << e.name << " chain does not end";
        }
        entries.push_back(std::move(e));
    }
};

// Builds and reports the error text of a failed build.
::testing::AssertionResult Built(TQVFileManager& fm, const std::string& firmware) {
    // Returning an AssertionResult lets ASSERT_TRUE print the exception's text when the build
    // fails.
    try {
        fm.Build(firmware);
        return ::testing::AssertionSuccess();
    } catch (const std::exception& e) {
        return ::testing::AssertionFailure() << "build failed: " << e.what();
    }
}

class DiskImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A random suffix keeps parallel or repeated runs from sharing files.
        dir_ = std::filesystem::temp_directory_path() / ("disk_image_test_" + std::to_string(std::random_device{}()));
        fonts_ = dir_ / "fonts";
        std::filesystem::create_directories(fonts_);
        Write("boot.bin", Pattern(300, 1));
        Write("qvos.sys", Pattern(kSector, 2));
        Config("");
        Text("fonts/fontlist.txt", "");
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream(Path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void Text(const std::string& name, const std::string& text) { Write(name, std::vector<uint8_t>(text.begin(), text.end())); }
    // SectorCount is text so tests can store invalid values; extra lines are appended inside the
    // same section.
    void Config(const std::string& extra, const std::string& sectorCount = "64") {
        Text("config.ini", "[QVOSInstaller]\r\nBootSector=" + Path("boot.bin") + "\r\nSourceOSFile=" + Path("qvos.sys") +
                               "\r\nSectorCount=" + sectorCount + "\r\n" + extra);
    }
    std::unique_ptr<TQVFileManager> Manager() {
        // Per ConstructorSwallowsAFailedDefaultBuild, constructing the manager already builds an
        // image and does not throw when that build fails.
        return std::make_unique<TQVFileManager>(Path("config.ini"), fonts_.string());
    }

    std::filesystem::path dir_;
    std::filesystem::path fonts_;
};

}  // namespace

TEST_F(DiskImageTest, OneSectorFirmwareAndTheBootBlock) {
    auto fm = Manager();
    // An empty firmware path uses SourceOSFile, so the image holds qvos.sys from SetUp.
    ASSERT_TRUE(Built(*fm, ""));
    ImageWalker image(fm->Buffers);
    EXPECT_EQ(image.sectors, 64u);

    const auto boot = Pattern(300, 2 - 1);
    // The first 4 bytes and bytes 68 to 299 come from boot.bin; bytes 4 to 67 are filled from
    // config fields or their defaults, such as DiskMedia 256 at offset 4 and the boot address at
    // 12.
    EXPECT_TRUE(std::equal(boot.begin(), boot.begin() + 4, image.disk.begin()));
    EXPECT_EQ(U16(image.disk, 4), 256);
    EXPECT_EQ(U32(image.disk, 12), 0x20000000u);
    // Nine default memory-map words, EBIMemMaps0 to EBIMemMaps8, as read in SettingsFromConfigIni.
    const uint32_t maps[9] = {0x10002125, 0x20003101, 0x30002125, 0x40002125, 0x50000025,
                              0x60000025, 0x70000025, 0x80000025, 0};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(U32(image.disk, 16 + 4 * i), maps[i]);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image.disk[52])), "qvos.sys");
    EXPECT_EQ(image.disk[63], 0);
    EXPECT_TRUE(std::equal(boot.begin() + 68, boot.end(), image.disk.begin() + 68));
    for (size_t i = 300; i < 4096; ++i) ASSERT_EQ(image.disk[i], 0xFF) << i;  // past the boot file

    // With an empty font list the directory holds only the firmware and an empty fonts.lst.
    ASSERT_EQ(image.entries.size(), 2u);
    const DirEntry* os = image.Find("qvos.sys");
    ASSERT_TRUE(os);
    EXPECT_EQ(os->attribute, 32);
    EXPECT_EQ(os->size, kSector);
    EXPECT_EQ(os->sectors.size(), 1u);
    EXPECT_EQ(os->data, Pattern(kSector, 2));
    EXPECT_EQ(os->crc, ImageCrc(Pattern(kSector, 2)));
    const DirEntry* list = image.Find("fonts.lst");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size, 0u);
    EXPECT_EQ(list->crc, 0u);

    // The firmware's time stamp is its last-write time.
    platform::FileTime written;
    ASSERT_TRUE(platform::GetFileWriteTime(Path("qvos.sys"), written));
    TQVFileTime expected;
    expected.SetFromFileTime(written);
    // Five bytes, the size of the directory entry's time field.
    uint8_t bytes[5];
    expected.SaveTo(bytes);
    EXPECT_EQ(os->time, std::vector<uint8_t>(bytes, bytes + 5));

    uint8_t sector[kSector];
    // With only two small files, sector 60 of 64 is unused and reads back erased.
    fm->ReadSector(60, sector);
    EXPECT_EQ(std::count(sector, sector + kSector, 0xFF), long(kSector));
}

TEST_F(DiskImageTest, FirmwareSizesAroundSectorEdges) {
    // Sizes of 0, just under and over one sector, exactly two sectors, and a multi-sector file.
    for (size_t size : {size_t(0), size_t(1), size_t(511), size_t(513), size_t(1024), size_t(15000)}) {
        const auto firmware = Pattern(size, static_cast<uint32_t>(size));
        Write("fw.bin", firmware);
        auto fm = Manager();
        ASSERT_TRUE(Built(*fm, Path("fw.bin"))) << size;
        ImageWalker image(fm->Buffers);
        const DirEntry* os = image.Find("qvos.sys");
        ASSERT_TRUE(os) << size;
        EXPECT_EQ(os->size, size);
        EXPECT_EQ(os->sectors.size(), std::max<size_t>(1, (size + kSector - 1) / kSector));
        EXPECT_EQ(os->data, firmware);
        EXPECT_EQ(os->crc, ImageCrc(firmware)) << size;
        // The tail of the last sector stays erased.
        const uint32_t last = os->sectors.back();
        // Where the tail starts: for 513 it is byte 1 of the last sector; for 1024 it is 512, so
        // nothing is checked; for 0 the whole single sector must be erased.
        for (size_t b = size % kSector ? size % kSector : (size ? kSector : 0); b < kSector; ++b)
            ASSERT_EQ(image.disk[last * kSector + b], 0xFF) << size;
    }
}

TEST_F(DiskImageTest, FontsFromTheListAndTheFontList) {
    Write("fonts/sf7.qvf", QvfFont("SF7"));  // the name inside the file is the one the sign gets
    Write("fonts/big.bin", QvfFont("Big16"));
    Write("fonts/SS15.bin", QvfFont("SS15"));
    Write("fonts/other.qvf", QvfFont("NotWhatTheListSays"));
    Write("abs.qvf", QvfFont("Abs"));
    // Lines may be a bare name, name = file, a file with extension, or an absolute path; they may
    // end in CRLF or LF, and blank lines are skipped. The font listed as Wrong holds another name,
    // and the six-entry count shows it is left out.
    Text("fonts/fontlist.txt", "sf7\r\nbig16 = big.bin\r\n\r\nSS15.bin\r\nWrong = other.qvf\nAbs=" + Path("abs.qvf") + "\n");
    auto fm = Manager();
    ASSERT_TRUE(Built(*fm, ""));
    ImageWalker image(fm->Buffers);
    EXPECT_EQ(image.entries.size(), 6u);
    // Each font is stored under the name inside the file plus .qvf, with its bytes unchanged.
    for (const auto& [name, file] : std::map<std::string, std::string>{
             {"SF7.qvf", "fonts/sf7.qvf"}, {"Big16.qvf", "fonts/big.bin"}, {"SS15.qvf", "fonts/SS15.bin"}, {"Abs.qvf", "abs.qvf"}}) {
        const DirEntry* e = image.Find(name);
        ASSERT_TRUE(e) << name;
        std::ifstream in(Path(file), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(e->data, bytes) << name;
        EXPECT_EQ(e->crc, ImageCrc(bytes)) << name;
        EXPECT_EQ(e->attribute, 32);
    }
    const DirEntry* list = image.Find("fonts.lst");
    ASSERT_TRUE(list);
    // fonts.lst lists the stored names in list order, each ending in CRLF.
    const std::string text = "SF7\r\nBig16\r\nSS15\r\nAbs\r\n";
    EXPECT_EQ(list->data, std::vector<uint8_t>(text.begin(), text.end()));
    EXPECT_EQ(list->crc, ImageCrc(list->data));
}

TEST_F(DiskImageTest, DirectoryGrowsPastSixteenEntries) {
    std::string list;
    // 40 fonts of two sectors each need 80 data sectors, more than the 39 a 64-sector disk has, so
    // DiskSize is raised to 300 sectors.
    for (int i = 0; i < 40; ++i) {
        const std::string name = std::string("F").append(std::to_string(i));
        Write("fonts/" + name + ".qvf", QvfFont(name));
        list += name + "\r\n";
    }
    Text("fonts/fontlist.txt", list);
    auto fm = Manager();
    fm->DiskSize = 300 * kSector;
    ASSERT_TRUE(Built(*fm, ""));
    ImageWalker image(fm->Buffers);
    EXPECT_EQ(image.sectors, 300u);
    EXPECT_EQ(image.entries.size(), 42u);
    // 42 entries at 16 per sector need three directory sectors: 16, 16 and 10.
    EXPECT_EQ(image.directorySectors.size(), 3u);
    EXPECT_TRUE(image.Find("F39.qvf"));
    // FindEntry packs the directory sector in the low 16 bits and the slot in the high 16; a name
    // not found gives 0.
    EXPECT_EQ(fm->FindEntry("F39.qvf") & 0xFFFF, image.directorySectors[2]);
    EXPECT_EQ(fm->FindEntry("F39.qvf") >> 16, 40u - 32u);  // after qvos.sys and F0 to F38
    EXPECT_EQ(fm->FindEntry("nothere"), 0u);
}

TEST_F(DiskImageTest, DiskSizesTheChainTableCannotHold) {
    auto fm = Manager();
    // Too many sectors (2048, or 2047 plus one byte, which rounds up to 2048), too few (24, or 100
    // bytes, which is one sector), and a value whose round-up would overflow.
    for (uint32_t bytes : {2048u * kSector, 2047u * kSector + 1, 24u * kSector, 100u, 0xFFFFFFFFu}) {
        fm->DiskSize = bytes;
        try {
            fm->Build("");
            ADD_FAILURE() << bytes << " bytes were built";
        } catch (const EQvappException&) {
            ADD_FAILURE() << "the disk size was not checked first";
        } catch (const platform::Exception& e) {
            // The size must be rejected with a plain platform::Exception before any sign-side
            // error, and it must leave Buffers empty.
            EXPECT_NE(std::string(e.what()).find("25 to 2047 sectors"), std::string::npos) << e.what();
        }
        EXPECT_EQ(fm->Buffers.Count(), 0u);
    }
    for (uint32_t bytes : {2047u * kSector, 2047u * kSector - 100, 40u * kSector}) {
        fm->DiskSize = bytes;
        ASSERT_TRUE(Built(*fm, "")) << bytes;
        ImageWalker image(fm->Buffers);
        // Sizes round up to whole sectors: 2047 sectors less 100 bytes still gives 2047.
        EXPECT_EQ(image.sectors, (bytes + kSector - 1) / kSector);
    }
    Config("", "-5");
    // With DiskSize 0, the SectorCount from config.ini applies, and -5 must also be rejected.
    fm->DiskSize = 0;
    EXPECT_THROW(fm->Build(""), platform::Exception);
}

TEST_F(DiskImageTest, FullDiskAndDuplicateNames) {
    Write("fw.bin", Pattern(30 * kSector, 5));
    auto fm = Manager();
    // 40 sectors minus the 25 reserved leaves 15 for data, too few for 30 sectors of firmware.
    fm->DiskSize = 40 * kSector;  // 15 data sectors
    try {
        fm->Build(Path("fw.bin"));
        ADD_FAILURE() << "a full disk was not reported";
    } catch (const EQvappException& e) {
        EXPECT_EQ(e.Code(), qeWritingDiskFailed);
    }

    Write("fonts/SF7.qvf", QvfFont("SF7"));
    // Listing one font twice gives a second SF7.qvf, which the build rejects.
    Text("fonts/fontlist.txt", "SF7\r\nSF7\r\n");
    fm->DiskSize = 0;
    try {
        fm->Build("");
        ADD_FAILURE() << "a second SF7.qvf was added";
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(), "File already exists.");
    }
}

TEST_F(DiskImageTest, MissingAndMalformedInputs) {
    auto fm = Manager();
    // The same manager is reused after each failure, so each build starts from scratch.
    EXPECT_THROW(fm->Build(Path("no-such-firmware.sys")), platform::EStreamError);

    // A listed font with no file is a stream error, the same as a missing font list or boot file.
    Text("fonts/fontlist.txt", "Gone\r\n");
    EXPECT_THROW(fm->Build(""), platform::EStreamError);

    Text("fonts/Junk.qvf", "this is not a font");
    Text("fonts/fontlist.txt", "Junk\r\n");
    try {
        fm->Build("");
        ADD_FAILURE() << "a malformed font was accepted";
    } catch (const platform::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("not a sign font"), std::string::npos) << e.what();
    }

    std::filesystem::remove(fonts_ / "fontlist.txt");
    EXPECT_THROW(fm->Build(""), platform::EStreamError);

    std::filesystem::remove(dir_ / "boot.bin");
    EXPECT_THROW(fm->Build(""), platform::EStreamError);
}

TEST_F(DiskImageTest, SettingsFromConfigIni) {
    Write("boot.bin", Pattern(5000, 9));  // only the first 4,096 bytes count
    // BootAddress is written with a $ prefix, EBIMemMaps0 with 0x and EBIMemMaps8 in decimal;
    // EBIMemMaps3=junk keeps its default word.
    Config("DiskMedia=512\r\nBootAddress=$30000000\r\nEBIMemMaps0=0x12345678\r\nEBIMemMaps8=42\r\n"
           "EBIMemMaps3=junk\r\nTargetOSFile=firmware0123.sys\r\n");
    auto fm = Manager();  // the default image is built at once
    ImageWalker image(fm->Buffers);
    EXPECT_EQ(U16(image.disk, 4), 512);
    EXPECT_EQ(U32(image.disk, 12), 0x30000000u);
    EXPECT_EQ(U32(image.disk, 16), 0x12345678u);
    EXPECT_EQ(U32(image.disk, 16 + 12), 0x40002125u);
    EXPECT_EQ(U32(image.disk, 16 + 32), 42u);
    // TargetOSFile is cut to 11 characters plus a NUL, in the boot field and in the directory name
    // alike.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image.disk[52]), 12), std::string("firmware012\0", 12));
    EXPECT_TRUE(image.Find("firmware012"));
    const auto boot = Pattern(5000, 9);
    EXPECT_TRUE(std::equal(boot.begin() + 68, boot.begin() + 4096, image.disk.begin() + 68));
    // InstallerMemoryMaps reflects the maps from the config most recently loaded.
    EXPECT_EQ(InstallerMemoryMaps()[0], 0x12345678u);
    EXPECT_EQ(InstallerMemoryMaps()[8], 42u);

    // With no ini file, each path defaults to the given program directory and SectorCount to 1024.
    const TQVOSInstallerConfig defaults = TQVOSInstallerConfig::Load(Path("none.ini"), "/prog/");
    EXPECT_EQ(defaults.BootSector, "/prog/boot.bin");
    EXPECT_EQ(defaults.SourceOSFile, "/prog/qvos.sys");
    EXPECT_EQ(defaults.OSInstaller, "/prog/qvinst.bin");
    EXPECT_EQ(defaults.SectorCount, 1024);
    EXPECT_EQ(defaults.TargetOSFile, "qvos.sys");
}

TEST_F(DiskImageTest, ConstructorSwallowsAFailedDefaultBuild) {
    std::filesystem::remove(dir_ / "boot.bin");
    std::unique_ptr<TQVFileManager> fm;
    // With boot.bin gone the default build fails, yet construction does not throw and leaves no
    // buffers.
    EXPECT_NO_THROW(fm = Manager());
    EXPECT_EQ(fm->Buffers.Count(), 0u);
}
