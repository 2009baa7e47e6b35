#pragma once
#include <string>
#include <string_view>

// The comma-separated text of the tool's table files (".gct", ".rdy", ".smt", ".dmt").
namespace configtool {

// The number of commas plus 1: an empty text has one (empty) token.
int CountTokens(std::string_view text);
// Token n, counted from 1: the characters after comma n - 1 up to comma n or the end;
// empty when the text has fewer than n tokens.
std::string GetToken(std::string_view text, int n);

}  // namespace configtool
