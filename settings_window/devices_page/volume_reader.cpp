/*
 * Words what a reader callback reports for each endpoint and decides when the next read may start.
 * A request made during a read only raises the generation and is remembered. Once the worker has
 * cleared the shared running flag, takeReadAgain reports that request a single time, and the
 * caller then calls request again.
 */
#include "settings_window/devices_page/volume_reader.h"

#include "support/format.h"

namespace tonvari::settings_window {

std::string actualVolumeText(const std::string& endpointID,
                             const std::function<audio::EndpointAudioState(const std::string&)>& read) {
  if (endpointID.empty()) return "현재: 미연결";
  const audio::EndpointAudioState s = read(endpointID);
  if (s.error) return "현재: 읽기 실패";
  return format("현재: %d%% · %s", s.actual, s.muted ? "음소거" : "음소거 해제");
}

std::array<std::string, kVolumeRows> actualVolumeTexts(
    const std::array<std::string, kVolumeRows>& endpointIDs,
    const std::function<audio::EndpointAudioState(const std::string&)>& read) {
  std::array<std::string, kVolumeRows> texts;
  for (size_t k = 0; k < texts.size(); ++k) texts[k] = actualVolumeText(endpointIDs[k], read);
  return texts;
}

std::optional<uint64_t> VolumeReadTracker::request() {
  // Raised even when no read starts, so the result of the running read is no longer current.
  ++generation_;
  if (running_->load()) {
    readAgain_ = true;
    return std::nullopt;
  }
  running_->store(true);
  return generation_;
}

void VolumeReadTracker::startFailed() { running_->store(false); }

bool VolumeReadTracker::takeReadAgain() {
  // While a read runs the remembered request stays set, so asking too early does not lose it.
  if (!readAgain_ || running_->load()) return false;
  readAgain_ = false;
  return true;
}

}  // namespace tonvari::settings_window
