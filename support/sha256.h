#pragma once
// SHA-256 (FIPS 180-4) in plain C++: the fallback when the system's digest
// service cannot be used, so that a digest is never silently wrong.

#include <array>
#include <cstdint>
#include <string_view>

namespace tonvari {

std::array<uint8_t, 32> portableSha256(std::string_view data);

}  // namespace tonvari
