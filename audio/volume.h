#pragma once
// Per-mode volume and mute applied to a mode's endpoints, and reading them back.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "audio/audio_session.h"
#include "audio/device.h"
#include "config/config.h"
#include "platform/audio.h"
#include "platform/com.h"
#include "support/error.h"

namespace tonvari::audio {

// Why an apply happens; decides whether volume settings apply.
enum class VolumeTrigger : int {
  manualOrAgent = 0,  // command line, agent, settings window
  programStart = 1,   // start-up mode applied when the switcher starts
  userSwitch = 2,     // a switcher button
};
std::string volumeTriggerName(VolumeTrigger t);

struct EndpointAudioState {
  int actual = 0;  // percent
  bool muted = false;
  Error error;
};

// (endpoint id, volume or none, mute policy) -> the state read back.
using AudioStateSetter =
    std::function<EndpointAudioState(const std::string& id, std::optional<int64_t> volume, const std::string& policy)>;

struct AudioStatesResult {
  std::string text;  // the results joined with " · "
  Error error;       // the failures joined with " · ", if any
};

AudioStatesResult applyModeAudioStatesWithSetter(const std::string& mode, const AudioDevice* output,
                                                 const AudioDevice* input,
                                                 const std::optional<VolumeSettings>& settings, VolumeTrigger trigger,
                                                 bool automaticInput, const AudioStateSetter& setter);

EndpointAudioState setEndpointAudioState(const std::string& id, std::optional<int64_t> volume,
                                         const std::string& policy);
EndpointAudioState readEndpointAudioState(const std::string& id);

// An opened endpoint volume: releasing it releases the volume interface, then
// the enumerator (unless it is the thread's session's), then leaves the
// apartment when opening entered it. It must
// be released on the thread that opened it.
class OpenedEndpointVolume {
 public:
  OpenedEndpointVolume() = default;
  OpenedEndpointVolume(const OpenedEndpointVolume&) = delete;
  OpenedEndpointVolume& operator=(const OpenedEndpointVolume&) = delete;
  OpenedEndpointVolume(OpenedEndpointVolume&&) noexcept;
  OpenedEndpointVolume& operator=(OpenedEndpointVolume&&) noexcept;
  ~OpenedEndpointVolume() { release(); }

  platform::AudioEndpointVolume& volume() { return *volume_; }
  void release();

 private:
  friend Result<std::unique_ptr<OpenedEndpointVolume>> openEndpointVolume(const std::string& id);
  // Declared first, so that it is left after the objects below are released.
  platform::ScopedApartment apartment_;  // entered on construction
  ComLease<platform::AudioDeviceEnumerator> enumerator_;
  std::unique_ptr<platform::AudioEndpointVolume> volume_;
};

Result<std::unique_ptr<OpenedEndpointVolume>> openEndpointVolume(const std::string& id);
EndpointAudioState readEndpointVolumeState(platform::AudioEndpointVolume& volume);

// The percent shown for a scalar: scalar x 100, halves away from zero.
int volumePercent(float scalar);

}  // namespace tonvari::audio
