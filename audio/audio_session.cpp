/*
 * Keeps a thread-local pointer to the thread's current session and sends every lease through it. A
 * lease borrows the session's object when there is a session and otherwise creates and owns one.
 * Sessions on one thread nest like a stack, so they must be destroyed on the thread that opened
 * them and in reverse order.
 */
#include "audio/audio_session.h"

namespace tonvari::audio {

namespace {

thread_local AudioSession* threadSession = nullptr;

template <class T>
platform::HResult lazily(std::unique_ptr<T>& object, platform::HResult (*create)(std::unique_ptr<T>&), T*& out) {
  out = nullptr;
  if (!object) {
    const platform::HResult hr = create(object);
    if (!platform::succeeded(hr) || !object) {
      // A creation that reports success but yields nothing becomes kE_POINTER, so success from
      // here comes with a non-null pointer. The slot stays empty, which makes the next use try
      // again.
      object.reset();
      return platform::succeeded(hr) ? platform::kE_POINTER : hr;
    }
  }
  out = object.get();
  return platform::kS_OK;
}

template <class T>
platform::HResult lease(ComLease<T>& out, platform::HResult (AudioSession::*shared)(T*&),
                        platform::HResult (*create)(std::unique_ptr<T>&)) {
  out.reset();
  if (AudioSession* session = currentAudioSession()) {
    T* object = nullptr;
    const platform::HResult hr = (session->*shared)(object);
    // After a failed creation object is null, so the lease tests false.
    out.borrow(object);
    return hr;
  }
  std::unique_ptr<T> own;
  const platform::HResult hr = create(own);
  if (platform::succeeded(hr)) out.adopt(std::move(own));
  return hr;
}

}  // namespace

AudioSession::AudioSession() {
  // On a thread that already has another kind of apartment the objects still
  // work there; any other failure leaves every call to make its own.
  active_ = apartment_.entered() || apartment_.result() == platform::kRPC_E_CHANGED_MODE;
  if (active_) {
    previous_ = threadSession;
    threadSession = this;
  }
}

AudioSession::~AudioSession() {
  // Unhooked before the objects go, so that no lease can borrow from a session being torn down.
  if (active_) threadSession = previous_;
  policy_.reset();
  enumerator_.reset();
  apartment_.leave();
}

platform::HResult AudioSession::deviceEnumerator(platform::AudioDeviceEnumerator*& out) {
  return lazily(enumerator_, platform::createDeviceEnumerator, out);
}

platform::HResult AudioSession::policyConfig(platform::AudioPolicyConfig*& out) {
  return lazily(policy_, platform::createPolicyConfig, out);
}

AudioSession* currentAudioSession() { return threadSession; }

platform::HResult leaseDeviceEnumerator(ComLease<platform::AudioDeviceEnumerator>& out) {
  return lease(out, &AudioSession::deviceEnumerator, platform::createDeviceEnumerator);
}

platform::HResult leasePolicyConfig(ComLease<platform::AudioPolicyConfig>& out) {
  return lease(out, &AudioSession::policyConfig, platform::createPolicyConfig);
}

}  // namespace tonvari::audio
