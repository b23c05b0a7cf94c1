#pragma once
// The "현재:" lines of the volume cards: the actual level and mute state of
// the six endpoints the device combos stand for, read on a worker. Only the
// newest read is shown; a request while a read runs is served right after it;
// and a read counts as running only until its worker ends, so that an
// observation that never arrives cannot stop the lines for good.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "audio/volume.h"
#include "settings_window/devices_page/volume_editor.h"

namespace tonvari::settings_window {

// One line: "현재: 미연결" without an endpoint, "현재: 읽기 실패" when it
// cannot be read, else "현재: 75% · 음소거 해제" (or "· 음소거").
std::string actualVolumeText(const std::string& endpointID,
                             const std::function<audio::EndpointAudioState(const std::string&)>& read);
// The six lines, one per row k.
std::array<std::string, kVolumeRows> actualVolumeTexts(
    const std::array<std::string, kVolumeRows>& endpointIDs,
    const std::function<audio::EndpointAudioState(const std::string&)>& read);

// The reads' bookkeeping on the window thread; the worker holds `running()`.
class VolumeReadTracker {
 public:
  // A request for a read: the generation rises; while a read runs the request
  // is remembered and none is returned; otherwise the read is marked running
  // and its generation returned (the caller starts its worker).
  std::optional<uint64_t> request();
  // The caller could not start the worker of `request`'s read.
  void startFailed();
  // Whether an observation of `generation` is the newest and is shown.
  bool current(uint64_t generation) const { return generation == generation_; }
  // After a 0x8055 was handled: whether a remembered request is due now (no
  // read runs any more); clears it then.
  bool takeReadAgain();

  uint64_t generation() const { return generation_; }
  bool inFlight() const { return running_->load(); }
  bool readAgainPending() const { return readAgain_; }
  // The flag the worker clears when it ends, whatever became of its result.
  std::shared_ptr<std::atomic<bool>> running() const { return running_; }

 private:
  uint64_t generation_ = 0;
  bool readAgain_ = false;
  std::shared_ptr<std::atomic<bool>> running_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace tonvari::settings_window
