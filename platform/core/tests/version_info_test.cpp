#include "platform/core/version_info.h"

#include <gtest/gtest.h>

#include <regex>

// The sign software splits the stamp into four numbers at its dots.
TEST(VersionInfo, FileVersionHasFourNumbers) {
    EXPECT_TRUE(std::regex_match(platform::kFileVersion, std::regex(R"(\d+\.\d+\.\d+\.\d+)"))) << platform::kFileVersion;
}
