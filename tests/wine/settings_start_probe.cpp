// settings_start_probe EXE RUNS: how long the settings window of EXE takes
// from its process's creation to its first paint, how long a page switch
// takes until the window is painted again, and when the device lists are
// filled. Per run, in milliseconds:
//   created  CreateProcessW until a window of class "TonvariWindowV2" exists
//            (polled every millisecond: its creation has begun)
//   window   until that window is visible
//   painted  until the window's thread answers and nothing of the window or
//            its children waits to be painted
//   page     a click of the page button 322 (WM_COMMAND sent to the window),
//            then 321, each until painted; the mean of the two
//   scan     the program's "scan.start" line, from the window's creation
//   lists    its "scan.complete" line (written once the six device combos
//            are filled), from the window's creation
// The two lines are read from the diagnostic log beside EXE, by the time
// each line carries and the process id; the window waits until the lists are
// filled before it is closed. Prints one line per run and then the medians.
// The window is closed with WM_CLOSE after each run (nothing was edited, so
// it closes at once). Exit code 0, or 1 with a message.
#include <windows.h>

#include "timing_probe.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using timing_probe::nowMs;
using timing_probe::Started;
using timing_probe::waitPainted;

int fail(const char* why) { return timing_probe::fail("settings_start_probe", why); }

// The system clock in 100 ns units, as the log's times are.
int64_t systemTicks() {
  FILETIME f;
  GetSystemTimePreciseAsFileTime(&f);
  return (static_cast<int64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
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

// "2026-12-18T19:04:41.2127138Z" at the start of a log line, in 100 ns units.
std::optional<int64_t> lineTicks(const std::string& line) {
  SYSTEMTIME st{};
  int year, month, day, hour, minute, second, used = 0;
  if (std::sscanf(line.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second, &used) !=
      6) {
    return std::nullopt;
  }
  st.wYear = static_cast<WORD>(year);
  st.wMonth = static_cast<WORD>(month);
  st.wDay = static_cast<WORD>(day);
  st.wHour = static_cast<WORD>(hour);
  st.wMinute = static_cast<WORD>(minute);
  st.wSecond = static_cast<WORD>(second);
  FILETIME f;
  if (!SystemTimeToFileTime(&st, &f)) return std::nullopt;
  int64_t ticks = (static_cast<int64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
  size_t i = static_cast<size_t>(used);
  if (i < line.size() && line[i] == '.') {
    int64_t unit = 1000000;  // the first digit counts 100 ms
    for (++i; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
      ticks += (line[i] - '0') * unit;
      unit /= 10;
    }
  }
  return ticks;
}

// The time of the first line of process `pid` in the log whose text after the
// run field starts with `event`.
std::optional<int64_t> eventTicks(const std::wstring& log, DWORD pid, const std::string& event) {
  std::ifstream in(std::filesystem::path(log), std::ios::binary);
  const std::string mark = " pid=" + std::to_string(pid) + " run=";
  std::string line;
  while (std::getline(in, line)) {
    const size_t at = line.find(mark);
    if (at == std::string::npos) continue;
    const size_t text = line.find(' ', at + mark.size());
    if (text == std::string::npos || line.compare(text + 1, event.size(), event) != 0) continue;
    return lineTicks(line);
  }
  return std::nullopt;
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
  const std::wstring log = exe.substr(0, exe.find_last_of(L"\\/") + 1) + L"Tonvari.diagnostic.log";
  std::vector<double> created, windows, painted, pages, scans, lists;
  for (int run = 0; run < runs; ++run) {
    const int64_t ticks0 = systemTicks();
    const double t0 = nowMs();
    const Started p = timing_probe::start(exe, L"--settings");
    if (p.process == nullptr) return fail("cannot start the program");
    HWND window = nullptr;
    double made = -1;
    for (int i = 0; i < 20000 && window == nullptr; ++i) {
      HWND w = FindWindowW(L"TonvariWindowV2", nullptr);
      if (w != nullptr && made < 0) made = nowMs() - t0;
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
    std::optional<int64_t> filled;
    for (int i = 0; i < 2000 && !filled; ++i) {
      filled = eventTicks(log, p.pid, "scan.complete");
      if (!filled) Sleep(5);
    }
    const std::optional<int64_t> scan = eventTicks(log, p.pid, "scan.start");
    if (!filled || !scan) return fail("no scan.start and scan.complete lines in the diagnostic log");
    const double createdAt = static_cast<double>(ticks0) / 10000.0 + made;
    const double scanAt = static_cast<double>(*scan) / 10000.0 - createdAt;
    const double listsAt = static_cast<double>(*filled) / 10000.0 - createdAt;
    std::printf(
        "run %d: created %.0f ms, window %.0f ms, painted %.0f ms, page %.1f ms, scan %+.0f ms, lists %.0f ms\n",
        run + 1, made, shown, paint, page, scanAt, listsAt);
    created.push_back(made);
    windows.push_back(shown);
    painted.push_back(paint);
    pages.push_back(page);
    scans.push_back(scanAt);
    lists.push_back(listsAt);
    PostMessageW(window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(p.process, 15000) != WAIT_OBJECT_0) return fail("the settings window did not close");
    CloseHandle(p.process);
  }
  std::printf("median: created %.0f ms, window %.0f ms, painted %.0f ms, page %.1f ms, scan %+.0f ms, lists %.0f ms\n",
              median(created), median(windows), median(painted), median(pages), median(scans), median(lists));
  return 0;
}
