#include "store/store_names.h"

#include <array>

#include "store/engine_protocol.h"
#include "support/format.h"
#include "support/utf.h"

namespace tonvari::store {
namespace {

constexpr std::string_view kRulePrefix = "tonvari/machineoverrides/";

bool reservedDeviceName(std::string_view stem) {
  static constexpr std::array<std::string_view, 4> kPlain = {"con", "prn", "aux", "nul"};
  const std::string lower = toLower(stem);
  for (std::string_view n : kPlain) {
    if (lower == n) return true;
  }
  return lower.size() == 4 && (lower.starts_with("com") || lower.starts_with("lpt")) && lower[3] >= '1' &&
         lower[3] <= '9';
}

bool safeFileName(std::string_view name) {
  if (name.empty() || name.size() > kMaxStoreFileNameBytes) return false;
  if (name.find("..") != std::string_view::npos) return false;
  size_t pos = 0;
  while (pos < name.size()) {
    if (!validRuneAt(name, pos)) return false;
    const char32_t r = decodeRune(name, pos);
    if (!(isLetter(r) || isDigit(r) || r == '-' || r == '_' || r == '.')) return false;
  }
  const std::string lower = toLower(name);
  if (lower.size() <= 5 || !lower.ends_with(".json")) return false;  // ".json" alone has no name
  return !reservedDeviceName(name.substr(0, name.find('.')));
}

// Letter case of ASCII alone: a name like "TONVARİ/..." whose dotted capital
// lower-cases to "i" is not the program's folder.
bool asciiStartsWithFold(std::string_view s, std::string_view prefix) {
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

Result<storeName> checkStoreName(std::string_view raw) {
  const std::string name = normalizedStoreName(raw);
  if (name.size() == std::string_view(kSharedStoreName).size() && asciiStartsWithFold(name, "tonvari/tonvari.config.json")) {
    return storeName{true, ""};
  }
  if (!asciiStartsWithFold(name, kRulePrefix)) return errorf("오디오 설정 범위를 벗어난 서버 파일입니다: %s", boundedEngineText(name));
  const std::string file = name.substr(kRulePrefix.size());
  if (file.find('/') != std::string::npos || !safeFileName(file)) {
    return errorf("서버 자리별 설정 파일명이 올바르지 않습니다: %s", boundedEngineText(name));
  }
  return storeName{false, file};
}

}  // namespace tonvari::store
