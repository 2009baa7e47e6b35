#pragma once
#include <string>

// The per-user registry key below which the sign software keeps its settings.
inline constexpr const char* RegistryRoot = "\\Software\\qvsoft\\Kvt2006 Lumenhall";
// Its key of the program's general settings.
inline const std::string RegistryConfigKey = std::string(RegistryRoot) + "\\Config";
// Its key of the schedule window's settings, which its preview and copy dialog share.
inline const std::string RegistryRdfKey = std::string(RegistryRoot) + "\\Rdf";

// True when the registry value "SignAddress" under RegistryRoot is 0, the address every
// sign accepts. A missing key or value counts as address 1.
bool IsBroadcastAddress();
