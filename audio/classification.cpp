/*
 * Chooses the output and input device for the speaker, headset and usb modes by points. traitsOf
 * reduces a device to a few flags, a scoring function for the mode and flow adds up bonuses and
 * penalties, and choose keeps the best device that reaches the mode's threshold. classify makes
 * the choices in a fixed order, since the headset may not take the devices already given to the
 * speaker mode. Scores, base value and thresholds depend on each other, so a change to one weight
 * has to be checked against the others.
 */
#include "audio/classification.h"

#include "audio/inventory.h"
#include "core/diagnostic_log.h"
#include "support/utf.h"

namespace tonvari::audio {

namespace {

// The word lists are lower case already; `text` is lower-cased.
bool labelHas(std::string_view text, std::span<const std::string_view> words) {
  // Matches anywhere in the text, even inside a longer word, so a short list word can hit more
  // names than intended.
  for (std::string_view w : words) {
    if (text.find(w) != std::string_view::npos) return true;
  }
  return false;
}

bool startsWithAny(std::string_view text, std::span<const std::string_view> words) {
  for (std::string_view w : words) {
    if (text.starts_with(w)) return true;
  }
  return false;
}

// The last word of a normalised name: "Arctis 7 Chat" and "Razer Nari - Game"
// end in their channel.
std::string_view lastWord(std::string_view normalized) {
  const size_t space = normalized.rfind(' ');
  return space == std::string_view::npos ? normalized : normalized.substr(space + 1);
}

// What the scores need to know of one device, worked out once.
struct DeviceTraits {
  std::string label;  // Name + " " + InterfaceName, lower-cased
  bool display = false;
  bool onboard = false;
  bool excluded = false;  // virtual, a game controller or a loopback input: never a mode's device
  // The product (the adapter's name) is a speaker or a microphone without any
  // headphone sign: its other endpoint is no headset's.
  bool speakerProduct = false;
  bool microphoneProduct = false;
  bool headsetProduct = false;  // a USB device whose product name says headset
  bool handsFree = false;       // the Bluetooth hands-free channel
  bool chatChannel = false;     // the chat output of a headset with game and chat outputs
};

bool headphoneFormFactor(const AudioDevice& d) {
  return d.FormFactor == kFormFactorHeadphones || d.FormFactor == kFormFactorHeadset;
}

bool controllerLabel(const std::string& label) {
  if (labelHas(label, kControllerWords)) return true;
  // The word "controller" alone proves nothing; a qualifier must appear with it.
  return label.find("controller") != std::string::npos && labelHas(label, kControllerQualifiers);
}

bool loopbackName(const AudioDevice& d) {
  // Only the start of the endpoint's own name counts, and only for inputs; the same word later in
  // the name or in InterfaceName has no effect.
  return d.Flow == kFlowInput && startsWithAny(toLower(d.Name), kLoopbackWords);
}

DeviceTraits traitsOf(const AudioDevice& d) {
  DeviceTraits t;
  t.label = toLower(d.Name + " " + d.InterfaceName);
  t.display = d.FormFactor == kFormFactorDisplay || labelHas(t.label, kDisplayWords);
  t.onboard = labelHas(t.label, kOnboardWords);
  t.excluded = labelHas(t.label, kVirtualWords) || controllerLabel(t.label) || loopbackName(d);
  // The product flags look at the adapter's name alone, while the label flags accept a word from
  // either name. One headphone sign, from the form factor or either name, cancels both
  // speakerProduct and microphoneProduct.
  const std::string product = toLower(d.InterfaceName);
  const bool headphoneSign = headphoneFormFactor(d) || labelHas(t.label, kHeadphoneWords);
  t.speakerProduct = !headphoneSign && (labelHas(product, kSpeakerWords) || labelHas(product, kSpeakerProductWords));
  t.microphoneProduct = !headphoneSign && labelHas(product, kMicrophoneProductWords);
  t.headsetProduct = d.IsUSB && labelHas(product, kHeadphoneWords);
  t.handsFree = labelHas(t.label, kHandsFreeWords);
  if (d.Flow == kFlowOutput) {
    // Name stands in when the adapter's name is empty. Inputs keep chatChannel false, so a
    // headset's chat microphone is not marked down.
    const std::string name = normalizeDeviceText(d.InterfaceName.empty() ? d.Name : d.InterfaceName);
    t.chatChannel = lastWord(name) == "chat";
  }
  return t;
}

// A peer of the other flow that makes a headset: not a speaker's microphone or
// a microphone's monitor output.
bool headsetPeer(bool hasPeer, const DeviceTraits& t) { return hasPeer && !t.speakerProduct && !t.microphoneProduct; }

bool formFactorIs(const AudioDevice& d, uint32_t a) { return d.FormFactor == a; }

// An onboard endpoint with the speakers form factor and a speaker word gets 180 + 80 + 80 = 340; a
// USB one that is not onboard gets 180 + 80 - 90 = 170 and still passes 20. Headphone signs cost
// 350 each, so form factor and label together take off 700.
int speakerOutputScore(const AudioDevice& d, const DeviceTraits& t, int base) {
  int s = formFactorIs(d, kFormFactorSpeakers) ? base + 180 : base;
  if (labelHas(t.label, kSpeakerWords)) s += 80;
  if (t.onboard) s += 80;
  if (d.IsUSB && !t.onboard) s -= 90;
  if (headphoneFormFactor(d)) s -= 350;
  if (labelHas(t.label, kHeadphoneWords)) s -= 350;
  return s;
}

// A Bluetooth headset with the headset form factor, a headphone word and a peer microphone gets
// 340 + 260 + 350 + 120 = 1070. Its hands-free channel drops to 470, which still passes 70, so it
// is used when nothing better exists.
int headsetOutputScore(const AudioDevice& d, const DeviceTraits& t, int base) {
  int s = formFactorIs(d, kFormFactorHeadphones) ? base + 300 : base;
  if (formFactorIs(d, kFormFactorHeadset)) s += 340;
  if (labelHas(t.label, kHeadphoneWords)) s += 260;
  if (headsetPeer(d.HasPeerInput, t)) s += 350;
  if (d.IsUSB) s += 60;
  if (!t.onboard && !t.display) s += 120;
  if (formFactorIs(d, kFormFactorSpeakers)) s -= 180;
  // The hands-free channel is for the microphone; the stereo one plays.
  if (t.handsFree) s -= 600;
  // A headset with game and chat outputs plays the game.
  if (t.chatChannel) s -= 300;
  return s;
}

int usbOutputScore(const AudioDevice& d, const DeviceTraits& t, int base) {
  // Without USB even all the bonuses, 260 + 220 + 250, leave -270, far under the threshold of 500.
  int s = d.IsUSB ? base + 450 : base - 1000;
  if (formFactorIs(d, kFormFactorSpeakers)) s += 260;
  if (labelHas(t.label, kSpeakerWords)) s += 220;
  if (headphoneFormFactor(d) || labelHas(t.label, kHeadphoneWords)) s -= 500;
  // A speaker with a microphone (a sound bar) stays a speaker.
  if (!d.HasPeerInput) {
    s += 250;
  } else if (!t.speakerProduct) {
    // A USB endpoint with speaker form factor, speaker word and a peer microphone ends at 450 +
    // 260 + 220 - 600 = 330 and is refused, unless its product is known as a speaker.
    s -= 600;
  }
  if (t.onboard) s -= 300;
  return s;
}

int speakerInputScore(const AudioDevice& d, const DeviceTraits& t, int base) {
  int s = formFactorIs(d, kFormFactorMicrophone) ? base + 170 : base;
  if (labelHas(t.label, kMicrophoneWords)) s += 80;
  if (t.onboard) s += 60;
  if (d.IsUSB && !t.onboard) s -= 70;
  // An input with the headset form factor misses the 170, so even with a microphone word and
  // onboard it ends at 80 + 60 - 220 = -80 and cannot be chosen.
  if (formFactorIs(d, kFormFactorHeadset) || labelHas(t.label, kHeadsetOnlyWords)) s -= 220;
  return s;
}

// A USB webcam's microphone already collects 60 + 120 + 80 = 260 here and would pass 70. That is
// why choose also asks for headsetInputEvidence.
int headsetInputScore(const AudioDevice& d, const DeviceTraits& t, int base) {
  int s = formFactorIs(d, kFormFactorHeadset) ? base + 300 : base;
  if (labelHas(t.label, kHeadsetMicrophoneWords)) s += 250;
  if (headsetPeer(d.HasPeerOutput, t)) s += 350;
  if (d.IsUSB) s += 60;
  if (!t.onboard && !t.display) s += 120;
  if (formFactorIs(d, kFormFactorMicrophone)) s += 80;
  return s;
}

// A microphone is a headset's only with a sign of it; a webcam's or a desk
// microphone's is not.
bool headsetInputEvidence(const AudioDevice& d, const DeviceTraits& t) {
  return formFactorIs(d, kFormFactorHeadset) || labelHas(t.label, kHeadsetMicrophoneWords) ||
         headsetPeer(d.HasPeerOutput, t);
}

int scoreOf(std::string_view mode, int flow, const AudioDevice& d, const DeviceTraits& t) {
  if (flow != d.Flow) return kScoreImpossible;
  // Display, virtual, controller and loopback endpoints start so low that no
  // mode reaches its threshold.
  const int base = t.display || t.excluded ? -1200 : 0;
  if (flow == kFlowOutput) {
    if (mode == "speaker") return speakerOutputScore(d, t, base);
    if (mode == "headset") return headsetOutputScore(d, t, base);
    if (mode == "usb") return usbOutputScore(d, t, base);
  } else if (flow == kFlowInput) {
    if (mode == "speaker") return speakerInputScore(d, t, base);
    if (mode == "headset") return headsetInputScore(d, t, base);
    if (mode == "usb") return kScoreImpossible;
  }
  // An unknown mode scores 0 at best, below the default threshold of 20, so it finds no device.
  return base;
}

// The -1200 base works only while bonuses stay small. The largest headset output total is 340 +
// 260 + 350 + 60 + 120 = 1130, which leaves -70 against 70; another 140 points would let a virtual
// device through.
int threshold(std::string_view mode, int flow) {
  if (mode == "usb") return flow == kFlowOutput ? 500 : 200;
  if (mode == "headset") return 70;
  return 20;
}

// traits must hold the entry for devices[i] at index i. The result points into devices, so it must
// be copied before that vector changes or goes away; null means no device qualified.
const AudioDevice* choose(const std::vector<AudioDevice>& devices, const std::vector<DeviceTraits>& traits,
                          std::string_view mode, int flow, std::string_view excludedID) {
  const bool headset = mode == "headset";
  const int minimum = threshold(mode, flow);
  const AudioDevice* best = nullptr;
  int bestScore = kScoreImpossible;
  bool bestPreferred = false;
  for (size_t i = 0; i < devices.size(); ++i) {
    const AudioDevice& d = devices[i];
    const DeviceTraits& t = traits[i];
    // An empty excludedID excludes nothing.
    if (!excludedID.empty() && equalFold(d.ID, excludedID)) continue;
    const int s = scoreOf(mode, flow, d, t);
    if (s < minimum) continue;
    if (headset && flow == kFlowInput && !headsetInputEvidence(d, t)) continue;
    const bool preferred = headset && t.headsetProduct;
    // A USB headset product beats any other candidate whatever the scores: one at 400 replaces a
    // best of 900 and is not replaced by it. Among equals in preference the higher score wins, and
    // a tie keeps the device listed first.
    if (best == nullptr || (preferred && !bestPreferred) || (preferred == bestPreferred && s > bestScore)) {
      best = &d;
      bestScore = s;
      bestPreferred = preferred;
    }
  }
  return best;
}

std::vector<DeviceTraits> traitsOf(const std::vector<AudioDevice>& devices) {
  std::vector<DeviceTraits> out;
  out.reserve(devices.size());
  for (const AudioDevice& d : devices) out.push_back(traitsOf(d));
  return out;
}

// The copy frees the result from the lifetime of the device list.
std::optional<AudioDevice> copyOf(const AudioDevice* d) {
  if (d == nullptr) return std::nullopt;
  return *d;
}

std::string nameOf(const std::optional<AudioDevice>& d) { return d ? d->Name : std::string(); }

}  // namespace

bool containsAny(std::string_view text, std::span<const std::string_view> words) {
  // Both sides are lower-cased here, so unlike labelHas this accepts word lists in any case.
  const std::string lower = toLower(text);
  for (std::string_view w : words) {
    if (lower.find(toLower(w)) != std::string::npos) return true;
  }
  return false;
}

std::string deviceLabel(const AudioDevice& device) { return toLower(device.Name + " " + device.InterfaceName); }

bool isDisplayDevice(const AudioDevice& device) {
  return device.FormFactor == kFormFactorDisplay || labelHas(deviceLabel(device), kDisplayWords);
}

bool isVirtualDevice(const AudioDevice& device) { return labelHas(deviceLabel(device), kVirtualWords); }

bool isGameController(const AudioDevice& device) { return controllerLabel(deviceLabel(device)); }

bool isLoopbackInput(const AudioDevice& device) { return loopbackName(device); }

// Decided by the label's words alone; IsUSB is not consulted.
bool isLikelyOnboardUSB(const AudioDevice& device) { return labelHas(deviceLabel(device), kOnboardWords); }

bool isLikelyExternalAudio(const AudioDevice& device) {
  // Virtual devices and controllers are not ruled out here, so they can count as external.
  return !isLikelyOnboardUSB(device) && !isDisplayDevice(device);
}

// The raw points only: neither the threshold nor the headset evidence test is applied, so a high
// score does not mean the device would be chosen.
int deviceScore(std::string_view mode, int flow, const AudioDevice& device) {
  if (flow != device.Flow) return kScoreImpossible;
  return scoreOf(mode, flow, device, traitsOf(device));
}

std::optional<AudioDevice> bestDeviceExcept(const std::vector<AudioDevice>& devices, std::string_view mode, int flow,
                                            std::string_view excludedID) {
  return copyOf(choose(devices, traitsOf(devices), mode, flow, excludedID));
}

DeviceMap classify(const std::vector<AudioDevice>& devices) {
  const std::vector<DeviceTraits> traits = traitsOf(devices);
  auto best = [&](std::string_view mode, int flow, const std::optional<AudioDevice>& except) {
    // The view into except's ID is used only during the call, while the mapping that holds it
    // stays unchanged.
    return copyOf(choose(devices, traits, mode, flow, except ? std::string_view(except->ID) : std::string_view()));
  };
  DeviceMap m;
  m.Speaker.Output = best("speaker", kFlowOutput, std::nullopt);
  m.Speaker.Input = best("speaker", kFlowInput, std::nullopt);
  // A headset's microphone is not the speaker mode's microphone.
  if (m.Speaker.Input && m.Speaker.Input->HasPeerOutput && isLikelyExternalAudio(*m.Speaker.Input)) {
    // Cleared before the headset's turn, so the same microphone is free to become Headset.Input.
    // No runner-up is sought for the speaker mode, whose input stays empty.
    m.Speaker.Input.reset();
  }
  // Excluding the speaker's choice keeps one endpoint from winning both modes; an empty choice
  // excludes nothing.
  m.Headset.Output = best("headset", kFlowOutput, m.Speaker.Output);
  m.Headset.Input = best("headset", kFlowInput, m.Speaker.Input);
  // A microphone-only headset keeps the speakers.
  if (!m.Headset.Output && m.Headset.Input) m.Headset.Output = m.Speaker.Output;
  // Nothing is excluded here, so this may be the same device as the speaker mode's output.
  m.USB.Output = best("usb", kFlowOutput, std::nullopt);
  return m;
}

void logClassificationDetails(const std::vector<AudioDevice>& devices, const ModeMapping& speaker,
                              const ModeMapping& headset, const ModeMapping& usb) {
  // Scores are taken for the device's own flow, so an input shows kScoreImpossible as its usb
  // score.
  for (const AudioDevice& d : devices) {
    core::appendDiagnosticLog(
        "device flow=%d name=%q interface=%q form_factor=%d is_usb=%t usb_model=%q product_key=%q "
        "peer_input=%t peer_output=%t score_speaker=%d score_headset=%d score_usb_speaker=%d instance=%q",
        d.Flow, d.Name, d.InterfaceName, d.FormFactor, d.IsUSB, d.USBModel, deviceProductKey(d), d.HasPeerInput,
        d.HasPeerOutput, deviceScore("speaker", d.Flow, d), deviceScore("headset", d.Flow, d),
        deviceScore("usb", d.Flow, d), d.InstanceID);
  }
  // A mode without a device is logged with an empty name.
  core::appendDiagnosticLog(
      "classify.result speaker_output=%q speaker_input=%q headset_output=%q headset_input=%q "
      "usb_speaker_output=%q",
      nameOf(speaker.Output), nameOf(speaker.Input), nameOf(headset.Output), nameOf(headset.Input), nameOf(usb.Output));
}

}  // namespace tonvari::audio
