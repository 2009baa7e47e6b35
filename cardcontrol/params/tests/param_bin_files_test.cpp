/*
 * Exercises the binary parameter-file conversions on real files in a temporary folder owned by
 * each test. Each test writes a file, either with Pattern or with a Transfer*ToBin call. It then
 * runs a conversion at k420, k421, k422 or a built 4.3.0 and reads the bytes back to see which
 * offsets changed. Besides round trips, it checks the status codes for null, missing, short,
 * unreadable and unwritable inputs. It also checks that a failed read leaves the target record
 * exactly as it was.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cardcontrol/params/param_bin_files.h"
#include "cardcontrol/params/param_codec.h"
#include "platform/core/tests/temp_dir.h"
#include "record_fields.h"

using namespace cardparams;
namespace fs = std::filesystem;

namespace {

// Each test constructs its own TempDir, and Path places every file under it.
class BinFilesTest : public ::testing::Test {
protected:
    std::string Path(const char* name) const { return dir_ / name; }

    // The i / 256 term shifts each 256-byte run by one, so the runs differ. With seed 2, byte 0 is
    // 2 and byte 256 is 256 x 37 + 2 + 1, which is 3 modulo 256.
    static std::vector<uint8_t> Pattern(size_t size, int seed) {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 37 + seed + i / 256);
        return bytes;
    }
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the next step reads it.
    static void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }
    // A file that cannot be opened reads as an empty vector.
    static std::vector<uint8_t> Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // CabinetPosY[255] needs 12 bits and sits at the far end of a 256-entry array, so a truncated
    // or misplaced field shows up. OrderNumber gets ten characters with no terminator, which
    // relies on p{} zeroing the rest for EXPECT_STREQ.
    static SystemConfigureParam SampleRecord() {
        SystemConfigureParam p{};
        p.SignWidth = 640;
        p.ScanningRange = 64;
        p.CabinetPosY[255] = 0xABC;
        std::memcpy(p.OrderNumber, "ORDER-0001", 10);
        return p;
    }
    static SystemConfigureParamExtend SampleExtend() {
        SystemConfigureParamExtend e;
        // The value changes with the offset, so a byte taken from the wrong offset will usually
        // differ.
        for (int i = 0; i < kConfigImageSize; ++i) e.Data[i] = static_cast<uint8_t>(0xC0 ^ (i * 13));
        return e;
    }

    TempDir dir_;
};

}  // namespace

TEST_F(BinFilesTest, StandardToBinAndBackThroughBaseAndFullFiles) {
    const SystemConfigureParam p = SampleRecord();
    const std::string base = Path("base.bin");
    ASSERT_EQ(TransferStandardToBin(&p, base.c_str(), k420), kStatusDone);
    RawParamBlock packed{};
    PackRawParamBlock(packed.data(), &p, k420);
    EXPECT_EQ(Read(base), std::vector<uint8_t>(packed.begin(), packed.end()));

    SystemConfigureParam back{};
    ASSERT_EQ(TransferBinToStandard(base.c_str(), &back, k420), kStatusDone);
    EXPECT_EQ(back.SignWidth, 640);
    EXPECT_EQ(back.CabinetPosY[255], 0xABC);
    EXPECT_STREQ(back.OrderNumber, "ORDER-0001");

    // A full file: only its first 1,024 bytes count.
    std::vector<uint8_t> full = Read(base);
    const std::vector<uint8_t> tail = Pattern(3072, 5);
    full.insert(full.end(), tail.begin(), tail.end());
    const std::string fullPath = Path("full.bin");
    Write(fullPath, full);
    SystemConfigureParam fromFull{};
    ASSERT_EQ(TransferBinToStandard(fullPath.c_str(), &fromFull, k420), kStatusDone);
    EXPECT_TRUE(fromFull == back) << DifferentFields(fromFull, back);

    // Writing the base file over a full file leaves a base file.
    ASSERT_EQ(TransferStandardToBin(&p, fullPath.c_str(), k420), kStatusDone);
    // TransferStandardToBin replaces the file instead of patching it, so the 3,072 extra bytes are
    // gone.
    EXPECT_EQ(Read(fullPath).size(), 1024u);
}

TEST_F(BinFilesTest, MissingOrShortFilesFailAndLeaveTheRecordAlone) {
    const std::string shortFile = Path("short.bin");
    Write(shortFile, Pattern(1000, 1));
    const std::string base = Path("base.bin");
    Write(base, Pattern(1024, 2));
    const std::string missing = Path("missing.bin");

    const SystemConfigureParam original = SampleRecord();
    SystemConfigureParam p = original;
    // A missing file is an open failure. The 1,000-byte file opens, but it is shorter than the
    // 1,024-byte block and so gives kStatusBadFile.
    EXPECT_EQ(TransferBinToStandard(missing.c_str(), &p, k420), kStatusFileNotOpened);
    EXPECT_EQ(TransferBinToStandard(shortFile.c_str(), &p, k420), kStatusBadFile);
    EXPECT_TRUE(p == original) << DifferentFields(p, original);

    const SystemConfigureParamExtend extendOriginal = SampleExtend();
    SystemConfigureParamExtend e = extendOriginal;
    EXPECT_EQ(TransferBinToStandardExtend(missing.c_str(), &e, k420), kStatusFileNotOpened);
    EXPECT_EQ(TransferBinToStandardExtend(base.c_str(), &e, k420), kStatusBadFile);
    EXPECT_TRUE(e == extendOriginal) << DifferentFields(e, extendOriginal);

    SystemConfigureParamPro pro{};
    pro.CompensateRed = 99;
    // Unlike the base and extension readers, the Pro reader reports a missing file as
    // kStatusBadFile.
    EXPECT_EQ(TransferBinToStandardPro(missing.c_str(), &pro, k422), kStatusBadFile);
    EXPECT_EQ(TransferBinToStandardPro(base.c_str(), &pro, k422), kStatusBadFile);
    EXPECT_EQ(pro.CompensateRed, 99);

    // The patching writers neither create a file nor touch one that is too short.
    EXPECT_EQ(TransferStandardExtendToBin(&e, missing.c_str(), k420), kStatusFileNotOpened);
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_EQ(TransferStandardExtendToBin(&e, shortFile.c_str(), k420), kStatusBadFile);
    EXPECT_EQ(Read(shortFile), Pattern(1000, 1));
    EXPECT_EQ(TransferStandardProToBin(&pro, missing.c_str(), k422), kStatusFileNotOpened);
    // The 1,024-byte file lacks the Pro parts that 4.2.2 carries, so nothing is written and its
    // bytes stay as Pattern made them.
    EXPECT_EQ(TransferStandardProToBin(&pro, base.c_str(), k422), kStatusBadFile);
    EXPECT_EQ(Read(base), Pattern(1024, 2));
}

TEST_F(BinFilesTest, AFileThatOpensButCannotBeReadFailsAndLeavesTheRecordsAlone) {
    // Opening this file works; reading it at offset 0 fails (nothing is mapped there).
    const char* unreadable = "/proc/self/mem";

    const SystemConfigureParam original = SampleRecord();
    SystemConfigureParam p = original;
    // An open that succeeds followed by a read that fails maps to kStatusBadFile, not
    // kStatusFileNotOpened.
    EXPECT_EQ(TransferBinToStandard(unreadable, &p, k420), kStatusBadFile);
    EXPECT_TRUE(p == original) << DifferentFields(p, original);

    const SystemConfigureParamExtend extendOriginal = SampleExtend();
    SystemConfigureParamExtend e = extendOriginal;
    EXPECT_EQ(TransferBinToStandardExtend(unreadable, &e, k420), kStatusBadFile);
    EXPECT_TRUE(e == extendOriginal) << DifferentFields(e, extendOriginal);

    SystemConfigureParamPro pro{};
    pro.CompensateRed = 99;
    pro.ScanningBoardOrderCumstom[7] = 42;
    EXPECT_EQ(TransferBinToStandardPro(unreadable, &pro, k422), kStatusBadFile);
    EXPECT_EQ(pro.CompensateRed, 99);
    EXPECT_EQ(pro.ScanningBoardOrderCumstom[7], 42);
}

TEST_F(BinFilesTest, ExtendGrowsABaseFileAndKeepsItsBaseBlock) {
    const SystemConfigureParamExtend e = SampleExtend();
    // Each row gives the ExtensionArea for its protocol. 4.3.0 has the value 430, which is above
    // 421, so it gets the same 1248-3072 area as 4.2.2.
    struct {
        ProtocolVersion protocol;
        int begin, end;
    } const cases[] = {{k420, 1024, 4096}, {k421, 1024, 3072}, {k422, 1248, 3072}, {{4, 3, 0}, 1248, 3072}};
    for (const auto& c : cases) {
        const std::string path = Path("grow.bin");
        const std::vector<uint8_t> base = Pattern(1024, 3);
        Write(path, base);
        // Growing the file to 4,096 bytes must keep bytes 0-1023 and leave every offset outside
        // the area zero.
        ASSERT_EQ(TransferStandardExtendToBin(&e, path.c_str(), c.protocol), kStatusDone);
        const std::vector<uint8_t> after = Read(path);
        ASSERT_EQ(after.size(), 4096u);
        EXPECT_TRUE(std::equal(base.begin(), base.end(), after.begin()));
        for (int i = 1024; i < 4096; ++i) {
            // At k422, offset 1100 expects 0 because the area starts at 1248, while offset 2000
            // expects e.Data[2000].
            const uint8_t expected = i >= c.begin && i < c.end ? e.Data[i] : 0;
            ASSERT_EQ(after[i], expected) << c.protocol.Value() << " at " << i;
        }

        // Reading it back copies that area only.
        SystemConfigureParamExtend back{};
        // back starts zeroed, so a nonzero byte outside the area would mean the reader copied more
        // than the area.
        ASSERT_EQ(TransferBinToStandardExtend(path.c_str(), &back, c.protocol), kStatusDone);
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ(back.Data[i], i >= c.begin && i < c.end ? e.Data[i] : 0) << i;
    }
}

TEST_F(BinFilesTest, PatchingKeepsBytesBeyondTheImage) {
    const std::string path = Path("long.bin");
    const std::vector<uint8_t> original = Pattern(5000, 4);
    Write(path, original);
    const SystemConfigureParamExtend e = SampleExtend();
    // At 4.2.1 the area ends at 3072. So bytes 3072-4095 and the 904 bytes past the image must
    // come through unchanged, and the file keeps its 5,000-byte length.
    ASSERT_EQ(TransferStandardExtendToBin(&e, path.c_str(), k421), kStatusDone);
    const std::vector<uint8_t> after = Read(path);
    ASSERT_EQ(after.size(), 5000u);
    EXPECT_TRUE(std::equal(original.begin() + 3072, original.end(), after.begin() + 3072));
}

TEST_F(BinFilesTest, ProPartsFollowTheProtocol) {
    SystemConfigureParamPro pro{};
    pro.CompensateRed = 0x1234;
    pro.GrayDepth = 0xA;
    pro.LanPortTotalNumber = 4;
    pro.ScanningBoardOrderCumstom[255] = 0x77;
    const std::string path = Path("pro.bin");
    const std::vector<uint8_t> original = Pattern(4096, 6);

    Write(path, original);
    // Protocol 4.2.0 carries no Pro parts, so the file must still match the pattern byte for byte.
    ASSERT_EQ(TransferStandardProToBin(&pro, path.c_str(), k420), kStatusDone);
    EXPECT_EQ(Read(path), original);

    Write(path, original);
    // At 4.2.1 only the part from 3072 is written, so everything before 3072 keeps the pattern.
    ASSERT_EQ(TransferStandardProToBin(&pro, path.c_str(), k421), kStatusDone);
    std::vector<uint8_t> after = Read(path);
    EXPECT_TRUE(std::equal(original.begin(), original.begin() + 3072, after.begin()));
    EXPECT_EQ(after[3079], 4);
    EXPECT_EQ(after[3112 + 255], 0x77);
    // Pattern put 219 at 3368, one past the last Pro field, yet after the write that byte must
    // read 0.
    EXPECT_EQ(after[3368], 0);

    Write(path, original);
    ASSERT_EQ(TransferStandardProToBin(&pro, path.c_str(), k422), kStatusDone);
    after = Read(path);
    EXPECT_TRUE(std::equal(original.begin(), original.begin() + 1024, after.begin()));
    EXPECT_TRUE(std::equal(original.begin() + 1248, original.begin() + 3072, after.begin() + 1248));
    EXPECT_EQ(after[1024], 0x12);
    EXPECT_EQ(after[1025], 0x34);
    // Pattern put 0xE8 at 1030, so expecting 0xA0 means the low four bits were cleared as
    // GrayDepth filled the high four.
    EXPECT_EQ(after[1030], 0xA0);

    SystemConfigureParamPro back{};
    ASSERT_EQ(TransferBinToStandardPro(path.c_str(), &back, k422), kStatusDone);
    EXPECT_EQ(back.CompensateRed, 0x1234);
    EXPECT_EQ(back.GrayDepth, 0xA);
    EXPECT_EQ(back.ScanningBoardOrderCumstom[255], 0x77);

    SystemConfigureParamPro at421{};
    // A read at 4.2.1 skips the part at 1024, so CompensateRed stays 0 while LanPortTotalNumber
    // still comes from 3079.
    ASSERT_EQ(TransferBinToStandardPro(path.c_str(), &at421, k421), kStatusDone);
    EXPECT_EQ(at421.CompensateRed, 0);
    EXPECT_EQ(at421.LanPortTotalNumber, 4);
}

TEST_F(BinFilesTest, UnwritableTargetsReportFailure) {
    const SystemConfigureParam p = SampleRecord();
    const std::string noFolder = Path("no/such/folder.bin");
    // A path under a missing folder and a path that is itself a folder both fail to open, and the
    // folder survives the extension writer.
    EXPECT_EQ(TransferStandardToBin(&p, noFolder.c_str(), k420), kStatusFileNotOpened);
    const std::string folder = Path("folder.bin");
    fs::create_directory(folder);
    EXPECT_EQ(TransferStandardToBin(&p, folder.c_str(), k420), kStatusFileNotOpened);
    const SystemConfigureParamExtend e = SampleExtend();
    EXPECT_EQ(TransferStandardExtendToBin(&e, folder.c_str(), k420), kStatusFileNotOpened);
    EXPECT_TRUE(fs::is_directory(folder));

    const std::string readOnly = Path("readonly.bin");
    Write(readOnly, Pattern(4096, 7));
    fs::permissions(readOnly, fs::perms::owner_read);
    // Permission bits do not stop the superuser, so the read-only check runs only for other users.
    if (::geteuid() != 0) {  // root writes anyway
        EXPECT_EQ(TransferStandardExtendToBin(&e, readOnly.c_str(), k420), kStatusFileNotOpened);
        EXPECT_EQ(Read(readOnly), Pattern(4096, 7));
    }
}

TEST_F(BinFilesTest, NullArguments) {
    SystemConfigureParam p{};
    SystemConfigureParamExtend e{};
    SystemConfigureParamPro pro{};
    const std::string path = Path("x.bin");
    EXPECT_EQ(TransferBinToStandard(nullptr, &p, k420), kStatusNullArgument);
    EXPECT_EQ(TransferStandardToBin(nullptr, path.c_str(), k420), kStatusNullArgument);
    EXPECT_EQ(TransferBinToStandardExtend(path.c_str(), nullptr, k420), kStatusNullArgument);
    EXPECT_EQ(TransferStandardExtendToBin(&e, nullptr, k420), kStatusNullArgument);
    EXPECT_EQ(TransferBinToStandardPro(nullptr, &pro, k420), kStatusNullArgument);
    EXPECT_EQ(TransferStandardProToBin(nullptr, path.c_str(), k420), kStatusNullArgument);
    // The null checks come before any file is opened, so none of these calls creates x.bin.
    EXPECT_FALSE(fs::exists(path));
}
