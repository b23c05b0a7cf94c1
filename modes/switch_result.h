#pragma once
// What a switch worker (the user switch or the program-start apply) hands back
// to the switcher window.

#include <memory>
#include <string>
#include <utility>

#include "modes/startup_guard.h"
#include "support/error.h"

namespace tonvari::modes {

struct SwitchResult {
  SwitchResult() = default;
  // The user switch gives three values, the program-start apply a fourth.
  SwitchResult(std::string mode, std::string text, Error error,
               std::shared_ptr<const StartupGuardSeed> startupGuard = nullptr)
      : mode(std::move(mode)), text(std::move(text)), error(std::move(error)), startupGuard(std::move(startupGuard)) {}

  std::string mode;  // the mode applied (after the speaker-kind mapping), or the one tried
  std::string text;  // the apply's result text; may be empty on failure
  Error error;
  // Set only by the program-start apply, when the start-up mode it applied is
  // to be guarded; none for user switches.
  std::shared_ptr<const StartupGuardSeed> startupGuard;
};

}  // namespace tonvari::modes
