#pragma once
// Windows found by class, messages between the program's processes, showing
// and focusing a window, message boxes.

#include <cstdint>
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
// MessageBoxW(owner, text, caption, MB_OK | MB_ICONERROR or MB_ICONINFORMATION).
// Blocks until dismissed.
void messageBox(WindowHandle owner, std::string_view text, std::string_view caption, bool error);

}  // namespace tonvari::platform
