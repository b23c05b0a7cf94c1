#pragma once
// The frame and scroll-bar thicknesses that the settings window and the rule
// overview size themselves with, from user32 (the DPI-scaled metrics where
// the system has them).

#include <cstdint>

#include "settings_window/frame/settings_surface.h"

namespace tonvari::settings_window {

// The frame of a window of `style` (no extended style) and the scroll bars'
// thicknesses at `scale`; zeros for what user32 cannot say.
FrameMetrics frameMetricsFor(uint32_t style, double scale);

}  // namespace tonvari::settings_window
