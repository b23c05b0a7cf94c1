#pragma once
// The switcher window's layered presentation (Windows build only): the face
// handed to the system with UpdateLayeredWindow, and the layered style.

#include <cstdint>
#include <vector>

#include "platform/ui.h"
#include "switcher/switcher_host.h"

namespace tonvari::switcher {

// Hands a premultiplied top-down BGRA face of w × h pixels (4 × w × h bytes;
// a shorter buffer leaves the rest transparent) to the system: a top-down
// 32-bit DIB section of that size in a memory DC compatible with the screen,
// UpdateLayeredWindow with per-pixel alpha (ULW_ALPHA) at the window's
// present top-left corner, so the window also takes the size. Not ok, with
// the system's error text, when anything fails.
PresentOutcome presentLayeredSwitcher(platform::WindowHandle window, const std::vector<uint8_t>& pixels, int32_t w,
                                      int32_t h);

// Adds or removes WS_EX_LAYERED; the style is written back only when it
// changes.
void setSwitcherLayered(platform::WindowHandle window, bool on);

}  // namespace tonvari::switcher
