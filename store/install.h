#pragma once
// Downloading the store's current files and installing them on this PC: every
// file is checked before any is written, then the shared configuration and
// the rule folder become the store's set, keeping this seat's own switcher
// placement.

#include <string>
#include <vector>

#include "config/config.h"
#include "store/engine_protocol.h"
#include "store/save_transaction.h"
#include "support/error.h"

namespace tonvari::store {

inline constexpr size_t kMaxStoreFileBytes = 2097152;  // 2 MiB, decoded

struct StoreDownload {
  std::vector<EditorSettingFile> files;
  std::string message;
  Error error;
};
// Asks the engine for the store's files (no time limit: the engine may wait
// for a login; abortEngineWaits ends the wait). Refused while another store
// operation runs or a save is pending.
StoreDownload requestStoreSettings();

// One checked file: where it goes and what is written there.
struct CheckedStoreFile {
  std::string name;    // the normalised store name
  std::string target;  // the local path
  std::string content;
  bool shared = false;
};
// The checks of an install, without writing anything: the first fault ends
// them and names the file. `ownRulePath` is this seat's own rule file and
// `placement` the local placement to keep in it.
Result<std::vector<CheckedStoreFile>> checkStoreFiles(const std::vector<EditorSettingFile>& files,
                                                      const std::string& ownRulePath,
                                                      const std::optional<SwitcherPlacement>& placement);

// Checks and installs a downloaded set.
Error installStoreSettings(const std::vector<EditorSettingFile>& files);

// Both, for the settings window's reload button.
StoreResult reloadStoreSettings();

// This PC stops using its own or a group rule (a shared-use marker, written
// locally) and applies the shared configuration's start-up mode.
StoreResult clearCurrentRuleAndApply();

}  // namespace tonvari::store
