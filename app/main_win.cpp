// The process entry of the Windows executable. The command line is read as
// UTF-16 (the narrow argv arrives in the ANSI code page and loses Korean) and
// handed on in UTF-8.

// <windows.h> first: the other system headers build on it.
#include "platform/win32/win32.h"
#include <shellapi.h>

#include <string>
#include <vector>

#include "app/main.h"
#include "platform/win32/win32_support.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  using CommandLineToArgv = LPWSTR*(WINAPI*)(LPCWSTR, int*);
  static const tonvari::platform::win32::SystemFunction<CommandLineToArgv> commandLineToArgvW(L"shell32.dll",
                                                                                              "CommandLineToArgvW");
  if (!commandLineToArgvW) return 1;
  int argc = 0;
  LPWSTR* argv = commandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr) return 1;
  std::vector<std::string> args;
  args.reserve(static_cast<size_t>(argc));
  for (int i = 0; i < argc; ++i) args.push_back(tonvari::platform::win32::fromWide(argv[i]));
  LocalFree(argv);
  return tonvari::app::runProcess(std::move(args));
}
