/*
 * Checks hint building, scoring, identity, mode resolution and headset evidence on made-up device
 * lists. The larger tests walk a table of cases, and those that resolve a device compare its ID,
 * with idOf turning an empty result into text. seat supplies a shared list, while sig and
 * withProfile build the saved side. Where a LogFixture is present, an empty log shows that the
 * saved devices were accepted, and a stale line shows that the automatic device was used instead.
 */
#include "audio/signatures.h"

#include <gtest/gtest.h>

#include "audio/inventory.h"
#include "audio/test_devices.h"
#include "core/test_support.h"

namespace tonvari::audio {
namespace {

using testing::input;
using testing::output;
using testing::usbEndpoint;
using testing::withModel;
using testing::withPeer;

// "none" lets a table expect a missing device with the same string comparison as a present one, so
// no test device may use that ID.
std::string idOf(const std::optional<AudioDevice>& d) { return d ? d->ID : "none"; }

// Tests pick entries by position: 0 and 3 are the Realtek pair, 1 and 4 the headset pair, 2 the
// USB speaker without a microphone. Reordering the list changes what those tests check.
std::vector<AudioDevice> seat() {
  std::vector<AudioDevice> devices = {
      output("rt-out", "Speakers (Realtek(R) Audio)", "Realtek(R) Audio", 1),
      withModel(output("hs-out", "Headphones (USB Gaming Headset)", "USB Gaming Headset", 3, true),
                "VID_1B1C&PID_0A51"),
      withModel(output("usb-out", "Speakers (USB Speaker)", "USB Speaker", 1, true), "VID_0D8C&PID_0014"),
      input("rt-in", "Microphone (Realtek(R) Audio)", "Realtek(R) Audio", 4),
      withModel(input("hs-in", "Microphone (USB Gaming Headset)", "USB Gaming Headset", 4, true), "VID_1B1C&PID_0A51"),
  };
  pairPhysicalEndpoints(devices);
  return devices;
}

DeviceSignature sig(int flow, uint32_t ff, bool usb, std::string model, std::string name, std::string iface) {
  DeviceSignature s;
  s.Flow = flow;
  s.FormFactor = ff;
  s.IsUSB = usb;
  s.USBModel = std::move(model);
  s.NameHint = std::move(name);
  s.InterfaceHint = std::move(iface);
  return s;
}

// Replaces the whole profile of one mode and leaves the rest of the default config as it is. A
// side given as nullopt has nothing saved and resolves automatically.
Config withProfile(const std::string& mode, std::optional<DeviceSignature> out, std::optional<DeviceSignature> in) {
  Config c = defaultConfig();
  c.Profiles[mode] = Profile{std::move(out), std::move(in)};
  return c;
}

// Without a listed brand the whole text is kept, with punctuation turned into spaces, as in 7.1 to
// "7 1". Blank text gives an empty hint, which hintIn refuses to match.
TEST(Signatures, StableHint) {
  const std::pair<const char*, const char*> cases[] = {
      {"Speakers (Realtek(R) Audio)", "realtek"},
      {"Headset Earphone (Gamer 7.1 Audio)", "headset earphone gamer 7 1 audio"},
      {"USB Audio (C-Media USB Headphone Set)", "c media"},
      {"Creative Sound Blaster Z", "creative"},  // the earlier brand of the list wins
      {"Sound BlasterX G6", "sound blaster"},    // a substring, not a word
      {"Speakers (USB Audio)", "speakers usb audio"},
      {"HyperX Cloud II", "hyperx"},
      {"  ", ""},
  };
  for (const auto& [text, hint] : cases) EXPECT_EQ(stableHint(text), hint) << text;
}

TEST(Signatures, FromDeviceKeepsTheUsbModelForHeadsetAndUsbOnly) {
  const AudioDevice d = withModel(
      input("x", "Microphone (C-Media USB Headphone Set)", "C-Media USB Headphone Set", 5, true), "VID_0D8C&PID_000C");
  for (const char* mode : {"speaker", "headset", "usb", "earset"}) {
    const DeviceSignature s = signatureFromDevice(mode, d);
    const bool keeps = std::string(mode) == "headset" || std::string(mode) == "usb";
    EXPECT_EQ(s, sig(1, 5, true, keeps ? "VID_0D8C&PID_000C" : "", "c media", "c media")) << mode;
  }
}

TEST(Signatures, Score) {
  const AudioDevice hs = withModel(output("hs", "Headphones (USB Gaming Headset)", "USB Gaming Headset", 3, true),
                                   "VID_1B1C&PID_0A51");
  struct Case {
    const char* what;
    std::optional<DeviceSignature> s;
    int score;
  };
  // The full match is 2500 + 450 + 400 + 700 + 500 = 4550. Rows without a model or a matching hint
  // show the base sums: 450 + 400 = 850, -300 + 400 = 100 and 450 - 1000 = -550. The last row adds
  // one hint to the worst base: -300 - 1000 + 500 = -800.
  const Case cases[] = {
      {"no signature", std::nullopt, kScoreImpossible},
      {"other flow", sig(1, 3, true, "", "", ""), kScoreImpossible},
      {"other usb model", sig(0, 3, true, "VID_1B1C&PID_0A52", "", ""), kScoreImpossible},
      {"usb model compared exactly", sig(0, 3, true, "vid_1b1c&pid_0a51", "", ""), kScoreImpossible},
      {"everything", sig(0, 3, true, "VID_1B1C&PID_0A51", "headphones", "usb gaming headset"), 4550},
      {"same form factor and usb-ness, no name", sig(0, 3, true, "", "corsair", ""), 850},
      {"other form factor", sig(0, 1, true, "", "", ""), 100},
      {"other usb-ness", sig(0, 3, false, "", "", ""), -550},
      {"interface hint only", sig(0, 1, false, "", "", "gaming headset"), -800},
  };
  for (const Case& c : cases) EXPECT_EQ(signatureScore(orNull(c.s), hs), c.score) << c.what;
}

TEST(Signatures, Identity) {
  const AudioDevice hs = withModel(output("hs", "Headphones (USB Gaming Headset)", "USB Gaming Headset", 3, true),
                                   "VID_1B1C&PID_0A51");
  struct Case {
    const char* what;
    DeviceSignature s;
    bool matches;
  };
  // The rows that match by a hint carry a form factor and USB flag that differ from the device,
  // because identity ignores both. In the second row both hints are in the label, yet the
  // differing model alone gives false.
  const Case cases[] = {
      {"usb model ignoring case", sig(0, 3, true, "vid_1b1c&pid_0a51", "", ""), true},
      {"usb model decides over hints", sig(0, 3, true, "VID_1B1C&PID_0A52", "gaming", "gaming"), false},
      {"name hint", sig(0, 1, false, "", "usb gaming", ""), true},
      {"interface hint", sig(0, 1, false, "", "razer", "gaming headset"), true},
      {"no hint in the label", sig(0, 3, true, "", "razer", "corsair"), false},
      {"empty hints never match", sig(0, 3, true, "", "", ""), false},
  };
  for (const Case& c : cases) EXPECT_EQ(signatureIdentityMatches(&hs, &c.s), c.matches) << c.what;
  const DeviceSignature any = sig(0, 3, true, "", "usb", "");
  EXPECT_FALSE(signatureIdentityMatches(nullptr, &any));
  EXPECT_FALSE(signatureIdentityMatches(&hs, nullptr));
}

TEST(Signatures, ResolveSignatureBestFit) {
  const std::vector<AudioDevice> devices = seat();
  // Without a signature: the automatic choice of the mode.
  EXPECT_EQ(idOf(resolveSignature(devices, nullptr, "usb", 0)), "usb-out");
  // usb-out scores 450 + 400 = 850, hs-out -300 + 400 = 100 and rt-out 450 - 1000 = -550.
  const DeviceSignature speakers = sig(0, 1, true, "", "", "");
  EXPECT_EQ(idOf(resolveSignature(devices, &speakers, "speaker", 0)), "usb-out");
  // Equal scores: the first device wins.
  AudioDevice twin = devices[2];
  twin.ID = "twin";
  EXPECT_EQ(idOf(resolveSignature({twin, devices[2]}, &speakers, "speaker", 0)), "twin");
  EXPECT_EQ(idOf(resolveSignature({devices[2], twin}, &speakers, "speaker", 0)), "usb-out");
  const DeviceSignature onboard = sig(0, 1, false, "", "", "");
  EXPECT_EQ(idOf(resolveSignature(devices, &onboard, "speaker", 0)), "rt-out");
  // Below 40: nothing. FF differs (-300), usb-ness differs (-1000).
  const DeviceSignature far = sig(0, 7, false, "", "nothing", "");
  EXPECT_EQ(idOf(resolveSignature({devices[1]}, &far, "headset", 0)), "none");
  // Only devices of the asked flow are considered.
  const DeviceSignature mic = sig(1, 4, true, "", "gaming", "");
  // Flow 0 leaves the outputs, and each of them is impossible for an input signature. With flow 1,
  // hs-in reaches 450 + 400 + 700 = 1550.
  EXPECT_EQ(idOf(resolveSignature(devices, &mic, "headset", 0)), "none");
  EXPECT_EQ(idOf(resolveSignature(devices, &mic, "headset", 1)), "hs-in");
}

TEST(Signatures, SavedDeviceOrStaleFallback) {
  core::testing::LogFixture f;
  std::vector<AudioDevice> devices = seat();
  // Has the Realtek hint, form factor 1 and the USB flag together: 450 + 400 + 700 + 500 = 2050.
  // rt-out differs in the USB flag and gets 650.
  devices.push_back(output("rt2", "Speakers (2- Realtek USB2.0 Audio)", "Realtek USB2.0 Audio", 1, true));
  const std::optional<AudioDevice> automatic = devices[1];

  // A Realtek hint matches a Realtek device on any port; the best-scoring one is kept.
  const DeviceSignature realtek = sig(0, 1, true, "", "realtek", "realtek");
  EXPECT_EQ(idOf(resolveSavedSignature(devices, &realtek, "speaker", 0, automatic)), "rt2");
  EXPECT_TRUE(core::testing::linesIn(f.logPath()).empty());

  struct Case {
    const char* what;
    DeviceSignature s;
    const char* line;
  };
  // There are two ways to go stale here. A saved model that no device carries, letter case
  // included, makes each score impossible, so weak_match is empty. Without a model a device can
  // reach 850 by form factor and USB flag, but no hint confirms it, so its name appears as
  // weak_match and the automatic device is returned.
  const Case cases[] = {
      {"another USB model plugged in", sig(0, 3, true, "VID_1234&PID_ABCD", "steelseries", "steelseries"),
       "saved_profile.stale mode=headset flow=0 saved_name=\"steelseries\" saved_interface=\"steelseries\" "
       "saved_usb_model=\"VID_1234&PID_ABCD\" weak_match=\"\" automatic=\"Headphones (USB Gaming Headset)\" "
       "action=automatic_fallback"},
      {"score without identity", sig(0, 3, true, "", "arctis", ""),
       "saved_profile.stale mode=headset flow=0 saved_name=\"arctis\" saved_interface=\"\" "
       "saved_usb_model=\"\" weak_match=\"Headphones (USB Gaming Headset)\" automatic=\"Headphones (USB "
       "Gaming Headset)\" action=automatic_fallback"},
      {"empty hints", sig(0, 1, false, "", "", ""),
       "saved_profile.stale mode=headset flow=0 saved_name=\"\" saved_interface=\"\" saved_usb_model=\"\" "
       "weak_match=\"Speakers (Realtek(R) Audio)\" automatic=\"Headphones (USB Gaming Headset)\" "
       "action=automatic_fallback"},
      {"lower-case model scores nothing", sig(0, 3, true, "vid_1b1c&pid_0a51", "", ""),
       "saved_profile.stale mode=headset flow=0 saved_name=\"\" saved_interface=\"\" "
       "saved_usb_model=\"vid_1b1c&pid_0a51\" weak_match=\"\" automatic=\"Headphones (USB Gaming Headset)\" "
       "action=automatic_fallback"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(idOf(resolveSavedSignature(devices, &c.s, "headset", 0, automatic)), "hs-out");
    // The log grows with each case, so the last line is the one just written. In the second case
    // the weak match and the fallback are both hs-out, and only this line tells them apart.
    EXPECT_EQ(core::testing::linesIn(f.logPath()).back(), c.line);
  }

  // No automatic device either: none, and the line says so.
  const DeviceSignature gone = sig(1, 5, true, "VID_1234&PID_ABCD", "", "");
  EXPECT_EQ(idOf(resolveSavedSignature(devices, &gone, "usb", 1, std::nullopt)), "none");
  EXPECT_EQ(core::testing::linesIn(f.logPath()).back(),
            "saved_profile.stale mode=usb flow=1 saved_name=\"\" saved_interface=\"\" "
            "saved_usb_model=\"VID_1234&PID_ABCD\" weak_match=\"\" automatic=\"\" action=automatic_fallback");
}

TEST(Signatures, ResolveMode) {
  core::testing::LogFixture f;
  const std::vector<AudioDevice> devices = seat();
  const DeviceSignature usbSpeaker = signatureFromDevice("usb", devices[2]);
  const DeviceSignature headsetMic = signatureFromDevice("headset", devices[4]);
  const DeviceSignature realtekOut = signatureFromDevice("speaker", devices[0]);
  const DeviceSignature realtekIn = signatureFromDevice("speaker", devices[3]);

  struct Case {
    const char* what;
    Config config;
    const char* mode;
    const char *out, *in;
  };
  Config empty = defaultConfig();
  empty.Profiles.clear();
  // Output and input resolve independently: a saved side is used while the other stays automatic.
  // The usb rows show it, since the input is none until a headset microphone is saved for that
  // mode.
  const Case cases[] = {
      {"nothing saved: speaker", empty, "speaker", "rt-out", "rt-in"},
      {"nothing saved: headset", empty, "headset", "hs-out", "hs-in"},
      {"nothing saved: usb has no input", empty, "usb", "usb-out", "none"},
      {"unknown mode resolves as speaker", empty, "tv", "rt-out", "rt-in"},
      {"saved headset output is the usb speaker", withProfile("headset", usbSpeaker, std::nullopt), "headset",
       "usb-out", "hs-in"},
      {"usb with a saved input", withProfile("usb", std::nullopt, headsetMic), "usb", "usb-out", "hs-in"},
      {"profile without signatures", withProfile("speaker", std::nullopt, std::nullopt), "speaker", "rt-out", "rt-in"},
      {"earset profile is ignored", withProfile("earset", realtekOut, realtekIn), "earset", "rt-out", "hs-in"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // "earset" must go to resolveEarsetMode. resolveMode would read the profile saved under that
    // name and return rt-in instead of hs-in.
    const ModeMapping m = std::string(c.mode) == "earset" ? resolveEarsetMode(devices, c.config)
                                                          : resolveMode(devices, c.mode, c.config);
    EXPECT_EQ(idOf(m.Output), c.out);
    EXPECT_EQ(idOf(m.Input), c.in);
  }
  EXPECT_TRUE(core::testing::linesIn(f.logPath()).empty());

  // Earset: the speaker output and the headset input, each from its own profile.
  Config both = withProfile("speaker", usbSpeaker, std::nullopt);
  // Both choices differ from the automatic rt-out and hs-in, so the results below can only come
  // from the saved profiles.
  both.Profiles["headset"] = Profile{std::nullopt, realtekIn};
  const ModeMapping earset = resolveEarsetMode(devices, both);
  EXPECT_EQ(idOf(earset.Output), "usb-out");
  EXPECT_EQ(idOf(earset.Input), "rt-in");
}

// Signatures as earlier versions saved them still find their devices in a
// seat of real products, including devices the automatic choice never takes
// (a controller, a webcam's microphone): a saved choice is the user's.
TEST(Signatures, EarlierSignaturesFindTheSameDevices) {
  // usbEndpoint takes the ids in lower case, but the saved models below are upper case. Scoring
  // compares them exactly, so the cases pass only if the built model is upper case too.
  std::vector<AudioDevice> devices = {
      usbEndpoint(kFlowOutput, "Speakers", "DualSense wireless controller (PS5)", "054c", "0ce6", 1),
      usbEndpoint(kFlowOutput, "Speakers", "AC511 Sound Bar", "413c", "a503", 1),
      usbEndpoint(kFlowOutput, "Speakers", "HyperX 7.1 Audio", "0951", "16a4", 1),
      output("rt-out", "Speakers (Realtek(R) Audio)", "Realtek(R) Audio", 1),
      usbEndpoint(kFlowInput, "Microphone", "DualSense wireless controller (PS5)", "054c", "0ce6", 4),
      usbEndpoint(kFlowInput, "Microphone", "AC511 Sound Bar", "413c", "a503", 4),
      usbEndpoint(kFlowInput, "Microphone", "HyperX 7.1 Audio", "0951", "16a4", 4),
      usbEndpoint(kFlowInput, "Microphone", "HD Pro Webcam C920", "046d", "082d", 4),
      input("rt-in", "Microphone (Realtek(R) Audio)", "Realtek(R) Audio", 4),
  };
  pairPhysicalEndpoints(devices);
  struct Case {
    const char* mode;
    DeviceSignature saved;
    const char* device;
  };
  // A full match reaches 4550, and the row with an empty interface hint 4050. The webcam row has
  // no model: its hints lift it to 2050, over the 850 that the other USB microphones get from form
  // factor and flag.
  const Case cases[] = {
      {"headset", sig(0, 1, true, "VID_0951&PID_16A4", "hyperx", "hyperx"), "Speakers (HyperX 7.1 Audio) out"},
      {"headset", sig(1, 4, true, "VID_0951&PID_16A4", "hyperx", "hyperx"), "Microphone (HyperX 7.1 Audio) in"},
      {"usb", sig(0, 1, true, "VID_413C&PID_A503", "speakers ac511 sound bar", "ac511 sound bar"),
       "Speakers (AC511 Sound Bar) out"},
      {"speaker", sig(0, 1, false, "", "realtek", "realtek"), "rt-out"},
      {"speaker", sig(1, 4, true, "", "microphone hd pro webcam c920", "hd pro webcam c920"),
       "Microphone (HD Pro Webcam C920) in"},
      {"headset", sig(0, 1, true, "VID_054C&PID_0CE6", "speakers dualsense wireless controller ps5", ""),
       "Speakers (DualSense wireless controller (PS5)) out"},
  };
  core::testing::LogFixture f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    // No automatic device is offered, so a failed match shows as none and cannot pass through the
    // fallback.
    EXPECT_EQ(idOf(resolveSavedSignature(devices, &c.saved, c.mode, c.saved.Flow, std::nullopt)), c.device);
  }
  EXPECT_TRUE(core::testing::linesIn(f.logPath()).empty());
}

TEST(Signatures, HeadsetEvidence) {
  // Several of these devices isolate one clue. This one has only its peer input; ff3 has only its
  // form factor, word only the headset word in its label.
  const AudioDevice hs = withPeer(output("hs", "Speakers (Gaming Set)", "Gaming Set", 1, true));
  // Also has a peer, but counts as onboard, so the two functions disagree on it: true in the first
  // table, false in the second.
  const AudioDevice rtPaired = withPeer(output("rt", "Speakers (Realtek(R) Audio)", "Realtek(R) Audio", 1, true));
  const AudioDevice ff3 = output("h3", "Line (Generic)", "Generic", 3, true);
  const AudioDevice word = output("hw", "헤드셋 (Generic)", "Generic", 1, true);
  const AudioDevice plainUsb = output("pu", "Speakers (USB Speaker)", "USB Speaker", 1, true);
  const AudioDevice notUsb = withPeer(output("nu", "Speakers (Gaming Set)", "Gaming Set", 5));
  const AudioDevice mic = withPeer(input("mic", "Headset Microphone", "Gaming Set", 5, true));
  // Has the same form factor as ff3, which is accepted, so only the display check can refuse it.
  const AudioDevice tv = output("tv", "Headphones (HDMI)", "HDMI", 3);

  struct USBCase {
    const AudioDevice* d;
    bool headset;
  };
  // notUsb has a peer but lacks the USB flag; mic is an input. Both fail on the first check,
  // before the clues are read.
  const USBCase usbCases[] = {{&hs, true},      {&ff3, true},  {&word, true},    {&plainUsb, false},
                              {&notUsb, false}, {&mic, false}, {&rtPaired, true}};
  for (const USBCase& c : usbCases) EXPECT_EQ(isStartupUSBHeadset(*c.d), c.headset) << c.d->ID;

  const std::optional<DeviceSignature> savedRazer = sig(0, 3, true, "", "gaming set", "");
  const std::optional<DeviceSignature> none;
  struct RoleCase {
    const char* what;
    const AudioDevice* automatic;
    const std::optional<DeviceSignature>& saved;
    const AudioDevice* d;
    bool evidence;
  };
  // The saved signature works without an automatic headset. The mic row matches both the saved
  // hint and the automatic ID and still fails on its flow. ff3 has a suitable form factor but
  // fails when the automatic headset is another device or missing.
  const RoleCase roleCases[] = {
      {"saved signature identity", nullptr, savedRazer, &hs, true},
      {"saved signature, another device, no automatic", nullptr, savedRazer, &plainUsb, false},
      {"input never", &mic, savedRazer, &mic, false},
      {"display never", &tv, none, &tv, false},
      {"automatic headset with form factor", &ff3, none, &ff3, true},
      {"automatic headset with headset word", &word, none, &word, true},
      {"automatic headset: external peer", &hs, none, &hs, true},
      {"automatic headset: onboard peer", &rtPaired, none, &rtPaired, false},
      {"automatic headset: nothing headset-like", &plainUsb, none, &plainUsb, false},
      {"not the automatic headset", &hs, none, &ff3, false},
      {"no automatic headset", nullptr, none, &ff3, false},
  };
  for (const RoleCase& c : roleCases) {
    EXPECT_EQ(startupHeadsetRoleEvidence(c.automatic, c.saved, *c.d), c.evidence) << c.what;
  }
}

}  // namespace
}  // namespace tonvari::audio
