/*
 * Runs the user switch and the current-mode read against a simulated seat and checks the returned
 * values, the simulated default devices and the log. A test sets up the seat and, for switches, a
 * shared configuration, then calls the function under test and reads back what it left behind. The
 * table tests put the seat back before each row, while the log keeps growing through a test, so
 * checks on it either look for a matching line anywhere or take the newest record.
 */
#include "modes/user_switch.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "config/config.h"
#include "config/seat_rules_fixture.h"
#include "diagnostics/observation.h"
#include "modes/mode_read.h"
#include "platform/sim/seat.h"

namespace tonvari::modes {
namespace {

// These must equal the endpoint IDs of sim::builtInSeat(), since the seat's endpoints and defaults
// are compared with them. The prefix {0.0.0. marks playback endpoints, {0.0.1. recording ones.
const std::string kSpeakers = "{0.0.0.00000000}.{8d3f6a1e-2b7c-4e59-a0d4-6c1b9e27f3a5}";
const std::string kRealtekMic = "{0.0.1.00000000}.{b41e7c92-5d0a-4f3b-9e68-21c4a7d5e0f9}";
const std::string kHeadsetOut = "{0.0.0.00000000}.{2c9e5b17-f4a8-4d61-8b3e-7a0f6d2c91e4}";
const std::string kHeadsetMic = "{0.0.1.00000000}.{e7a24d3b-91c6-4b0e-a5f2-3d8c6e1b7a40}";
const std::string kUsbSpeaker = "{0.0.0.00000000}.{a93b2f6d-0e4c-4815-b7da-58e1c0f49b23}";

// Serves both suites here: ModeRead is an alias of this fixture, so its tests get the same fresh
// seat and log helpers.
class UserSwitch : public testing::SeatRulesTest {
 protected:
  // The simulated seat and the observation state live outside the fixture object, so each test has
  // to reset them itself.
  void SetUp() override {
    sim::resetSeat(sim::builtInSeat());
    diagnostics::resetObservationForTesting();
  }
  // A failed ASSERT leaves only this helper, not the calling test, which would then run on without
  // the new configuration.
  void configure(const std::string& speakerMode, bool earset) {
    Config c = defaultConfig();
    c.UserSpeakerMode = speakerMode;
    c.ShowEarsetButton = earset;
    c.SwitcherTheme = "glass-dock";
    Result<std::string> text = encodeConfigIndented(c);
    ASSERT_TRUE(text.ok());
    shared(*text);
  }
  // The PC without its onboard speakers, and a USB speaker that reports
  // nothing that makes it look like speakers: only the USB-speaker mode has
  // an output besides the headset.
  static void onlyUsbSpeaker() {
    sim::withSeat([](sim::Seat& s) {
      // Dropping the speakers leaves "speaker" mode without an output, provided the USB device
      // below does not pass for speakers either.
      std::erase_if(s.endpoints, [](const sim::SimEndpoint& e) { return e.id == kSpeakers; });
      for (sim::SimEndpoint& e : s.endpoints) {
        if (e.id != kUsbSpeaker) continue;
        e.name = "USB Audio Device";
        e.formFactor = 10;
      }
    });
  }
  // Returns a copy, so the value stays valid after withSeat has ended its access to the seat.
  static std::string defaultOf(const char* key) {
    return sim::withSeat([&](sim::Seat& s) { return s.defaults[key]; });
  }
  std::optional<json::Value> lastRecord(const std::string& event) const {
    const std::vector<json::Value> records = core::testing::recordsIn(log_.logPath());
    // Searches from the back: in a table test earlier rows have left records of the same event,
    // and the newest one belongs to the current row.
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
      if (it->find("event")->stringValue() == event) return *it;
    }
    return std::nullopt;
  }
};

TEST_F(UserSwitch, RequestsBySpeakerKindDevicesAndEarsetSetting) {
  struct Case {
    const char* name;
    const char* speakerMode;
    bool earset;
    bool onlyUsb;  // the seat of onlyUsbSpeaker()
    const char* request;
    const char* mode;    // the mode applied, or tried
    std::string output;  // the playback default afterwards ("" : unchanged speakers)
    std::string input;   // the recording default afterwards
    const char* error;   // the start of the error, or none
  };
  // In "auto without speakers" the press on "speaker" finds no speaker output but a USB one, so
  // speakerKind gives "usb" and all three playback roles end on kUsbSpeaker. "earset hidden"
  // differs from "earset" only in the button setting, which alone is enough to refuse the request.
  const Case cases[] = {
      {"speaker", "speaker", false, false, "speaker", "speaker", kSpeakers, kRealtekMic, nullptr},
      {"speaker as usb", "usb", false, false, "speaker", "usb", kUsbSpeaker, kRealtekMic, nullptr},
      {"auto with speakers", "auto", false, false, "speaker", "speaker", kSpeakers, kRealtekMic, nullptr},
      {"auto without speakers", "auto", false, true, "speaker", "usb", kUsbSpeaker, kRealtekMic, nullptr},
      {"headset", "auto", false, false, "headset", "headset", kHeadsetOut, kHeadsetMic, nullptr},
      {"headset kind stays", "usb", true, false, "headset", "headset", kHeadsetOut, kHeadsetMic, nullptr},
      {"earset", "speaker", true, false, "earset", "earset", kSpeakers, kHeadsetMic, nullptr},
      {"earset hidden", "speaker", false, false, "earset", "earset", kSpeakers, kRealtekMic,
       "선택한 테마에서는 이어셋 버튼을 사용할 수 없습니다"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous row has moved the defaults and may have removed the speakers.
    sim::resetSeat(sim::builtInSeat());
    // start from the headset, so that every switch changes something
    sim::withSeat([](sim::Seat& s) {
      // Keys have the form "output/console" or "input/console", so the prefix tells which headset
      // endpoint fits.
      for (auto& [key, id] : s.defaults) id = key.starts_with("output/") ? kHeadsetOut : kHeadsetMic;
    });
    // Has to follow resetSeat, which would bring the speakers back.
    if (c.onlyUsb) onlyUsbSpeaker();
    configure(c.speakerMode, c.earset);
    const SwitchResult r = applyUserMode(c.request);
    EXPECT_EQ(r.mode, c.mode);
    // A null error marks a row that must succeed; otherwise the whole error text has to match.
    if (c.error) {
      EXPECT_EQ(r.error.text(), c.error);
      EXPECT_EQ(defaultOf("output/console"), kHeadsetOut);  // nothing changed
      EXPECT_EQ(defaultOf("input/console"), kHeadsetMic);
    } else {
      // A failure here ends the whole table, so later rows do not run.
      ASSERT_FALSE(r.error) << r.error.text();
      EXPECT_FALSE(r.text.empty());
      for (const char* role : {"console", "multimedia", "communications"}) {
        EXPECT_EQ(defaultOf((std::string("output/") + role).c_str()), c.output) << role;
        // The recording default is compared for headset and earset rows only.
        if (std::string(c.mode) != "usb" && std::string(c.mode) != "speaker") {
          EXPECT_EQ(defaultOf((std::string("input/") + role).c_str()), c.input) << role;
        }
      }
      const std::vector<std::string> lines = logLines();
      // The three parts are matched separately, which leaves the configuration path and the device
      // names free to vary.
      const bool resolved = std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.starts_with("switcher.resolve config=\"") &&
               l.find(std::string(" requested_mode=") + c.request + " actual_mode=" + c.mode + " output_name=") !=
                   std::string::npos &&
               l.find("output_id=\"" + c.output + "\"") != std::string::npos;
      });
      EXPECT_TRUE(resolved);
      const std::optional<json::Value> begin = lastRecord("app.apply.begin");
      ASSERT_TRUE(begin);
      EXPECT_EQ(begin->find("trigger")->stringValue(), "switcher_button");
    }
    // Checked for refused rows too, since both records are written whether or not the switch
    // succeeds.
    const std::optional<json::Value> intent = lastRecord("app.intent");
    ASSERT_TRUE(intent);
    EXPECT_EQ(intent->find("requested_mode")->stringValue(), c.request);
    EXPECT_EQ(intent->find("startup_mode")->stringValue(), "speaker");  // the configuration's fields
    const std::optional<json::Value> result = lastRecord("app.intent.result");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->find("requested_mode")->stringValue(), c.request);
    EXPECT_EQ(result->find("resolved_mode")->stringValue(), c.mode);
    // For "earset hidden" this means success false, while resolved_mode still names "earset" as
    // the mode tried.
    EXPECT_EQ(result->find("success")->boolValue(), c.error == nullptr);
    EXPECT_EQ(result->find("error")->stringValue(), c.error ? c.error : "");
  }
}

TEST_F(UserSwitch, EachRequestReadsTheConfigurationAgain) {
  configure("usb", false);
  // No state is reset between the two calls, so the second answer can change only if the
  // configuration is loaded anew.
  EXPECT_EQ(applyUserMode("speaker").mode, "usb");
  configure("speaker", false);
  EXPECT_EQ(applyUserMode("speaker").mode, "speaker");
  EXPECT_EQ(defaultOf("output/console"), kSpeakers);
}

TEST_F(UserSwitch, ScanFailureIsTheResult) {
  configure("speaker", false);
  sim::withSeat([](sim::Seat& s) {
    // Without a device enumerator the scan fails before any mode is resolved, so the result keeps
    // the requested name.
    s.faults.push_back(sim::SimFault{"CoCreateInstance(MMDeviceEnumerator)", "", 0x80040154u, std::nullopt});
  });
  const SwitchResult r = applyUserMode("headset");
  EXPECT_TRUE(r.error);
  EXPECT_EQ(r.mode, "headset");
  const std::optional<json::Value> result = lastRecord("app.intent.result");
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->find("success")->boolValue());
  EXPECT_FALSE(result->find("error")->stringValue().empty());
}

TEST_F(UserSwitch, EarsetCapableThemes) {
  // Walks the configuration's own option list, so a theme added there without being added to
  // kEarsetCapableThemes fails here.
  for (const ConfigOption& t : themeOptions) EXPECT_TRUE(isEarsetCapableTheme(std::string(t.key))) << t.key;
  EXPECT_FALSE(isEarsetCapableTheme("classic"));
  EXPECT_FALSE(isEarsetCapableTheme(""));
}

// ---- the current-mode read ---------------------------------------------------

using ModeRead = UserSwitch;

TEST_F(ModeRead, TextsForTheDefaultsFound) {
  struct Case {
    const char* name;
    std::string console, multimedia;
    bool consoleFails;
    const char* mode;
    const char* text;
  };
  // The multimedia default decides the mode: with speakers on console and the headset on
  // multimedia the answer is "headset", plus a note that the console default differs. An endpoint
  // that belongs to no mode gives an empty mode.
  const Case cases[] = {
      {"speakers", kSpeakers, kSpeakers, false, "speaker", "일반 스피커 사용 중"},
      {"headset", kHeadsetOut, kHeadsetOut, false, "headset", "헤드셋 사용 중"},
      {"usb speaker", kUsbSpeaker, kUsbSpeaker, false, "usb", "USB 스피커 사용 중"},
      {"console differs", kSpeakers, kHeadsetOut, false, "headset", "헤드셋 사용 중 · 일반용 기본 출력은 다름"},
      {"only multimedia read", "", kHeadsetOut, true, "headset", "헤드셋 사용 중"},
      {"no registered mode", "{0.0.0.00000000}.{5f1c8e3a-6b2d-4a97-8e04-c9d3b7a1f265}",
       "{0.0.0.00000000}.{5f1c8e3a-6b2d-4a97-8e04-c9d3b7a1f265}", false, "",
       "현재 출력이 등록된 모드와 다르거나 중복됩니다"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::resetSeat(sim::builtInSeat());
    sim::withSeat([&](sim::Seat& s) {
      s.defaults["output/console"] = c.console;
      s.defaults["output/multimedia"] = c.multimedia;
      if (c.consoleFails) {
        // The count of 1 spends the fault on the console read, so the multimedia read that follows
        // still succeeds.
        s.faults.push_back(sim::SimFault{"GetDefaultAudioEndpoint", "", 0x80070490u, 1});
      }
    });
    const ModeReadResult r = readCurrentMode(defaultConfig());
    EXPECT_EQ(r.mode, c.mode);
    EXPECT_EQ(r.text, c.text);
    const std::vector<std::string> lines = logLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.starts_with(std::string("program.start observed_mode=") + c.mode + " error=");
    }));
  }
  // Read after the loop, when the log holds the lines of all rows; the lines sought come from the
  // headset and speakers rows.
  const std::vector<std::string> lines = logLines();
  EXPECT_TRUE(std::find(lines.begin(), lines.end(),
                        "program.start mode_candidate=headset endpoint=\"" + kHeadsetOut + "\"") != lines.end());
  EXPECT_TRUE(std::find(lines.begin(), lines.end(),
                        "program.start default_console=\"" + kSpeakers + "\" default_multimedia=\"" + kSpeakers +
                            "\" console_error=\"\" multimedia_error=\"\"") != lines.end());
}

TEST_F(ModeRead, NothingReadableLeavesTheUnknownText) {
  // the scan fails
  sim::withSeat([](sim::Seat& s) {
    // No count is given, so the fault does not wear off after one call.
    s.faults.push_back(sim::SimFault{"CoCreateInstance(MMDeviceEnumerator)", "", 0x80040154u, std::nullopt});
  });
  ModeReadResult r = readCurrentMode(defaultConfig());
  EXPECT_EQ(r.mode, "");
  EXPECT_EQ(r.text, "현재 출력 장치 확인 불가");
  // both default reads fail
  sim::resetSeat(sim::builtInSeat());
  // The reset before this has cleared the enumerator fault, so the scan works again and only the
  // default reads fail.
  sim::withSeat([](sim::Seat& s) {
    s.faults.push_back(sim::SimFault{"GetDefaultAudioEndpoint", "", 0x80070490u, std::nullopt});
  });
  r = readCurrentMode(defaultConfig());
  EXPECT_EQ(r.text, "현재 출력 장치 확인 불가");
  const std::vector<std::string> lines = logLines();
  EXPECT_TRUE(lines.back().starts_with("program.start observed_mode= error=\"")) << lines.back();
  // The prefix check above would also accept an empty error, so that exact line is ruled out here.
  EXPECT_NE(lines.back(), "program.start observed_mode= error=\"\"");
}

}  // namespace
}  // namespace tonvari::modes
