// A process that takes a window role's instance lock, for the two-process
// test: instance_probe LOCK_NAME WINDOW_CLASS SIGNAL_DIR
//   acquired:      shows a top-level window of WINDOW_CLASS, then creates
//                  SIGNAL_DIR\held, and exits 0 once SIGNAL_DIR\release
//                  exists (or after a minute)
//   not acquired:  exits 3 (another instance runs and was brought forward)
//   lock error:    prints the error to stderr, exits 2
// The diagnostic log lands beside the probe, as the program's own does.

// <windows.h> first: the other system headers build on it.
#include "platform/win32/win32.h"
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/instance_lock.h"
#include "core/process.h"
#include "platform/win32/win32_support.h"

namespace {

constexpr int kNotAcquired = 3;
constexpr int kLockError = 2;
constexpr int kUsage = 64;
constexpr UINT kPollMillis = 50;
constexpr int kMaxPolls = 60000 / kPollMillis;

std::wstring releaseFile;
int polls = 0;

bool fileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

LRESULT CALLBACK probeWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_TIMER) {
    if (fileExists(releaseFile) || ++polls >= kMaxPolls) DestroyWindow(hwnd);
    return 0;
  }
  if (msg == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

HWND createProbeWindow(const std::wstring& cls) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = probeWindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = cls.c_str();
  if (RegisterClassW(&wc) == 0) return nullptr;
  // A popup: destroying a shown captioned window waits for a window manager
  // under Wine, which the test display does not have.
  HWND hwnd = CreateWindowExW(0, cls.c_str(), L"instance probe", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr,
                              wc.hInstance, nullptr);
  if (hwnd != nullptr) ShowWindow(hwnd, SW_SHOWNORMAL);
  return hwnd;
}

}  // namespace

int wmain(int, wchar_t**) {
  using tonvari::platform::win32::fromWide;
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc != 4) {
    std::fputs("usage: instance_probe LOCK_NAME WINDOW_CLASS SIGNAL_DIR\n", stderr);
    return kUsage;
  }
  std::vector<std::wstring> args(argv, argv + argc);
  LocalFree(argv);
  tonvari::core::initProcessIdentity();

  auto r = tonvari::core::acquireGUIInstance(fromWide(args[1]), fromWide(args[2]));
  if (!r.ok()) {
    std::fprintf(stderr, "%s\n", r.error().text().c_str());
    return kLockError;
  }
  if (!r->acquired) return kNotAcquired;

  HWND hwnd = createProbeWindow(args[2]);
  if (hwnd == nullptr) return 1;
  // Held, and the window exists: a second instance finds both from now on.
  const std::wstring held = args[3] + L"\\held";
  HANDLE f = CreateFileW(held.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
  releaseFile = args[3] + L"\\release";
  SetTimer(hwnd, 1, kPollMillis, nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
