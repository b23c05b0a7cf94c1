/*
 * Checks the scores, the choice per mode and the log text of the classification against hand-built
 * device lists. Most tests build endpoints with the output, input and withPeer helpers, run
 * classify and compare the chosen IDs through idOf. The expected scores are exact sums, so
 * changing a weight, a word list or a threshold means working them out again. typicalSeat is
 * shared by the score test and the log test, and both rely on the order of its devices.
 */
#include "audio/classification.h"

#include <gtest/gtest.h>

#include "core/test_support.h"
#include "audio/inventory.h"
#include "audio/test_devices.h"

namespace tonvari::audio {
namespace {

using testing::input;
using testing::output;
using testing::withPeer;

// Turns a missing device into the text "none", so an expected gap is compared like an ID.
std::string idOf(const std::optional<AudioDevice>& d) { return d ? d->ID : "none"; }

// A PC with onboard Realtek audio, a USB gaming headset, an HDMI monitor and a
// USB speaker, paired as a scan pairs them.
std::vector<AudioDevice> typicalSeat() {
  std::vector<AudioDevice> devices = {
      output("rt-out", "Speakers (Realtek(R) Audio)", "Realtek(R) Audio", 1),
      output("hs-out", "Headphones (USB Gaming Headset)", "USB Gaming Headset", 3, true),
      output("tv-out", "TV (NVIDIA High Definition Audio)", "NVIDIA High Definition Audio", 9),
      output("usb-out", "Speakers (USB Speaker)", "USB Speaker", 1, true),
      input("rt-in", "Microphone (Realtek(R) Audio)", "Realtek(R) Audio", 4),
      input("hs-in", "Microphone (USB Gaming Headset)", "USB Gaming Headset", 4, true),
  };
  // Sets the peer flags that the scores read. The table below expects both Realtek and both
  // headset endpoints to be paired, and the TV and the USB speaker to stay single.
  pairPhysicalEndpoints(devices);
  return devices;
}

TEST(Classification, TypicalSeatScoresAndMap) {
  const std::vector<AudioDevice> devices = typicalSeat();
  struct Expected {
    const char* id;
    bool peer;
    int speaker, headset, usb;
  };
  // Worked sums: hs-out as speaker is -90 - 350 - 350 = -790, and as headset 300 + 260 + 350 + 60
  // + 120 = 1090. rt-out as USB output is -1000 + 260 + 220 - 600 - 300 = -1420. hs-in as speaker
  // input is 170 + 80 - 70 - 220 = -40.
  const Expected expected[] = {
      {"rt-out", true, 340, 170, -1420}, {"hs-out", true, -790, 1090, -650}, {"tv-out", false, -1200, -1200, -1950},
      {"usb-out", false, 170, 0, 1180},  {"rt-in", true, 310, 430, -100000}, {"hs-in", true, -40, 860, -100000},
  };
  // Stops the test on a size mismatch, before the loop could index past the table.
  ASSERT_EQ(devices.size(), std::size(expected));
  for (size_t i = 0; i < devices.size(); ++i) {
    const AudioDevice& d = devices[i];
    SCOPED_TRACE(d.ID);
    EXPECT_EQ(d.ID, expected[i].id);
    // An output can have a peer input and an input a peer output, so one expected flag covers both
    // directions.
    EXPECT_EQ(d.HasPeerInput || d.HasPeerOutput, expected[i].peer);
    EXPECT_EQ(deviceScore("speaker", d.Flow, d), expected[i].speaker);
    EXPECT_EQ(deviceScore("headset", d.Flow, d), expected[i].headset);
    EXPECT_EQ(deviceScore("usb", d.Flow, d), expected[i].usb);
    // Flows are 0 and 1, so 1 - d.Flow asks for the opposite direction, which must be impossible
    // whatever the device is.
    EXPECT_EQ(deviceScore("speaker", 1 - d.Flow, d), kScoreImpossible);
  }

  const DeviceMap m = classify(devices);
  EXPECT_EQ(idOf(m.Speaker.Output), "rt-out");
  // rt-in is paired, yet it stays in the speaker mode because its label is onboard. It would also
  // reach the headset threshold with 430, but hs-in scores 860 and rt-in is excluded there anyway.
  EXPECT_EQ(idOf(m.Speaker.Input), "rt-in");
  EXPECT_EQ(idOf(m.Headset.Output), "hs-out");
  EXPECT_EQ(idOf(m.Headset.Input), "hs-in");
  EXPECT_EQ(idOf(m.USB.Output), "usb-out");
  EXPECT_EQ(idOf(m.USB.Input), "none");
}

// The word "headset" and the peer must outweigh a form factor of speakers.
TEST(Classification, UsbHeadsetReportedAsSpeakers) {
  std::vector<AudioDevice> devices = {
      withPeer(output("hs", "Speakers (USB Headset)", "USB Headset", 1, true)),
      input("mic", "Microphone (Realtek(R) Audio)", "Realtek(R) Audio", 4),
  };
  // The sum is 180 + 80 - 90 - 350 = -180, so the speaker mode has no output and its empty ID
  // leaves the headset search unrestricted.
  EXPECT_EQ(deviceScore("speaker", 0, devices[0]), -180);
  EXPECT_EQ(deviceScore("headset", 0, devices[0]), 610);
  // The sum is 450 + 260 + 220 - 500 - 600 = -170: both headset signs count against the USB mode.
  EXPECT_EQ(deviceScore("usb", 0, devices[0]), -170);
  const DeviceMap m = classify(devices);
  EXPECT_EQ(idOf(m.Speaker.Output), "none");
  EXPECT_EQ(idOf(m.Headset.Output), "hs");
  EXPECT_EQ(idOf(m.USB.Output), "none");
}

TEST(Classification, SmallSeats) {
  struct Case {
    const char* what;
    std::vector<AudioDevice> devices;
    const char *speakerOut, *speakerIn, *headsetOut, *headsetIn, *usbOut;
  };
  // Of two identical speakers, "b" ties at 340 and loses to "a"; it scores -180 for the headset
  // mode, so it is not used there either. The camera microphone wins the speaker mode with 170 +
  // 80 = 250, is dropped as external and paired, and then wins the headset mode with 350 + 120 +
  // 80 = 550.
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
    // In the microphone-only case the input scores 80 - 70 - 220 = -210 for the speaker mode but
    // 300 + 250 + 60 + 120 = 730 for the headset mode. The speaker is excluded from the headset
    // search and comes back through the fallback.
    const DeviceMap m = classify(c.devices);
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
  for (const char* product : {"Steam Streaming Speakers", "VB-Audio Virtual Cable", "VoiceMeeter VAIO",
                              "Virtual Audio Device", "CABLE Input", "CABLE Output"}) {
    SCOPED_TRACE(product);
    const std::string p = product;
    // Without the -1200 base these would qualify easily. With it the paired headphones end at 1090
    // - 1200 = -110, the headset microphone at 1080 - 1200 = -120 and the USB speaker at 1180 -
    // 1200 = -20.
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
    EXPECT_TRUE(isVirtualDevice(devices[0]));
  }
  EXPECT_FALSE(isVirtualDevice(output("spk", "Speakers (Realtek(R) Audio)", "Realtek(R) Audio", 1)));
}

TEST(Classification, ThresholdsAndExclusion) {
  // FF 10, not USB, external, no words: headset output 120, speaker output 0.
  const AudioDevice plain = output("p", "Line Out", "Generic", 10);
  // The 120 comes from being neither onboard nor display, which is enough for the headset mode
  // without any headset word.
  EXPECT_EQ(deviceScore("headset", 0, plain), 120);
  EXPECT_EQ(deviceScore("speaker", 0, plain), 0);
  EXPECT_FALSE(bestDeviceExcept({plain}, "speaker", 0));       // below 20
  EXPECT_TRUE(bestDeviceExcept({plain}, "headset", 0));        // 70 or more
  EXPECT_FALSE(bestDeviceExcept({plain}, "headset", 0, "P"));  // excluded ignoring case
  // A USB speaker with a peer input: 450 + 260 + 220 - 600 = 330, below 500.
  const AudioDevice paired = withPeer(output("u", "Speakers (USB Speaker)", "USB Speaker", 1, true));
  EXPECT_EQ(deviceScore("usb", 0, paired), 330);
  EXPECT_FALSE(bestDeviceExcept({paired}, "usb", 0));
  // An unknown mode adds nothing to the base: 0 for a plain device, -1200 for a display.
  EXPECT_EQ(deviceScore("other", 0, plain), 0);
  EXPECT_EQ(deviceScore("other", 0, output("tv", "TV", "x", 9)), -1200);
}

TEST(Classification, LogLines) {
  core::testing::LogFixture f;
  const std::vector<AudioDevice> devices = typicalSeat();
  const DeviceMap m = classify(devices);
  logClassificationDetails(devices, m.Speaker, m.Headset, m.USB);
  const std::vector<std::string> lines = core::testing::linesIn(f.logPath());
  // Six device lines plus the result line. The assertion must stop the test here, since the checks
  // below index into the lines.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[1],
            "device flow=0 name=\"Headphones (USB Gaming Headset)\" interface=\"USB Gaming Headset\" "
            "form_factor=3 is_usb=true usb_model=\"\" product_key=\"usb gaming usb gaming\" peer_input=true "
            "peer_output=false score_speaker=-790 score_headset=1090 score_usb_speaker=-650 instance=\"\"");
  // rfind with position 0 can match only at the start of the line, so this is a prefix test.
  EXPECT_EQ(lines[5].rfind("device flow=1 name=\"Microphone (USB Gaming Headset)\"", 0), 0u);
  EXPECT_NE(lines[5].find("peer_input=false peer_output=true score_speaker=-40 score_headset=860 "
                          "score_usb_speaker=-100000"),
            std::string::npos);
  EXPECT_EQ(lines[6],
            "classify.result speaker_output=\"Speakers (Realtek(R) Audio)\" speaker_input=\"Microphone "
            "(Realtek(R) Audio)\" headset_output=\"Headphones (USB Gaming Headset)\" headset_input=\"Microphone "
            "(USB Gaming Headset)\" usb_speaker_output=\"Speakers (USB Speaker)\"");

  // Without devices just the result line is added. The log still holds the earlier lines, so the
  // last one is checked.
  logClassificationDetails({}, {}, {}, {});
  EXPECT_EQ(core::testing::linesIn(f.logPath()).back(),
            "classify.result speaker_output=\"\" speaker_input=\"\" headset_output=\"\" headset_input=\"\" "
            "usb_speaker_output=\"\"");
}

}  // namespace
}  // namespace tonvari::audio
