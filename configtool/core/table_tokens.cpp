/*
 * Splits the table files' comma-separated lines. The token count is commas plus one, and token n
 * is cut out by hopping from comma to comma.
 */
#include "configtool/core/table_tokens.h"

#include <algorithm>

namespace configtool {

int CountTokens(std::string_view text) { return static_cast<int>(std::count(text.begin(), text.end(), ',')) + 1; }

std::string GetToken(std::string_view text, int n) {
    if (n < 1) return {};
    size_t start = 0;
    for (int i = 1; i < n; ++i) {
        const size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) return {};
        start = comma + 1;
    }
    const size_t end = text.find(',', start);
    // With no comma after start, the token runs to the end of the text.
    return std::string(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

}  // namespace configtool
