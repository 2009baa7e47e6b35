// The table editors' text table files (".gct", ".rdy", ".smt", ".dmt"): any bytes are read
// without harm into at most the entries a table has; what a table holds is written and reads
// back the same.
#include <cstdlib>

#include "configtool/shell/table_file.h"
#include "fuzz/fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::optional<std::string> text = configtool::ReadTableFileText(FuzzWriteFile(data, size, "input.gct"));
    if (!text) abort();
    // The largest table has 256 entries; the depiction table two values for each of 255 points.
    for (size_t entries : {size_t{32}, size_t{256}, size_t{510}}) {
        std::vector<uint32_t> values = configtool::TableFileValues(*text, entries);
        if (values.empty() || values.size() > entries) abort();
        // A table keeps 16 bits of an entry at most.
        for (uint32_t& value : values) value &= 0xFFFF;
        const std::string path = FuzzPath("output.gct");
        if (!configtool::WriteTableFile(path, configtool::TableFileText(values))) abort();
        const std::optional<std::string> written = configtool::ReadTableFileText(path);
        if (!written || configtool::TableFileValues(*written, entries) != values) abort();
    }
    return 0;
}
