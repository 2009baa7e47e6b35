#include "configtool/shell/table_file.h"

#include <algorithm>

#include "configtool/core/tool_text.h"
#include "platform/core/exception.h"
#include "platform/core/stream.h"
#include "platform/core/text.h"

namespace configtool {

std::optional<std::string> ReadTableFileText(const std::string& path, std::string& failure) {
    failure.clear();
    std::string bytes;
    try {
        // Only a regular file is read: a FIFO would hold the tool up, a device never end.
        platform::FileStream file(path, platform::FileMode::OpenRead);
        // As far as the file goes: a buffer of the most text a file may give costs a small
        // file more than its reading does.
        bytes.resize(static_cast<size_t>(std::min<uint64_t>(file.Size(), kTableFileMaxText)));
        bytes.resize(file.Read(bytes.data(), bytes.size()));
    } catch (const platform::Exception& e) {
        failure = e.what();
        return std::nullopt;
    }
    // A zero byte ends the text, as it ends a C string.
    if (const size_t end = bytes.find('\0'); end != std::string::npos) bytes.resize(end);
    return platform::AnsiToUtf8(bytes);
}

TableFileValues ParseTableFile(std::string_view text, size_t maxCount, uint32_t limit) {
    TableFileValues read;
    for (size_t start = 0, place = 1;; ++place) {
        const size_t comma = text.find(',', start);
        const std::string_view token =
            text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        const std::optional<uint32_t> value = UnsignedNumber(token, 10, limit);
        if (!value) return {{}, place, std::string(token), 0};
        read.values.push_back(*value);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (read.values.size() > maxCount) return {{}, 0, {}, read.values.size()};
    return read;
}

std::string TableFileCountRefusal(size_t count, size_t entries) {
    return "The file was not imported: it holds " + std::to_string(count) + (count == 1 ? " value" : " values") +
           "; the table has " + std::to_string(entries) + ".";
}

std::string TableFileRefusal(const TableFileValues& read, size_t maxCount, uint32_t limit) {
    if (read.badToken == 0) return TableFileCountRefusal(read.tooMany, maxCount);
    return "The file was not imported: value " + std::to_string(read.badToken) + " (" + QuotedText(read.badText) +
           ") is not a decimal number from 0 to " + std::to_string(limit) + ".";
}

std::string TableFileText(const std::vector<uint32_t>& values) {
    std::string text;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i != 0) text += ',';
        text += std::to_string(values[i]);
    }
    return text;
}

std::string WriteTableFile(const std::string& path, const std::string& text) {
    try {
        const std::string ansi = platform::Utf8ToAnsi(text);
        platform::WriteFileAtomically(path, ansi.data(), ansi.size());
        return {};
    } catch (const platform::Exception& e) {
        return e.what();
    }
}

}  // namespace configtool
