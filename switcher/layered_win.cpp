/*
 * Copies a finished face into a temporary bitmap and hands it to the system as the window's
 * visible content, blended by its own alpha. The window must already carry the layered style,
 * because UpdateLayeredWindow fails without it, so setSwitcherLayered with true comes before the
 * first present. Neither function keeps anything between calls: each present builds its device
 * contexts and bitmap anew.
 */
#include "switcher/layered_win.h"

#include <algorithm>
#include <cstring>

#include "platform/win32/win32.h"
#include "platform/win32/gdi.h"
#include "platform/win32/win32_support.h"

namespace tonvari::switcher {

using platform::win32::createTopDownDib;
using platform::win32::DibSection;
using platform::win32::lastSystemError;
using platform::win32::MemoryDC;
using platform::win32::SelectedObject;
using platform::win32::WindowDC;

PresentOutcome presentLayeredSwitcher(platform::WindowHandle handle, const std::vector<uint8_t>& pixels, int32_t w,
                                      int32_t h) {
  HWND window = reinterpret_cast<HWND>(handle);
  if (window == nullptr || w <= 0 || h <= 0) return {false, "no window or no face"};
  // Released in reverse order on every way out: the selection, the DIB
  // section, the memory DC, the screen DC.
  WindowDC screen(nullptr);
  if (!screen) return {false, lastSystemError().text()};
  MemoryDC memory(screen.get());
  if (!memory) return {false, lastSystemError().text()};
  DibSection dib = createTopDownDib(memory.get(), w, h);
  if (!dib.bitmap || dib.bits == nullptr) return {false, lastSystemError().text()};
  SelectedObject selected(memory.get(), dib.bitmap.get());
  if (!selected) return {false, lastSystemError().text()};

  const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
  // The clearing covers a short buffer: a 2 × 2 face needs 16 bytes, so 12 bytes of pixels leave
  // the last pixel at zero, which is transparent.
  std::memset(dib.bits, 0, bytes);
  std::memcpy(dib.bits, pixels.data(), std::min(bytes, pixels.size()));

  RECT at{};
  if (!::GetWindowRect(window, &at)) return {false, lastSystemError().text()};
  POINT destination{at.left, at.top};
  SIZE size{w, h};
  POINT source{0, 0};
  // The constant 255 leaves the per-pixel alpha as the sole opacity. AC_SRC_ALPHA expects colours
  // already multiplied by alpha.
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  if (!::UpdateLayeredWindow(window, screen.get(), &destination, &size, memory.get(), &source, 0, &blend, ULW_ALPHA)) {
    return {false, lastSystemError().text()};
  }
  return {true, ""};
}

void setSwitcherLayered(platform::WindowHandle handle, bool on) {
  HWND window = reinterpret_cast<HWND>(handle);
  if (window == nullptr) return;
  const LONG_PTR style = ::GetWindowLongPtrW(window, GWL_EXSTYLE);
  const LONG_PTR wanted = on ? (style | WS_EX_LAYERED) : (style & ~static_cast<LONG_PTR>(WS_EX_LAYERED));
  if (wanted != style) ::SetWindowLongPtrW(window, GWL_EXSTYLE, wanted);
}

}  // namespace tonvari::switcher
