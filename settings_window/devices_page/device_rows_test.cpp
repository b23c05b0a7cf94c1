#include "settings_window/devices_page/device_rows.h"

#include <gtest/gtest.h>

#include "audio/signatures.h"
#include "audio/test_devices.h"

namespace tonvari::settings_window {
namespace {

using namespace audio::testing;

// A PC-room seat: onboard speakers and microphone, a USB headset (one node,
// both flows), a monitor's HDMI audio and a USB speaker without a model.
DeviceSnapshot pcRoom() {
  DeviceSnapshot s;
  s.devices = {
      output("out-spk", "스피커", "Realtek(R) Audio", 1),
      withPeer(withModel(output("out-hs", "헤드셋", "G435 Wireless Gaming Headset", 3, true), "VID_046D&PID_0ACB")),
      output("out-hdmi", "LG ULTRAGEAR", "NVIDIA High Definition Audio", 9),
      output("out-usbspk", "스피커", "USB Audio Device", 1, true),
      input("in-mic", "마이크", "Realtek(R) Audio", 4),
      withPeer(
          withModel(input("in-hs", "헤드셋 마이크", "G435 Wireless Gaming Headset", 5, true), "VID_046D&PID_0ACB")),
  };
  s.automatic = audio::classify(s.devices);
  return s;
}

const AudioDevice& byID(const DeviceSnapshot& s, std::string_view id) {
  for (const AudioDevice& d : s.devices) {
    if (d.ID == id) return d;
  }
  throw std::logic_error("no such device");
}

TEST(DeviceCombo, ListsTheFlowsDevicesAfterTheAutomaticRow) {
  const DeviceSnapshot s = pcRoom();
  ASSERT_TRUE(s.automatic.Headset.Output);
  const ComboFill out = fillDeviceCombo(s, kFlowOutput, &*s.automatic.Headset.Output, nullptr, "headset");
  EXPECT_EQ(out.texts, (std::vector<std::string>{"자동 판별 → 헤드셋 [VID_046D&PID_0ACB]", "스피커",
                                                 "헤드셋 [VID_046D&PID_0ACB]", "LG ULTRAGEAR", "스피커 [USB]"}));
  EXPECT_EQ(out.rows, (std::vector<int>{kAutomaticRow, 0, 1, 2, 3}));
  EXPECT_EQ(out.selected, 0);

  const ComboFill in = fillDeviceCombo(s, kFlowInput, nullptr, nullptr, "usb");
  EXPECT_EQ(in.texts,
            (std::vector<std::string>{"자동 판별 → 감지되지 않음", "마이크", "헤드셋 마이크 [VID_046D&PID_0ACB]"}));
  EXPECT_EQ(in.rows, (std::vector<int>{kAutomaticRow, 4, 5}));
}

TEST(DeviceCombo, AutomaticRowWithoutADevice) {
  EXPECT_EQ(automaticRowText(nullptr, "headset"), "자동 판별 → 헤드셋 미연결");
  EXPECT_EQ(automaticRowText(nullptr, "speaker"), "자동 판별 → 감지되지 않음");
  EXPECT_EQ(automaticRowText(nullptr, "usb"), "자동 판별 → 감지되지 않음");

  // No devices at all, and a saved choice: the saved device keeps a row of
  // its own, selected; it stands for no device (the automatic one applies).
  const DeviceSnapshot empty;
  DeviceSignature saved;
  saved.NameHint = " realtek ";
  const ComboFill f = fillDeviceCombo(empty, kFlowOutput, nullptr, &saved, "speaker");
  EXPECT_EQ(f.texts, (std::vector<std::string>{"자동 판별 → 감지되지 않음", "저장된 장치 (연결 안 됨) · realtek"}));
  EXPECT_EQ(f.rows, (std::vector<int>{kAutomaticRow, kSavedAbsentRow}));
  EXPECT_EQ(f.selected, 1);
  EXPECT_FALSE(deviceForRow(empty, f.rows, 1));
  EXPECT_FALSE(signatureForRow(empty, f.rows, 1, "speaker"));
  EXPECT_EQ(savedAbsentRowText(DeviceSignature{}), "저장된 장치 (연결 안 됨)");
}

TEST(DeviceCombo, PreselectsASavedDeviceOnlyWhenItsIdentityMatches) {
  const DeviceSnapshot s = pcRoom();
  // Saved from the USB speaker: resolved and the same identity.
  const DeviceSignature usbSpeaker = audio::signatureFromDevice("usb", byID(s, "out-usbspk"));
  EXPECT_EQ(fillDeviceCombo(s, kFlowOutput, nullptr, &usbSpeaker, "usb").selected, 4);
  const DeviceSignature headset = audio::signatureFromDevice("headset", byID(s, "out-hs"));
  EXPECT_EQ(fillDeviceCombo(s, kFlowOutput, nullptr, &headset, "headset").selected, 2);

  // Another USB model: the saved device's own row (it is not connected), not
  // some other device; it stands for the automatic device.
  DeviceSignature otherModel = headset;
  otherModel.USBModel = "VID_1532&PID_0527";
  const ComboFill other = fillDeviceCombo(s, kFlowOutput, nullptr, &otherModel, "headset");
  EXPECT_EQ(other.selected, 1);
  EXPECT_EQ(other.texts[1], "저장된 장치 (연결 안 됨) · " + otherModel.NameHint);
  EXPECT_EQ(chosenOrAutomatic(s, other.rows, 1, "headset", kFlowOutput)->ID, "out-hs");

  // Resolves by form factor and bus to the onboard speakers, whose label has
  // none of the saved hints: not the saved device.
  DeviceSignature creative;
  creative.Flow = kFlowOutput;
  creative.FormFactor = 1;
  creative.NameHint = "creative";
  creative.InterfaceHint = "creative";
  ASSERT_TRUE(audio::resolveSignature(s.devices, &creative, "speaker", kFlowOutput));
  EXPECT_EQ(fillDeviceCombo(s, kFlowOutput, nullptr, &creative, "speaker").selected, 1);

  // A saved output never selects a device of the input combo.
  const ComboFill in = fillDeviceCombo(s, kFlowInput, nullptr, &headset, "headset");
  EXPECT_EQ(in.rows[static_cast<size_t>(in.selected)], kSavedAbsentRow);
}

TEST(DeviceCombo, RowsBackToDevicesAndSignatures) {
  const DeviceSnapshot s = pcRoom();
  const ComboFill out = fillDeviceCombo(s, kFlowOutput, nullptr, nullptr, "headset");
  EXPECT_FALSE(deviceForRow(s, out.rows, 0));
  EXPECT_FALSE(deviceForRow(s, out.rows, -1));
  EXPECT_FALSE(deviceForRow(s, out.rows, 5));
  EXPECT_EQ(deviceForRow(s, out.rows, 4)->ID, "out-usbspk");
  // A row whose index is past the snapshot (a table left from an older scan).
  EXPECT_FALSE(deviceForRow(s, {kAutomaticRow, 17}, 1));

  // Row 0 stands for the mode's automatic device but saves no signature.
  EXPECT_EQ(chosenOrAutomatic(s, out.rows, 0, "headset", kFlowOutput)->ID, "out-hs");
  EXPECT_EQ(chosenOrAutomatic(s, out.rows, 1, "headset", kFlowOutput)->ID, "out-spk");
  EXPECT_FALSE(signatureForRow(s, out.rows, 0, "headset"));
  EXPECT_FALSE(signatureForRow(s, out.rows, 9, "headset"));
  const std::optional<DeviceSignature> sig = signatureForRow(s, out.rows, 2, "headset");
  ASSERT_TRUE(sig);
  EXPECT_EQ(*sig, audio::signatureFromDevice("headset", byID(s, "out-hs")));
  // The speaker mode keeps no USB model.
  EXPECT_EQ(signatureForRow(s, out.rows, 2, "speaker")->USBModel, "");
}

TEST(ModeCards, IdsAndTheSpeakerFallback) {
  EXPECT_EQ(modeCard("headset").outputCombo, 120);
  EXPECT_EQ(modeCard("usb").inputCombo, 131);
  EXPECT_EQ(modeCard("earset").applyButton, 201);
  EXPECT_EQ(cardOfApplyButton(203)->mode, "usb");
  EXPECT_EQ(cardOfApplyButton(204), nullptr);
  EXPECT_TRUE(isDeviceCombo(121));
  EXPECT_FALSE(isDeviceCombo(201));
}

}  // namespace
}  // namespace tonvari::settings_window
