#pragma once
// UTF-8 <-> UTF-16 and the Unicode classes the program needs. The tables come
// from Unicode 15.0 (tools/gen/unicode_tables.py -> support/unicode_tables.cpp),
// so both builds agree to the byte.

#include <cstddef>
#include <string>
#include <string_view>

namespace tonvari {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// Decodes the rune at `pos` and advances `pos`. Invalid or truncated sequences,
// surrogates and overlong forms decode as U+FFFD with a width of one byte (as Go).
char32_t decodeRune(std::string_view s, size_t& pos);
// Whether the rune at `pos` is valid UTF-8 (as decodeRune but without advancing).
bool validRuneAt(std::string_view s, size_t pos, size_t* width = nullptr);
void appendRune(std::string& out, char32_t r);  // invalid runes append U+FFFD
bool isValidUtf8(std::string_view s);
// The offset of the first byte from `from` on that does not start a valid
// sequence, or s.size().
size_t firstInvalidUtf8(std::string_view s, size_t from = 0);
// `s` with every byte that does not start a valid sequence replaced by
// U+FFFD, in one pass; false, and `out` untouched, when `s` is valid.
bool replaceInvalidUtf8(std::string_view s, std::string& out);
size_t runeCount(std::string_view s);

// UTF-16 for the Windows calls. Invalid input is replaced by U+FFFD.
std::u16string utf8ToUtf16(std::string_view s);
std::string utf16ToUtf8(std::u16string_view s);

// Classes (general categories of Unicode 15.0).
bool isLetter(char32_t r);         // L*
bool isDigit(char32_t r);          // Nd
bool isSpace(char32_t r);          // Go's unicode.IsSpace
bool isPrint(char32_t r);          // Go's strconv.IsPrint (L M N P S and U+0020)
char32_t simpleLower(char32_t r);  // simple lower-case mapping of UnicodeData.txt
char32_t simpleUpper(char32_t r);

// Simple lower-casing of every rune (invalid bytes kept as they are).
std::string toLower(std::string_view s);
// Simple upper-casing of every rune (invalid bytes kept as they are).
std::string toUpper(std::string_view s);
// Comparison without regard to letter case, by simple folding of each rune
// (both sides lower-cased rune by rune); used for paths, names and JSON keys.
bool equalFoldSlow(std::string_view a, std::string_view b);
// Keys and names are mostly ASCII: a run of ASCII bytes is compared here,
// letters without regard to case. Two ASCII bytes that differ so decide
// (both strings are at the same rune), and so does the end of either string;
// from the first byte that is not ASCII the full comparison takes over.
inline bool equalFold(std::string_view a, std::string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if ((x | y) >= 0x80) return equalFoldSlow(a.substr(i), b.substr(i));
    if (x == y) continue;
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return a.size() == b.size();
}
// Removes leading and trailing white space (isSpace).
std::string_view trimSpace(std::string_view s);
// The first `n` runes of s (never cuts a rune).
std::string_view firstRunes(std::string_view s, size_t n);

}  // namespace tonvari
