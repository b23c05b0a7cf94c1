#pragma once
// Named mutexes that mark a running instance.

#include <cstdint>
#include <string_view>

#include "support/error.h"

namespace tonvari::platform {

// An open named mutex; its handle is closed when the owner goes. Moved, never
// copied.
class NamedMutex {
 public:
  NamedMutex() = default;
  NamedMutex(NamedMutex&& o) noexcept : handle_(o.handle_), alreadyExisted_(o.alreadyExisted_) { o.handle_ = 0; }
  NamedMutex& operator=(NamedMutex&& o) noexcept {
    if (this != &o) {
      close();
      handle_ = o.handle_, alreadyExisted_ = o.alreadyExisted_;
      o.handle_ = 0;
    }
    return *this;
  }
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;
  ~NamedMutex() { close(); }

  // Whether a handle is held (always, in a successful result, until close).
  explicit operator bool() const { return handle_ != 0; }
  // ERROR_ALREADY_EXISTS (183) was reported when it was created.
  bool alreadyExisted() const { return alreadyExisted_; }
  // CloseHandle, once.
  void close();

 private:
  friend Result<NamedMutex> createNamedMutex(std::string_view name);
  NamedMutex(uintptr_t handle, bool alreadyExisted) : handle_(handle), alreadyExisted_(alreadyExisted) {}

  uintptr_t handle_ = 0;
  bool alreadyExisted_ = false;
};

// CreateMutexW(no security attributes, not initially owned, name). A missing
// handle is an error whose text is the system's text for the failure.
Result<NamedMutex> createNamedMutex(std::string_view name);

}  // namespace tonvari::platform
