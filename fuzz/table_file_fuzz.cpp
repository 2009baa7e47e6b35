// The table editors' text table files (".gct", ".rdy", ".smt", ".dmt"): any bytes are read
// without harm, either refused (for a token that is no entry's value, or for more values than
// the table has entries) or into every value; what a table holds is written and reads back
// the same.
#include <cstdlib>

#include "configtool/core/table_tokens.h"
#include "configtool/shell/table_file.h"
#include "fuzz/fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string failure;
    const std::optional<std::string> text =
        configtool::ReadTableFileText(FuzzWriteFile(data, size, "input.gct"), failure);
    if (!text) abort();
    // The byte tables (32 and 256 entries), the gamma tables (256 of 16 bits) and the depiction
    // table (two bytes for each of 255 points).
    struct Table {
        size_t entries;
        uint32_t limit;
    };
    for (const Table table : {Table{32, 255}, Table{256, 255}, Table{256, 65535}, Table{510, 255}}) {
        const configtool::TableFileValues read = configtool::ParseTableFile(*text, table.entries, table.limit);
        const size_t tokens = static_cast<size_t>(configtool::CountTokens(*text));
        if (read.badToken != 0) {
            if (!read.values.empty() || read.tooMany != 0 || read.badToken > tokens) abort();
            if (configtool::GetToken(*text, static_cast<int>(read.badToken)) != read.badText) abort();
            continue;
        }
        // More values than the table has entries: refused, counted.
        if (read.tooMany != 0) {
            if (!read.values.empty() || read.tooMany != tokens || tokens <= table.entries) abort();
            continue;
        }
        if (read.values.size() != tokens || read.values.size() > table.entries) abort();
        for (const uint32_t value : read.values)
            if (value > table.limit) abort();
        const std::string path = FuzzPath("output.gct");
        if (!configtool::WriteTableFile(path, configtool::TableFileText(read.values)).empty()) abort();
        const std::optional<std::string> written = configtool::ReadTableFileText(path, failure);
        if (!written || configtool::ParseTableFile(*written, table.entries, table.limit).values != read.values) abort();
    }
    return 0;
}
