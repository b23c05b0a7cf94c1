// Windows found by class, messages, focus and message boxes over user32. Each
// function is bound by name at its first call; one that cannot be bound makes
// only its own calls fail (no window found, an error, or nothing shown).

#include "platform/ui.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_support.h"

namespace tonvari::platform {

using win32::SystemFunction;
using win32::toWide;

namespace {

// A WindowHandle carries the HWND's bits unchanged, so 0 and a null HWND convert to each other and
// both mean no window.
HWND hwndOf(WindowHandle w) { return reinterpret_cast<HWND>(w); }
WindowHandle handleOf(HWND h) { return reinterpret_cast<WindowHandle>(h); }

}  // namespace

// Matches on the class alone: the null title accepts a window with any title, and FindWindowW
// looks at top-level windows, not children. 0 means either no match or that the function could not
// be bound.
WindowHandle findWindow(std::string_view className) {
  static const SystemFunction<decltype(&::FindWindowW)> findWindowW(L"user32.dll", "FindWindowW");
  if (!findWindowW) return 0;
  const std::wstring cls = toWide(className);
  return handleOf(findWindowW(cls.c_str(), nullptr));
}

void showWindowRestore(WindowHandle w) {
  static const SystemFunction<decltype(&::ShowWindow)> showWindow(L"user32.dll", "ShowWindow");
  // ShowWindow's result tells whether the window was visible before, not whether the call worked,
  // so it is dropped.
  if (showWindow) showWindow(hwndOf(w), SW_RESTORE);
}

// Falls back to w itself when there is no answer, so the caller can pass the result straight on to
// setForegroundWindow.
WindowHandle lastActivePopup(WindowHandle w) {
  static const SystemFunction<decltype(&::GetLastActivePopup)> getLastActivePopup(L"user32.dll", "GetLastActivePopup");
  if (!getLastActivePopup) return w;
  HWND popup = getLastActivePopup(hwndOf(w));
  return popup != nullptr ? handleOf(popup) : w;
}

// False is an ordinary outcome: Windows limits which processes may take the foreground.
bool setForegroundWindow(WindowHandle w) {
  static const SystemFunction<decltype(&::SetForegroundWindow)> setForeground(L"user32.dll", "SetForegroundWindow");
  return setForeground && setForeground(hwndOf(w)) != FALSE;
}

// Success means the message was queued, not that it was handled; the window procedure's answer is
// not available here.
Error postMessage(WindowHandle w, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  static const SystemFunction<decltype(&::PostMessageW)> postMessageW(L"user32.dll", "PostMessageW");
  if (!postMessageW) return postMessageW.bindError();
  if (!postMessageW(hwndOf(w), message, static_cast<WPARAM>(wparam), static_cast<LPARAM>(lparam))) {
    return win32::lastSystemError();
  }
  return Error();
}

// Blocks until the receiving window procedure returns, with no time limit; sendMessageTimeout is
// the bounded variant.
Result<intptr_t> sendMessage(WindowHandle w, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  static const SystemFunction<decltype(&::SendMessageW)> sendMessageW(L"user32.dll", "SendMessageW");
  if (!sendMessageW) return sendMessageW.bindError();
  // SendMessageW has no failure return; a window that is gone leaves
  // ERROR_INVALID_WINDOW_HANDLE behind a result of 0.
  SetLastError(ERROR_SUCCESS);
  const LRESULT r = sendMessageW(hwndOf(w), message, static_cast<WPARAM>(wparam), static_cast<LPARAM>(lparam));
  if (r == 0 && GetLastError() == ERROR_INVALID_WINDOW_HANDLE) return win32::lastSystemError();
  return static_cast<intptr_t>(r);
}

Result<intptr_t> sendMessageTimeout(WindowHandle w, uint32_t message, uintptr_t wparam, intptr_t lparam,
                                    uint32_t timeoutMs) {
  static const SystemFunction<decltype(&::SendMessageTimeoutW)> sendMessageTimeoutW(L"user32.dll",
                                                                                    "SendMessageTimeoutW");
  if (!sendMessageTimeoutW) return sendMessageTimeoutW.bindError();
  DWORD_PTR answer = 0;
  SetLastError(ERROR_SUCCESS);
  // The return value reports delivery and the window's reply comes back in answer, so a reply of 0
  // is still a success. SMTO_ABORTIFHUNG gives up early on a receiver the system already considers
  // hung.
  if (sendMessageTimeoutW(hwndOf(w), message, static_cast<WPARAM>(wparam), static_cast<LPARAM>(lparam),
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
    static const SystemFunction<decltype(&::SetThreadDpiAwarenessContext)> setContext(L"user32.dll",
                                                                                      "SetThreadDpiAwarenessContext");
    if (enter && setContext) {
      // Points at the function-local static, which outlives every scope object. With enter false,
      // or without the function, both members stay null and the destructor does nothing.
      set_ = &setContext;
      old_ = setContext(DPI_AWARENESS_CONTEXT_UNAWARE);
    }
  }
  ~UnawareDpiScope() {
    // A null old_ means the switch failed, so there is no earlier context to put back.
    if (set_ != nullptr && old_ != nullptr) (*set_)(old_);
  }
  // A copy would restore the old context a second time, possibly in the middle of another scope.
  UnawareDpiScope(const UnawareDpiScope&) = delete;
  UnawareDpiScope& operator=(const UnawareDpiScope&) = delete;

 private:
  const SystemFunction<decltype(&::SetThreadDpiAwarenessContext)>* set_ = nullptr;
  DPI_AWARENESS_CONTEXT old_ = nullptr;
};

}  // namespace

std::optional<WindowBounds> liveWindowRect(WindowHandle w, bool dpiUnaware) {
  static const SystemFunction<decltype(&::IsWindow)> isWindow(L"user32.dll", "IsWindow");
  static const SystemFunction<decltype(&::IsIconic)> isIconic(L"user32.dll", "IsIconic");
  static const SystemFunction<decltype(&::GetWindowPlacement)> getPlacement(L"user32.dll", "GetWindowPlacement");
  static const SystemFunction<decltype(&::MonitorFromWindow)> monitorFromWindow(L"user32.dll", "MonitorFromWindow");
  static const SystemFunction<decltype(&::GetMonitorInfoW)> getMonitorInfo(L"user32.dll", "GetMonitorInfoW");
  static const SystemFunction<decltype(&::GetWindowRect)> getWindowRect(L"user32.dll", "GetWindowRect");
  if (w == 0 || !isWindow || !isWindow(hwndOf(w))) return std::nullopt;
  // Must precede the rectangle and monitor queries below, since their coordinates depend on the
  // thread's context: at 150% scaling an edge at pixel 1500 reads as 1000 when unaware. It lasts
  // until the function returns.
  const UnawareDpiScope scope(dpiUnaware);
  HWND h = hwndOf(w);
  // A minimised window is parked far off screen, so GetWindowRect would give a useless position;
  // the rectangle it restores to is used instead.
  if (isIconic && isIconic(h) && getPlacement) {
    WINDOWPLACEMENT placement{};
    // The call relies on the caller filling in the structure's length first, as GetMonitorInfoW
    // does with cbSize.
    placement.length = sizeof placement;
    if (getPlacement(h, &placement)) {
      RECT r = placement.rcNormalPosition;
      // The normal rectangle is in work-area coordinates of its monitor.
      MONITORINFO info{};
      info.cbSize = sizeof info;
      HMONITOR monitor = monitorFromWindow ? monitorFromWindow(h, MONITOR_DEFAULTTONEAREST) : nullptr;
      if (monitor != nullptr && getMonitorInfo && getMonitorInfo(monitor, &info)) {
        // Shifts by the work area's offset within the monitor. With a 40 pixel taskbar at the top,
        // dy is 40 and a top and bottom of 100 and 700 become 140 and 740; with the taskbar at the
        // bottom both shifts are 0.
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
  // Also reached when a minimised window's placement could not be read.
  if (!getWindowRect || !getWindowRect(h, &r)) return std::nullopt;
  return WindowBounds{r.left, r.top, r.right, r.bottom};
}

void messageBox(WindowHandle owner, std::string_view text, std::string_view caption, bool error) {
  static const SystemFunction<decltype(&::MessageBoxW)> messageBoxW(L"user32.dll", "MessageBoxW");
  if (!messageBoxW) return;
  const std::wstring wtext = toWide(text);
  const std::wstring wcaption = toWide(caption);
  // Returns only once the user closes the box; a non-zero owner is disabled meanwhile.
  messageBoxW(hwndOf(owner), wtext.c_str(), wcaption.c_str(), MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION));
}

}  // namespace tonvari::platform
