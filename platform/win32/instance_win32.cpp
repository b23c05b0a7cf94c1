// Named mutexes over kernel32.

#include "platform/win32/win32.h"
#include "platform/instance.h"
#include "platform/win32/win32_support.h"

#include <algorithm>
#include <string>
#include <utility>

namespace tonvari::platform {

// Creates or opens the mutex without taking ownership (FALSE); the flag in the result tells
// whether the name already existed.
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

// The exchange empties handle_ first, so a second call does nothing.
void NamedMutex::close() {
  if (const uintptr_t handle = std::exchange(handle_, 0)) CloseHandle(reinterpret_cast<HANDLE>(handle));
}

}  // namespace tonvari::platform

namespace tonvari::platform {

Result<HeldNamedMutex> holdNamedMutex(std::string_view name, int64_t timeoutMillis) {
  const std::wstring wname = win32::toWide(name);
  HANDLE h = CreateMutexW(nullptr, FALSE, wname.c_str());
  if (h == nullptr) return win32::lastSystemError();
  // A negative timeout waits without limit, 0 only polls, and larger values are capped: 3000000000
  // becomes 2147483647 ms.
  const DWORD wait = timeoutMillis < 0 ? INFINITE : static_cast<DWORD>(std::min<int64_t>(timeoutMillis, 0x7FFFFFFF));
  const DWORD got = WaitForSingleObject(h, wait);
  // WAIT_ABANDONED also grants ownership: the previous owner's thread ended without releasing the
  // mutex.
  if (got == WAIT_OBJECT_0 || got == WAIT_ABANDONED) return HeldNamedMutex(reinterpret_cast<intptr_t>(h));
  // Read before CloseHandle, which may overwrite it.
  const DWORD err = GetLastError();
  CloseHandle(h);
  if (got == WAIT_TIMEOUT) return Error("wait " + std::string(name) + ": timed out", ErrorKind::timedOut);
  return win32::systemError(err);
}

// Must run on the thread that acquired the mutex, since Windows lets only the owning thread
// release it.
void HeldNamedMutex::release() {
  if (const intptr_t handle = std::exchange(handle_, 0)) {
    ReleaseMutex(reinterpret_cast<HANDLE>(handle));
    CloseHandle(reinterpret_cast<HANDLE>(handle));
  }
}

}  // namespace tonvari::platform
