// The child of the process tests: writes its current directory and then each
// argument after the output file, one a line in UTF-8, to the file named by
// its first argument, and exits with code 7. The arguments are parsed with
// CommandLineToArgvW, the parser Tonvari.exe itself uses.

// <windows.h> first: the other system headers build on it.
#include "platform/win32/win32.h"
#include <shellapi.h>

#include <string>

#include "platform/win32/win32_support.h"

using tonvari::platform::win32::fromWide;

int wmain(int, wchar_t**) {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc < 2) return 2;
  wchar_t dir[MAX_PATH * 4];
  const DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(std::size(dir)), dir);
  std::string text = fromWide(std::wstring_view(dir, n < std::size(dir) ? n : 0)) + "\n";
  for (int i = 2; i < argc; ++i) text += fromWide(argv[i]) + "\n";
  HANDLE f = CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  LocalFree(argv);
  if (f == INVALID_HANDLE_VALUE) return 2;
  DWORD written = 0;
  const BOOL ok = WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(f);
  return ok && written == text.size() ? 7 : 2;
}
