#pragma once
// Deleting a rule from the rule overview: the question asked first, the
// store's part (through RuleStore, which the store side provides) and the
// local removal that keeps this seat's switcher placement.

#include <memory>
#include <string>

#include "settings_window/rule_overview/rule_rows.h"
#include "support/error.h"

namespace tonvari::settings_window {

// The store's side of a deletion. Without the management engine nothing is
// installed and deletions are local only.
class RuleStore {
 public:
  virtual ~RuleStore() = default;
  // Whether the management engine is installed: deletions then go through
  // the store before the local file is removed.
  virtual bool installed() const = 0;
  // Deletes the rule known to the store as `storeName` (the local file is
  // `localPath`). Returns the text to show; an error stops the local removal
  // (a save the store leaves pending has its own kind and commits the local
  // removal itself once confirmed). Runs on a worker thread.
  struct Outcome {
    std::string text;
    Error error;
  };
  virtual Outcome deleteStoreRule(const std::string& storeName, const std::string& localPath) = 0;
};
// The store of a PC without the management engine: not installed.
std::shared_ptr<RuleStore> noRuleStore();

// The question of the delete confirmation (caption kConfirmDeleteCaption).
inline constexpr std::string_view kConfirmDeleteCaption = "설정 삭제 확인";
std::string confirmRuleDeleteText(const SettingsRuleRow& row, bool storeInstalled);

struct RuleDeleteResult {
  std::string text;
  Error error;
};
// Deletes a row's rule: never a file of the legacy folder; through the store
// when it is installed; then locally.
RuleDeleteResult deleteRule(const SettingsRuleRow& row, RuleStore& store);

// Removes a row's rule file locally. This PC's own seat file that carries a
// switcher placement is rewritten instead as a disabled rule holding only the
// placement; a file already gone counts as removed. The shared entry and
// legacy files are refused.
Error removeLocalRulePreservingPlacement(const SettingsRuleRow& row);

}  // namespace tonvari::settings_window
