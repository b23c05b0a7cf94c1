// Named mutexes over kernel32.

#include "platform/instance.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_support.h"

#include <utility>

namespace tonvari::platform {

// A name already in use is still a success: the handle then refers to the existing mutex and the
// flag says so. FALSE means the caller does not own the mutex on return.
Result<NamedMutex> createNamedMutex(std::string_view name) {
  static const win32::SystemFunction<decltype(&::CreateMutexW)> createMutexW(L"kernel32.dll", "CreateMutexW");
  if (!createMutexW) return createMutexW.bindError();
  const std::wstring wname = win32::toWide(name);
  HANDLE h = createMutexW(nullptr, FALSE, wname.c_str());
  // Read at once: the next call may overwrite it.
  const DWORD err = GetLastError();
  if (h == nullptr) return win32::systemError(err);
  return NamedMutex{reinterpret_cast<uintptr_t>(h), err == ERROR_ALREADY_EXISTS};
}

void NamedMutex::close() {
  // The member is zeroed before the handle is closed, so a second close() does nothing.
  if (const uintptr_t handle = std::exchange(handle_, 0)) CloseHandle(reinterpret_cast<HANDLE>(handle));
}

}  // namespace tonvari::platform
