/*
 * Reads an IPv4 address from text and writes it back in dotted form. parseIPv4Bytes tries the
 * plain dotted form first and otherwise parses the text as IPv6, accepting it only if the 16 bytes
 * have the IPv4-mapped prefix. The IPv6 parser hands a dotted tail to the same dotted parser, so
 * both forms obey the same rules for digits and range. Spaces are not trimmed, and a failure is
 * nullopt without a reason.
 */
#include "config/ip_address.h"

#include <algorithm>

#include "support/format.h"
#include "support/strings.h"

namespace tonvari {
namespace {

// a.b.c.d with 1 to 3 digits per part, no leading zeros, each at most 255.
std::optional<std::array<uint8_t, 4>> parseDotted(std::string_view s) {
  std::array<uint8_t, 4> out{};
  size_t pos = 0;
  for (int i = 0; i < 4; i++) {
    if (i > 0) {
      if (pos >= s.size() || s[pos] != '.') return std::nullopt;
      pos++;
    }
    const size_t start = pos;
    int value = 0;
    // Stopping after three digits keeps value at 999 or less, so it cannot overflow before the
    // range check.
    while (pos < s.size() && isAsciiDigit(s[pos]) && pos - start < 3) {
      value = value * 10 + (s[pos] - '0');
      pos++;
    }
    const size_t digits = pos - start;
    // A lone "0" passes, while "010" is refused, so the text cannot be taken for octal.
    if (digits == 0 || (digits > 1 && s[start] == '0') || value > 255) return std::nullopt;
    if (pos < s.size() && isAsciiDigit(s[pos])) return std::nullopt;
    out[static_cast<size_t>(i)] = static_cast<uint8_t>(value);
  }
  if (pos != s.size()) return std::nullopt;
  return out;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An IPv6 address in its textual forms (groups, "::", a dotted IPv4 tail); no zone.
std::optional<std::array<uint8_t, 16>> parseIPv6(std::string_view s) {
  std::array<uint8_t, 16> ip{};
  // The byte offset in ip where "::" stood, or -1 without one; i counts the bytes filled so far.
  int ellipsis = -1;
  size_t i = 0;
  if (s.size() >= 2 && s[0] == ':' && s[1] == ':') {
    ellipsis = 0;
    s.remove_prefix(2);
    if (s.empty()) return ip;
  }
  while (i < 16) {
    size_t n = 0;
    uint32_t v = 0;
    // Reads up to five digits so that a group of five is noticed and refused below. The text is
    // not consumed yet, because "192" before a dot has to be read again as decimal.
    while (n < s.size() && hexValue(s[n]) >= 0 && n < 5) {
      v = v * 16 + static_cast<uint32_t>(hexValue(s[n]));
      n++;
    }
    if (n == 0) return std::nullopt;
    if (n < s.size() && s[n] == '.') {
      // Without "::" a dotted tail can only fill the last four bytes, so exactly six groups must
      // come before it.
      if (ellipsis < 0 && i != 12) return std::nullopt;
      if (i + 4 > 16) return std::nullopt;
      std::optional<std::array<uint8_t, 4>> v4 = parseDotted(s);
      if (!v4) return std::nullopt;
      std::copy(v4->begin(), v4->end(), ip.begin() + static_cast<long>(i));
      i += 4;
      s = {};
      break;
    }
    if (n > 4) return std::nullopt;
    ip[i] = static_cast<uint8_t>(v >> 8);
    ip[i + 1] = static_cast<uint8_t>(v);
    i += 2;
    s.remove_prefix(n);
    if (s.empty()) break;
    if (s[0] != ':' || s.size() == 1) return std::nullopt;
    s.remove_prefix(1);
    if (s[0] == ':') {
      if (ellipsis >= 0) return std::nullopt;
      ellipsis = static_cast<int>(i);
      s.remove_prefix(1);
      if (s.empty()) break;
    }
  }
  // Text left after 16 bytes, such as a ninth group, is refused.
  if (!s.empty()) return std::nullopt;
  if (i < 16) {
    if (ellipsis < 0) return std::nullopt;
    const size_t gap = 16 - i;
    for (size_t j = i; j-- > static_cast<size_t>(ellipsis);) ip[j + gap] = ip[j];
    for (size_t j = static_cast<size_t>(ellipsis); j < static_cast<size_t>(ellipsis) + gap; j++) ip[j] = 0;
  } else if (ellipsis >= 0) {
    return std::nullopt;  // "::" must stand for at least one group
  }
  return ip;
}

}  // namespace

std::optional<std::array<uint8_t, 4>> parseIPv4Bytes(std::string_view text) {
  if (std::optional<std::array<uint8_t, 4>> v4 = parseDotted(text)) return v4;
  std::optional<std::array<uint8_t, 16>> v6 = parseIPv6(text);
  if (!v6) return std::nullopt;
  for (size_t j = 0; j < 10; j++) {
    if ((*v6)[j] != 0) return std::nullopt;
  }
  // Ten zero bytes and then ff ff mark a mapped address; "::1" passes the zero test but fails
  // here.
  if ((*v6)[10] != 0xff || (*v6)[11] != 0xff) return std::nullopt;
  return std::array<uint8_t, 4>{(*v6)[12], (*v6)[13], (*v6)[14], (*v6)[15]};
}

std::string dottedIPv4(const std::array<uint8_t, 4>& b) { return format("%d.%d.%d.%d", b[0], b[1], b[2], b[3]); }

std::optional<std::string> parseIPv4(std::string_view text) {
  std::optional<std::array<uint8_t, 4>> b = parseIPv4Bytes(text);
  if (!b) return std::nullopt;
  return dottedIPv4(*b);
}

}  // namespace tonvari
