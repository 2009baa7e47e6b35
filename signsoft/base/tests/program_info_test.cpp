/*
 * Checks the program's title, how version strings become 32-bit stamps, the font-list callback,
 * the bit planes of a square cursor, and reading the MultriProgram switch from an INI file.
 */
#include "signsoft/base/program_info.h"
#include "testsupport/scoped_environment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

TEST(ProgramInfo, TitleAndVersionStamps) {
    EXPECT_EQ(GetAppTitle(), "KVT Sign Software");
    struct Case { const char* version; uint32_t stamp; };
    const Case cases[] = {
        {"1.95.92.353", 0x01950353},
        {"", 0x01000001},             // no version: defaults 1.0.1.1
        {"2.10.0.7", 0x03100007},     // OR-ed over the base stamp
        {"1.x.3.4", 0x01000001},      // stops at the part that is no number
        {"1.2.3.abc", 0x01020001},
        {"3.4", 0x03040001},          // missing parts keep their defaults
        {"1.-5.0.9", 0x01000001},     // negative: no BCD
    };
    for (const Case& c : cases) EXPECT_EQ(GetSoftwareVersion(c.version), c.stamp) << c.version;
    EXPECT_NE(GetSoftwareVersion(), 0u);
}

TEST(ProgramInfo, FontEnumProc) {
    // Names starting with @, repeats and anything past 32 characters are dropped, and each call
    // returns true. The six-byte UTF-8 name is kept whole.
    std::vector<std::string> list;
    EXPECT_TRUE(FontEnumProc("Arial", list));
    EXPECT_TRUE(FontEnumProc("@SimSun", list));
    EXPECT_TRUE(FontEnumProc("Arial", list));
    EXPECT_TRUE(FontEnumProc(std::string(40, 'F'), list));
    EXPECT_TRUE(FontEnumProc("宋体", list));
    const std::vector<std::string> expected = {"Arial", std::string(32, 'F'), "宋体"};
    EXPECT_EQ(list, expected);
}

TEST(ProgramInfo, SquareCursorPlanes) {
    // Rows are padded to an even byte count, so 5 pixels get 2 bytes and 17 get 4. The hot spot is
    // the centre, 5 / 2 = 2.
    const SquareCursor c = CreateSquareCursor(5);
    EXPECT_EQ(c.size, 5);
    EXPECT_EQ(c.rowBytes, 2);
    EXPECT_EQ(c.hotX, 2);
    EXPECT_EQ(c.hotY, 2);
    EXPECT_EQ(c.andPlane, std::vector<uint8_t>(10, 0));
    // Rows of 5 pixels: border rows black, inner rows black-white-white-white-black.
    const std::vector<uint8_t> xorPlane = {0, 0, 0x70, 0, 0x70, 0, 0x70, 0, 0, 0};
    EXPECT_EQ(c.xorPlane, xorPlane);

    const SquareCursor wide = CreateSquareCursor(17);
    EXPECT_EQ(wide.rowBytes, 4);
    // Row 8 starts at 4 * 8: 0x7F keeps pixel 0 black and whitens 1 to 7, and 0xFF whitens 8 to
    // 15.
    EXPECT_EQ(wide.xorPlane[4 * 8 + 0], 0x7F);
    EXPECT_EQ(wide.xorPlane[4 * 8 + 1], 0xFF);
    EXPECT_EQ(wide.xorPlane[4 * 8 + 2], 0x00);  // pixel 16 is the border
    EXPECT_EQ(CreateSquareCursor(0).xorPlane.size(), 0u);
}

TEST(ProgramInfo, ReadMultriProgram) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("multri_test_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    const std::string ini = (dir / "config.ini").string();
    struct Case { const char* content; bool on; };
    // Section and key match in any case and spaces are trimmed, but only the exact value 1 turns
    // the switch on.
    const Case cases[] = {
        {"[Settings]\nMultriProgram=1\n", true},
        {"[settings]\nmultriprogram =  1 \n", true},
        {"[Settings]\nMultriProgram=0\n", false},
        {"[Settings]\nMultriProgram=11\n", false},
        {"[Settings]\nMultriProgram=yes\n", false},
        {"[Other]\nMultriProgram=1\n", false},
        {"", false},
    };
    for (const Case& c : cases) {
        std::ofstream(ini, std::ios::trunc) << c.content;
        EXPECT_EQ(ReadMultriProgram(ini), c.on) << c.content;
    }
    EXPECT_FALSE(ReadMultriProgram((dir / "absent.ini").string()));
    // Without a path, the installation's config.ini: the folder LEDSUITE_INSTALL_DIR names.
    std::ofstream(ini, std::ios::trunc) << "[Settings]\nMultriProgram=1\n";
    testsupport::ScopedEnvironment install("LEDSUITE_INSTALL_DIR", dir);
    EXPECT_TRUE(ReadMultriProgram());
    std::filesystem::remove_all(dir);
}
