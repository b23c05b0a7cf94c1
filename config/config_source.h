#pragma once
// Where the configuration in force comes from, as record fields and as the
// texts of the settings window, and the report of an unreadable file.

#include <string>

#include "config/config.h"
#include "config/machine_override.h"
#include "support/error.h"
#include "support/json.h"

namespace tonvari {

// "built-in-defaults", the shared file's name, or "override:" + the rule's file name.
std::string audioConfigSource();
// config_source_observed, startup_mode, auto_apply.
json::Value audioConfigFields(const Config& config);
// The read error of an existing but unreadable configuration or rule file;
// records "config.read.failed".
Error configReadFailure(const std::string& path, const Error& cause);
// The same error without the record, for a look that reports it itself.
Error configReadError(const Error& cause);

struct ruleCounts {
  int pc = 0, seat = 0, ip = 0, resolution = 0, shared = 0;
};
ruleCounts settingsRuleCounts();
std::string configLocationText();
std::string audioStorageDetails();
// The same with the rule that applies to this PC already looked up (a
// caller that has read the rule folder need not read it again).
std::string audioStorageDetails(const machineOverrideLookup& found);

}  // namespace tonvari
