// What the Wine timing probes share: a millisecond clock, starting the
// program in one role, and waiting until a window is painted. Header only;
// each probe is one Windows program.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

namespace timing_probe {

// Milliseconds of the performance counter.
inline double nowMs() {
  static const LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// Prints "PROBE: WHY (error N)" and gives the probe's failing exit code.
inline int fail(const char* probe, const char* why) {
  std::fprintf(stderr, "%s: %s (error %lu)\n", probe, why, GetLastError());
  return 1;
}

struct Started {
  HANDLE process = nullptr;
  DWORD pid = 0;
};

// Starts `"EXE" ROLE` (e.g. L"--settings"); no process on failure.
inline Started start(const std::wstring& exe, const wchar_t* role) {
  std::wstring line = L"\"" + exe + L"\" " + role;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    return {};
  }
  CloseHandle(pi.hThread);
  return Started{pi.hProcess, pi.dwProcessId};
}

inline BOOL CALLBACK childNeedsPaint(HWND child, LPARAM out) {
  if (IsWindowVisible(child) && GetUpdateRect(child, nullptr, FALSE)) {
    *reinterpret_cast<bool*>(out) = true;
    return FALSE;
  }
  return TRUE;
}

// The window's thread has handled what was sent before, and no part of the
// window waits for WM_PAINT. Polls for at most 10 s.
inline bool waitPainted(HWND window) {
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

}  // namespace timing_probe
