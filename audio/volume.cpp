/*
 * Applies a mode's stored volume and mute to its output and input endpoints and reads the
 * resulting state back. applyModeAudioStatesWithSetter turns the settings into at most one setter
 * call per direction and gathers separate texts for what worked and what failed;
 * setEndpointAudioState has the signature such a setter needs. Setting and reading both go through
 * openEndpointVolume, whose result owns the COM apartment, the enumerator and the volume interface
 * and must stay alive while the interface is used. Errors travel inside EndpointAudioState, so one
 * direction failing does not stop the other.
 */
#include "audio/volume.h"

#include <cmath>
#include <vector>

#include "core/diagnostic_log.h"
#include "core/operation.h"
#include "core/records.h"
#include "platform/com.h"
#include "platform/system.h"

namespace tonvari::audio {

std::string volumeTriggerName(VolumeTrigger t) {
  switch (t) {
    case VolumeTrigger::manualOrAgent: return "manual_or_agent";
    case VolumeTrigger::programStart: return "program_start";
    case VolumeTrigger::userSwitch: return "user_switch";
  }
  // Reached only by a value outside the enumerators, such as one cast from an int.
  return "manual_or_agent";
}

// A float times 100 is exact in double, so only lround rounds: 0.125f gives 12.5 and then 13.
int volumePercent(float scalar) { return static_cast<int>(std::lround(static_cast<double>(scalar) * 100.0)); }

namespace {

// One direction's work for the apply loop. `device` is borrowed from the caller and is null when
// the mode has no such endpoint; `name` goes into the returned texts, `recordName` into the logs.
struct Direction {
  const char* name;  // "출력" or "마이크"
  const char* recordName;
  const AudioDevice* device;
  std::optional<int64_t> volume;
  std::string policy;
  bool isInput;
};

void joinTo(std::string& out, const std::string& part) {
  if (!out.empty()) out += " · ";
  out += part;
}

}  // namespace

AudioStatesResult applyModeAudioStatesWithSetter(const std::string& mode, const AudioDevice* output,
                                                 const AudioDevice* input,
                                                 const std::optional<VolumeSettings>& settings, VolumeTrigger trigger,
                                                 bool automaticInput, const AudioStateSetter& setter) {
  // Validation covers the entries of all modes and comes before the trigger checks, so a bad "usb"
  // entry fails an apply of "speaker" before any setter call.
  if (Error e = validateVolumeSettings(settings)) return {"", e};
  if (!settings) return {};
  // An unset flag counts as yes: only an explicit false stops a start or switch apply, and
  // manualOrAgent ignores both flags.
  if (trigger == VolumeTrigger::programStart && settings->ApplyOnStart && !*settings->ApplyOnStart) return {};
  if (trigger == VolumeTrigger::userSwitch && settings->ApplyOnSwitch && !*settings->ApplyOnSwitch) return {};

  auto entry = [&](const char* key) -> const ModeVolume* {
    auto it = settings->Modes.find(key);
    return it == settings->Modes.end() ? nullptr : &it->second;
  };
  // "earset" has no entry of its own, as validateVolumeSettings refuses that key. It takes the
  // output from the speaker entry and the input from the headset entry.
  const ModeVolume* outValues = mode == "earset" ? entry("speaker") : entry(mode.c_str());
  const ModeVolume* inValues = mode == "earset" ? entry("headset") : entry(mode.c_str());

  std::vector<Direction> directions = {
      {"출력", "output", output, outValues ? outValues->Output : std::nullopt,
       outValues ? outValues->OutputMute : std::string(), false},
      {"마이크", "input", input, inValues ? inValues->Input : std::nullopt,
       inValues ? inValues->InputMute : std::string(), true},
  };

  std::string results;
  std::string failures;
  for (Direction& d : directions) {
    // A level without a policy also unmutes; otherwise a muted endpoint would take the new level
    // and stay silent.
    if (d.policy.empty() && d.volume) d.policy = "unmute";
    // Nothing to change here. A level with "keep" does go on to the setter, which then leaves the
    // mute alone.
    if (!d.volume && (d.policy.empty() || d.policy == "keep")) continue;
    if (d.device != nullptr) {
      const EndpointAudioState state = setter(d.device->ID, d.volume, d.policy);
      const std::string requested = d.volume ? std::to_string(*d.volume) : "unchanged";
      core::appendDiagnosticLog(
          "audio_state.apply mode=%s direction=%s volume=%v actual=%d mute_policy=%s muted=%t error=%q", mode,
          d.recordName, requested, state.actual, d.policy, state.muted, state.error.text());
      json::Value fields = json::Value::object();
      fields.set("mode", mode);
      fields.set("direction", d.recordName);
      // The record holds a number when a level was asked for and the text "unchanged" otherwise,
      // so its readers must accept both types.
      if (d.volume) fields.set("requested", *d.volume);
      else fields.set("requested", "unchanged");
      fields.set("actual", state.actual);
      fields.set("mute_policy", d.policy);
      fields.set("muted", state.muted);
      fields.set("error", core::audioShort(state.error.text()));
      core::audioDiagnosticRecord("app.volume", core::currentAudioOperation(), platform::now(), fields);
      if (state.error) {
        joinTo(failures, std::string(d.name) + ": " + state.error.text());
      } else {
        joinTo(results, format("%s %d%% · 음소거 %s", d.name, state.actual, state.muted ? "켜짐" : "해제"));
      }
    } else if (d.isInput && automaticInput) {
      // With automatic input a missing microphone is an expected outcome, told in the results and
      // recorded. A missing output, or a missing input that is not automatic, is a failure below.
      joinTo(results, "마이크 자동 감지: 대상 없음 · 입력 볼륨·음소거 적용 건너뜀");
      json::Value fields = json::Value::object();
      fields.set("mode", mode);
      fields.set("reason", "automatic_input_not_detected");
      core::audioDiagnosticRecord("app.input_skipped", core::currentAudioOperation(), platform::now(), fields);
    } else {
      joinTo(failures, std::string(d.name) + " 장치 없음 · 상태 적용 못함");
    }
  }
  if (!failures.empty()) return {results, Error(failures)};
  return {results, Error()};
}

OpenedEndpointVolume::OpenedEndpointVolume(OpenedEndpointVolume&& o) noexcept
    : apartment_(std::move(o.apartment_)), enumerator_(std::move(o.enumerator_)), volume_(std::move(o.volume_)) {}

OpenedEndpointVolume& OpenedEndpointVolume::operator=(OpenedEndpointVolume&& o) noexcept {
  if (this != &o) {
    // The old interfaces must go before apartment_ is overwritten, since they belong to the
    // apartment they were opened in.
    release();
    apartment_ = std::move(o.apartment_);
    enumerator_ = std::move(o.enumerator_);
    volume_ = std::move(o.volume_);
  }
  return *this;
}

void OpenedEndpointVolume::release() {
  volume_.reset();
  enumerator_.reset();
  apartment_.leave();
}

Result<std::unique_ptr<OpenedEndpointVolume>> openEndpointVolume(const std::string& id) {
  // Entering the apartment is the first step; from here every way out
  // releases what was taken, in reverse order. A thread in another apartment
  // (RPC_E_CHANGED_MODE) goes on without leaving it later.
  auto opened = std::make_unique<OpenedEndpointVolume>();
  // The apartment was entered when make_unique built the object; this only reads the outcome.
  const platform::HResult init = opened->apartment_.result();
  if (!platform::succeeded(init) && init != platform::kRPC_E_CHANGED_MODE) {
    return platform::hresultError("볼륨 COM 초기화", init);
  }
  platform::HResult hr = leaseDeviceEnumerator(opened->enumerator_);
  if (!platform::succeeded(hr) || !opened->enumerator_) {
    // A call can succeed and still hand back nothing. That is reported as E_POINTER, as the error
    // would otherwise carry a success code; the next two steps do the same.
    return platform::hresultError("볼륨 장치 검색", platform::succeeded(hr) ? platform::kE_POINTER : hr);
  }
  std::unique_ptr<platform::AudioEndpoint> device;
  hr = opened->enumerator_->getDevice(id, device);
  if (!platform::succeeded(hr) || !device) {
    return platform::hresultError("볼륨 대상 장치", platform::succeeded(hr) ? platform::kE_POINTER : hr);
  }
  hr = device->activateEndpointVolume(opened->volume_);
  if (!platform::succeeded(hr) || !opened->volume_) {
    return platform::hresultError("장치 볼륨 제어 활성화", platform::succeeded(hr) ? platform::kE_POINTER : hr);
  }
  device.reset();
  return opened;
}

// Fills in level and mute only after both reads succeed, so a failed mute read returns 0 and false
// with the error.
EndpointAudioState readEndpointVolumeState(platform::AudioEndpointVolume& volume) {
  EndpointAudioState state;
  float level = 0;
  platform::HResult hr = volume.getMasterVolumeLevelScalar(level);
  if (!platform::succeeded(hr)) {
    state.error = platform::hresultError("장치 볼륨 읽기", hr);
    return state;
  }
  bool muted = false;
  hr = volume.getMute(muted);
  if (!platform::succeeded(hr)) {
    state.error = platform::hresultError("장치 음소거 읽기", hr);
    return state;
  }
  state.actual = volumePercent(level);
  state.muted = muted;
  return state;
}

// Checks the arguments before any COM work, sets the level, then the mute, and reads both back, so
// the caller gets what the endpoint reports and not what was asked. Nothing is undone: if the mute
// step fails, a level already set stays.
EndpointAudioState setEndpointAudioState(const std::string& id, std::optional<int64_t> volume,
                                         const std::string& policy) {
  EndpointAudioState state;
  if (volume && (*volume < 0 || *volume > 100)) {
    state.error = Error("볼륨 범위 오류");
    return state;
  }
  if (!policy.empty() && policy != "keep" && policy != "mute" && policy != "unmute") {
    state.error = Error("음소거 정책 오류");
    return state;
  }
  Result<std::unique_ptr<OpenedEndpointVolume>> opened = openEndpointVolume(id);
  if (!opened.ok()) {
    state.error = opened.error();
    return state;
  }
  // This reference points into `opened`, which must stay in scope until the final read.
  platform::AudioEndpointVolume& v = (*opened)->volume();
  if (volume) {
    const platform::HResult hr = v.setMasterVolumeLevelScalar(static_cast<float>(*volume) / 100.0f);
    if (!platform::succeeded(hr)) {
      state.error = platform::hresultError("장치 볼륨 설정", hr);
      return state;
    }
  }
  if (policy == "mute" || policy == "unmute") {
    const platform::HResult hr = v.setMute(policy == "mute");
    if (!platform::succeeded(hr)) {
      state.error = platform::hresultError("장치 음소거 설정", hr);
      return state;
    }
  }
  return readEndpointVolumeState(v);
}

EndpointAudioState readEndpointAudioState(const std::string& id) {
  Result<std::unique_ptr<OpenedEndpointVolume>> opened = openEndpointVolume(id);
  if (!opened.ok()) {
    EndpointAudioState state;
    state.error = opened.error();
    return state;
  }
  return readEndpointVolumeState((*opened)->volume());
}

}  // namespace tonvari::audio
