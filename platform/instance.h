#pragma once
// Named mutexes that mark a running instance.

#include <cstdint>
#include <string_view>

#include "support/error.h"

namespace tonvari::platform {

struct NamedMutex {
  uintptr_t handle = 0;        // never 0 in a successful result
  bool alreadyExisted = false; // ERROR_ALREADY_EXISTS (183) was reported
};

// CreateMutexW(no security attributes, not initially owned, name). A missing
// handle is an error whose text is the system's text for the failure.
Result<NamedMutex> createNamedMutex(std::string_view name);
// CloseHandle.
void closeHandle(uintptr_t handle);

}  // namespace tonvari::platform
