#include "store/store_names.h"

#include <string_view>

#include "store/engine_protocol.h"
#include "support/format.h"
#include "support/utf.h"

#include <algorithm>

namespace tonvari::store {
namespace {

constexpr std::string_view kRulePrefix = "tonvari/machineoverrides/";

// The names Windows takes for devices, whatever the extension: CON, PRN,
// AUX, NUL, COM0-9 and LPT0-9 (also with the superscript digits 1, 2 and 3),
// CONIN$ and CONOUT$. Windows ignores spaces at the end of the part before
// the extension ("NUL .json" is the device too).
bool reservedDeviceName(std::string_view stem) {
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  const std::string lower = toLower(stem);
  for (std::string_view n : {"con", "prn", "aux", "nul", "conin$", "conout$"}) {
    if (lower == n) return true;
  }
  if (!lower.starts_with("com") && !lower.starts_with("lpt")) return false;
  const std::string_view number = std::string_view(lower).substr(3);
  return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "\u00b9" || number == "\u00b2" ||
         number == "\u00b3";
}

// A name Windows keeps as written: valid UTF-8, no control characters, none
// of <>:"|?*\ (a colon would name a stream), at most 255 UTF-16 units (the
// file systems' limit for one name), ending in ".json" after at least one
// character other than a dot (so never in a dot or a space), and no device
// name.
bool safeFileName(std::string_view name) {
  if (name.size() <= 5 || name.size() > kMaxStoreFileNameBytes) return false;
  size_t pos = 0;
  size_t units = 0;
  while (pos < name.size()) {
    if (!validRuneAt(name, pos)) return false;
    const char32_t r = decodeRune(name, pos);
    if (r < 0x20 || r == 0x7F) return false;
    if (std::u32string_view(U"<>:\"|?*\\/").find(r) != std::u32string_view::npos) return false;
    units += r > 0xFFFF ? 2 : 1;
  }
  if (units > kMaxFileNameUnits) return false;
  if (!toLower(name.substr(name.size() - 5)).ends_with(".json")) return false;
  // A name of dots alone before the extension is no name ("..json").
  if (name.substr(0, name.size() - 5).find_first_not_of('.') == std::string_view::npos) return false;
  return !reservedDeviceName(name.substr(0, name.find('.')));
}

// Letter case of ASCII alone: a name like "TONVARİ/..." whose dotted capital
// lower-cases to "i" is not the program's folder.
bool asciiStartsWithFold(std::string_view s, std::string_view prefix) {
  // Guards the indexing below. Only `s` is folded, so `prefix` has to be passed in lower case.
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); i++) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

std::string normalizedStoreName(std::string_view raw) {
  std::string name(trimSpace(raw));
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  return name;
}

bool storeTargetWithinPathLimit(std::string_view folder, std::string_view fileName, size_t maxLength) {
  // The longest name a write uses in the folder: the file's or a temporary one's.
  const size_t name = std::max(utf8ToUtf16(fileName).size(), kLongestTemporaryNameUnits);
  return utf8ToUtf16(folder).size() + 1 + name <= maxLength;
}

Result<StoreName> checkStoreName(std::string_view raw) {
  const std::string name = normalizedStoreName(raw);
  if (name.size() == std::string_view(kSharedStoreName).size() &&
      asciiStartsWithFold(name, "tonvari/tonvari.config.json")) {
    return StoreName{true, ""};
  }
  if (!asciiStartsWithFold(name, kRulePrefix))
    return errorf("오디오 설정 범위를 벗어난 서버 파일입니다: %s", boundedEngineText(name));
  const std::string file = name.substr(kRulePrefix.size());
  if (file.find('/') != std::string::npos || !safeFileName(file)) {
    return errorf("서버 자리별 설정 파일명이 올바르지 않습니다: %s", boundedEngineText(name));
  }
  return StoreName{false, file};
}

}  // namespace tonvari::store
