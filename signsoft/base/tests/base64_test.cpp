/*
 * Tests EncodeBase64 on the standard test vectors, through both its buffer form and its stream
 * form, and against Python's base64 module on pseudo-random blocks.
 */
#include "signsoft/base/base64.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

TEST(Base64, RfcVectors) {
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"abc", "YWJj"},
    };
    for (const Case& c : cases) EXPECT_EQ(EncodeBase64(c.in, std::strlen(c.in)), c.out) << c.in;

    // Two input bytes need one "=" of padding, just as "fo" does.
    platform::MemoryStream source(std::vector<uint8_t>{'a', 'b'});
    platform::MemoryStream dest;
    EncodeBase64(source, dest);
    EXPECT_EQ(std::string(dest.Bytes().begin(), dest.Bytes().end()), "YWI=");
}

// Random blocks of every length up to 100 bytes, compared with Python's base64 module.
TEST(Base64, AgreesWithPython) {
    // The test seed and a random_device value give each run its own folder, so concurrent runs do
    // not share files.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("base64_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                      "_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    // The fixed seed gives the same blocks on every run, starting with the empty block of length
    // 0.
    std::mt19937 rng(1234);
    std::string expected;
    for (int len = 0; len <= 100; ++len) {
        std::vector<uint8_t> block(static_cast<size_t>(len));
        for (auto& b : block) b = static_cast<uint8_t>(rng());
        std::ofstream(dir / (std::to_string(len) + ".bin"), std::ios::binary)
            .write(reinterpret_cast<const char*>(block.data()), len);
        expected += EncodeBase64(block.data(), block.size()) + "\n";
    }
    // Python prints one line per file, in order 0 to 100, which matches the newline-joined
    // expected text.
    const std::string command = "/usr/bin/python3 -c \"import base64,sys\n"
                                "for n in range(101):\n"
                                "  print(base64.b64encode(open(sys.argv[1]+'/'+str(n)+'.bin','rb').read()).decode())\" " +
                                dir.string();
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string actual;
    char buf[4096];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, pipe)) > 0) actual.append(buf, got);
    // A nonzero exit status means the Python script did not run to its end.
    EXPECT_EQ(pclose(pipe), 0);
    // The folder is removed before the final comparison, so a mismatch still leaves no files
    // behind.
    std::filesystem::remove_all(dir);
    EXPECT_EQ(actual, expected);
}
