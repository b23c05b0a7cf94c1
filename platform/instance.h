#pragma once
// Named mutexes that mark a running instance.

#include <cstdint>
#include <string_view>
#include <utility>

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

// A named mutex owned by the thread that took it, released and closed when
// the owner goes (on that thread). Moved, never copied.
class HeldNamedMutex {
 public:
  HeldNamedMutex() = default;
  HeldNamedMutex(HeldNamedMutex&& o) noexcept : handle_(std::exchange(o.handle_, 0)) {}
  HeldNamedMutex& operator=(HeldNamedMutex&& o) noexcept {
    if (this != &o) {
      release();
      handle_ = std::exchange(o.handle_, 0);
    }
    return *this;
  }
  HeldNamedMutex(const HeldNamedMutex&) = delete;
  HeldNamedMutex& operator=(const HeldNamedMutex&) = delete;
  ~HeldNamedMutex() { release(); }

  explicit operator bool() const { return handle_ != 0; }
  // ReleaseMutex and CloseHandle, once.
  void release();

 private:
  friend Result<HeldNamedMutex> holdNamedMutex(std::string_view name, int64_t timeoutMillis);
  explicit HeldNamedMutex(intptr_t handle) : handle_(handle) {}

  intptr_t handle_ = 0;
};

// Opens or creates the mutex `name` (CreateMutexW) and waits up to
// `timeoutMillis` to own it (WaitForSingleObject). A mutex whose owner ended
// without releasing it (WAIT_ABANDONED) is owned all the same: its holder was
// killed, and the caller finishes what it left. A wait that reaches its limit
// is an error of kind timedOut. The native build's mutexes are lock files of
// the same name in the system's temporary folder, shared by every process.
Result<HeldNamedMutex> holdNamedMutex(std::string_view name, int64_t timeoutMillis);

}  // namespace tonvari::platform
