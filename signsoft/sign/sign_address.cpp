/*
 * Reads the sign address from the per-user registry and tells whether it is 0, the address every
 * sign accepts.
 */
#include "signsoft/sign/sign_address.h"

#include "platform/core/exception.h"
#include "platform/core/registry.h"

bool IsBroadcastAddress() {
    // Starting at 1 makes a missing key or value, or a read that throws, count as not broadcast.
    int address = 1;
    try {
        platform::Registry registry;
        if (registry.OpenKeyReadOnly(RegistryRoot) && registry.ValueExists("SignAddress"))
            address = registry.ReadInteger("SignAddress");
    } catch (const platform::Exception&) {
        // An unreadable value counts as missing.
    }
    return address == 0;
}
