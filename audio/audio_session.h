#pragma once
// The COM objects one command shares. A command that scans, switches, verifies
// and sets volumes opens one session on its thread; every audio call on that
// thread then uses the session's apartment, device enumerator and
// policy-configuration object instead of making its own, so that the
// apartment (and with it the audio DLLs) is entered once and left once. A call
// on a thread without a session makes and releases its own objects as before.

#include <memory>
#include <utility>

#include "platform/audio.h"
#include "platform/com.h"

namespace tonvari::audio {

class AudioSession {
 public:
  // Enters the apartment and becomes this thread's session until destroyed.
  // A session whose apartment could not be entered shares nothing.
  AudioSession();
  // Releases the policy object and the enumerator, then leaves the apartment.
  ~AudioSession();
  AudioSession(const AudioSession&) = delete;
  AudioSession& operator=(const AudioSession&) = delete;

  // The session's objects, made at their first use. A failed creation is
  // answered with its HRESULT and tried again at the next use.
  platform::HResult deviceEnumerator(platform::AudioDeviceEnumerator*& out);
  platform::HResult policyConfig(platform::AudioPolicyConfig*& out);

 private:
  // Declared first, so that it is left after the objects below are released.
  platform::ScopedApartment apartment_;
  std::unique_ptr<platform::AudioDeviceEnumerator> enumerator_;
  std::unique_ptr<platform::AudioPolicyConfig> policy_;
  AudioSession* previous_ = nullptr;
  bool active_ = false;
};

// The session open on this thread, or null.
AudioSession* currentAudioSession();

// A COM object for one call: the session's when this thread has one, else the
// call's own, released with the lease.
template <class T>
class ComLease {
 public:
  ComLease() = default;
  ComLease(ComLease&& o) noexcept : own_(std::move(o.own_)), object_(std::exchange(o.object_, nullptr)) {}
  ComLease& operator=(ComLease&& o) noexcept {
    if (this != &o) {
      own_ = std::move(o.own_);
      object_ = std::exchange(o.object_, nullptr);
    }
    return *this;
  }
  ComLease(const ComLease&) = delete;
  ComLease& operator=(const ComLease&) = delete;

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }
  void reset() {
    object_ = nullptr;
    own_.reset();
  }
  void borrow(T* object) {
    own_.reset();
    object_ = object;
  }
  void adopt(std::unique_ptr<T> object) {
    own_ = std::move(object);
    object_ = own_.get();
  }

 private:
  std::unique_ptr<T> own_;
  T* object_ = nullptr;
};

// CoCreateInstance of the device enumerator, or the session's.
platform::HResult leaseDeviceEnumerator(ComLease<platform::AudioDeviceEnumerator>& out);
// CoCreateInstance of the policy-configuration object, or the session's.
platform::HResult leasePolicyConfig(ComLease<platform::AudioPolicyConfig>& out);

}  // namespace tonvari::audio
