/*
 * Fetches the store's settings from the engine and replaces this PC's copies with them. The
 * download runs under the store lock and reuses a live session; the files it returns are then
 * checked as a whole, and only a batch that passes is written. Rule files the store no longer has
 * are removed last, apart from a rule that carries this PC's own placement. The last function
 * works without the engine: it marks this PC as using the shared settings and applies them to the
 * devices.
 */
#include "store/install.h"

#include <filesystem>
#include <mutex>
#include <set>

#include "audio/classification.h"
#include "audio/inventory.h"
#include "audio/signatures.h"
#include "config/loading.h"
#include "config/machine_override.h"
#include "config/seat_saving.h"
#include "core/storage.h"
#include "modes/mode_application.h"
#include "platform/file.h"
#include "platform/system.h"
#include "store/engine_session.h"
#include "store/store_names.h"
#include "support/base64.h"
#include "support/format.h"
#include "support/json.h"
#include "support/paths.h"
#include "support/utf.h"

namespace tonvari::store {
namespace {

namespace fs = std::filesystem;

// A local file that exists but cannot be read is never overwritten.
Error refuseUnreadable(const std::string& path) {
  Result<std::string> r = platform::readWholeFile(path);
  if (r.ok() || r.error().is(ErrorKind::notExist)) return Error();
  return errorf("읽을 수 없는 이 PC의 설정 파일은 덮어쓰지 않습니다: %s: %w", baseName(path), r.error());
}

// Whether the shared configuration's text names "profiles" as null.
bool profilesNull(std::string_view text) {
  Result<json::Value> v = json::parse(text);
  if (!v.ok() || !v->isObject()) return false;
  const json::Value* p = v->findFold("profiles");
  return p != nullptr && p->isNull();
}

}  // namespace

StoreDownload requestStoreSettings() {
  StoreDownload out;
  // A second request is turned away and does not wait, because the holder may be in a login or an
  // exchange without a time limit.
  std::unique_lock<std::mutex> lock(storeLock(), std::try_to_lock);
  if (!lock.owns_lock()) {
    out.error = Error("서버 작업 진행 중 · 중복 요청 없음");
    return out;
  }
  if (const std::optional<EditorSaveTransaction>& p = pendingSave()) {
    out.error = editorSavePendingError(p->id, "pending",
                                       "처음 요청의 저장 결과 확인 중 · 다시 불러오기로 편집 내용을 바꾸지 않습니다");
    return out;
  }
  // A reply still due belongs to a save; it must not be taken for this one.
  if (engineSession() && engineSession()->readInProgress()) discardEditorEngine();
  if (!engineSession()) {
    Result<std::shared_ptr<EditorEngineSession>> started = beginEditorEngine();
    if (!started.ok()) {
      out.error = started.error();
      return out;
    }
    setEngineSession(std::move(started).value());
  }
  EditorEngineSession::ExchangeResult ex = engineSession()->exchange(reloadRequestLine(), -1);
  if (ex.writeError) {
    discardEditorEngine();
    out.error = ex.writeError;
    return out;
  }
  if (!ex.reply.ok()) {
    discardEditorEngine();
    out.error = ex.reply.error();
    return out;
  }
  EditorEngineReply& reply = *ex.reply;
  out.message = reply.message;
  // Only this status marks the store as verified and hands out files. Any other clears the mark
  // but keeps the session, as the exchange itself was complete.
  if (reply.status == "loaded") {
    storeVerified().store(true);
    out.files = std::move(reply.files);
    return out;
  }
  storeVerified().store(false);
  out.error = Error(reply.message.empty() ? "서버 설정을 불러오지 못했습니다: " + reply.status : reply.message);
  return out;
}

// Touches no file: it turns the received files into targets and bytes, and the first one that
// fails a check refuses the whole batch. The digest is compared with the bytes as sent, before the
// placement of this PC is put in, because that step changes them.
Result<std::vector<CheckedStoreFile>> checkStoreFiles(const std::vector<EditorSettingFile>& files,
                                                      const std::string& ownRulePath,
                                                      const std::optional<SwitcherPlacement>& placement) {
  std::vector<CheckedStoreFile> out;
  std::set<std::string> targets;  // lower-cased
  const std::string rulesDir = core::machineOverridesDir();
  for (const EditorSettingFile& f : files) {
    Result<StoreName> name = checkStoreName(f.path);
    if (!name.ok()) return name.error();
    CheckedStoreFile c;
    c.name = normalizedStoreName(f.path);
    c.shared = name->shared;
    c.target = c.shared ? core::portableConfigPath() : joinPath(rulesDir, name->fileName);
    if (!c.shared && !storeTargetWithinPathLimit(rulesDir, name->fileName, platform::kMaxPathLength)) {
      return errorf("서버 자리별 설정 파일명이 올바르지 않습니다: %s", c.name);
    }

    std::optional<std::string> bytes = base64Decode(f.contentBase64, kMaxStoreFileBytes);
    if (!bytes || bytes->empty())
      return errorf("서버 설정 파일 내용이 올바르지 않습니다: %s", boundedEngineText(c.name));
    if (!equalFold(hexUpper(platform::sha256(*bytes)), trimSpace(f.sha256))) {
      return errorf("서버 설정 파일 해시가 일치하지 않습니다: %s", boundedEngineText(c.name));
    }
    if (c.shared) {
      Config config = defaultConfig();
      // An Error is true when it holds one, so the condition reads: cannot be decoded, version
      // below 1, or profiles given as null.
      if (decodeConfig(*bytes, config) || config.Version < 1 || profilesNull(*bytes)) {
        return errorf("서버 공용 오디오 설정 형식이 올바르지 않습니다: %s", boundedEngineText(c.name));
      }
    } else {
      MachineOverride rule;
      if (decodeMachineOverride(*bytes, rule) || rule.Version != 1 || !rule.Profiles) {
        return errorf("서버 자리별 오디오 설정 형식이 올바르지 않습니다: %s", boundedEngineText(c.name));
      }
      // The placement belongs to this PC and the store's copy must not replace it, so the own rule
      // is decoded, given the local placement and encoded anew.
      if (placement && equalFold(c.target, ownRulePath)) {
        MachineOverride own;
        if (Error e = decodeMachineOverride(*bytes, own)) return errorf("이 PC의 서버 설정 형식 오류: %w", e);
        own.Placement = placement;
        Result<std::string> encoded = encodeMachineOverrideIndented(own);
        if (!encoded.ok()) return errorf("이 PC의 서버 설정 형식 오류: %w", encoded.error());
        *bytes = std::move(encoded).value();
      }
    }
    // Compares targets and not store names: A.json and a.json in the rule folder would end up as
    // one file where names ignore case, and the second would overwrite the first.
    if (!targets.insert(toLower(c.target)).second)
      return errorf("서버 설정 파일이 중복되었습니다: %s", boundedEngineText(c.name));
    c.content = std::move(*bytes);
    out.push_back(std::move(c));
  }
  return out;
}

// Works in stages so that a bad batch changes no setting file: read this PC's placement, check the
// files, make sure each target may be overwritten, then write, then remove. A failure during the
// writes returns at once, before the final removal of stale files, and what was written until then
// stays.
Error installStoreSettings(const std::vector<EditorSettingFile>& files) {
  const std::string rulesDir = core::machineOverridesDir();
  if (Error e = platform::createFolders(rulesDir, 0755)) return e;
  const std::string ownPath = core::machineOverridePath();
  if (Error e = refuseUnreadable(ownPath)) return e;
  std::optional<SwitcherPlacement> placement;
  if (Result<MachineOverride> own = readMachineOverrideFile(ownPath); own.ok()) placement = own->Placement;

  Result<std::vector<CheckedStoreFile>> checked = checkStoreFiles(files, ownPath, placement);
  if (!checked.ok()) return checked.error();
  bool hasShared = false;
  std::set<std::string> keep;  // lower-cased rule file names
  for (const CheckedStoreFile& c : *checked) {
    hasShared = hasShared || c.shared;
    if (!c.shared) keep.insert(toLower(baseName(c.target)));
    if (Error e = refuseUnreadable(c.target)) return e;
  }
  if (!hasShared) return Error("대표 서버 응답에 공용 오디오 설정이 없습니다");

  // The rule folder's entries as they are now.
  std::vector<fs::path> entries;
  std::error_code ec;
  const bool listed = [&] {
    fs::directory_iterator it(pathFromUtf8(rulesDir), ec);
    // A folder that cannot be opened leaves listed false: the files are still written, but nothing
    // is removed.
    if (ec) return false;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) return false;
      entries.push_back(it->path());
    }
    return true;
  }();

  for (const CheckedStoreFile& c : *checked) {
    if (Error e = atomicWriteAudioSetting(c.target, c.content)) return e;
    if (c.shared || !listed) continue;
    // A file whose name differs only in case is the same file where names
    // ignore case, and a stale twin where they do not: the twin goes.
    const fs::path target = pathFromUtf8(c.target);
    for (const fs::path& e : entries) {
      if (e.filename() == target.filename() || !equalFold(pathToUtf8(e.filename()), pathToUtf8(target.filename()))) {
        continue;
      }
      std::error_code same;
      // One file under two spellings is left alone, and so is a pair that cannot be compared,
      // since removing it could delete what was just written.
      if (fs::equivalent(e, target, same) || same) continue;
      if (Error err = platform::removePath(pathToUtf8(e)); err && !err.is(ErrorKind::notExist)) return err;
    }
  }

  if (!listed) return Error();
  for (const fs::path& e : entries) {
    const std::string path = pathToUtf8(e);
    const std::string name = pathToUtf8(e.filename());
    // Both sides are lower-cased, so a file just written is kept in whatever case the folder lists
    // it; other file types are not touched.
    if (!toLower(name).ends_with(".json") || keep.count(toLower(name)) > 0) continue;
    Result<platform::FileStatus> st = platform::fileStatus(path);
    if (!st.ok()) return st.error();
    if (!st->exists || st->folder) continue;
    // The store sent no rule for this PC, but deleting the file would lose its placement. A rule
    // with an empty profile map takes its place; the map is set, as checkStoreFiles refuses a rule
    // without one.
    if (placement && equalFold(path, ownPath)) {
      MachineOverride holder;
      holder.Version = 1;
      holder.MachineName = core::currentMachineName();
      holder.LocalIPs = localIPv4Addresses();
      holder.Profiles = std::map<std::string, Profile>{};
      holder.Placement = placement;
      Result<std::string> encoded = encodeMachineOverrideIndented(holder);
      if (!encoded.ok()) return encoded.error();
      if (Error err = atomicWriteAudioSetting(path, *encoded)) return err;
      continue;
    }
    if (Error err = platform::removePath(path); err && !err.is(ErrorKind::notExist)) return err;
  }
  return Error();
}

StoreResult reloadStoreSettings() {
  StoreDownload d = requestStoreSettings();
  if (d.error) return StoreResult{d.message, d.error};
  if (Error e = installStoreSettings(d.files)) return StoreResult{d.message, e};
  return StoreResult{d.message + " | 이 PC 파일 다시 불러오기 완료 · 실제 장치 적용은 별도", Error()};
}

StoreResult clearCurrentRuleAndApply() {
  const std::string text = "이 PC 별도 설정 해제 완료 · 매장 공용 설정 사용";
  SeatSaveResult marker = saveMachineSharedMarker();
  // A failure to save the marker gives no success text. Later failures return the text with the
  // error, because the release has already taken place.
  if (marker.error) return StoreResult{"", marker.error};
  const Config config = loadConfig();
  Result<std::vector<AudioDevice>> devices = audio::enumerateAudioDevices();
  if (!devices.ok()) return StoreResult{text, devices.error()};
  const audio::ModeMapping mapping = audio::resolveMode(*devices, config.StartupMode, config);
  modes::ApplyResult r = modes::applyConfiguredMapping(
      config.StartupMode, audio::mappingOutput(mapping), audio::mappingInput(mapping),
      audio::VolumeTrigger::manualOrAgent, "clear_current_rule", config);
  if (r.error) return StoreResult{text, r.error};
  std::string applied = r.text;
  // Puts the result on one line: "A\r\nB" becomes "A · B". The loop ends because the replacement
  // holds no CR LF.
  for (size_t at; (at = applied.find("\r\n")) != std::string::npos;) applied.replace(at, 2, " · ");
  return StoreResult{text + " | 이 PC: " + applied, Error()};
}

}  // namespace tonvari::store
