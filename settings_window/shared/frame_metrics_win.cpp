#include "settings_window/shared/frame_metrics_win.h"

#include <windows.h>

#include "platform/win32/window_api.h"

namespace tonvari::settings_window {

FrameMetrics frameMetricsFor(uint32_t style, double scale) {
  const platform::win32::User32& u = platform::win32::user32();
  FrameMetrics m;
  RECT r{0, 0, 100, 100};
  if (u.AdjustWindowRectEx && u.AdjustWindowRectEx(&r, style, FALSE, 0)) {
    m.frameWidth = (r.right - r.left) - 100;
    m.frameHeight = (r.bottom - r.top) - 100;
  }
  const UINT dpi = static_cast<UINT>(roundScaled(96.0 * scale));
  if (u.GetSystemMetricsForDpi) {
    m.vScrollWidth = u.GetSystemMetricsForDpi(SM_CXVSCROLL, dpi);
    m.hScrollHeight = u.GetSystemMetricsForDpi(SM_CYHSCROLL, dpi);
  } else if (u.GetSystemMetrics) {
    m.vScrollWidth = u.GetSystemMetrics(SM_CXVSCROLL);
    m.hScrollHeight = u.GetSystemMetrics(SM_CYHSCROLL);
  }
  return m;
}

}  // namespace tonvari::settings_window
