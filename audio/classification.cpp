/*
 * Turns a list of audio endpoints into the device choice for the speaker, headset and USB modes.
 * classify asks bestDeviceExcept for one device per mode and direction; that runs deviceScore over
 * the list, which lower-cases the names into one label, sets a base and hands over to the score
 * function of that mode and direction. The speaker mode is settled first because its picks are
 * left out of the headset search. Nothing is kept between calls, so the result depends on the list
 * and its order. The peer flags must be set before scoring, since several scores read them.
 */
#include "audio/classification.h"

#include "core/diagnostic_log.h"
#include "audio/inventory.h"
#include "support/utf.h"

namespace tonvari::audio {

namespace {

// The word lists are lower case already; `label` is a lower-cased label.
bool labelHas(const std::string& label, std::span<const std::string_view> words) {
  for (std::string_view w : words) {
    if (label.find(w) != std::string::npos) return true;
  }
  return false;
}

bool displayLabel(const AudioDevice& d, const std::string& label) {
  return d.FormFactor == kFormFactorDisplay || labelHas(label, kDisplayWords);
}
bool onboardLabel(const std::string& label) { return labelHas(label, kOnboardWords); }

bool formFactorIs(const AudioDevice& d, uint32_t a) { return d.FormFactor == a; }
bool headphoneFormFactor(const AudioDevice& d) {
  return d.FormFactor == kFormFactorHeadphones || d.FormFactor == kFormFactorHeadset;
}

// USB counts against a device unless its label names an onboard codec. Headphone form factor and
// headphone words are deducted separately, so a device with both loses 700. A USB speaker gets 180
// + 80 - 90 = 170 and can still serve when no onboard speaker scores 340.
int speakerOutputScore(const AudioDevice& d, const std::string& label, int base) {
  const bool onboard = onboardLabel(label);
  int s = formFactorIs(d, kFormFactorSpeakers) ? base + 180 : base;
  if (labelHas(label, kSpeakerWords)) s += 80;
  if (onboard) s += 80;
  if (d.IsUSB && !onboard) s -= 90;
  if (headphoneFormFactor(d)) s -= 350;
  if (labelHas(label, kHeadphoneWords)) s -= 350;
  return s;
}

// The signs add up, so a USB headset that reports the speakers form factor still qualifies: 260
// for the word, 350 for its microphone, 60 for USB and 120 for being external, less 180, gives
// 610.
int headsetOutputScore(const AudioDevice& d, const std::string& label, int base) {
  int s = formFactorIs(d, kFormFactorHeadphones) ? base + 300 : base;
  if (formFactorIs(d, kFormFactorHeadset)) s += 340;
  if (labelHas(label, kHeadphoneWords)) s += 260;
  if (d.HasPeerInput) s += 350;
  if (d.IsUSB) s += 60;
  if (!onboardLabel(label) && !displayLabel(d, label)) s += 120;
  if (formFactorIs(d, kFormFactorSpeakers)) s -= 180;
  return s;
}

int usbOutputScore(const AudioDevice& d, const std::string& label, int base) {
  // USB is in effect required: without it the bonuses below reach at most -1000 + 260 + 220 + 250
  // = -270, under the 500 this mode needs.
  int s = d.IsUSB ? base + 450 : base - 1000;
  if (formFactorIs(d, kFormFactorSpeakers)) s += 260;
  if (labelHas(label, kSpeakerWords)) s += 220;
  if (headphoneFormFactor(d) || labelHas(label, kHeadphoneWords)) s -= 500;
  // A paired input suggests a headset. With one, even a device with both speaker signs stops at
  // 450 + 260 + 220 - 600 = 330.
  s += d.HasPeerInput ? -600 : 250;
  if (onboardLabel(label)) s -= 300;
  return s;
}

int speakerInputScore(const AudioDevice& d, const std::string& label, int base) {
  const bool onboard = onboardLabel(label);
  int s = formFactorIs(d, kFormFactorMicrophone) ? base + 170 : base;
  if (labelHas(label, kMicrophoneWords)) s += 80;
  if (onboard) s += 60;
  if (d.IsUSB && !onboard) s -= 70;
  // Form factor and word share one deduction here, unlike in speakerOutputScore, so a headset
  // microphone loses 220 once.
  if (formFactorIs(d, kFormFactorHeadset) || labelHas(label, kHeadsetOnlyWords)) s -= 220;
  return s;
}

int headsetInputScore(const AudioDevice& d, const std::string& label, int base) {
  int s = formFactorIs(d, kFormFactorHeadset) ? base + 300 : base;
  if (labelHas(label, kHeadsetMicrophoneWords)) s += 250;
  // A paired onboard microphone also gets 350 + 80 = 430 here, enough for the headset mode, so
  // classify has to exclude the microphone the speaker mode took.
  if (d.HasPeerOutput) s += 350;
  if (d.IsUSB) s += 60;
  if (!onboardLabel(label) && !displayLabel(d, label)) s += 120;
  if (formFactorIs(d, kFormFactorMicrophone)) s += 80;
  return s;
}

// The lowest accepted score: bestDeviceExcept also takes a device that exactly equals it. An
// unknown mode gets 20, like the speaker mode.
int threshold(std::string_view mode, int flow) {
  if (mode == "usb") return flow == kFlowOutput ? 500 : 200;
  if (mode == "headset") return 70;
  return 20;
}

std::string nameOf(const std::optional<AudioDevice>& d) { return d ? d->Name : std::string(); }

}  // namespace

// Lower-cases the words as well as the text, which labelHas does not, so the list may be in any
// case. An empty list gives false.
bool containsAny(std::string_view text, std::span<const std::string_view> words) {
  const std::string lower = toLower(text);
  for (std::string_view w : words) {
    if (lower.find(toLower(w)) != std::string::npos) return true;
  }
  return false;
}

// The space keeps the end of one name and the start of the other from running together into a
// listed word.
std::string deviceLabel(const AudioDevice& device) { return toLower(device.Name + " " + device.InterfaceName); }

bool isDisplayDevice(const AudioDevice& device) { return displayLabel(device, deviceLabel(device)); }

bool isVirtualDevice(const AudioDevice& device) { return labelHas(deviceLabel(device), kVirtualWords); }

// Decided by the label alone; IsUSB is not read, so an onboard codec that is not on USB gives true
// as well.
bool isLikelyOnboardUSB(const AudioDevice& device) { return onboardLabel(deviceLabel(device)); }

bool isLikelyExternalAudio(const AudioDevice& device) {
  const std::string label = deviceLabel(device);
  return !onboardLabel(label) && !displayLabel(device, label);
}

// Bonuses total at most 1180 (USB output), so a base of -1200 ends at -20 or lower. An unknown
// mode returns the bare base, 0 or -1200.
int deviceScore(std::string_view mode, int flow, const AudioDevice& device) {
  if (flow != device.Flow) return kScoreImpossible;
  const std::string label = deviceLabel(device);
  // Display and virtual endpoints start so low that no mode reaches its threshold.
  const int base = displayLabel(device, label) || labelHas(label, kVirtualWords) ? -1200 : 0;
  if (flow == kFlowOutput) {
    if (mode == "speaker") return speakerOutputScore(device, label, base);
    if (mode == "headset") return headsetOutputScore(device, label, base);
    if (mode == "usb") return usbOutputScore(device, label, base);
  } else if (flow == kFlowInput) {
    if (mode == "speaker") return speakerInputScore(device, label, base);
    if (mode == "headset") return headsetInputScore(device, label, base);
    if (mode == "usb") return kScoreImpossible;
  }
  return base;
}

std::optional<AudioDevice> bestDeviceExcept(const std::vector<AudioDevice>& devices, std::string_view mode, int flow,
                                            std::string_view excludedID) {
  const AudioDevice* best = nullptr;
  int bestScore = kScoreImpossible;
  for (const AudioDevice& d : devices) {
    if (!excludedID.empty() && equalFold(d.ID, excludedID)) continue;
    const int s = deviceScore(mode, flow, d);
    // Strictly greater, so the earlier device wins a tie and one scoring kScoreImpossible is never
    // picked.
    if (s > bestScore) {
      best = &d;
      bestScore = s;
    }
  }
  // best stays null for an empty list, or when the devices were excluded or impossible.
  if (best == nullptr || bestScore < threshold(mode, flow)) return std::nullopt;
  return *best;
}

DeviceMap classify(const std::vector<AudioDevice>& devices) {
  DeviceMap m;
  m.Speaker.Output = bestDeviceExcept(devices, "speaker", kFlowOutput);
  m.Speaker.Input = bestDeviceExcept(devices, "speaker", kFlowInput);
  // A headset's microphone is not the speaker mode's microphone.
  if (m.Speaker.Input && m.Speaker.Input->HasPeerOutput && isLikelyExternalAudio(*m.Speaker.Input)) {
    // Cleared before the headset search, so this microphone is not excluded there and the headset
    // mode can take it.
    m.Speaker.Input.reset();
  }
  // Without the exclusion, paired onboard speakers could win here with 350 - 180 = 170 against a
  // threshold of 70. With no speaker output the ID is empty and nothing is excluded.
  m.Headset.Output = bestDeviceExcept(devices, "headset", kFlowOutput,
                                      m.Speaker.Output ? std::string_view(m.Speaker.Output->ID) : "");
  m.Headset.Input = bestDeviceExcept(devices, "headset", kFlowInput,
                                     m.Speaker.Input ? std::string_view(m.Speaker.Input->ID) : "");
  // A microphone-only headset keeps the speakers.
  if (!m.Headset.Output && m.Headset.Input) m.Headset.Output = m.Speaker.Output;
  // Nothing is excluded, so a lone USB speaker can serve both this mode and the speaker mode.
  m.USB.Output = bestDeviceExcept(devices, "usb", kFlowOutput);
  return m;
}

// Scores are computed again for the device's own flow, so an input shows -100000 as its USB score.
// A mode without a device is logged with an empty name.
void logClassificationDetails(const std::vector<AudioDevice>& devices, const ModeMapping& speaker,
                              const ModeMapping& headset, const ModeMapping& usb) {
  for (const AudioDevice& d : devices) {
    core::appendDiagnosticLog(
        "device flow=%d name=%q interface=%q form_factor=%d is_usb=%t usb_model=%q product_key=%q "
        "peer_input=%t peer_output=%t score_speaker=%d score_headset=%d score_usb_speaker=%d instance=%q",
        d.Flow, d.Name, d.InterfaceName, d.FormFactor, d.IsUSB, d.USBModel, deviceProductKey(d), d.HasPeerInput,
        d.HasPeerOutput, deviceScore("speaker", d.Flow, d), deviceScore("headset", d.Flow, d),
        deviceScore("usb", d.Flow, d), d.InstanceID);
  }
  core::appendDiagnosticLog(
      "classify.result speaker_output=%q speaker_input=%q headset_output=%q headset_input=%q "
      "usb_speaker_output=%q",
      nameOf(speaker.Output), nameOf(speaker.Input), nameOf(headset.Output), nameOf(headset.Input), nameOf(usb.Output));
}

}  // namespace tonvari::audio
