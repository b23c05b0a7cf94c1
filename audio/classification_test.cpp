/*
 * Builds lists of audio endpoints by hand and checks the score each gets per mode and the device
 * that classify then picks. Peer flags come either from pairPhysicalEndpoints, run over a complete
 * list, or from withPeer on a single endpoint, and they have to be set before scoring because
 * scores depend on them. Small seats are compared by ID; the product seats go through pcRoomSeat
 * and expectChoices and are compared by name. List order is part of the input, since a tie goes to
 * the device listed first. Exact scores are pinned in several tests, so changing a weight means
 * updating those numbers together.
 */
#include "audio/classification.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "audio/inventory.h"
#include "audio/test_devices.h"
#include "core/test_support.h"

namespace tonvari::audio {
namespace {

using testing::input;
using testing::output;
using testing::usbEndpoint;
using testing::withPeer;

// Turns an absent device into the text "none", so an expectation table can state absence as an
// ordinary string. No test device may therefore use "none" as its ID.
std::string idOf(const std::optional<AudioDevice>& d) { return d ? d->ID : "none"; }

// A PC with onboard Realtek audio, a USB gaming headset, an HDMI monitor and a
// USB speaker, paired as a scan pairs them.
std::vector<AudioDevice> typicalSeat() {
  // The order matters beyond this function: the score table in TypicalSeatScoresAndMap is matched
  // by index, and LogLines expects the USB headset's output at index 1 and its microphone at index
  // 5. Add or move a device only together with both.
  std::vector<AudioDevice> devices = {
      output("rt-out", "Speakers (Realtek(R) Audio)", "Realtek(R) Audio", 1),
      output("hs-out", "Headphones (USB Gaming Headset)", "USB Gaming Headset", 3, true),
      output("tv-out", "TV (NVIDIA High Definition Audio)", "NVIDIA High Definition Audio", 9),
      output("usb-out", "Speakers (USB Speaker)", "USB Speaker", 1, true),
      input("rt-in", "Microphone (Realtek(R) Audio)", "Realtek(R) Audio", 4),
      input("hs-in", "Microphone (USB Gaming Headset)", "USB Gaming Headset", 4, true),
  };
  // Runs on the finished list, because an endpoint can only be given a peer that is already there.
  // Afterwards the Realtek and headset endpoints carry peer flags, while the monitor and the USB
  // speaker, which have no input of their own, do not.
  pairPhysicalEndpoints(devices);
  return devices;
}

// Pins raw scores as well as the final choice, so a changed weight shows up even where the same
// device still wins.
TEST(Classification, TypicalSeatScoresAndMap) {
  const std::vector<AudioDevice> devices = typicalSeat();
  struct Expected {
    const char* id;
    bool peer;
    int speaker, headset, usb;
  };
  // Rows follow the order of typicalSeat: ID, whether a peer was found, then the speaker, headset
  // and usb scores. Both inputs have -100000 in the last column, the value of kScoreImpossible, so
  // the usb mode can never take a microphone.
  const Expected expected[] = {
      {"rt-out", true, 340, 170, -1420}, {"hs-out", true, -790, 1090, -650}, {"tv-out", false, -1200, -1200, -1950},
      {"usb-out", false, 170, 0, 1180},  {"rt-in", true, 310, 430, -100000}, {"hs-in", true, -40, 860, -100000},
  };
  // An ASSERT rather than an EXPECT: the loop reads expected[i] for each device, and a longer
  // device list would run past the end of the table.
  ASSERT_EQ(devices.size(), std::size(expected));
  for (size_t i = 0; i < devices.size(); ++i) {
    const AudioDevice& d = devices[i];
    SCOPED_TRACE(d.ID);
    EXPECT_EQ(d.ID, expected[i].id);
    // An output carries HasPeerInput and an input HasPeerOutput, so testing either flag lets one
    // column serve both flows.
    EXPECT_EQ(d.HasPeerInput || d.HasPeerOutput, expected[i].peer);
    EXPECT_EQ(deviceScore("speaker", d.Flow, d), expected[i].speaker);
    EXPECT_EQ(deviceScore("headset", d.Flow, d), expected[i].headset);
    EXPECT_EQ(deviceScore("usb", d.Flow, d), expected[i].usb);
    // Flow is 0 for outputs and 1 for inputs, so 1 - d.Flow asks for the opposite one. A device
    // must be rejected there whatever its names say.
    EXPECT_EQ(deviceScore("speaker", 1 - d.Flow, d), kScoreImpossible);
  }

  const DeviceMap m = classify(devices);
  // Each winner follows from the table. For outputs, speaker mode takes 340 over the USB speaker's
  // 170, headset mode 1090 over the onboard 170, and usb mode has 1180 as its one positive score.
  // For inputs, speaker mode takes 310 over -40 and headset mode 860 over 430.
  EXPECT_EQ(idOf(m.Speaker.Output), "rt-out");
  EXPECT_EQ(idOf(m.Speaker.Input), "rt-in");
  EXPECT_EQ(idOf(m.Headset.Output), "hs-out");
  EXPECT_EQ(idOf(m.Headset.Input), "hs-in");
  EXPECT_EQ(idOf(m.USB.Output), "usb-out");
  EXPECT_EQ(idOf(m.USB.Input), "none");
}

// The endpoint has a speaker's name and form factor, and only the product name says headset. The
// word has to outweigh the rest in all three modes.
TEST(Classification, UsbHeadsetReportedAsSpeakers) {
  std::vector<AudioDevice> devices = {
      withPeer(output("hs", "Speakers (USB Headset)", "USB Headset", 1, true)),
      input("mic", "Microphone (Realtek(R) Audio)", "Realtek(R) Audio", 4),
  };
  // The speaker score of -180 and the usb score of -170 lie under those modes' thresholds of 20
  // and 500, so both modes stay without an output rather than take the headset as a last resort.
  // Only the 610 for headset mode qualifies.
  EXPECT_EQ(deviceScore("speaker", 0, devices[0]), -180);
  EXPECT_EQ(deviceScore("headset", 0, devices[0]), 610);
  EXPECT_EQ(deviceScore("usb", 0, devices[0]), -170);
  const DeviceMap m = classify(devices);
  EXPECT_EQ(idOf(m.Speaker.Output), "none");
  EXPECT_EQ(idOf(m.Headset.Output), "hs");
  EXPECT_EQ(idOf(m.USB.Output), "none");
}

// One row per rule. The lists go to classify without pairPhysicalEndpoints, so a peer exists only
// where the row says withPeer; forgetting it changes the scores, not just the description.
TEST(Classification, SmallSeats) {
  struct Case {
    const char* what;
    std::vector<AudioDevice> devices;
    const char *speakerOut, *speakerIn, *headsetOut, *headsetIn, *usbOut;
  };
  // The headset columns show that output and input are chosen separately: a lone headset
  // microphone makes the onboard speakers the headset mode's output, while two identical speakers
  // without such a microphone leave that mode empty. The camera's microphone counts as a headset's
  // because its paired output is named neither as a speaker nor as a microphone product; the
  // Realtek pair gets no such treatment, since its output is a speaker.
  const Case cases[] = {
      {"empty list", {}, "none", "none", "none", "none", "none"},
      {"only an HDMI monitor (form factor)",
       {output("tv", "LG TV", "Intel Audio", 9)},
       "none",
       "none",
       "none",
       "none",
       "none"},
      {"only an HDMI monitor (display word)",
       {output("tv", "Speakers (HDMI)", "Generic", 1)},
       "none",
       "none",
       "none",
       "none",
       "none"},
      {"identical speakers: the first enumerated wins",
       {output("a", "Speakers (Realtek(R) Audio)", "Realtek(R) Audio", 1),
        output("b", "Speakers (Realtek(R) Audio)", "Realtek(R) Audio", 1)},
       "a",
       "none",
       "none",
       "none",
       "none"},
      {"microphone-only headset keeps the speakers",
       {output("spk", "Speakers (Realtek(R) Audio)", "Realtek(R) Audio", 1),
        input("hsmic", "Headset Microphone (Jabra)", "Jabra", 5, true)},
       "spk",
       "none",
       "spk",
       "hsmic",
       "none"},
      {"external paired microphone leaves the speaker mode",
       {output("spk", "Speakers (Realtek(R) Audio)", "Realtek(R) Audio", 1),
        withPeer(input("cam", "Microphone (USB Camera)", "USB Camera", 4)),
        withPeer(output("camout", "Output (USB Camera)", "USB Camera", 10))},
       "spk",
       "none",
       "camout",
       "cam",
       "none"},
      {"onboard paired microphone stays",
       {withPeer(output("spk", "Speakers (Realtek(R) Audio)", "Realtek(R) Audio", 1)),
        withPeer(input("mic", "Microphone (Realtek(R) Audio)", "Realtek(R) Audio", 4))},
       "spk",
       "mic",
       "none",
       "none",
       "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DeviceMap m = classify(c.devices);
    // The left side is a std::string, so the expected const char* is compared by content. Two
    // plain pointers here would be compared by address.
    EXPECT_EQ(idOf(m.Speaker.Output), c.speakerOut);
    EXPECT_EQ(idOf(m.Speaker.Input), c.speakerIn);
    EXPECT_EQ(idOf(m.Headset.Output), c.headsetOut);
    EXPECT_EQ(idOf(m.Headset.Input), c.headsetIn);
    EXPECT_EQ(idOf(m.USB.Output), c.usbOut);
    EXPECT_EQ(idOf(m.USB.Input), "none");
  }
}

// Streaming and mixing software's endpoints are never chosen for a mode, even
// when they look like a complete USB headset or a USB speaker.
TEST(Classification, VirtualDevicesReachNoMode) {
  // The names are in mixed case while the word list is lower-case, so the loop also exercises the
  // lower-casing of the label.
  for (const char* product : {"Steam Streaming Speakers", "VB-Audio Virtual Cable", "VoiceMeeter VAIO",
                              "Virtual Audio Device", "CABLE Input", "CABLE Output"}) {
    SCOPED_TRACE(product);
    const std::string p = product;
    // A paired headset, a USB speaker and a plain microphone together offer a candidate for every
    // slot that classify can fill. An empty result then means the candidates were refused, not
    // that there were none.
    const std::vector<AudioDevice> devices = {
        withPeer(output("hs", "Headphones (" + p + ")", p, 3, true)),
        withPeer(input("hsmic", "Headset Microphone (" + p + ")", p, 5, true)),
        output("spk", "Speakers (" + p + ")", p, 1, true),
        input("mic", "Microphone (" + p + ")", p, 4),
    };
    const DeviceMap m = classify(devices);
    EXPECT_EQ(idOf(m.Speaker.Output), "none");
    EXPECT_EQ(idOf(m.Speaker.Input), "none");
    EXPECT_EQ(idOf(m.Headset.Output), "none");
    EXPECT_EQ(idOf(m.Headset.Input), "none");
    EXPECT_EQ(idOf(m.USB.Output), "none");
    // Ties the empty result to the virtual word itself, as the modes could also be empty because
    // of low scores.
    EXPECT_TRUE(isVirtualDevice(devices[0]));
  }
  // The counterpart: an ordinary onboard device must not match, or the speaker mode would lose its
  // usual choice.
  EXPECT_FALSE(isVirtualDevice(output("spk", "Speakers (Realtek(R) Audio)", "Realtek(R) Audio", 1)));
}

// ---- real products in a PC-room seat ----
// USB names and ids are those of usb.ids (Debian's hwdata); endpoint names are
// the ones Windows gives. Every seat also has the onboard Realtek speakers and
// (unless the jack is empty) microphone, and an HDMI monitor.

constexpr const char* kRealtekOut = "Speakers (Realtek(R) Audio)";
// Both Realtek names serve to build the seat and as expected results, so a change of spelling
// reaches both sides at once.
constexpr const char* kRealtekIn = "Microphone (Realtek(R) Audio)";

// Fixes the flow so that a product row cannot mix up the two directions. The endpoint's name comes
// out as "role (product)", for example "Speakers (AC511 Sound Bar)", which is the form the
// expected names use.
AudioDevice usbOut(const std::string& role, const std::string& product, const char* vid, const char* pid, uint32_t ff) {
  return usbEndpoint(kFlowOutput, role, product, vid, pid, ff);
}
AudioDevice usbIn(const std::string& role, const std::string& product, const char* vid, const char* pid, uint32_t ff) {
  return usbEndpoint(kFlowInput, role, product, vid, pid, ff);
}

// A Bluetooth endpoint: not USB, identified by its own device node, one per
// profile (A2DP stereo, hands-free).
AudioDevice bluetooth(int flow, const std::string& role, const std::string& product, bool handsFree, uint32_t ff) {
  const std::string name = role + " (" + product + ")";
  // Built with output() for both flows and corrected on the next line. The suffix keeps the IDs
  // apart: a hands-free output and input share the name "Headset (WH-1000XM4 Hands-Free AG Audio)"
  // and would otherwise share the ID too.
  AudioDevice d = output(name + (flow == kFlowOutput ? " out" : " in"), name, product, ff);
  d.Flow = flow;
  // The flag changes only four characters of the node. A hands-free output and input thus carry
  // the same string, and the stereo output of the same headphones a different one.
  d.USBPhysical = std::string("BTHENUM\\{0000") + (handsFree ? "111E" : "110B") +
                  "-0000-1000-8000-00805F9B34FB}_VID&0002054C_PID&0D58\\7&2A0F6E3&0&F8DF15A1B2C3_C00000000";
  return d;
}

// Says whether the onboard microphone is in the seat. With it, a product's input has a rival for
// the speaker mode; with the jack empty, the product's input is the only one.
enum class Jack { withMicrophone, empty };

// The product's endpoints ahead of the onboard ones (so that a tie goes to the
// product), outputs before inputs as a scan lists them, paired as a scan pairs.
std::vector<AudioDevice> pcRoomSeat(const std::vector<AudioDevice>& product, Jack jack = Jack::withMicrophone) {
  std::vector<AudioDevice> all = product;
  all.push_back(output("rt-out", kRealtekOut, "Realtek(R) Audio", 1));
  all.push_back(output("tv-out", "DELL U2720Q (NVIDIA High Definition Audio)", "NVIDIA High Definition Audio", 9));
  if (jack == Jack::withMicrophone) all.push_back(input("rt-in", kRealtekIn, "Realtek(R) Audio", 4));
  // Has to be the stable variant, as order decides ties. A product's output and input followed by
  // rt-out, tv-out and rt-in become product output, rt-out, tv-out, product input, rt-in: the
  // product stays ahead within each flow.
  std::stable_partition(all.begin(), all.end(), [](const AudioDevice& d) { return d.Flow == kFlowOutput; });
  // Comes last, when the onboard endpoints are in the list too, so that they are paired by the
  // same call as the product's.
  pairPhysicalEndpoints(all);
  return all;
}

// The product tables use an empty string for no device, unlike idOf with its "none". A chosen
// device without a name would look the same as no choice.
std::string nameOf(const std::optional<AudioDevice>& d) { return d ? d->Name : ""; }

// One product with what classify should choose when that product is added to the common seat. The
// expected names have to match in full, including the adapter's name in parentheses.
struct ProductCase {
  const char* product;
  std::vector<AudioDevice> endpoints;
  Jack jack;
  // Names of the chosen devices; empty for none.
  const char *speakerOut, *speakerIn, *headsetOut, *headsetIn, *usbOut;
};

// Runs each row through pcRoomSeat and classify. The checks are EXPECTs under a trace with the
// product's name, so one wrong row neither hides the later ones nor leaves its product unknown.
// USB.Input is checked here for all rows, which is why the tables have no column for it.
void expectChoices(const std::vector<ProductCase>& cases) {
  for (const ProductCase& c : cases) {
    SCOPED_TRACE(c.product);
    const std::vector<AudioDevice> devices = pcRoomSeat(c.endpoints, c.jack);
    const DeviceMap m = classify(devices);
    EXPECT_EQ(nameOf(m.Speaker.Output), c.speakerOut);
    EXPECT_EQ(nameOf(m.Speaker.Input), c.speakerIn);
    EXPECT_EQ(nameOf(m.Headset.Output), c.headsetOut);
    EXPECT_EQ(nameOf(m.Headset.Input), c.headsetIn);
    EXPECT_EQ(nameOf(m.USB.Output), c.usbOut);
    EXPECT_FALSE(m.USB.Input);
  }
}

constexpr Jack kMic = Jack::withMicrophone;

// A webcam's or a desk microphone's input is no headset: without a headset the
// headset mode has nothing, instead of the speakers and that microphone.
TEST(ClassificationProducts, WebcamsAndMicrophonesAreNoHeadset) {
  // Gives the product an input and no output, so no endpoint of the same device can vouch for it
  // as a headset. Since this input is listed ahead of the Realtek one, the onboard microphone must
  // score strictly higher to win the speaker mode; a tie would go to the webcam.
  auto mic = [](const char* product, const char* vid, const char* pid) {
    return std::vector<AudioDevice>{usbIn("Microphone", product, vid, pid, 4)};
  };
  expectChoices({
      {"HD Pro Webcam C920", mic("HD Pro Webcam C920", "046d", "082d"), kMic, kRealtekOut, kRealtekIn, "", "", ""},
      {"C922 Pro Stream Webcam", mic("C922 Pro Stream Webcam", "046d", "085c"), kMic, kRealtekOut, kRealtekIn, "", "",
       ""},
      {"Webcam C270", mic("Webcam C270", "046d", "0825"), kMic, kRealtekOut, kRealtekIn, "", "", ""},
      {"BRIO Ultra HD Webcam", mic("BRIO Ultra HD Webcam", "046d", "085e"), kMic, kRealtekOut, kRealtekIn, "", "", ""},
      {"LifeCam HD-3000", mic("LifeCam HD-3000", "045e", "0779"), kMic, kRealtekOut, kRealtekIn, "", "", ""},
      {"Gaming Webcam [Kiyo]", mic("Gaming Webcam [Kiyo]", "1532", "0e03"), kMic, kRealtekOut, kRealtekIn, "", "", ""},
      {"Blue Snowball", mic("Blue Snowball", "0d8c", "0005"), kMic, kRealtekOut, kRealtekIn, "", "", ""},
  });
  // With the jack empty the webcam stays the speakers' microphone.
  expectChoices({{"HD Pro Webcam C920, jack empty", mic("HD Pro Webcam C920", "046d", "082d"), Jack::empty, kRealtekOut,
                  "Microphone (HD Pro Webcam C920)", "", "", ""}});
}

// USB speakers with a microphone are the USB speaker, never the headset, also
// beside a speaker-named USB headset enumerated after them.
TEST(ClassificationProducts, SpeakersWithAMicrophoneStayUsbSpeakers) {
  // The bar and the HyperX device have the same roles and form factors, and both have a
  // microphone. Only the product name separates them: "Sound Bar" and "Speaker" are speaker
  // products, "HyperX 7.1 Audio" is not. With the headset appended after the bar, list order
  // favours the wrong device for the headset mode.
  auto bar = [](const std::string& product, const char* vid, const char* pid, bool withHeadset) {
    std::vector<AudioDevice> v = {usbOut("Speakers", product, vid, pid, 1), usbIn("Microphone", product, vid, pid, 4)};
    if (withHeadset) {
      v.push_back(usbOut("Speakers", "HyperX 7.1 Audio", "0951", "16a4", 1));
      v.push_back(usbIn("Microphone", "HyperX 7.1 Audio", "0951", "16a4", 4));
    }
    return v;
  };
  const char* hyperxOut = "Speakers (HyperX 7.1 Audio)";
  const char* hyperxIn = "Microphone (HyperX 7.1 Audio)";
  // The last row leaves the headset out: the headset mode must then be empty instead of falling
  // back to the bar and its microphone.
  expectChoices({
      {"AC511 Sound Bar", bar("AC511 Sound Bar", "413c", "a503", true), kMic, kRealtekOut, kRealtekIn, hyperxOut,
       hyperxIn, "Speakers (AC511 Sound Bar)"},
      {"Laptop Speaker Z305", bar("Laptop Speaker Z305", "046d", "0a23", true), kMic, kRealtekOut, kRealtekIn,
       hyperxOut, hyperxIn, "Speakers (Laptop Speaker Z305)"},
      {"ADA-305 Speakers", bar("ADA-305 Speakers", "04d2", "ff05", true), kMic, kRealtekOut, kRealtekIn, hyperxOut,
       hyperxIn, "Speakers (ADA-305 Speakers)"},
      {"AC511 Sound Bar alone", bar("AC511 Sound Bar", "413c", "a503", false), kMic, kRealtekOut, kRealtekIn, "", "",
       "Speakers (AC511 Sound Bar)"},
  });
}

// Game controllers are never a mode's device, and a USB microphone's monitor
// output is no headset: the speaker-named headset wins however it is listed,
// and a product named a headset goes before one that is not.
TEST(ClassificationProducts, ControllersAndMicrophonesLoseToHeadsets) {
  // Both endpoints get the same product name and USB ids, as two ends of one device; roles and
  // form factors vary, since these are what a misleading product gets wrong.
  auto pair = [](const std::string& outRole, const std::string& inRole, const std::string& product, const char* vid,
                 const char* pid, uint32_t outFF, uint32_t inFF) {
    return std::vector<AudioDevice>{usbOut(outRole, product, vid, pid, outFF), usbIn(inRole, product, vid, pid, inFF)};
  };
  // Takes the first list by value and appends to that copy, so dualSense and the others can be
  // reused. The first argument is enumerated first, which gives the device that should lose the
  // advantage in a tie.
  auto join = [](std::vector<AudioDevice> a, const std::vector<AudioDevice>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const std::vector<AudioDevice> hyperx = pair("Speakers", "Microphone", "HyperX 7.1 Audio", "0951", "16a4", 1, 4);
  const std::vector<AudioDevice> kraken = pair("Speakers", "Microphone", "Kraken 7.1 V2", "1532", "0510", 1, 4);
  const std::vector<AudioDevice> dualSense = pair("Speakers", "Microphone", "DualSense wireless controller (PS5)",
                                                  "054c", "0ce6", 1, 4);
  // Different words decide the rows. "Yeti Stereo Microphone" is a microphone product, so its
  // output is no headset, though Kraken's name has no headset word either. "Xbox Controller"
  // matches "controller" with "xbox" and is refused in spite of form factor 5 and its headset
  // roles. AT2020USB+ and HyperX QuadCast have no telling word and even report headphones, so they
  // lose only because the other product's name contains "headset".
  expectChoices({
      {"DualSense before HyperX 7.1 Audio", join(dualSense, hyperx), kMic, kRealtekOut, kRealtekIn,
       "Speakers (HyperX 7.1 Audio)", "Microphone (HyperX 7.1 Audio)", ""},
      {"Yeti Stereo Microphone before Kraken 7.1 V2",
       join(pair("Speakers", "Microphone", "Yeti Stereo Microphone", "b58e", "9e84", 1, 4), kraken), kMic, kRealtekOut,
       kRealtekIn, "Speakers (Kraken 7.1 V2)", "Microphone (Kraken 7.1 V2)", ""},
      {"DualSense alone", dualSense, kMic, kRealtekOut, kRealtekIn, "", "", ""},
      {"DualSense Edge alone",
       pair("Speakers", "Microphone", "DualSense Edge wireless controller (PS5)", "054c", "0df2", 1, 4), kMic,
       kRealtekOut, kRealtekIn, "", "", ""},
      {"DualShock 4 alone", pair("Speakers", "Microphone", "DualShock 4 [CUH-ZCT2x]", "054c", "09cc", 1, 4), kMic,
       kRealtekOut, kRealtekIn, "", "", ""},
      {"Xbox Controller with a headset in it",
       pair("Headset Earphone", "Headset Microphone", "Xbox Controller", "045e", "0b12", 5, 5), kMic, kRealtekOut,
       kRealtekIn, "", "", ""},
      {"AT2020USB+ before Hyperx Cloud Flight",
       join(pair("Headphones", "Microphone", "AT2020USB+", "0909", "001c", 3, 4),
            pair("Speakers", "Microphone", "Hyperx Cloud Flight wireless headset", "0951", "16c4", 1, 4)),
       kMic, kRealtekOut, kRealtekIn, "Speakers (Hyperx Cloud Flight wireless headset)",
       "Microphone (Hyperx Cloud Flight wireless headset)", ""},
      {"HyperX QuadCast before USB Headset H540",
       join(pair("Headphones", "Microphone", "HyperX QuadCast", "0951", "16df", 3, 4),
            pair("Speakers", "Headset Microphone", "USB Headset H540", "046d", "0a37", 1, 5)),
       kMic, kRealtekOut, kRealtekIn, "Speakers (USB Headset H540)", "Headset Microphone (USB Headset H540)", ""},
      {"Razer Gaming Microphone before G430 Gaming Headset",
       join(pair("Headphones", "Microphone", "RZ19-0229 Gaming Microphone", "1532", "0511", 3, 4),
            pair("Speakers", "Microphone", "G430 Surround Sound Gaming Headset", "046d", "0a4d", 1, 4)),
       kMic, kRealtekOut, kRealtekIn, "Speakers (G430 Surround Sound Gaming Headset)",
       "Microphone (G430 Surround Sound Gaming Headset)", ""},
  });
}

// Bluetooth headphones play through their stereo endpoint; the hands-free one
// gives the microphone.
TEST(ClassificationProducts, BluetoothHeadphonesPlayStereo) {
  // The hands-free output is listed before the stereo one and has form factor 5 against 3, so
  // neither order nor form factor explains the stereo endpoint's win. The hands-free input must
  // still be accepted, which means the word may count against an output but not against a
  // microphone.
  auto headphones = [](const std::string& product, const char* headsetRole, const char* headphoneRole) {
    const std::string handsFree = product + " Hands-Free AG Audio";
    return std::vector<AudioDevice>{bluetooth(kFlowOutput, headsetRole, handsFree, true, 5),
                                    bluetooth(kFlowOutput, headphoneRole, product + " Stereo", false, 3),
                                    bluetooth(kFlowInput, headsetRole, handsFree, true, 5)};
  };
  // The Korean row needs the Korean entries of the word lists for its roles. In the Bose row all
  // three endpoints have "Headset" in the product name, so that word cannot tell stereo from
  // hands-free.
  expectChoices({
      {"WH-1000XM4", headphones("WH-1000XM4", "Headset", "Headphones"), kMic, kRealtekOut, kRealtekIn,
       "Headphones (WH-1000XM4 Stereo)", "Headset (WH-1000XM4 Hands-Free AG Audio)", ""},
      {"WH-1000XM3, Korean Windows", headphones("WH-1000XM3", "헤드셋", "헤드폰"), kMic, kRealtekOut, kRealtekIn,
       "헤드폰 (WH-1000XM3 Stereo)", "헤드셋 (WH-1000XM3 Hands-Free AG Audio)", ""},
      {"WH-CH700N", headphones("WH-CH700N", "Headset", "Headphones"), kMic, kRealtekOut, kRealtekIn,
       "Headphones (WH-CH700N Stereo)", "Headset (WH-CH700N Hands-Free AG Audio)", ""},
      {"Bose Bluetooth Headset", headphones("Bose Bluetooth Headset", "Headset", "Headphones"), kMic, kRealtekOut,
       kRealtekIn, "Headphones (Bose Bluetooth Headset Stereo)", "Headset (Bose Bluetooth Headset Hands-Free AG Audio)",
       ""},
  });
}

// Loopback inputs record what the PC plays: never a microphone, and no
// device's microphone either.
TEST(ClassificationProducts, LoopbackInputsAreNoMicrophone) {
  const AudioDevice xfiOut = usbOut("Speakers", "SB X-Fi Surround 5.1 Pro", "041e", "3263", 1);
  const Jack empty = Jack::empty;
  // With the jack empty the loopback input is the only input of the seat, so an empty speaker
  // input proves it was refused and not merely outscored. In the last row the sound card must also
  // stay a USB speaker: a peer input costs an ordinary USB output 600 points, enough to take 930
  // down to 330, under the threshold of 500.
  expectChoices({
      {"Stereo Mix, Korean Windows",
       {input("sm", "스테레오 믹스 (Realtek(R) Audio)", "Realtek(R) Audio", 10)},
       empty,
       kRealtekOut,
       "",
       "",
       "",
       ""},
      {"Stereo Mix",
       {input("sm", "Stereo Mix (Realtek High Definition Audio)", "Realtek High Definition Audio", 10)},
       empty,
       kRealtekOut,
       "",
       "",
       "",
       ""},
      {"Wave Out Mix",
       {input("wo", "Wave Out Mix (Conexant SmartAudio HD)", "Conexant SmartAudio HD", 10)},
       empty,
       kRealtekOut,
       "",
       "",
       "",
       ""},
      {"What U Hear of a USB sound card",
       {xfiOut, usbIn("What U Hear", "SB X-Fi Surround 5.1 Pro", "041e", "3263", 10)},
       empty,
       kRealtekOut,
       "",
       "",
       "",
       "Speakers (SB X-Fi Surround 5.1 Pro)"},
  });
  EXPECT_TRUE(isLoopbackInput(input("sm", "Stereo Mix (Realtek(R) Audio)", "Realtek(R) Audio", 10)));
  // Only the endpoint's own name says loopback: a recorder's product name does not.
  EXPECT_FALSE(isLoopbackInput(input("zr", "Microphone (Handy Recorder stereo mix)", "Handy Recorder stereo mix", 4)));
}

// Noise-removal, call and effect software's endpoints reach no mode, and the
// Nahimic mirroring device is no onboard codec to tie the Realtek speakers.
TEST(ClassificationProducts, VirtualDevicesReachNoMode) {
  // These endpoints are not USB, and the name doubles as the ID. They look like ordinary speakers
  // and microphones and are listed ahead of the Realtek ones, so equal scores would hand them the
  // speaker mode.
  auto pair = [](const std::string& outName, const std::string& inName, const std::string& adapter) {
    return std::vector<AudioDevice>{output(outName, outName, adapter, 1), input(inName, inName, adapter, 4)};
  };
  expectChoices({
      {"NVIDIA Broadcast", pair("Speakers (NVIDIA Broadcast)", "Microphone (NVIDIA Broadcast)", "NVIDIA Broadcast"),
       kMic, kRealtekOut, kRealtekIn, "", "", ""},
      {"Krisp", pair("Krisp Speaker (Krisp Audio)", "Krisp Microphone (Krisp Audio)", "Krisp Audio"), kMic, kRealtekOut,
       kRealtekIn, "", "", ""},
      {"Microsoft Teams Audio",
       pair("Speakers (Microsoft Teams Audio)", "Microphone (Microsoft Teams Audio)", "Microsoft Teams Audio"), kMic,
       kRealtekOut, kRealtekIn, "", "", ""},
      {"Nahimic mirroring",
       {output("nm", "Speakers (Nahimic mirroring Wave Speaker)", "Nahimic mirroring Wave Speaker", 1)},
       kMic,
       kRealtekOut,
       kRealtekIn,
       "",
       "",
       ""},
  });
  EXPECT_FALSE(isLikelyOnboardUSB(output("nm", "Speakers (Nahimic mirroring Wave Speaker)", "Nahimic", 1)));
}

// A headset with game and chat outputs plays the game.
TEST(ClassificationProducts, GameChannelBeforeChat) {
  // The chat output comes first and has the headset form factor, so the game output has to win on
  // its score. The microphone exists only on the chat side, and the headset mode therefore
  // combines endpoints with two different product names.
  auto channels = [](const std::string& product, const char* vid, const char* pid) {
    return std::vector<AudioDevice>{usbOut("Headset Earphone", product + " Chat", vid, pid, 5),
                                    usbOut("Headphones", product + " Game", vid, pid, 3),
                                    usbIn("Headset Microphone", product + " Chat", vid, pid, 5)};
  };
  expectChoices({
      {"Arctis 7", channels("Arctis 7", "1038", "1260"), kMic, kRealtekOut, kRealtekIn, "Headphones (Arctis 7 Game)",
       "Headset Microphone (Arctis 7 Chat)", ""},
      {"Nari Ultimate", channels("Razer Nari Ultimate -", "1532", "051a"), kMic, kRealtekOut, kRealtekIn,
       "Headphones (Razer Nari Ultimate - Game)", "Headset Microphone (Razer Nari Ultimate - Chat)", ""},
      {"Nari Essential", channels("Razer Nari Essential -", "1532", "051f"), kMic, kRealtekOut, kRealtekIn,
       "Headphones (Razer Nari Essential - Game)", "Headset Microphone (Razer Nari Essential - Chat)", ""},
  });
}

TEST(Classification, ThresholdsAndExclusion) {
  // FF 10, not USB, external, no words: headset output 120, speaker output 0.
  const AudioDevice plain = output("p", "Line Out", "Generic", 10);
  EXPECT_EQ(deviceScore("headset", 0, plain), 120);
  EXPECT_EQ(deviceScore("speaker", 0, plain), 0);
  EXPECT_FALSE(bestDeviceExcept({plain}, "speaker", 0));       // below 20
  EXPECT_TRUE(bestDeviceExcept({plain}, "headset", 0));        // 70 or more
  // The device's ID is "p" and the excluded one "P". Without the exclusion this same call finds
  // the device, as the line before shows.
  EXPECT_FALSE(bestDeviceExcept({plain}, "headset", 0, "P"));  // excluded ignoring case
  // A USB output with a peer input: 450 + 260 + 220 - 600 = 330, below 500;
  // a speaker product keeps its microphone: 450 + 260 + 220 = 930.
  const AudioDevice paired = withPeer(output("u", "Speakers (USB Audio Device)", "USB Audio Device", 1, true));
  EXPECT_EQ(deviceScore("usb", 0, paired), 330);
  EXPECT_FALSE(bestDeviceExcept({paired}, "usb", 0));
  // Differs from the device above only in its product: both endpoint names begin with "Speakers",
  // yet only "USB Speaker" is spared the 600 points. The peer still has a price, since the same
  // speaker without one scores 1180 in typicalSeat.
  const AudioDevice speaker = withPeer(output("u", "Speakers (USB Speaker)", "USB Speaker", 1, true));
  EXPECT_EQ(deviceScore("usb", 0, speaker), 930);
  EXPECT_TRUE(bestDeviceExcept({speaker}, "usb", 0));
  // A mode name that deviceScore does not know is no error. It gives 0 for the plain device, while
  // a display still gets -1200, the same as in the speaker and headset modes.
  EXPECT_EQ(deviceScore("other", 0, plain), 0);
  EXPECT_EQ(deviceScore("other", 0, output("tv", "TV", "x", 9)), -1200);
}

// Pins the exact text of the log, with field names, order and quoting, so any change of format has
// to be made here as well.
TEST(Classification, LogLines) {
  core::testing::LogFixture f;
  const std::vector<AudioDevice> devices = typicalSeat();
  const DeviceMap m = classify(devices);
  logClassificationDetails(devices, m.Speaker, m.Headset, m.USB);
  const std::vector<std::string> lines = core::testing::linesIn(f.logPath());
  // Six device lines and one result line. The count also shows that classify itself logged nothing
  // in between, and the ASSERT protects the indexed reads that follow.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[1],
            "device flow=0 name=\"Headphones (USB Gaming Headset)\" interface=\"USB Gaming Headset\" "
            "form_factor=3 is_usb=true usb_model=\"\" product_key=\"usb gaming usb gaming\" peer_input=true "
            "peer_output=false score_speaker=-790 score_headset=1090 score_usb_speaker=-650 instance=\"\"");
  // rfind with position 0 can match only at the start of the line, so a result of 0 means the line
  // begins with this text.
  EXPECT_EQ(lines[5].rfind("device flow=1 name=\"Microphone (USB Gaming Headset)\"", 0), 0u);
  EXPECT_NE(lines[5].find("peer_input=false peer_output=true score_speaker=-40 score_headset=860 "
                          "score_usb_speaker=-100000"),
            std::string::npos);
  // The result line has no field for a usb input, as that slot is never filled.
  EXPECT_EQ(lines[6],
            "classify.result speaker_output=\"Speakers (Realtek(R) Audio)\" speaker_input=\"Microphone "
            "(Realtek(R) Audio)\" headset_output=\"Headphones (USB Gaming Headset)\" headset_input=\"Microphone "
            "(USB Gaming Headset)\" usb_speaker_output=\"Speakers (USB Speaker)\"");

  // Without devices only the result line is written, with empty quotes for absent choices. The
  // last line is read because the log still holds the seven from above.
  logClassificationDetails({}, {}, {}, {});
  EXPECT_EQ(core::testing::linesIn(f.logPath()).back(),
            "classify.result speaker_output=\"\" speaker_input=\"\" headset_output=\"\" headset_input=\"\" "
            "usb_speaker_output=\"\"");
}

}  // namespace
}  // namespace tonvari::audio
