#include "testsupport/scoped_environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <stdexcept>

using testsupport::ScopedEnvironment;

namespace {

const char* Get(const char* name) { return std::getenv(name); }

int LocalHourOfTheEpoch() {
    const std::time_t epoch = 0;
    std::tm local{};
    ::localtime_r(&epoch, &local);
    return local.tm_hour;
}

}  // namespace

// Whatever ends the scope (here an exception, as a failed ASSERT's return would), every
// variable gets back its value before the first change, or its absence; TZ takes effect.
TEST(ScopedEnvironment, PutsBackWhatEachVariableWas) {
    ScopedEnvironment outer;
    outer.Set("LEDSUITE_GUARD_SET", "before");
    outer.Unset("LEDSUITE_GUARD_UNSET");
    outer.Set("TZ", "UTC0");
    ASSERT_EQ(LocalHourOfTheEpoch(), 0);

    EXPECT_THROW(
        {
            ScopedEnvironment inner("LEDSUITE_GUARD_SET", "first");
            inner.Set("LEDSUITE_GUARD_SET", "second");
            inner.Unset("LEDSUITE_GUARD_SET");
            inner.Set("LEDSUITE_GUARD_UNSET", "now set");
            inner.Set("TZ", "XXX-3");
            EXPECT_EQ(Get("LEDSUITE_GUARD_SET"), nullptr);
            EXPECT_STREQ(Get("LEDSUITE_GUARD_UNSET"), "now set");
            EXPECT_EQ(LocalHourOfTheEpoch(), 3);
            throw std::runtime_error("the test ends early");
        },
        std::runtime_error);

    EXPECT_STREQ(Get("LEDSUITE_GUARD_SET"), "before");
    EXPECT_EQ(Get("LEDSUITE_GUARD_UNSET"), nullptr);
    EXPECT_EQ(LocalHourOfTheEpoch(), 0);
}
