#pragma once
// The switcher role: the window on screen from the instance lock to the end
// of its message loop.

#include <functional>

#include "support/error.h"

namespace tonvari::switcher {

// The hidden status label's control identifier; its text is the switcher's
// status ("READY" at first).
inline constexpr int kStatusLabelControl = 408;

// Runs the switcher window with the process's configuration until the
// window is destroyed. Once the instance lock is held, `retireLegacyStartup`
// removes the log-on start-up entry of earlier versions (its failure is only
// logged). An error only when the instance lock cannot be checked, the theme
// pictures cannot be loaded, or the window class or the window cannot be
// created; a second instance brings the first forward and returns no error.
// Returns after the workers it started have ended (bounded).
Error runSwitcher(const std::function<Error()>& retireLegacyStartup);

}  // namespace tonvari::switcher
