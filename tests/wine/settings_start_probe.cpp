// settings_start_probe EXE RUNS: how long the settings window of EXE takes
// from its process's creation to its first paint, and how long a page switch
// takes until the window is painted again. Per run, in milliseconds:
//   window   CreateProcessW until the window of class "TonvariWindowV2" is visible
//   painted  until the window's thread answers and nothing of the window or
//            its children waits to be painted
//   page     a click of the page button 322 (WM_COMMAND sent to the window),
//            then 321, each until painted; the mean of the two
// Prints one line per run and then the medians. The window is closed with
// WM_CLOSE after each run (nothing was edited, so it closes at once). Exit
// code 0, or 1 with a message.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

double nowMs() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

int fail(const char* why) {
  std::fprintf(stderr, "settings_start_probe: %s (error %lu)\n", why, GetLastError());
  return 1;
}

HANDLE start(const std::wstring& exe) {
  std::wstring line = L"\"" + exe + L"\" --settings";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    return nullptr;
  }
  CloseHandle(pi.hThread);
  return pi.hProcess;
}

BOOL CALLBACK childNeedsPaint(HWND child, LPARAM out) {
  if (IsWindowVisible(child) && GetUpdateRect(child, nullptr, FALSE)) {
    *reinterpret_cast<bool*>(out) = true;
    return FALSE;
  }
  return TRUE;
}

// The window's thread has handled what was sent before, and no part of the
// window waits for WM_PAINT. Polls for at most 10 s.
bool waitPainted(HWND window) {
  for (int i = 0; i < 10000; ++i) {
    DWORD_PTR r = 0;
    if (SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &r)) {
      bool pending = GetUpdateRect(window, nullptr, FALSE) != FALSE;
      if (!pending) EnumChildWindows(window, childNeedsPaint, reinterpret_cast<LPARAM>(&pending));
      if (!pending) return true;
    }
    Sleep(1);
  }
  return false;
}

double pageSwitch(HWND window, int id) {
  HWND button = GetDlgItem(window, id);
  const double t0 = nowMs();
  DWORD_PTR r = 0;
  SendMessageTimeoutW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button),
                      SMTO_ABORTIFHUNG, 5000, &r);
  if (!waitPainted(window)) return -1;
  return nowMs() - t0;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return fail("usage: settings_start_probe EXE RUNS");
  const std::wstring exe = argv[1];
  const int runs = std::max(1, _wtoi(argv[2]));
  std::vector<double> windows, painted, pages;
  for (int run = 0; run < runs; ++run) {
    const double t0 = nowMs();
    HANDLE process = start(exe);
    if (process == nullptr) return fail("cannot start the program");
    HWND window = nullptr;
    for (int i = 0; i < 20000 && window == nullptr; ++i) {
      HWND w = FindWindowW(L"TonvariWindowV2", nullptr);
      if (w != nullptr && IsWindowVisible(w)) window = w;
      else Sleep(1);
    }
    if (window == nullptr) return fail("no settings window");
    const double shown = nowMs() - t0;
    if (!waitPainted(window)) return fail("the window was not painted");
    const double paint = nowMs() - t0;
    const double a = pageSwitch(window, 322);
    const double b = pageSwitch(window, 321);
    if (a < 0 || b < 0) return fail("a page switch was not painted");
    const double page = (a + b) / 2;
    std::printf("run %d: window %.0f ms, painted %.0f ms, page %.1f ms\n", run + 1, shown, paint, page);
    windows.push_back(shown);
    painted.push_back(paint);
    pages.push_back(page);
    PostMessageW(window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process, 15000) != WAIT_OBJECT_0) return fail("the settings window did not close");
    CloseHandle(process);
  }
  std::printf("median: window %.0f ms, painted %.0f ms, page %.1f ms\n", median(windows), median(painted),
              median(pages));
  return 0;
}
