// Notepad for the user log and the sound control panel: the copies in the
// system folder, so that none beside the program or in the current folder is
// started instead.
#include "platform/shell_open.h"

#include "platform/win32/win32.h"
#include "platform/system.h"
#include "platform/win32/win32_support.h"

namespace tonvari::platform {

namespace {

// `program` in the system folder; the bare name when the folder is unknown.
std::string inSystemFolder(const std::string& program) {
  wchar_t folder[MAX_PATH + 1] = {};
  const UINT n = GetSystemDirectoryW(folder, MAX_PATH + 1);
  if (n > 0 && n <= MAX_PATH) return win32::fromWide(std::wstring_view(folder, n)) + "\\" + program;
  return program;
}

}  // namespace

Error openWithNotepad(const std::string& path) { return startSystemProgram("notepad.exe", {path}); }

Error startSystemProgram(const std::string& program, const std::vector<std::string>& args) {
  Result<ChildProcess> child = startProcess(inSystemFolder(program), args, "");
  if (!child.ok()) return child.error();
  return Error();  // not waited for: the owner just lets go of it
}

}  // namespace tonvari::platform
