#pragma once
// IPv4 addresses as rules and seats write them: the dotted form a.b.c.d (no
// leading zeros) or an IPv6 text form that maps an IPv4 address
// (::ffff:a.b.c.d, ::ffff:0a01:0203, the groups written out).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tonvari {

// The four bytes of an IPv4 address written as above; nullopt for anything
// else (other IPv6 addresses, zones, leading zeros, parts above 255).
std::optional<std::array<uint8_t, 4>> parseIPv4Bytes(std::string_view text);
// "a.b.c.d".
std::string dottedIPv4(const std::array<uint8_t, 4>& bytes);
// The dotted form of an IPv4 address written as above; nullopt for anything
// else.
std::optional<std::string> parseIPv4(std::string_view text);

}  // namespace tonvari
