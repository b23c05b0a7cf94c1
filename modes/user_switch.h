#pragma once
// A mode switch asked for by the user on the switcher: the worker's body and
// the one lock that keeps device changes of the user switch and of the
// startup guard's restore from interleaving.

#include <mutex>
#include <string>

#include "support/error.h"

namespace tonvari::modes {

// What a switch worker hands back to the switcher window.
struct SwitchResult {
  std::string mode;  // the mode applied (after the speaker-kind mapping), or the one tried
  std::string text;  // the apply's result text; may be empty on failure
  Error error;
};

// The process-wide switch lock. Whoever changes default devices on behalf of
// the user switch or the startup guard holds it for the whole change.
std::mutex& switchLock();

// Applies `requestedMode` ("speaker", "headset" or "earset") with a freshly
// loaded configuration: the speaker button becomes the configured speaker
// kind ("speaker", "usb", or "auto": "usb" only when the speakers have no
// output and the USB speaker has one), earset needs the earset button shown
// and an earset-capable theme, other modes must not share their output with
// another mode. Emits "app.intent" and "app.intent.result" and writes the
// "switcher.resolve" line. The caller holds switchLock().
SwitchResult applyUserMode(const std::string& requestedMode);

// Whether the theme can show the earset button.
bool isEarsetCapableTheme(const std::string& theme);

}  // namespace tonvari::modes
