#pragma once
// Small text helpers shared by the program's layers: joining lists, plain
// replacements, ASCII digits and decimal numbers. Letter case and white space
// of Unicode text are in utf.h (toLower, toUpper, equalFold, trimSpace).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tonvari {

// The items one after another with `sep` between them.
std::string join(const std::vector<std::string>& items, std::string_view sep);

// Whether `part` occurs in `text`.
inline bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// `s` without its space characters (U+0020 only).
std::string withoutSpaces(std::string_view s);
// `s` with every occurrence of `from` replaced by `to`, left to right; `s`
// itself when `from` is empty.
std::string replaceAll(std::string_view s, std::string_view from, std::string_view to);

inline bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
// A decimal integer as Go's strconv.Atoi reads it: an optional sign, then
// ASCII digits, within 64 bits; nullopt for anything else.
std::optional<int64_t> parseDecimal(std::string_view s);

}  // namespace tonvari
