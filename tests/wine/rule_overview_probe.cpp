// rule_overview_probe EXE RUNS: how long the rule overview of EXE's settings
// window takes to open. Starts EXE --settings once, then per run, in
// milliseconds:
//   open     WM_COMMAND 319 sent to the settings window until it returns
//            (the overview is created, its rows collected and listed, and it
//            is shown)
//   painted  until the overview's thread answers and nothing of the overview
//            or its children waits to be painted
// and the rows it lists. The overview is closed with its button 613 after
// each run. Prints one line per run and then the medians; exit code 0, or 1
// with a message.
#include <windows.h>

#include "timing_probe.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using timing_probe::nowMs;
using timing_probe::waitPainted;

int fail(const char* why) { return timing_probe::fail("rule_overview_probe", why); }

// A visible top-level window of the class; polls for at most `ms`.
HWND waitVisible(const wchar_t* cls, int ms) {
  for (int i = 0; i < ms; ++i) {
    HWND w = FindWindowW(cls, nullptr);
    if (w != nullptr && IsWindowVisible(w)) return w;
    Sleep(1);
  }
  return nullptr;
}

bool sendCommand(HWND window, int id, UINT timeoutMs) {
  DWORD_PTR r = 0;
  return SendMessageTimeoutW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(window, id)), SMTO_ABORTIFHUNG, timeoutMs, &r) != 0;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return fail("usage: rule_overview_probe EXE RUNS");
  const int runs = std::max(1, _wtoi(argv[2]));
  HANDLE process = timing_probe::start(argv[1], L"--settings").process;
  if (process == nullptr) return fail("cannot start the program");
  HWND settings = waitVisible(L"TonvariWindowV2", 20000);
  if (settings == nullptr) return fail("no settings window");
  if (!waitPainted(settings)) return fail("the settings window was not painted");
  std::vector<double> opens, painted;
  for (int run = 0; run < runs; ++run) {
    const double t0 = nowMs();
    if (!sendCommand(settings, 319, 60000)) return fail("the settings window did not answer 319");
    const double open = nowMs() - t0;
    HWND overview = waitVisible(L"TonvariRuleOverviewV1", 10000);
    if (overview == nullptr) return fail("no overview");
    if (!waitPainted(overview)) return fail("the overview was not painted");
    const double paint = nowMs() - t0;
    const LRESULT rows = SendMessageW(GetDlgItem(overview, 610), LB_GETCOUNT, 0, 0);
    std::printf("run %d: open %.0f ms, painted %.0f ms, %ld rows\n", run + 1, open, paint, static_cast<long>(rows));
    opens.push_back(open);
    painted.push_back(paint);
    sendCommand(overview, 613, 10000);
    for (int i = 0; i < 10000 && IsWindow(overview); ++i) Sleep(1);
    if (IsWindow(overview)) return fail("the overview stayed");
  }
  std::printf("median: open %.0f ms, painted %.0f ms\n", median(opens), median(painted));
  PostMessageW(settings, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(process, 15000) != WAIT_OBJECT_0) TerminateProcess(process, 1);
  CloseHandle(process);
  return 0;
}
