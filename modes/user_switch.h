#pragma once
// A mode switch asked for by the user on the switcher: the worker's body.

#include <mutex>
#include <string>

#include "modes/switch_lock.h"
#include "modes/switch_result.h"
#include "support/error.h"

namespace tonvari::modes {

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
