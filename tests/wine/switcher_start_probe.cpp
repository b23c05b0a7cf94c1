// switcher_start_probe EXE RUNS: how long the switcher of EXE takes from its
// process's creation to its face, beside the same process ending right
// after its instance lock (a second start while the first runs: it finds the
// lock held, brings the first forward and ends). Per run, in milliseconds:
//   window   CreateProcessW until the window of class "TonvariDockV1" exists
//            (it is created, then presented at once, on the same thread)
//   shown    until its status label has left "READY": the face was presented,
//            placed and shown, and the first mode read has begun
//   locked   a second start, CreateProcessW until that process has ended
// Prints one line per run and then the medians. The first switcher is closed
// with WM_CLOSE after each run. Exit code 0, or 1 with a message.
#include <windows.h>

#include "timing_probe.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using timing_probe::nowMs;

int fail(const char* why) { return timing_probe::fail("switcher_start_probe", why); }

std::wstring labelText(HWND window) {
  HWND label = GetDlgItem(window, 408);
  if (label == nullptr) return L"";
  wchar_t text[256] = {};
  DWORD_PTR got = 0;
  if (!SendMessageTimeoutW(label, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 100, &got)) {
    return L"";
  }
  return text;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return fail("usage: EXE RUNS");
  const std::wstring exe = argv[1];
  const int runs = _wtoi(argv[2]);
  std::vector<double> windows, shown, locked;
  for (int run = 0; run < runs; ++run) {
    if (FindWindowW(L"TonvariDockV1", nullptr) != nullptr) return fail("a switcher runs already");
    const double t0 = nowMs();
    HANDLE first = timing_probe::start(exe, L"--switcher").process;
    if (first == nullptr) return fail("CreateProcessW");
    HWND window = nullptr;
    double tWindow = 0, tShown = 0;
    while (nowMs() - t0 < 30000) {
      if (window == nullptr && (window = FindWindowW(L"TonvariDockV1", nullptr)) != nullptr) tWindow = nowMs();
      if (window != nullptr) {
        const std::wstring text = labelText(window);
        if (!text.empty() && text != L"READY") {
          tShown = nowMs();
          break;
        }
      }
      Sleep(1);
    }
    if (tShown == 0) return fail("the switcher did not come up within 30 s");

    const double t1 = nowMs();
    HANDLE second = timing_probe::start(exe, L"--switcher").process;
    if (second == nullptr) return fail("CreateProcessW");
    if (WaitForSingleObject(second, 30000) != WAIT_OBJECT_0) return fail("the second switcher did not end");
    const double tLocked = nowMs();
    CloseHandle(second);

    PostMessageW(window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(first, 30000) != WAIT_OBJECT_0) return fail("the switcher did not close");
    CloseHandle(first);

    windows.push_back(tWindow - t0);
    shown.push_back(tShown - t0);
    locked.push_back(tLocked - t1);
    std::printf("run %d: window %.1f ms, shown %.1f ms, locked %.1f ms\n", run + 1, windows.back(), shown.back(),
                locked.back());
  }
  std::printf("median of %d: window %.1f ms, shown %.1f ms, locked %.1f ms\n", runs, median(windows), median(shown),
              median(locked));
  return 0;
}
