// Notepad for the user log: the copy in the system folder, so that no
// notepad.exe beside the program or in the current folder is started instead.
#include "platform/shell_open.h"

#include "platform/system.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_support.h"

namespace tonvari::platform {

Error openWithNotepad(const std::string& path) {
  wchar_t folder[MAX_PATH + 1] = {};
  const UINT n = GetSystemDirectoryW(folder, MAX_PATH + 1);
  std::string notepad = "notepad.exe";
  if (n > 0 && n <= MAX_PATH) notepad = win32::fromWide(std::wstring_view(folder, n)) + "\\notepad.exe";
  Result<ChildProcess> child = startProcess(notepad, {path}, "");
  if (!child.ok()) return child.error();
  return Error();  // Notepad is not waited for: the owner just lets go of it
}

}  // namespace tonvari::platform
