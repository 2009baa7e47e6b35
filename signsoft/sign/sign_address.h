#pragma once

// The per-user registry key below which the sign software keeps its settings.
inline constexpr const char* RegistryRoot = "\\Software\\qvsoft\\Kvt2006 Lumenhall";

// True when the registry value "SignAddress" under RegistryRoot is 0, the address every
// sign accepts. A missing key or value counts as address 1.
bool IsBroadcastAddress();
