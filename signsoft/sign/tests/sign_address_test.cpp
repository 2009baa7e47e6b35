/*
 * Checks that IsBroadcastAddress is true only when the SignAddress registry value exists as the
 * integer 0. The registry is redirected into a fresh temporary folder through an environment
 * variable.
 */
#include "signsoft/sign/sign_address.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/core/registry.h"
#include "testsupport/scoped_environment.h"

namespace {

TEST(IsBroadcastAddress, OnlyAddressZero) {
    char tmpl[] = "/tmp/signaddressXXXXXX";
    // mkdtemp replaces the X's with a unique name, so each run starts from an empty registry.
    const std::string dir = mkdtemp(tmpl);
    testsupport::ScopedEnvironment registryFolder("LEDSUITE_REGISTRY_DIR", dir);

    EXPECT_FALSE(IsBroadcastAddress());  // no key
    platform::Registry registry;
    ASSERT_TRUE(registry.OpenKey(RegistryRoot, true));
    EXPECT_FALSE(IsBroadcastAddress());  // no value
    registry.WriteInteger("SignAddress", 0);
    EXPECT_TRUE(IsBroadcastAddress());
    registry.WriteInteger("SignAddress", 7);
    EXPECT_FALSE(IsBroadcastAddress());
    registry.WriteString("SignAddress", "0");  // not an integer: counts as missing
    EXPECT_FALSE(IsBroadcastAddress());

    std::filesystem::remove_all(dir);
}

}  // namespace
