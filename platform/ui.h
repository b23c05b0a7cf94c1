#pragma once
// Windows found by class, messages between the program's processes, showing
// and focusing a window, message boxes.

#include <cstdint>
#include <optional>
#include <string_view>

#include "support/error.h"

namespace tonvari::platform {

using WindowHandle = uintptr_t;  // an HWND; 0 is no window

// A top-level window of `className` (FindWindowW with the class and no title).
WindowHandle findWindow(std::string_view className);
// ShowWindow(SW_RESTORE).
void showWindowRestore(WindowHandle w);
// GetLastActivePopup; the window itself when there is none.
WindowHandle lastActivePopup(WindowHandle w);
// SetForegroundWindow.
bool setForegroundWindow(WindowHandle w);
// PostMessageW / SendMessageW.
Error postMessage(WindowHandle w, uint32_t message, uintptr_t wparam, intptr_t lparam);
Result<intptr_t> sendMessage(WindowHandle w, uint32_t message, uintptr_t wparam, intptr_t lparam);
// SendMessageTimeoutW with SMTO_ABORTIFHUNG: gives up after `timeoutMs` or at
// once when the target is hung, so a stuck window never hangs the sender.
// A timeout is an error whose text is the system's (ERROR_TIMEOUT, 1460).
Result<intptr_t> sendMessageTimeout(WindowHandle w, uint32_t message, uintptr_t wparam, intptr_t lparam,
                                    uint32_t timeoutMs);
// A window's rectangle in screen coordinates, also while it is minimised
// (then the rectangle it will have when restored: the placement's normal
// rectangle, shifted from work-area to screen coordinates). None when there
// is no such window or the system does not say. With `dpiUnaware` the
// rectangle is read in a DPI-unaware context (SetThreadDpiAwarenessContext),
// as a window of a DPI-unaware process sees itself, whatever the awareness of
// the calling thread; the thread's own context is restored afterwards.
struct WindowBounds {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const WindowBounds&) const = default;
};
std::optional<WindowBounds> liveWindowRect(WindowHandle w, bool dpiUnaware);

// MessageBoxW(owner, text, caption, MB_OK | MB_ICONERROR or MB_ICONINFORMATION).
// Blocks until dismissed.
void messageBox(WindowHandle owner, std::string_view text, std::string_view caption, bool error);

}  // namespace tonvari::platform
