#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/core/file_time.h"
#include "platform/core/paths.h"
#include "platform/core/registry.h"
#include "platform/core/tests/temp_dir.h"
#include "signsoft/sign/sign_address.h"
#include "testsupport/scoped_environment.h"

// The font the editing tests draw with, whatever fontconfig would choose.
constexpr const char* kPinnedFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A test with its own registry and data folder, and a clock that stands still at
// 2024-03-05 14:07:09 (local time) until the test moves it.
class IsolatedSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        environment_.Set("LEDSUITE_REGISTRY_DIR", dir_.Path());
        environment_.Set("LEDSUITE_DATA_DIR", dir_.Path());
        platform::SetCurrentClock(&clock_);
        clock_.Set(platform::TimePointFromDateTime(kNow));
    }
    void TearDown() override {
        platform::SetCurrentClock(nullptr);
    }

    // The program's key below the root ("Config", "Text" ...), created.
    static platform::Registry& Key(platform::Registry& registry, const std::string& sub) {
        EXPECT_TRUE(registry.OpenKey(std::string(RegistryRoot) + "\\" + sub, true));
        return registry;
    }

    static inline const double kNow = platform::EncodeDate(2024, 3, 5) + platform::EncodeTime(14, 7, 9, 0);
    TempDir dir_;
    platform::FixedClock clock_;
    testsupport::ScopedEnvironment environment_;
};
