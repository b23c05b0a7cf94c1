#pragma once
// Saved device choices: a DeviceSignature built from a chosen endpoint, the
// endpoint that best fits a saved signature, whether it really is the saved
// device, and a mode resolved to its output and input endpoints, with the
// automatic classification wherever nothing is saved or the saved device is
// gone.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/classification.h"
#include "audio/device.h"
#include "config/config.h"

namespace tonvari::audio {

// Brands whose name alone recognises a device, in the order they are tried.
inline constexpr std::string_view kHintBrands[] = {
    "realtek", "c-media", "conexant",   "creative", "sound blaster", "steelseries", "logitech", "razer",
    "hyperx",  "corsair", "sennheiser", "jabra",    "plantronics",   "sony",        "bose"};

// The pointer to an optional's value, or null.
template <class T>
const T* orNull(const std::optional<T>& v) {
  return v ? &*v : nullptr;
}

// The first brand (normalised) found in the normalised text, else the whole
// normalised text.
std::string stableHint(std::string_view text);

// A USB model is kept only for the "headset" and "usb" modes.
DeviceSignature signatureFromDevice(std::string_view mode, const AudioDevice& device);

// How well `device` fits `signature`; -100000 without a signature, for another
// flow or for a different USB model.
int signatureScore(const DeviceSignature* signature, const AudioDevice& device);

// The best fit of the given flow (score 40 at least); without a signature the
// automatic choice of the mode.
std::optional<AudioDevice> resolveSignature(const std::vector<AudioDevice>& devices, const DeviceSignature* signature,
                                            std::string_view mode, int flow);

// Whether `device` is the saved device: the same USB model (ignoring case)
// when the signature has one, otherwise one of the hints in its label.
bool signatureIdentityMatches(const AudioDevice* device, const DeviceSignature* signature);

// The saved device when it is present; otherwise writes "saved_profile.stale"
// and returns the automatic device.
std::optional<AudioDevice> resolveSavedSignature(const std::vector<AudioDevice>& devices,
                                                 const DeviceSignature* signature, std::string_view mode, int flow,
                                                 const std::optional<AudioDevice>& automatic);

// The output and input of a mode: the saved choice when it is present, else
// the automatic mapping ("headset", "usb", anything else as "speaker").
ModeMapping resolveMode(const std::vector<AudioDevice>& devices, std::string_view mode, const Config& config);

// The speakers' output with the headset's microphone; no profile of its own.
ModeMapping resolveEarsetMode(const std::vector<AudioDevice>& devices, const Config& config);

// An output with IsUSB that is a peer of an input, has a headphone or headset
// form factor, or a headset word in its label.
bool isStartupUSBHeadset(const AudioDevice& device);

// Whether `device` shows that it plays the headset role: it is the saved
// headset, or it is the automatic headset output and looks like one.
bool startupHeadsetRoleEvidence(const AudioDevice* automaticHeadsetOutput,
                                const std::optional<DeviceSignature>& savedHeadsetSignature, const AudioDevice& device);

}  // namespace tonvari::audio
