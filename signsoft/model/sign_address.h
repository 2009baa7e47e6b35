#pragma once
#include <string>

// The per-user registry key below which the sign software keeps its settings.
extern const std::string RegistryRoot;

// True when the registry value "SignAddress" under RegistryRoot is 0, the address every
// sign accepts. A missing key or value counts as address 1.
bool IsBroadcastAddress();
