/*
 * Compares whole compact JSON texts, so an added, missing or renamed field fails the test.
 */
#include "diagnostics/descriptions.h"

#include <gtest/gtest.h>

namespace tonvari::diagnostics {
namespace {

TEST(Records, DevicesAndSignaturesAsRecordValues) {
  EXPECT_TRUE(audioResolvedDevice(nullptr).isNull());
  AudioDevice d;
  // The key expected below is the start of the known SHA-256 digest of "abc".
  d.ID = "abc";
  d.Name = "Headset\r\nEarphone";
  d.Flow = 1;
  d.IsUSB = true;
  d.USBModel = "VID_046D&PID_0A8F";
  d.FormFactor = 5;
  d.HasPeerOutput = true;
  // The writer puts the keys in alphabetical order, not in the order they were set, and escapes
  // the '&'. CR and LF each become a space, hence the two in the name.
  EXPECT_EQ(json::writeCompact(audioResolvedDevice(&d)),
            "{\"endpoint\":\"ba7816bf8f01cfea\",\"flow\":\"input\",\"form_factor\":5,\"name\":\"Headset  "
            "Earphone\",\"peer_input\":false,\"peer_output\":true,\"usb\":true,\"usb_model\":\"VID_046D"
            "\\u0026PID_0A8F\"}");
  d.Flow = 7;
  EXPECT_EQ(audioResolvedDevice(&d).find("flow")->stringValue(), "unknown");

  EXPECT_EQ(json::writeCompact(audioSelectedSignature(std::nullopt)), "\"auto\"");
  DeviceSignature s;
  s.Flow = 0;
  s.NameHint = "realtek";
  EXPECT_EQ(json::writeCompact(audioSelectedSignature(s)),
            "{\"flow\":\"output\",\"name_hint\":\"realtek\",\"selection\":\"manual\",\"usb\":false,"
            "\"usb_model\":\"\"}");
  // A saved flow is read as a 64-bit number; one that only wraps to 0 or 1 is no known flow.
  for (int64_t flow : {int64_t{4294967296}, int64_t{4294967297}, int64_t{-1}}) {
    // Cut to 32 bits, 4294967296 would be 0 and read as output, and 4294967297 would be 1 and read
    // as input.
    s.Flow = flow;
    EXPECT_EQ(audioSelectedSignature(s).find("flow")->stringValue(), "unknown") << flow;
  }
}

}  // namespace
}  // namespace tonvari::diagnostics
