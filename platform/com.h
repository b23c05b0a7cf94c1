#pragma once
// COM for the callers of the platform interfaces: the single-threaded
// apartment of one call or one registration, and the error text of a failed
// COM call.

#include <cstdint>
#include <string_view>
#include <utility>

#include "platform/audio.h"
#include "support/error.h"
#include "support/format.h"

namespace tonvari::platform {

// "%s 실패 (HRESULT=0x%08X)": the operation that failed and its HRESULT.
inline Error hresultError(std::string_view operation, HResult hr) {
  return errorf("%s 실패 (HRESULT=0x%08X)", operation, static_cast<uint32_t>(hr));
}

// The single-threaded apartment of this thread, entered on construction and
// left when the owner goes (or at leave()), only when entering succeeded
// (S_OK or S_FALSE). Moved, never copied. The audio calls enter it through
// coInitializeApartment, the shell links through shellCoInitialize.
class ScopedApartment {
 public:
  using Enter = HResult (*)();
  using Leave = void (*)();

  explicit ScopedApartment(Enter enter = coInitializeApartment, Leave leave = coUninitialize)
      : hr_(enter()), leave_(leave) {}
  ScopedApartment(ScopedApartment&& o) noexcept : hr_(o.hr_), leave_(std::exchange(o.leave_, nullptr)) {}
  ScopedApartment& operator=(ScopedApartment&& o) noexcept {
    if (this != &o) {
      leave();
      hr_ = o.hr_;
      leave_ = std::exchange(o.leave_, nullptr);
    }
    return *this;
  }
  ScopedApartment(const ScopedApartment&) = delete;
  ScopedApartment& operator=(const ScopedApartment&) = delete;
  ~ScopedApartment() { leave(); }

  // What entering returned.
  HResult result() const { return hr_; }
  bool entered() const { return leave_ != nullptr && (hr_ == kS_OK || hr_ == kS_FALSE); }
  // Leaves the apartment now when it was entered; later calls do nothing.
  void leave() {
    if (entered()) std::exchange(leave_, nullptr)();
    leave_ = nullptr;
  }

 private:
  HResult hr_;
  Leave leave_;
};

}  // namespace tonvari::platform
