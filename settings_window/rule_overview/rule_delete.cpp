/*
 * Deletes one rule, first through the store when one is installed, then on disk. deleteRule
 * returns at a store error, so the local file is still there when the store did not confirm. The
 * local step has its own refusals and decides between removing the file and rewriting it around
 * the switcher placement.
 */
#include "settings_window/rule_overview/rule_delete.h"

#include <map>

#include "config/loading.h"
#include "config/machine_override.h"
#include "core/storage.h"
#include "platform/file.h"
#include "support/format.h"
#include "support/paths.h"
#include "support/utf.h"

namespace tonvari::settings_window {

namespace {

// Since installed() is false, deleteRule skips the store call; the error text only answers a
// direct call.
class NoStore final : public RuleStore {
 public:
  bool installed() const override { return false; }
  Outcome deleteStoreRule(const std::string&, const std::string&) override {
    return {"", Error("매장 관리 프로그램이 설치되어 있지 않습니다")};
  }
};

}  // namespace

std::shared_ptr<RuleStore> noRuleStore() {
  static const std::shared_ptr<RuleStore> store = std::make_shared<NoStore>();
  return store;
}

std::string confirmRuleDeleteText(const SettingsRuleRow& row, bool storeInstalled) {
  return format("다음 설정을 삭제하시겠습니까?\r\n\r\n%s · %s\r\n%s", row.Scope, row.Target, baseName(row.Path)) +
         (storeInstalled ? "\r\n\r\n서버 저장을 확인한 뒤 이 PC의 설정 폴더에서도 삭제합니다."
                         : "\r\n\r\n이 PC의 설정 폴더에서만 삭제합니다.");
}

RuleDeleteResult deleteRule(const SettingsRuleRow& row, RuleStore& store) {
  if (!row.Shared && core::isLegacyAudioRule(row.Path)) {
    return {"", errorf("이전 위치의 파일은 삭제하지 않습니다: %s", row.Path)};
  }
  std::string text = "이 PC의 설정 삭제 완료";
  // A shared row passes by the store and is refused by the local step below.
  if (store.installed() && !row.Shared) {
    Result<std::string> rel = machineOverrideRelative(row.Path);
    if (!rel.ok()) return {"", rel.error()};
    RuleStore::Outcome o = store.deleteStoreRule(*rel, row.Path);
    if (o.error) return {o.text, o.error};
    if (!o.text.empty()) text = o.text;
  }
  // The success text is returned even when the local removal fails, so a caller must look at the
  // error first.
  return {text, removeLocalRulePreservingPlacement(row)};
}

Error removeLocalRulePreservingPlacement(const SettingsRuleRow& row) {
  if (!row.Shared && core::isLegacyAudioRule(row.Path)) {
    return errorf("이전 위치의 파일은 읽기 전용입니다. 이 PC에 저장 버튼으로 새 설정 폴더에 저장하세요: %s", row.Path);
  }
  if (row.Shared) return Error("매장 공용 설정은 삭제할 수 없습니다");
  // Windows paths ignore case, so the cleaned paths are compared without it; a mismatch here would
  // delete the seat's placement along with the rule.
  const bool own = equalFold(cleanPath(row.Path), cleanPath(core::machineOverridePath()));
  // The placement the file holds now: the switcher may have saved a new one
  // since the overview listed it.
  std::optional<SwitcherPlacement> placement = row.Override.Placement;
  if (own) {
    MachineOverrideRead now = readMachineOverride(row.Path);
    // A successful read wins even when it holds no placement, and the file is then deleted. A
    // failed read keeps the placement the row was listed with.
    if (now.read) placement = now.rule.Placement;
  }
  if (own && placement) {
    // Built from scratch, so nothing of the deleted rule but the placement carries over; name and
    // addresses are those of this PC now.
    MachineOverride holder;
    holder.Version = 1;
    holder.Enabled = false;
    holder.MachineName = core::currentMachineName();
    holder.LocalIPs = localIPv4Addresses();
    holder.Profiles = std::map<std::string, Profile>{};
    holder.Placement = placement;
    Result<std::string> text = encodeMachineOverrideIndented(holder);
    if (!text.ok()) return text.error();
    return atomicWriteAudioSetting(row.Path, *text);
  }
  Error err = platform::removePath(row.Path);
  if (err && !err.is(ErrorKind::notExist)) return err;
  return Error();
}

}  // namespace tonvari::settings_window
