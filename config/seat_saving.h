#pragma once
// Rule files written by this PC itself, without the store: a configuration
// saved as a rule for this seat alone or for a group of seats, addresses or
// resolutions, and the marker that puts this seat on the shared configuration.

#include <optional>
#include <string>
#include <vector>

#include "config/config.h"
#include "support/error.h"

namespace tonvari {

// The file written (or meant to be written) and the failure, if any. The path
// is also set on failure whenever it is known.
struct SeatSaveResult {
  std::string path;
  Error error;
};

// The switcher placement this seat's own file keeps when `config` is saved as
// this seat's rule: the file's placement moved to the configuration's (its
// always-on-top and close flags only where the file set them), none when the
// file is missing or holds none, and the read error when the file exists but
// cannot be read.
Result<std::optional<SwitcherPlacement>> ownSeatPlacementFor(const Config& config);

// Writes `config` as an enabled rule. Mode "" or "current" (trimmed, any case):
// this seat's own file. "seat", "ip" or "resolution": the group rule file for
// the normalised values (1 to 100 of them, already validated by
// validateTargetValues). This seat's own file keeps its switcher placement,
// moved to the configuration's; an own file that exists but cannot be read
// stops the save and stays as it is.
SeatSaveResult saveMachineConfigurationForTargets(const std::string& mode, const std::vector<std::string>& values,
                                                  const Config& config);

// Rewrites this seat's own file as a shared-use marker (use_shared, not
// enabled, no settings), keeping its switcher placement.
SeatSaveResult saveMachineSharedMarker();

}  // namespace tonvari
