#pragma once
// Where the configuration in force comes from, as record fields and as the
// texts of the settings window, and the report of an unreadable file.

#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "config/config.h"
#include "config/machine_override.h"
#include "support/error.h"
#include "support/json.h"

namespace tonvari {

// "built-in-defaults", the shared file's name, or "override:" + the rule's file name.
std::string audioConfigSource();
// config_source_observed, startup_mode, auto_apply. The source comes from the
// reading the configuration carries (audioConfigSource without one, or when
// that reading found an unreadable rule file).
json::Value audioConfigFields(const Config& config);
// The read error of an existing but unreadable configuration or rule file;
// records "config.read.failed".
Error configReadFailure(const std::string& path, const Error& cause);
// The same error without the record, for a look that reports it itself.
Error configReadError(const Error& cause);

// Reads every rule file of the read folder (reporting those that cannot be read).
RuleCounts settingsRuleCounts();
std::string configLocationText();

// What loadConfig found in the rule folder, kept with the configuration it
// made (Config::origin). Shared by the copies of that configuration, on any
// thread.
class ConfigReading {
 public:
  // `failed`: the pass stopped at a rule file that could not be read.
  ConfigReading(MachineOverrideLookup applied, std::optional<RuleCounts> counts, bool failed)
      : applied_(std::move(applied)), failed_(failed), counts_(counts) {}
  // The rule that applies to this PC as loadMachineOverride gives it (a rule
  // file that could not be read: not found, with that file's path).
  const MachineOverrideLookup& appliedRule() const { return applied_; }
  bool failed() const { return failed_; }
  // The counts of the settings window; when the reading did not list the
  // folder, they are read from it once, on first use (settingsRuleCounts).
  const RuleCounts& counts() const;

 private:
  MachineOverrideLookup applied_;
  bool failed_ = false;
  mutable std::once_flag countsOnce_;
  mutable std::optional<RuleCounts> counts_;
};

// The texts from the reading a configuration carries; without one (a
// configuration that loadConfig did not make, or whose shared file could not
// be read) they read the folder as the functions above do.
std::string configLocationText(const Config& config);
// The rule that applies, from the reading or else loadMachineOverride.
MachineOverrideLookup appliedRule(const Config& config);
std::string audioStorageDetails();
// The same with the rule that applies to this PC already looked up (a
// caller that has read the rule folder need not read it again).
std::string audioStorageDetails(const MachineOverrideLookup& found);

}  // namespace tonvari
