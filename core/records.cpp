/*
 * Reduces event-record values to short, stable text; each function depends on its argument alone
 * and shares no state.
 */
#include "core/records.h"

#include <array>

#include "platform/system.h"
#include "support/format.h"
#include "support/utf.h"

namespace tonvari::core {

std::string audioShort(std::string_view text) {
  std::string s(text);
  for (char& c : s) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return std::string(firstRunes(s, 240));
}

std::string audioEndpointKey(std::string_view endpointID) {
  if (endpointID.empty()) return "none";
  // Lower-casing before hashing gives ids that differ only in case one key; eight digest bytes
  // make 16 hex digits.
  const std::array<uint8_t, 32> digest = platform::sha256(toLower(endpointID));
  std::string out;
  for (int i = 0; i < 8; i++) out += format("%02x", digest[i]);
  return out;
}

std::string flowName(int64_t flow) {
  if (flow == 0) return "output";
  if (flow == 1) return "input";
  return "unknown";
}

}  // namespace tonvari::core
