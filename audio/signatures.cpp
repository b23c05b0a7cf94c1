/*
 * Reduces a chosen audio endpoint to a small signature and later finds that endpoint again in a
 * fresh device list. resolveMode drives the lookup: it classifies the list, reads the mode's
 * profile and sends each saved side through resolveSavedSignature. That step takes the
 * best-scoring device from resolveSignature and keeps it only if signatureIdentityMatches agrees,
 * so a high score alone is not enough. Hints are stored normalised and must be searched in a
 * normalised label. The two startup functions at the end judge separately whether an output acts
 * as a headset.
 */
#include "audio/signatures.h"

#include "audio/inventory.h"
#include "core/diagnostic_log.h"
#include "support/utf.h"

namespace tonvari::audio {

namespace {

// Without a USB model, a device with another form factor and another USB flag stays below this
// even with both hints: -300 - 1000 + 700 + 500 = -100.
constexpr int kMinimumSignatureScore = 40;

std::string normalizedLabel(const AudioDevice& d) { return normalizeDeviceText(d.Name + " " + d.InterfaceName); }

bool hintIn(const std::string& hint, const std::string& label) {
  // find returns 0 for an empty string, so without the empty check a blank hint would match every
  // label and earn points.
  return !hint.empty() && label.find(hint) != std::string::npos;
}

bool headphoneFormFactor(const AudioDevice& d) {
  return d.FormFactor == kFormFactorHeadset || d.FormFactor == kFormFactorHeadphones;
}

}  // namespace

std::string stableHint(std::string_view text) {
  std::string normalized = normalizeDeviceText(text);
  for (std::string_view brand : kHintBrands) {
    // Brands go through the same normalising as the text; "c-media" becomes "c media" and could
    // not be found otherwise.
    std::string b = normalizeDeviceText(brand);
    if (normalized.find(b) != std::string::npos) return b;
  }
  return normalized;
}

DeviceSignature signatureFromDevice(std::string_view mode, const AudioDevice& device) {
  DeviceSignature s;
  s.Flow = device.Flow;
  s.FormFactor = device.FormFactor;
  s.IsUSB = device.IsUSB;
  s.NameHint = stableHint(device.Name);
  s.InterfaceHint = stableHint(device.InterfaceName);
  if (mode == "headset" || mode == "usb") s.USBModel = device.USBModel;
  return s;
}

int signatureScore(const DeviceSignature* signature, const AudioDevice& device) {
  if (signature == nullptr || device.Flow != signature->Flow) return kScoreImpossible;
  int s = 0;
  if (!signature->USBModel.empty()) {
    // Devices left after this check share the saved model, so the 2500 does not rank them. It
    // lifts them over the minimum: 2500 - 300 - 1000 still gives 1200.
    if (device.USBModel != signature->USBModel) return kScoreImpossible;
    s = 2500;
  }
  s += device.FormFactor == signature->FormFactor ? 450 : -300;
  s += device.IsUSB == signature->IsUSB ? 400 : -1000;
  const std::string label = normalizedLabel(device);
  if (hintIn(signature->NameHint, label)) s += 700;
  if (hintIn(signature->InterfaceHint, label)) s += 500;
  return s;
}

std::optional<AudioDevice> resolveSignature(const std::vector<AudioDevice>& devices, const DeviceSignature* signature,
                                            std::string_view mode, int flow) {
  if (signature == nullptr) return bestDeviceExcept(devices, mode, flow);
  const AudioDevice* best = nullptr;
  int bestScore = 0;
  for (const AudioDevice& d : devices) {
    if (d.Flow != flow) continue;
    const int s = signatureScore(signature, d);
    // Strictly greater, so on equal scores the earlier device in the list stays.
    if (best == nullptr || s > bestScore) {
      best = &d;
      bestScore = s;
    }
  }
  if (best == nullptr || bestScore < kMinimumSignatureScore) return std::nullopt;
  return *best;
}

bool signatureIdentityMatches(const AudioDevice* device, const DeviceSignature* signature) {
  if (device == nullptr || signature == nullptr) return false;
  if (!signature->USBModel.empty()) return equalFold(device->USBModel, signature->USBModel);
  const std::string label = normalizedLabel(*device);
  return hintIn(signature->NameHint, label) || hintIn(signature->InterfaceHint, label);
}

std::optional<AudioDevice> resolveSavedSignature(const std::vector<AudioDevice>& devices,
                                                 const DeviceSignature* signature, std::string_view mode, int flow,
                                                 const std::optional<AudioDevice>& automatic) {
  std::optional<AudioDevice> candidate = resolveSignature(devices, signature, mode, flow);
  // A null signature also ends in the fallback: resolveSignature then returns the mode's automatic
  // pick, but the identity check is false.
  if (signatureIdentityMatches(orNull(candidate), signature)) return candidate;
  static const std::string none;
  core::appendDiagnosticLog(
      "saved_profile.stale mode=%s flow=%d saved_name=%q saved_interface=%q saved_usb_model=%q weak_match=%q "
      "automatic=%q action=automatic_fallback",
      mode, flow, signature ? signature->NameHint : none, signature ? signature->InterfaceHint : none,
      signature ? signature->USBModel : none, candidate ? candidate->Name : none, automatic ? automatic->Name : none);
  return automatic;
}

ModeMapping resolveMode(const std::vector<AudioDevice>& devices, std::string_view mode, const Config& config) {
  const DeviceSignature* savedOutput = nullptr;
  const DeviceSignature* savedInput = nullptr;
  if (auto it = config.Profiles.find(std::string(mode)); it != config.Profiles.end()) {
    savedOutput = orNull(it->second.Output);
    savedInput = orNull(it->second.Input);
  }
  const DeviceMap automatic = classify(devices);
  const ModeMapping& mapping = mode == "headset" ? automatic.Headset
                               : mode == "usb"   ? automatic.USB
                                                 : automatic.Speaker;
  ModeMapping out;
  out.Output = savedOutput ? resolveSavedSignature(devices, savedOutput, mode, kFlowOutput, mapping.Output)
                           : mapping.Output;
  out.Input = savedInput ? resolveSavedSignature(devices, savedInput, mode, kFlowInput, mapping.Input) : mapping.Input;
  return out;
}

// Each call resolves both sides of its mode and one is dropped here. A stale line therefore names
// speaker or headset as its mode.
ModeMapping resolveEarsetMode(const std::vector<AudioDevice>& devices, const Config& config) {
  ModeMapping out;
  out.Output = resolveMode(devices, "speaker", config).Output;
  out.Input = resolveMode(devices, "headset", config).Input;
  return out;
}

bool isStartupUSBHeadset(const AudioDevice& device) {
  if (device.Flow != kFlowOutput || !device.IsUSB) return false;
  return device.HasPeerInput || headphoneFormFactor(device) || containsAny(normalizedLabel(device), kHeadphoneWords);
}

bool startupHeadsetRoleEvidence(const AudioDevice* automaticHeadsetOutput,
                                const std::optional<DeviceSignature>& savedHeadsetSignature,
                                const AudioDevice& device) {
  // Runs before the saved signature is looked at, so an input or a display is refused even when it
  // is the saved headset.
  if (device.Flow != kFlowOutput || isDisplayDevice(device)) return false;
  if (savedHeadsetSignature && signatureIdentityMatches(&device, &*savedHeadsetSignature)) return true;
  if (automaticHeadsetOutput == nullptr || device.ID != automaticHeadsetOutput->ID) return false;
  if (headphoneFormFactor(device) || containsAny(normalizedLabel(device), kHeadphoneWords)) return true;
  // With neither form factor nor headset word, a peer input counts only on a device that does not
  // look onboard; isStartupUSBHeadset accepts the peer alone.
  if (device.HasPeerInput) return !isLikelyOnboardUSB(device);
  return false;
}

}  // namespace tonvari::audio
