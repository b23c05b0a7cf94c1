#pragma once
// The shared vocabulary of event records: how texts are shortened, endpoints
// disguised and flows named.

#include <cstdint>
#include <string>
#include <string_view>

namespace tonvari::core {

// CR and LF become spaces; cut to at most 240 code points.
std::string audioShort(std::string_view text);
// "none" for an empty id; else the first 8 bytes of SHA-256(lower-cased id) in hex.
std::string audioEndpointKey(std::string_view endpointID);

// "output" for 0, "input" for 1, "unknown" for any other value.
std::string flowName(int64_t flow);

}  // namespace tonvari::core
