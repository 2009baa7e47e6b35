// JPEG decoding gives what it gave when the reference digests were stored: the same pixels
// and the same errors on the fuzz seed corpus and damaged copies of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/core/stream.h"
#include "platform/gdi/jpeg_file.h"
#include "platform/gdi/tests/decode_digest.h"

namespace fs = std::filesystem;

TEST(JpegFile, DecodesAsTheStoredReference) {
    const std::string referenceFile = std::string(LEDSUITE_TEST_DATA) + "/jpeg_reference.txt";
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(fs::path(LEDSUITE_SOURCE_DIR) / "fuzz/corpus/jpeg"))
        files.push_back(entry.path());
    // Sorting gives the files a fixed processing order on every run.
    std::sort(files.begin(), files.end());

    std::map<std::string, std::string> computed;
    for (const fs::path& file : files) {
        const std::vector<uint8_t> original = platform::ReadFileBytes(file.string());
        decode_digest::Digest d;
        // Variant 0 is the untouched file, and variants 1 to 300 are copies damaged by
        // decode_digest::Damaged with the variant number as its third argument.
        for (uint64_t variant = 0; variant <= 300; ++variant) {
            const std::vector<uint8_t> bytes = variant == 0 ? original : decode_digest::Damaged(original, variant, 2, false);
            try {
                d.Add(platform::JpegFile::Decode(bytes));
            } catch (const std::exception& e) {
                // The error message goes into the digest, so a change in the error text counts as
                // a mismatch just like a change in pixels.
                d.Add(e.what());
            }
        }
        computed["jpeg/" + file.filename().string()] = d.Hex();
    }
    // When asked, the test writes the reference file and skips, instead of comparing against the
    // old reference.
    if (decode_digest::WriteReferenceRequested()) {
        decode_digest::WriteReference(referenceFile, computed);
        GTEST_SKIP() << "reference written to " << referenceFile;
    }
    EXPECT_EQ(decode_digest::ReadReference(referenceFile), computed);
}
