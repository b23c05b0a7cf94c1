/*
 * Removes an old log-on start command from the current user's Run key after keeping its text in a
 * file. The value is read, compared with this executable's own command, backed up or matched with
 * an existing backup, read a second time, and only then deleted; a failure before the delete
 * returns with the value still in place. The byte helpers convert between UTF-8 text and the
 * UTF-16LE form that the registry stores.
 */
#include "shell/legacy_startup.h"

#include <memory>

#include "core/diagnostic_log.h"
#include "core/storage.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "shell/file_ops.h"
#include "support/format.h"
#include "support/paths.h"
#include "support/utf.h"

namespace tonvari::shell {

namespace {

struct RunValue {
  bool found = false;
  std::string text;  // empty for any value that is not a string of the allowed size
};

Result<RunValue> readRunValue(platform::RegistryKey& key) {
  platform::RegistryValue v;
  const int32_t status = key.queryValue(kLegacyRunValueName, kLegacyRunValueMaxBytes, v);
  // A missing value is a normal answer, not an error, so that callers can tell it from a failed
  // read.
  if (status == platform::kERROR_FILE_NOT_FOUND) return RunValue{};
  if (status != platform::kERROR_SUCCESS) return Error(platform::registryErrorText(status));
  RunValue out{true, {}};
  // Another type or an oversized value stays found with an empty text. That never equals the own
  // command, so such a value is left alone.
  if (v.type == platform::kREG_SZ && v.size <= kLegacyRunValueMaxBytes) out.text = registryStringText(v.data);
  return out;
}

}  // namespace

std::string registryStringText(std::string_view bytes) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  // Takes two bytes at a time, low byte first; an odd last byte is ignored.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const char16_t u = static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                             (static_cast<uint8_t>(bytes[i + 1]) << 8));
    if (u == 0) break;
    units.push_back(u);
  }
  return utf16ToUtf8(units);
}

std::string registryStringBytes(std::string_view text) {
  std::u16string units = utf8ToUtf16(text);
  units.push_back(0);
  std::string out;
  out.reserve(units.size() * 2);
  for (char16_t u : units) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  }
  return out;
}

bool ownsLegacyLoginCommand(std::string_view value, std::string_view executable) {
  // Allows exactly one space between the closing quote and "--startup"; only space around the
  // whole value is trimmed.
  const std::string own = "\"" + std::string(executable) + "\" --startup";
  return equalFold(trimSpace(value), own);
}

Error retireLegacyLoginStartup() {
  Result<std::string> exe = platform::executablePath();
  if (!exe.ok()) return exe.error();

  std::unique_ptr<platform::RegistryKey> key;
  const int32_t opened = platform::openCurrentUserRunKey(key);
  if (opened == platform::kERROR_FILE_NOT_FOUND) return Error();
  if (opened != platform::kERROR_SUCCESS || !key) return Error(platform::registryErrorText(opened));

  Result<RunValue> first = readRunValue(*key);
  if (!first.ok()) return first.error();
  if (!first->found || !ownsLegacyLoginCommand(first->text, *exe)) return Error();

  const std::string backup = core::legacyStartupBackupPath();
  // Without a roaming application-data folder the backup would land in the
  // current folder, where nobody looks for it: keep the value instead.
  if (!pathFromUtf8(backup).is_absolute()) {
    return Error("시작 프로그램 백업 위치를 확인하지 못해 자동 제거를 중단합니다");
  }
  if (Error e = platform::createFolders(dirName(backup), kPrivateFolder)) return e;
  Result<std::string> kept = platform::readWholeFile(backup);
  if (kept.ok()) {
    // Compares the raw text, spaces included. An equal backup is reused, so a run that stopped
    // after writing it can be repeated.
    if (*kept != first->text) return Error("기존 시작 프로그램 백업과 달라 자동 제거를 중단합니다");
  } else if (kept.error().is(ErrorKind::notExist)) {
    if (Error e = writeFileReplacing(backup, first->text, kPrivateFile)) return e;
  } else {
    return kept.error();
  }

  // A value gone by now is a failed read, like any other; only one that is
  // still there but reads differently has changed.
  Result<RunValue> again = readRunValue(*key);
  if (!again.ok()) return again.error();
  if (!again->found) return Error(platform::registryErrorText(platform::kERROR_FILE_NOT_FOUND));
  if (again->text != first->text) return Error("시작 프로그램 값이 변경되어 자동 제거를 중단합니다");

  const int32_t deleted = key->deleteValue(kLegacyRunValueName);
  // A value that is already gone counts as removed, and the completion is logged all the same.
  if (deleted != platform::kERROR_SUCCESS && deleted != platform::kERROR_FILE_NOT_FOUND) {
    return errorf("기존 시작 프로그램 제거 실패 (%d)", deleted);
  }
  core::appendDiagnosticLog("startup.legacy_cleanup complete backup=%q", backup);
  return Error();
}

}  // namespace tonvari::shell
