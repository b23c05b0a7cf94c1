/*
 * Converts bytes to padded base64 and back. Encoding takes three bytes at a time as four six-bit
 * values; decoding collects those values into groups and accepts line breaks anywhere, but refuses
 * other stray characters, incomplete groups and output beyond the caller's limit.
 */
#include "support/base64.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace tonvari {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> decodeTable() {
  std::array<int8_t, 256> t{};
  for (auto& v : t) v = -1;
  // Characters outside the alphabet keep -1, which the decoder takes as invalid. The cast to
  // unsigned keeps indices from being negative.
  for (int i = 0; i < 64; i++) t[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
  return t;
}
constexpr std::array<int8_t, 256> kDecode = decodeTable();

}  // namespace

std::string base64Encode(std::string_view bytes) {
  std::string out;
  // Rounds up to whole groups, so 4 bytes need 8 characters. The loop and the tail below fill
  // exactly this length.
  out.resize((bytes.size() + 2) / 3 * 4);
  const auto* in = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t i = 0, o = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Joins three bytes into 24 bits and cuts them into four sextets: "Man" becomes "TWFu".
    const uint32_t v = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
    out[o++] = kAlphabet[v >> 18];
    out[o++] = kAlphabet[(v >> 12) & 63];
    out[o++] = kAlphabet[(v >> 6) & 63];
    out[o++] = kAlphabet[v & 63];
  }
  const size_t left = bytes.size() - i;
  if (left > 0) {
    // The missing bytes count as zero bits and their characters become padding: "M" gives "TQ=="
    // and "Ma" gives "TWE=".
    uint32_t v = uint32_t{in[i]} << 16;
    if (left == 2) v |= uint32_t{in[i + 1]} << 8;
    out[o++] = kAlphabet[v >> 18];
    out[o++] = kAlphabet[(v >> 12) & 63];
    out[o++] = left == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out[o++] = '=';
  }
  return out;
}

// Any failure gives nullopt, not the part decoded so far; empty text gives an empty string.
// maxBytes limits the decoded size, and npos means no limit.
std::optional<std::string> base64Decode(std::string_view text, size_t maxBytes) {
  std::string out;
  out.reserve(std::min(text.size() / 4 * 3, maxBytes == std::string::npos ? text.size() : maxBytes));
  uint32_t group = 0;
  int count = 0;    // sextets in the current group
  int padding = 0;  // '=' seen
  for (const char c : text) {
    if (c == '\r' || c == '\n') continue;
    if (c == '=') {
      // Padding completes a group of two or three sextets, and nothing but
      // more padding and line breaks may follow.
      if (count + padding < 2) return std::nullopt;
      padding++;
      if (count + padding > 4) return std::nullopt;
      continue;
    }
    const int8_t v = kDecode[static_cast<uint8_t>(c)];
    if (v < 0 || padding > 0) return std::nullopt;
    group = (group << 6) | static_cast<uint32_t>(v);
    if (++count == 4) {
      // Checked before the group is written, so the output does not pass maxBytes even briefly.
      if (out.size() + 3 > maxBytes) return std::nullopt;
      out.push_back(static_cast<char>(group >> 16));
      out.push_back(static_cast<char>((group >> 8) & 0xFF));
      out.push_back(static_cast<char>(group & 0xFF));
      group = 0;
      count = 0;
    }
  }
  if (padding > 0) {
    if (count + padding != 4) return std::nullopt;
    if (count == 2) {
      // Two sextets carry 12 bits for one byte, and the 4 spare bits must be zero: "TQ==" gives
      // "M", while "TR==" is refused. This leaves one accepted spelling for the byte.
      if ((group & 0xF) != 0 || out.size() + 1 > maxBytes) return std::nullopt;
      out.push_back(static_cast<char>(group >> 4));
    } else {
      // Three sextets carry 18 bits for two bytes, so here 2 spare bits must be zero.
      if ((group & 0x3) != 0 || out.size() + 2 > maxBytes) return std::nullopt;
      out.push_back(static_cast<char>(group >> 10));
      out.push_back(static_cast<char>((group >> 2) & 0xFF));
    }
  } else if (count != 0) {
    // A last group without its padding, such as "TQ", is refused.
    return std::nullopt;
  }
  return out;
}

}  // namespace tonvari
