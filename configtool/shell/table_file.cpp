#include "configtool/shell/table_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "configtool/core/table_tokens.h"
#include "configtool/core/tool_text.h"
#include "platform/core/exception.h"
#include "platform/core/stream.h"
#include "platform/core/text.h"

namespace configtool {

std::optional<std::string> ReadTableFileText(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    // Read as far as the file goes, a piece at a time: a buffer of the most text a file may
    // give costs a small file more than its reading does.
    std::string bytes;
    char piece[4096];
    while (file && bytes.size() < kTableFileMaxText) {
        file.read(piece, static_cast<std::streamsize>(std::min(sizeof piece, kTableFileMaxText - bytes.size())));
        bytes.append(piece, static_cast<size_t>(file.gcount()));
    }
    if (file.bad()) return std::nullopt;
    // A zero byte ends the text, as it ends a C string.
    if (const size_t end = bytes.find('\0'); end != std::string::npos) bytes.resize(end);
    return platform::AnsiToUtf8(bytes);
}

std::vector<uint32_t> TableFileValues(const std::string& text, size_t maxCount) {
    const size_t count = std::min(static_cast<size_t>(CountTokens(text)), maxCount);
    std::vector<uint32_t> values(count);
    for (size_t i = 0; i < count; ++i)
        values[i] = static_cast<uint32_t>(DecimalValue(GetToken(text, static_cast<int>(i) + 1)));
    return values;
}

std::string TableFileText(const std::vector<uint32_t>& values) {
    std::string text;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i != 0) text += ',';
        text += std::to_string(values[i]);
    }
    return text;
}

bool WriteTableFile(const std::string& path, const std::string& text) {
    try {
        const std::string ansi = platform::Utf8ToAnsi(text);
        platform::WriteFileAtomically(path, ansi.data(), ansi.size());
        return true;
    } catch (const platform::Exception&) {
        return false;
    }
}

}  // namespace configtool
