// Windows found by class, messages, focus and message boxes over user32.

#include "platform/win32/win32.h"
#include "platform/ui.h"
#include "platform/win32/dpi.h"
#include "platform/win32/win32_support.h"

namespace tonvari::platform {

using win32::toWide;

namespace {

// A WindowHandle carries the HWND's bits unchanged, so 0 and a null HWND convert to each other and
// both mean no window.
HWND hwndOf(WindowHandle w) { return reinterpret_cast<HWND>(w); }
WindowHandle handleOf(HWND h) { return reinterpret_cast<WindowHandle>(h); }

}  // namespace

WindowHandle findWindow(std::string_view className) {
  const std::wstring cls = toWide(className);
  return handleOf(::FindWindowW(cls.c_str(), nullptr));
}

void showWindowRestore(WindowHandle w) { ::ShowWindow(hwndOf(w), SW_RESTORE); }

WindowHandle lastActivePopup(WindowHandle w) {
  HWND popup = ::GetLastActivePopup(hwndOf(w));
  return popup != nullptr ? handleOf(popup) : w;
}

bool setForegroundWindow(WindowHandle w) { return ::SetForegroundWindow(hwndOf(w)) != FALSE; }

Error postMessage(WindowHandle w, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  if (!::PostMessageW(hwndOf(w), message, static_cast<WPARAM>(wparam), static_cast<LPARAM>(lparam))) {
    return win32::lastSystemError();
  }
  return Error();
}

Result<intptr_t> sendMessage(WindowHandle w, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  // SendMessageW has no failure return; a window that is gone leaves
  // ERROR_INVALID_WINDOW_HANDLE behind a result of 0.
  SetLastError(ERROR_SUCCESS);
  const LRESULT r = ::SendMessageW(hwndOf(w), message, static_cast<WPARAM>(wparam), static_cast<LPARAM>(lparam));
  if (r == 0 && GetLastError() == ERROR_INVALID_WINDOW_HANDLE) return win32::lastSystemError();
  return static_cast<intptr_t>(r);
}

Result<intptr_t> sendMessageTimeout(WindowHandle w, uint32_t message, uintptr_t wparam, intptr_t lparam,
                                    uint32_t timeoutMs) {
  DWORD_PTR answer = 0;
  SetLastError(ERROR_SUCCESS);
  if (::SendMessageTimeoutW(hwndOf(w), message, static_cast<WPARAM>(wparam), static_cast<LPARAM>(lparam),
                            SMTO_ABORTIFHUNG, timeoutMs, &answer) == 0) {
    return win32::lastSystemError();
  }
  return static_cast<intptr_t>(answer);
}

namespace {

// Puts the calling thread into a DPI-unaware context for one scope, where the
// system has such contexts (Windows 10 1607 and later).
class UnawareDpiScope {
 public:
  explicit UnawareDpiScope(bool enter) {
    const auto& set = win32::dpiFunctions().SetThreadDpiAwarenessContext;
    if (enter && set) old_ = set(DPI_AWARENESS_CONTEXT_UNAWARE);
  }
  ~UnawareDpiScope() {
    if (old_ != nullptr) win32::dpiFunctions().SetThreadDpiAwarenessContext(old_);
  }
  UnawareDpiScope(const UnawareDpiScope&) = delete;
  UnawareDpiScope& operator=(const UnawareDpiScope&) = delete;

 private:
  DPI_AWARENESS_CONTEXT old_ = nullptr;
};

}  // namespace

std::optional<WindowBounds> liveWindowRect(WindowHandle w, bool dpiUnaware) {
  if (w == 0 || !::IsWindow(hwndOf(w))) return std::nullopt;
  const UnawareDpiScope scope(dpiUnaware);
  HWND h = hwndOf(w);
  if (::IsIconic(h)) {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (::GetWindowPlacement(h, &placement)) {
      RECT r = placement.rcNormalPosition;
      // The normal rectangle is in work-area coordinates of its monitor.
      MONITORINFO info{};
      info.cbSize = sizeof info;
      HMONITOR monitor = ::MonitorFromWindow(h, MONITOR_DEFAULTTONEAREST);
      if (monitor != nullptr && ::GetMonitorInfoW(monitor, &info)) {
        const LONG dx = info.rcWork.left - info.rcMonitor.left, dy = info.rcWork.top - info.rcMonitor.top;
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
      }
      return WindowBounds{r.left, r.top, r.right, r.bottom};
    }
  }
  RECT r{};
  if (!::GetWindowRect(h, &r)) return std::nullopt;
  return WindowBounds{r.left, r.top, r.right, r.bottom};
}

void messageBox(WindowHandle owner, std::string_view text, std::string_view caption, bool error) {
  const std::wstring wtext = toWide(text);
  const std::wstring wcaption = toWide(caption);
  ::MessageBoxW(hwndOf(owner), wtext.c_str(), wcaption.c_str(), MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION));
}

}  // namespace tonvari::platform
