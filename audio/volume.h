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
enum class volumeTrigger : int {
  manualOrAgent = 0,  // command line, agent, settings window
  programStart = 1,   // start-up mode applied when the switcher starts
  userSwitch = 2,     // a switcher button
};
std::string volumeTriggerName(volumeTrigger t);

struct endpointAudioState {
  int actual = 0;  // percent
  bool muted = false;
  Error error;
};

// (endpoint id, volume or none, mute policy) -> the state read back.
using audioStateSetter =
    std::function<endpointAudioState(const std::string& id, std::optional<int64_t> volume, const std::string& policy)>;

struct audioStatesResult {
  std::string text;  // the results joined with " · "
  Error error;       // the failures joined with " · ", if any
};

audioStatesResult applyModeAudioStatesWithSetter(const std::string& mode, const AudioDevice* output,
                                                 const AudioDevice* input,
                                                 const std::optional<VolumeSettings>& settings, volumeTrigger trigger,
                                                 bool automaticInput, const audioStateSetter& setter);

endpointAudioState setEndpointAudioState(const std::string& id, std::optional<int64_t> volume,
                                         const std::string& policy);
endpointAudioState readEndpointAudioState(const std::string& id);

// An opened endpoint volume: releasing it releases the volume interface, then
// the enumerator (unless it is the thread's session's), then leaves the
// apartment when opening entered it. It must
// be released on the thread that opened it.
class openedEndpointVolume {
 public:
  openedEndpointVolume() = default;
  openedEndpointVolume(const openedEndpointVolume&) = delete;
  openedEndpointVolume& operator=(const openedEndpointVolume&) = delete;
  openedEndpointVolume(openedEndpointVolume&&) noexcept;
  openedEndpointVolume& operator=(openedEndpointVolume&&) noexcept;
  ~openedEndpointVolume() { release(); }

  platform::AudioEndpointVolume& volume() { return *volume_; }
  void release();

 private:
  friend Result<std::unique_ptr<openedEndpointVolume>> openEndpointVolume(const std::string& id);
  // Declared first, so that it is left after the objects below are released.
  platform::ScopedApartment apartment_;  // entered on construction
  comLease<platform::AudioDeviceEnumerator> enumerator_;
  std::unique_ptr<platform::AudioEndpointVolume> volume_;
};

Result<std::unique_ptr<openedEndpointVolume>> openEndpointVolume(const std::string& id);
endpointAudioState readEndpointVolumeState(platform::AudioEndpointVolume& volume);

// The percent shown for a scalar: scalar x 100, halves away from zero.
int volumePercent(float scalar);

}  // namespace tonvari::audio
