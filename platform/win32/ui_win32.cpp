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

HWND hwndOf(WindowHandle w) { return reinterpret_cast<HWND>(w); }
WindowHandle handleOf(HWND h) { return reinterpret_cast<WindowHandle>(h); }

}  // namespace

WindowHandle findWindow(std::string_view className) {
  static const SystemFunction<decltype(&::FindWindowW)> findWindowW(L"user32.dll", "FindWindowW");
  if (!findWindowW) return 0;
  const std::wstring cls = toWide(className);
  return handleOf(findWindowW(cls.c_str(), nullptr));
}

void showWindowRestore(WindowHandle w) {
  static const SystemFunction<decltype(&::ShowWindow)> showWindow(L"user32.dll", "ShowWindow");
  if (showWindow) showWindow(hwndOf(w), SW_RESTORE);
}

WindowHandle lastActivePopup(WindowHandle w) {
  static const SystemFunction<decltype(&::GetLastActivePopup)> getLastActivePopup(L"user32.dll", "GetLastActivePopup");
  if (!getLastActivePopup) return w;
  HWND popup = getLastActivePopup(hwndOf(w));
  return popup != nullptr ? handleOf(popup) : w;
}

bool setForegroundWindow(WindowHandle w) {
  static const SystemFunction<decltype(&::SetForegroundWindow)> setForeground(L"user32.dll", "SetForegroundWindow");
  return setForeground && setForeground(hwndOf(w)) != FALSE;
}

Error postMessage(WindowHandle w, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  static const SystemFunction<decltype(&::PostMessageW)> postMessageW(L"user32.dll", "PostMessageW");
  if (!postMessageW) return postMessageW.bindError();
  if (!postMessageW(hwndOf(w), message, static_cast<WPARAM>(wparam), static_cast<LPARAM>(lparam))) {
    return win32::lastSystemError();
  }
  return Error();
}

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
  if (sendMessageTimeoutW(hwndOf(w), message, static_cast<WPARAM>(wparam), static_cast<LPARAM>(lparam),
                          SMTO_ABORTIFHUNG, timeoutMs, &answer) == 0) {
    return win32::lastSystemError();
  }
  return static_cast<intptr_t>(answer);
}

void messageBox(WindowHandle owner, std::string_view text, std::string_view caption, bool error) {
  static const SystemFunction<decltype(&::MessageBoxW)> messageBoxW(L"user32.dll", "MessageBoxW");
  if (!messageBoxW) return;
  const std::wstring wtext = toWide(text);
  const std::wstring wcaption = toWide(caption);
  messageBoxW(hwndOf(owner), wtext.c_str(), wcaption.c_str(), MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION));
}

}  // namespace tonvari::platform
