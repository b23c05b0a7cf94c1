// wine_session READY_FILE SECONDS: holds the Wine session of a test run.
//
// Wine starts its session's own processes on demand, from whichever program
// first needs them: services.exe and the services it starts when the first
// program meets a new wine server, explorer.exe /desktop when the first
// program touches the desktop. They take that program's Unix stderr with them
// and keep it open for as long as they run: explorer until no program of the
// prefix is attached to the desktop any more, the services until the server
// ends. Under ctest that stderr is the pipe ctest reads that test's output
// from, so a test that happened to start them printed its last line and then
// "ran" until every other test of the run had ended, or until its time limit.
//
// This program is started by the test fixture with its output going nowhere.
// It starts the session's processes itself (the first contact with the
// server, then the desktop) and stays attached to the desktop, so that they
// keep running, started by it, until the fixture's cleanup ends the prefix's
// processes, or at the latest after SECONDS. Once the desktop exists it
// creates READY_FILE. Only one runs per prefix: a second start finds the
// first one's mutex, creates READY_FILE as well and ends. It opens no window.
// Exit code 0, or 1 with a message on stderr.
#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

int fail(const char* why) {
  std::fprintf(stderr, "wine_session: %s (error %lu)\n", why, GetLastError());
  return 1;
}

bool touch(const wchar_t* path) {
  HANDLE f = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  CloseHandle(f);
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: wine_session READY_FILE SECONDS\n");
    return 1;
  }
  const wchar_t* ready = argv[1];
  wchar_t* end = nullptr;
  const unsigned long seconds = std::wcstoul(argv[2], &end, 10);
  if (end == argv[2] || *end != L'\0' || seconds == 0 || seconds > 24 * 3600) return fail("bad SECONDS");

  // Held until this process ends; the system closes it then.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Local\\TonvariWineSession");
  if (mutex == nullptr) return fail("CreateMutexW");
  const bool another = GetLastError() == ERROR_ALREADY_EXISTS;
  // The desktop window exists once Wine's desktop process has started; this
  // thread is attached to the desktop from now on.
  if (GetDesktopWindow() == nullptr) return fail("no desktop window");
  if (!touch(ready)) return fail("cannot create READY_FILE");
  if (another) return 0;
  Sleep(seconds * 1000);
  return 0;
}
