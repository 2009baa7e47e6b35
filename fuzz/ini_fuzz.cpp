// Private-profile INI files: any bytes are read as a file; a write of one key keeps every
// other section and key as it read before.
#include <cstdlib>
#include <map>
#include <utility>

#include "fuzz/fuzz_file.h"
#include "platform/core/profile_ini.h"
#include "platform/core/text.h"

namespace {

using Contents = std::map<std::pair<std::string, std::string>, std::string>;

// Lower-cased section and key to value, as a reader sees them.
Contents Read(const platform::IniFile& ini) {
    Contents contents;
    for (const std::string& section : ini.ReadSections())
        for (const std::string& key : ini.ReadSection(section))
            contents.emplace(std::make_pair(platform::ToAsciiLower(section), platform::ToAsciiLower(key)),
                             ini.ReadString(section, key, "\x01"));
    return contents;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = FuzzWriteFile(data, size, "input.ini");
    Contents before;
    {
        platform::IniFile ini(path);
        before = Read(ini);
        ini.ReadInteger("a", "b", 7);
    }
    platform::IniFile ini(path);
    if (!ini.WriteString("fuzz written", "key", "value")) return 0;
    Contents after = Read(ini);
    if (after[{"fuzz written", "key"}] != "value") abort();
    before[{"fuzz written", "key"}] = "value";
    if (after != before) abort();
    return 0;
}
