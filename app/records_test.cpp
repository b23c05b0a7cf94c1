/*
 * Pins the exact text of the record values, since whoever reads the log depends on it. The first
 * three tests compare returned values only; the last one also reads back the log that
 * configReadFailure writes to, through the log fixture.
 */
#include "app/records.h"

#include <gtest/gtest.h>

#include "app/test_support.h"
#include "support/utf.h"

namespace tonvari::app {
namespace {

TEST(Records, AudioShort) {
  // CR and LF are replaced one for one, so "\r\n" leaves two spaces.
  EXPECT_EQ(audioShort("a\r\nb\nc\rd"), "a  b c d");
  const std::string korean300 = [] {
    std::string s;
    // Each syllable takes three bytes in UTF-8, so the result is 240 characters in 720 bytes; a
    // limit counted in bytes would leave only 80.
    for (int i = 0; i < 300; i++) s += "헤";
    return s;
  }();
  const std::string cut = audioShort(korean300);
  EXPECT_EQ(runeCount(cut), 240u);
  EXPECT_TRUE(isValidUtf8(cut));
  // The limit itself passes unchanged, and one character more is cut.
  EXPECT_EQ(audioShort(std::string(240, 'x')), std::string(240, 'x'));
  EXPECT_EQ(audioShort(std::string(241, 'x')), std::string(240, 'x'));
}

TEST(Records, AudioEndpointKey) {
  EXPECT_EQ(audioEndpointKey(""), "none");
  // SHA-256("abc") begins ba7816bf8f01cfea.
  EXPECT_EQ(audioEndpointKey("ABC"), "ba7816bf8f01cfea");
  // Ids that differ only in letter case must share a key.
  EXPECT_EQ(audioEndpointKey("{0.0.0.00000000}.{AbC}"), audioEndpointKey("{0.0.0.00000000}.{aBc}"));
  EXPECT_EQ(audioEndpointKey("x").size(), 16u);
}

TEST(Records, DevicesAndSignaturesAsRecordValues) {
  EXPECT_TRUE(audioResolvedDevice(nullptr).isNull());
  AudioDevice d;
  d.ID = "abc";
  d.Name = "Headset\r\nEarphone";
  d.Flow = 1;
  d.IsUSB = true;
  d.USBModel = "VID_046D&PID_0A8F";
  d.FormFactor = 5;
  d.HasPeerOutput = true;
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
    // Narrowed to 32 bits, 4294967296 would become 0 and read as "output", and 4294967297 would
    // become 1 and read as "input".
    s.Flow = flow;
    EXPECT_EQ(audioSelectedSignature(s).find("flow")->stringValue(), "unknown") << flow;
  }
}

TEST(Records, ConfigFieldsAndReadFailure) {
  testing::LogFixture f;
  Config c = defaultConfig();
  EXPECT_EQ(json::writeCompact(audioConfigFields(c)),
            "{\"auto_apply\":true,\"config_source_observed\":\"built-in-defaults\",\"startup_mode\":\"speaker\"}");
  // An explicit false must win over the defaults, which gave true just above.
  c.ApplyOnStart = false;
  EXPECT_FALSE(audioConfigFields(c).find("auto_apply")->boolValue());
  c.ApplyOnStart = true;
  // With AutoStart off, true can come only from ApplyOnStart.
  c.AutoStart = false;
  EXPECT_TRUE(audioConfigFields(c).find("auto_apply")->boolValue());

  const Error cause("unexpected end of JSON input");
  const Error err = configReadFailure("/x/Tonvari.config.json", cause);
  EXPECT_EQ(err.text(),
            "오디오 설정을 읽지 못했습니다. 원본을 보존하고 설정 파일을 확인하세요: unexpected end of JSON input");
  EXPECT_TRUE(err.wraps(cause));
  // ApplyOnStart is still true here, so the false below comes from the load error alone.
  c.loadError = err;
  EXPECT_FALSE(audioConfigFields(c).find("auto_apply")->boolValue());

  const std::vector<json::Value> records = testing::recordsIn(f.logPath());
  // Exactly one record: the audioConfigFields calls write none. ASSERT stops the test before
  // records[0] is read from an empty list.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].find("event")->stringValue(), "config.read.failed");
  EXPECT_EQ(records[0].find("path")->stringValue(), "/x/Tonvari.config.json");
  EXPECT_EQ(records[0].find("error")->stringValue(), err.text());
}

}  // namespace
}  // namespace tonvari::app
