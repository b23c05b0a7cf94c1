#pragma once
// Automatic choice of devices for each mode when the user has saved nothing:
// every endpoint is scored for every (mode, direction) from its names, form
// factor, USB identity and peers; the best one above the mode's threshold wins.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "audio/device.h"

namespace tonvari::audio {

// The devices of one mode; none where nothing qualified.
struct ModeMapping {
  std::optional<AudioDevice> Output;
  std::optional<AudioDevice> Input;
};

// The devices of a mapping as pointers (null for none), for records.
inline const AudioDevice* mappingOutput(const ModeMapping& m) { return m.Output ? &*m.Output : nullptr; }
inline const AudioDevice* mappingInput(const ModeMapping& m) { return m.Input ? &*m.Input : nullptr; }

// USB.Input is always none: the USB-speaker mode has no microphone of its own.
struct DeviceMap {
  ModeMapping Speaker;
  ModeMapping Headset;
  ModeMapping USB;
};

// Form factors the scores test.
inline constexpr uint32_t kFormFactorSpeakers = 1;
inline constexpr uint32_t kFormFactorHeadphones = 3;
inline constexpr uint32_t kFormFactorMicrophone = 4;
inline constexpr uint32_t kFormFactorHeadset = 5;
inline constexpr uint32_t kFormFactorDisplay = 9;
inline constexpr uint32_t kFormFactorUnknown = 10;

// The score of a device of another flow, and the floor no choice accepts.
inline constexpr int kScoreImpossible = -100000;

// Word lists, matched as substrings after lower-casing both sides.
inline constexpr std::string_view kDisplayWords[] = {"hdmi", "display audio", "nvidia high definition",
                                                     "amd high definition"};
// Endpoints of streaming, mixing, noise-removal and call software, which no
// sound comes out of and no voice goes into directly.
inline constexpr std::string_view kVirtualWords[] = {
    "steam streaming", "vb-audio", "voicemeeter",           "virtual audio",    "cable input",
    "cable output",    "krisp",    "microsoft teams audio", "nvidia broadcast", "nahimic mirroring"};
// Onboard codec vendors and the generic high-definition-audio driver.
inline constexpr std::string_view kOnboardWords[] = {"realtek", "conexant", "high definition audio device"};
inline constexpr std::string_view kSpeakerWords[] = {"speaker", "speakers", "스피커"};
inline constexpr std::string_view kHeadphoneWords[] = {"headphone", "headset", "헤드폰", "헤드셋", "이어폰"};
inline constexpr std::string_view kHeadsetMicrophoneWords[] = {"headset", "헤드셋", "headphone mic",
                                                               "headset microphone"};
inline constexpr std::string_view kMicrophoneWords[] = {"microphone", "mic", "마이크"};
inline constexpr std::string_view kHeadsetOnlyWords[] = {"headset", "헤드셋"};
// Inputs that record what the PC plays rather than a voice; matched at the
// start of the endpoint's name ("Stereo Mix (Realtek(R) Audio)").
inline constexpr std::string_view kLoopbackWords[] = {"stereo mix", "스테레오 믹스", "what u hear", "wave out mix"};
// Game controllers: one of the first words, or "controller" with one of the
// second ("Xbox Controller", "DualSense Wireless Controller"; a webcam chip's
// "PC Camera/Webcam controller" is none).
inline constexpr std::string_view kControllerWords[] = {"dualsense", "dualshock", "gamepad", "joystick"};
inline constexpr std::string_view kControllerQualifiers[] = {"xbox", "game", "wireless", "wired", "playstation"};
// Product names (the adapter's name) of speakers, besides the speaker words.
inline constexpr std::string_view kSpeakerProductWords[] = {"sound bar", "soundbar"};
// Product names of microphones; "mic" alone would match "Microsoft".
inline constexpr std::string_view kMicrophoneProductWords[] = {"microphone", "마이크"};
// The Bluetooth hands-free channel, which carries a microphone.
inline constexpr std::string_view kHandsFreeWords[] = {"hands-free", "handsfree", "hands free", "핸즈프리"};

bool containsAny(std::string_view text, std::span<const std::string_view> words);

// Name + " " + InterfaceName, lower-cased.
std::string deviceLabel(const AudioDevice& device);

// Form factor 9 or a display word in the label.
bool isDisplayDevice(const AudioDevice& device);
// A virtual word in the label.
bool isVirtualDevice(const AudioDevice& device);
// A game controller's word in the label.
bool isGameController(const AudioDevice& device);
// An input whose name starts with a loopback word.
bool isLoopbackInput(const AudioDevice& device);
// An onboard codec vendor or the generic high-definition-audio driver.
bool isLikelyOnboardUSB(const AudioDevice& device);
// Neither onboard nor display.
bool isLikelyExternalAudio(const AudioDevice& device);

// The device's score for `mode` ("speaker", "headset", "usb") in `flow`.
int deviceScore(std::string_view mode, int flow, const AudioDevice& device);

// The first device with the highest score above the mode's threshold, leaving
// out the one whose ID equals `excludedID` ignoring case (when not empty). For
// the headset mode a USB device whose product name says headset goes before
// one whose does not, and an input counts only with headset evidence: form
// factor 5, a headset-microphone word, or an output of the same device that is
// neither a speaker nor a microphone product.
std::optional<AudioDevice> bestDeviceExcept(const std::vector<AudioDevice>& devices, std::string_view mode, int flow,
                                            std::string_view excludedID = {});

DeviceMap classify(const std::vector<AudioDevice>& devices);

// One "device" line per device with its three scores, then "classify.result".
void logClassificationDetails(const std::vector<AudioDevice>& devices, const ModeMapping& speaker,
                              const ModeMapping& headset, const ModeMapping& usb);

}  // namespace tonvari::audio
