#pragma once
// COM helpers shared by the audio operations: the apartment of one call and
// the error text of a failed call.

#include <cstdint>
#include <string_view>

#include "platform/audio.h"
#include "support/error.h"
#include "support/format.h"

namespace tonvari::audio {

// "%s 실패 (HRESULT=0x%08X)": the operation that failed and its HRESULT.
inline Error hresultError(std::string_view operation, platform::HResult hr) {
  return errorf("%s 실패 (HRESULT=0x%08X)", operation, static_cast<uint32_t>(hr));
}

// The single-threaded apartment of one call on this thread, left on the way
// out only when entering it succeeded (S_OK or S_FALSE).
class ScopedApartment {
 public:
  ScopedApartment() : hr_(platform::coInitializeApartment()) {}
  ~ScopedApartment() {
    if (hr_ == platform::kS_OK || hr_ == platform::kS_FALSE) platform::coUninitialize();
  }
  ScopedApartment(const ScopedApartment&) = delete;
  ScopedApartment& operator=(const ScopedApartment&) = delete;
  platform::HResult result() const { return hr_; }
  bool entered() const { return hr_ == platform::kS_OK || hr_ == platform::kS_FALSE; }

 private:
  platform::HResult hr_;
};

}  // namespace tonvari::audio
