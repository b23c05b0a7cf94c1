/*
 * Measures a window's frame and scroll bars through user32, falling back to the plain system
 * metrics where the per-DPI function is missing.
 */
#include "settings_window/shared/frame_metrics_win.h"

#include <windows.h>

#include "platform/win32/dpi.h"

namespace tonvari::settings_window {

FrameMetrics frameMetricsFor(uint32_t style, double scale) {
  FrameMetrics m;
  RECT r{0, 0, 100, 100};
  if (::AdjustWindowRectEx(&r, style, FALSE, 0)) {
    // What the 100 by 100 client area gained is both opposite edges together.
    m.frameWidth = (r.right - r.left) - 100;
    m.frameHeight = (r.bottom - r.top) - 100;
  }
  const UINT dpi = static_cast<UINT>(roundScaled(96.0 * scale));
  const auto& forDpi = platform::win32::dpiFunctions().GetSystemMetricsForDpi;
  if (forDpi) {
    m.vScrollWidth = forDpi(SM_CXVSCROLL, dpi);
    m.hScrollHeight = forDpi(SM_CYHSCROLL, dpi);
  } else {
    m.vScrollWidth = ::GetSystemMetrics(SM_CXVSCROLL);
    m.hScrollHeight = ::GetSystemMetrics(SM_CYHSCROLL);
  }
  return m;
}

}  // namespace tonvari::settings_window
