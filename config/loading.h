#pragma once
// The configuration in force on this PC: the store-wide shared file and, on
// top of it, at most one seat rule (chosen in config/machine_override.h).
// Nothing is cached; every call reads the files again. A file that exists but
// cannot be read or decoded is reported ("config.read.failed"), left as it is,
// and turns the result into a configuration that carries a load error, which
// no writer accepts.

#include <string>
#include <string_view>

#include "config/config.h"
#include "config/machine_override.h"
#include "support/error.h"

namespace tonvari {

// The configuration in force: the shared file, legacy places and seat rules.
// It carries what it read of the rule folder (Config::origin); with
// `withRuleCounts` that reading holds the settings window's counts of the
// rule files too, for which it reads every file even when this PC's own seat
// file decides alone.
Config loadConfig(bool withRuleCounts = false);

// The last step of loadConfig: the configuration a seat gets from the shared
// layer `shared` and the rule chosen for it (MachineOverrideLookup, whose
// error the caller has handled). An enabled rule's settings replace the
// shared ones and its profiles replace theirs; any rule's placement with a
// known position sets the switcher's placement. Writes nothing.
Config mergeMachineOverride(Config shared, const MachineOverrideLookup& found);

// The shared layer alone: the first existing file of core::audioSharedReadPaths
// decoded over the defaults, normalised; the normalised defaults when none exists.
Config loadSharedConfig();

// One rule file, decoded over a record of version 1. Without "profiles" the
// profiles of "settings" are taken, and without either (for a rule that is not
// enabled) an empty map. A missing file gives an error of kind notExist.
Result<MachineOverride> readMachineOverrideFile(const std::string& path);
// The same in two steps, for a reader of many files that keeps few of them:
// the file decoded over a record of version 1, and then the profiles taken
// from "settings" or an empty map (what readMachineOverrideFile adds).
Result<MachineOverride> readMachineOverrideFileAsWritten(const std::string& path);
void completeMachineOverrideProfiles(MachineOverride& rule);

// Stores the switcher placement of `config` in this seat's own rule file,
// keeping everything else the file holds. An unreadable seat file stops the
// save and stays as it is.
Error saveConfigPreservingSharedProfiles(const Config& config);

// Replaces a file's whole content: a temporary ".audio-server-*.tmp" in the
// target's folder, flushed to the disk, renamed over the target; when the
// rename cannot replace, the target is removed and the rename tried once more.
Error atomicWriteAudioSetting(const std::string& path, std::string_view bytes);

}  // namespace tonvari
