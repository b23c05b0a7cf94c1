#pragma once
// Standard Base64 (RFC 4648, alphabet A-Z a-z 0-9 + /, with '=' padding).

#include <optional>
#include <string>
#include <string_view>

namespace tonvari {

std::string base64Encode(std::string_view bytes);

// The decoded bytes, or nullopt for anything but the alphabet, its padding at
// the end and line breaks (CR and LF, which are skipped anywhere). The padded
// length must be a multiple of four and unused bits of the last group zero.
// Decoding stops with nullopt as soon as the result would pass `maxBytes`.
std::optional<std::string> base64Decode(std::string_view text, size_t maxBytes = std::string::npos);

}  // namespace tonvari
