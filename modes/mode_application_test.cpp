/*
 * Tests the mode pipeline against a simulated seat of endpoints, defaults, windows and injected
 * faults. The apply tests reset the seat, run a switch, and then compare the result text, the
 * seat's defaults and the log records. Tests that go through applyMode set the process-wide config
 * first, because applyMode reads it itself, while the others pass a config in. The last tests
 * cover the output collision checks and the mode lookup, which need only hand-made devices or ids
 * and no seat.
 */
#include "modes/mode_application.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "audio/inventory.h"
#include "audio/signatures.h"
#include "audio/test_devices.h"
#include "config/current.h"
#include "core/process.h"
#include "core/records.h"
#include "core/test_support.h"
#include "core/window_messages.h"
#include "diagnostics/observation.h"
#include "platform/sim/seat.h"

namespace tonvari::modes {
namespace {

using core::testing::LogFixture;
using core::testing::linesIn;
using core::testing::recordsIn;
using audio::testing::input;
using audio::testing::output;

// The form factor comes from the device but the name hint is fixed, so this signature suits only
// the Realtek speakers used below.
DeviceSignature savedOutput(const AudioDevice& d) {
  DeviceSignature s;
  s.Flow = 0;
  s.FormFactor = d.FormFactor;
  s.NameHint = "realtek";
  return s;
}

TEST(ApplyConfiguredMapping, LoadErrorRefusesBeforeAnyRecordOrChange) {
  LogFixture f;
  sim::resetSeat(sim::builtInSeat());
  // A copy of every default role, so that the comparison at the end catches a change in any of
  // them.
  const auto before = sim::withSeat([](sim::Seat& s) { return s.defaults; });
  Config config = defaultConfig();
  config.loadError = Error("오디오 설정을 읽지 못했습니다. 파일은 바꾸지 않았습니다. 설정 파일을 확인하세요: x");
  const AudioDevice out = output("{0.0.0.00000000}.{x}", "Speakers", "", 1);
  const ApplyResult r = applyConfiguredMapping("speaker", &out, nullptr, audio::VolumeTrigger::manualOrAgent,
                                               "command_mode", config);
  // The load error comes back as it is, with no prefix added.
  EXPECT_TRUE(r.error == config.loadError);
  // An empty log shows that the refusal comes before the begin record, not merely before the
  // device writes.
  EXPECT_TRUE(recordsIn(f.logPath()).empty());
  EXPECT_EQ(sim::withSeat([](sim::Seat& s) { return s.defaults; }), before);
}

TEST(ApplyConfiguredMapping, VolumeFailureAfterSwitchIsPartial) {
  LogFixture f;
  diagnostics::resetObservationForTesting();
  sim::resetSeat(sim::builtInSeat());
  const std::string speakers = sim::withSeat([](sim::Seat& s) { return s.defaults["output/console"]; });
  // Only the volume call is made to fail, so the default endpoint writes before it still succeed
  // and the apply ends half done.
  sim::withSeat([](sim::Seat& s) {
    s.faults.push_back(sim::SimFault{"SetMasterVolumeLevelScalar", "", 0x80004001u, std::nullopt});
  });
  Config config = defaultConfig();
  // Volume is optional in the config and must be given a value before a mode can be added to it.
  config.Volume = VolumeSettings{};
  ModeVolume v;
  v.Output = 40;
  config.Volume->Modes["speaker"] = v;
  AudioDevice out = output(speakers, "스피커 (Realtek(R) Audio)", "Realtek(R) Audio", 1);
  const ApplyResult r = applyConfiguredMapping("speaker", &out, nullptr, audio::VolumeTrigger::manualOrAgent,
                                               "command_mode", config);
  EXPECT_EQ(r.error.text(), "장치 전환 완료 · 볼륨 일부 적용 실패: 출력: 장치 볼륨 설정 실패 (HRESULT=0x80004001)");
  // The pipeline wraps the volume error with %w, which keeps the original error reachable as the
  // cause.
  EXPECT_TRUE(r.error.cause());
  // The text still reports the finished switch although an error is set. A null input is reported
  // as the input being kept.
  EXPECT_EQ(r.text, "일반 스피커 적용 완료\r\n출력: 스피커 (Realtek(R) Audio)\r\n입력: 입력 유지");
  const std::vector<json::Value> records = recordsIn(f.logPath());
  ASSERT_FALSE(records.empty());
  // The end record is not the last one, because an observation of the defaults follows it; the
  // loop therefore searches for the end record instead of reading the back.
  EXPECT_EQ(records.back().find("event")->stringValue(), "default.change");
  bool endSeen = false;
  for (const json::Value& rec : records) {
    if (rec.find("event")->stringValue() == "app.apply.end") {
      endSeen = true;
      EXPECT_FALSE(rec.find("success")->boolValue());
    }
  }
  EXPECT_TRUE(endSeen);
}

// The records of one apply reach the log together, but the begin record is
// written before the first device call: an apply that hangs in a device still
// shows that it began. Each default write here takes a second.
TEST(ApplyConfiguredMapping, TheBeginRecordIsOnDiskWhileTheDevicesAreStillBeingWritten) {
  LogFixture f;
  diagnostics::resetObservationForTesting();
  sim::resetSeat(sim::builtInSeat());
  const std::string speakers = sim::withSeat([](sim::Seat& s) { return s.defaults["output/console"]; });
  // Any output other than the present default will do; it has to differ so that the apply has a
  // real change to write.
  const std::string usb = sim::withSeat([&](sim::Seat& s) {
    for (const auto& e : s.endpoints) {
      if (e.flow == platform::kEDataFlowRender && e.id != speakers) return e.id;
    }
    return std::string();
  });
  ASSERT_FALSE(usb.empty());
  sim::withSeat([](sim::Seat& s) { s.slowMs["SetDefaultEndpoint"] = 1000; });
  const AudioDevice out = output(usb, "Other output", "", 1);
  // Written by the apply thread and polled by the test thread, hence atomic.
  std::atomic<bool> done{false};
  std::thread apply([&] {
    applyConfiguredMapping("usb", &out, nullptr, audio::VolumeTrigger::manualOrAgent, "command_mode", defaultConfig());
    done = true;
  });
  auto begun = [&] {
    for (const json::Value& rec : recordsIn(f.logPath())) {
      if (rec.find("event")->stringValue() == "app.apply.begin") return true;
    }
    return false;
  };
  bool seenWhileRunning = false;
  // The time limit keeps a stuck apply from making this loop poll forever; the join below still
  // waits for the thread.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done && std::chrono::steady_clock::now() < until) {
    if (begun()) {
      // `done` is read again after the record was found. If the apply finished in between, this
      // stays false, since the record would then prove nothing about its timing.
      seenWhileRunning = !done;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Joined before the checks, so the thread no longer uses the locals it captured and the whole
  // log has been written.
  apply.join();
  EXPECT_TRUE(seenWhileRunning);
  bool ended = false;
  // The end record is looked for only now, since it is batched and reaches the log when the apply
  // returns.
  for (const json::Value& rec : recordsIn(f.logPath()))
    ended = ended || rec.find("event")->stringValue() == "app.apply.end";
  EXPECT_TRUE(ended);
}

TEST(ApplyConfiguredMapping, EarsetTakesVolumeAndInputDecisionFromTheHeadset) {
  // Earset plays through the speakers and records through the headset
  // microphone; here no microphone was found.
  ModeVolume speaker;
  // Output is set only for the speaker mode and input only for the headset mode, so the 30% in the
  // expected text can only have come from the speaker settings.
  speaker.Output = 30;
  ModeVolume headset;
  headset.Input = 80;
  DeviceSignature mic;
  mic.Flow = 1;
  mic.NameHint = "g435";
  // The same signature is saved under one mode at a time. Under "headset" it counts as a chosen
  // microphone, so its absence is an error; under "earset" it is not consulted, the input stays
  // automatic, and its absence is only a note in the text.
  const struct {
    const char* savedInputUnder;
    std::string wantText, wantError;
  } cases[] = {
      {"headset", "", "장치 전환 완료 · 볼륨 일부 적용 실패: 마이크 장치 없음 · 상태 적용 못함"},
      {"earset", "마이크 자동 감지: 대상 없음 · 입력 볼륨·음소거 적용 건너뜀", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.savedInputUnder);
    LogFixture f;
    diagnostics::resetObservationForTesting();
    sim::resetSeat(sim::builtInSeat());
    const std::string speakers = sim::withSeat([](sim::Seat& s) { return s.defaults["output/console"]; });
    Config config = defaultConfig();
    config.Volume = VolumeSettings{};
    config.Volume->Modes["speaker"] = speaker;
    config.Volume->Modes["headset"] = headset;
    // Indexing creates the profile if it is not there yet, and only its input is filled in.
    config.Profiles[c.savedInputUnder].Input = mic;
    const AudioDevice out = output(speakers, "스피커 (Realtek(R) Audio)", "Realtek(R) Audio", 1);
    const ApplyResult r = applyConfiguredMapping("earset", &out, nullptr, audio::VolumeTrigger::manualOrAgent,
                                                 "command_mode", config);
    EXPECT_EQ(r.error.text(), c.wantError);
    std::string want =
        "이어셋 적용 완료\r\n출력: 스피커 (Realtek(R) Audio)\r\n입력: 입력 유지\r\n출력 30% · 음소거 해제";
    // The note joins the volume line after a separator; in the error case the text ends with the
    // output part.
    if (!c.wantText.empty()) want += " · " + c.wantText;
    EXPECT_EQ(r.text, want);
  }
}

TEST(ApplyMode, StopsTheSwitchersGuardThenAppliesAsACommand) {
  // The test adds windows and reads back messages, which needs the simulated machine.
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("windows and messages");
  LogFixture f;
  diagnostics::resetObservationForTesting();
  sim::resetSeat(sim::builtInSeat());
  const uintptr_t switcher = sim::addWindow(std::string(core::kSwitcherWindowClass));
  setCurrentConfig(defaultConfig());
  Result<std::string> r = applyMode("headset");
  ASSERT_TRUE(r.ok()) << r.error().text();
  // rfind with position 0 tests for a prefix, so the input and volume lines that follow are left
  // open.
  EXPECT_EQ(r->rfind("헤드셋 적용 완료\r\n출력: 헤드셋 이어폰 (G435 Wireless Gaming Headset)", 0), 0u) << *r;
  const std::vector<sim::PostedMessage> messages = sim::withSeat([](sim::Seat& s) { return s.messages; });
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].window, switcher);
  EXPECT_EQ(messages[0].message, 0x8053u);
  // The message has to be sent, not posted: only a send makes the command wait until the guard has
  // stopped.
  EXPECT_TRUE(messages[0].sent);
  bool begun = false;
  for (const json::Value& rec : recordsIn(f.logPath())) {
    if (rec.find("event")->stringValue() != "app.apply.begin") continue;
    begun = true;
    EXPECT_EQ(rec.find("trigger")->stringValue(), "command_mode");
  }
  EXPECT_TRUE(begun);

  // A hung switcher costs the switch nothing but one line.
  LogFixture h;
  // The reset also clears the window and the message of the first part, so the count below starts
  // from zero.
  sim::resetSeat(sim::builtInSeat());
  const uintptr_t hung = sim::addWindow(std::string(core::kSwitcherWindowClass));
  sim::withSeat([&](sim::Seat& s) { s.windows[hung].hung = true; });
  Result<std::string> again = applyMode("speaker");
  ASSERT_TRUE(again.ok()) << again.error().text();
  // The hung window is tried once, and the switch does not repeat the message.
  EXPECT_EQ(sim::withSeat([](sim::Seat& s) { return s.messages.size(); }), 1u);
  EXPECT_NE(core::testing::readFile(h.logPath()).find("mode.manual_selection signal_failed error="), std::string::npos);

  // A failed scan is returned before anything is applied.
  LogFixture g;
  // Creating the enumerator fails, so the scan has no devices to return and applyMode stops before
  // it resolves the mode.
  sim::withSeat([](sim::Seat& s) {
    s.faults.push_back(sim::SimFault{"CoCreateInstance(MMDeviceEnumerator)", "", 0x80040154u, std::nullopt});
  });
  r = applyMode("speaker");
  EXPECT_EQ(r.error().text(), "MMDeviceEnumerator 생성 실패 (HRESULT=0x80040154)");
  for (const json::Value& rec : recordsIn(g.logPath())) {
    EXPECT_NE(rec.find("event")->stringValue(), "app.apply.begin");
  }
}

TEST(ApplyMode, OneEnumeratorAndOnePolicyObjectForTheWholeCommand) {
  // The scan, the "defaults before" snapshot, both flows' writes and their
  // verification, the volumes and the "defaults after" snapshot share the
  // command's objects.
  LogFixture f;
  diagnostics::resetObservationForTesting();
  sim::resetSeat(sim::builtInSeat());
  sim::withSeat([](sim::Seat& s) { s.lateDefaults = 1; });  // a few verification rounds
  const auto before = sim::withSeat([](sim::Seat& s) { return s.defaults; });
  Config config = defaultConfig();
  config.Volume = VolumeSettings{};
  // Both flows get a volume, so the volume step has to open the output and the input endpoint
  // within the same session.
  ModeVolume v;
  v.Output = 40;
  v.Input = 70;
  config.Volume->Modes["headset"] = v;
  setCurrentConfig(config);
  Result<std::string> r = applyMode("headset");
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_NE(r->find("마이크 70%"), std::string::npos) << *r;

  std::map<std::string, int> count;
  // Tallies the seat's call log by name; a second session or a helper that makes its own object
  // would raise a count to 2.
  for (const std::string& c : sim::withSeat([](sim::Seat& s) { return s.calls; })) count[c]++;
  EXPECT_EQ(count["CoCreateInstance(MMDeviceEnumerator)"], 1);
  EXPECT_EQ(count["Release IMMDeviceEnumerator"], 1);
  EXPECT_EQ(count["CoCreateInstance(PolicyConfig)"], 1);
  EXPECT_EQ(count["Release PolicyConfig"], 1);
  // Nothing is left open once applyMode has returned: the session releases its objects and
  // balances its COM initialization when it goes out of scope.
  EXPECT_EQ(sim::withSeat([](sim::Seat& s) { return s.liveAudioObjects; }), 0);
  EXPECT_EQ(sim::withSeat([](sim::Seat& s) { return s.comInitializations; }), 0);

  // The records still show the defaults before and after the switch.
  const auto after = sim::withSeat([](sim::Seat& s) { return s.defaults; });
  // Guards the checks below: if the defaults had not moved, equal snapshots would pass even with
  // before and after mixed up.
  ASSERT_NE(before.at("output/console"), after.at("output/console"));
  ASSERT_NE(before.at("input/console"), after.at("input/console"));
  int bracket = 0;
  for (const json::Value& rec : recordsIn(f.logPath())) {
    const std::string event = rec.find("event")->stringValue();
    // The begin record is matched with the defaults from before the switch and the end record with
    // those from after it; other events have no key and are skipped.
    const char* key = event == "app.apply.begin" ? "defaults_before"
                      : event == "app.apply.end" ? "defaults_after"
                                                 : nullptr;
    if (key == nullptr) continue;
    const auto& seen = event == "app.apply.begin" ? before : after;
    bracket++;
    for (const char* role : {"output/console", "input/communications"}) {
      // The log holds a key derived from the endpoint id, not the id itself, so the expected value
      // goes through the same function.
      EXPECT_EQ(rec.find(key)->find(role)->stringValue(), core::audioEndpointKey(seen.at(role))) << event << role;
    }
  }
  // Exactly one begin and one end; without this count the loop would also pass on a log that has
  // neither.
  EXPECT_EQ(bracket, 2);
  // The config is process-wide, so the default is put back for the tests that follow.
  setCurrentConfig(defaultConfig());
}

// ---- seats where the headset is missing ----

sim::SimEndpoint endpoint(std::string id, int flow, std::string name, std::string iface, std::string instance,
                          uint32_t formFactor) {
  sim::SimEndpoint e;
  e.id = std::move(id);
  // Flow is 0 for an output and 1 for an input, in step with the id prefixes {0.0.0. and {0.0.1.
  // used by the callers.
  e.flow = flow;
  e.name = std::move(name);
  e.interfaceName = std::move(iface);
  e.instanceId = std::move(instance);
  e.formFactor = formFactor;
  return e;
}

// Shared by the onboard speakers and microphone, which makes them two endpoints of one device.
constexpr const char* kRealtekNode = "HDAUDIO\\FUNC_01&VEN_10EC&DEV_0897\\4&2F3A1B7C&0&0001";

// Onboard speakers and microphone as the defaults of every role.
sim::Seat onboardSeat() {
  sim::Seat seat;
  seat.endpoints = {
      endpoint("{0.0.0.00000000}.{spk}", 0, "스피커 (Realtek(R) Audio)", "Realtek(R) Audio", kRealtekNode, 1),
      endpoint("{0.0.1.00000000}.{mic}", 1, "마이크 (Realtek(R) Audio)", "Realtek(R) Audio", kRealtekNode, 4),
  };
  // Fills all three roles for both flows, six entries in all, so that a comparison of the defaults
  // notices a change in any role.
  for (const char* role : {"console", "multimedia", "communications"}) {
    seat.defaults[std::string("output/") + role] = "{0.0.0.00000000}.{spk}";
    seat.defaults[std::string("input/") + role] = "{0.0.1.00000000}.{mic}";
  }
  return seat;
}

// The match is exact, case included. The pointer refers into the vector and is valid only while
// that vector lives unchanged; null means not found.
const AudioDevice* findDevice(const std::vector<AudioDevice>& devices, const std::string& id) {
  for (const AudioDevice& d : devices) {
    if (d.ID == id) return &d;
  }
  return nullptr;
}

// A monitor's USB hub (with a VID and PID of its own) carries both a USB
// headset and a USB speaker.
TEST(HeadsetBehindAHub, KeepsItsOwnIdentityAndIsNotFoundWhenUnplugged) {
  LogFixture f;
  diagnostics::resetObservationForTesting();
  // The hub has a vendor and product id of its own. If the walk up the tree went one step too far,
  // headset and speaker would both take the hub's identity and look like one device.
  const std::string hub = "USB\\VID_05E3&PID_0610\\6&2A8F1C3&0&4";
  const std::string headset = "USB\\VID_046D&PID_0ACB\\2146MH00A1B2";
  const std::string speaker = "USB\\VID_0D8C&PID_0014\\5&1E0C5A7&0&2";
  sim::Seat seat = onboardSeat();
  seat.endpoints.push_back(endpoint("{0.0.0.00000000}.{hs}", 0, "헤드셋 이어폰 (G435 Gaming Headset)",
                                    "G435 Gaming Headset", headset + "&MI_00", 3));
  seat.endpoints.push_back(endpoint("{0.0.1.00000000}.{hsmic}", 1, "헤드셋 마이크 (G435 Gaming Headset)",
                                    "G435 Gaming Headset", headset + "&MI_03", 5));
  seat.endpoints.push_back(
      endpoint("{0.0.0.00000000}.{usb}", 0, "Speakers (USB Audio Device)", "USB Audio Device", speaker + "&MI_00", 1));
  // Each entry maps a child to its parent: two interfaces lead to the headset, one to the speaker,
  // and both devices lead to the hub.
  seat.deviceTree = {{headset + "&MI_00", headset},
                     {headset + "&MI_03", headset},
                     {speaker + "&MI_00", speaker},
                     {headset, hub},
                     {speaker, hub},
                     {hub, "USB\\ROOT_HUB30\\4&2C5E3A1&0&0"}};
  sim::resetSeat(seat);

  Result<std::vector<AudioDevice>> devices = audio::enumerateAudioDevices();
  ASSERT_TRUE(devices.ok());
  const AudioDevice* out = findDevice(*devices, "{0.0.0.00000000}.{hs}");
  const AudioDevice* mic = findDevice(*devices, "{0.0.1.00000000}.{hsmic}");
  const AudioDevice* usb = findDevice(*devices, "{0.0.0.00000000}.{usb}");
  // The pointers are used without further checks below, so a device that was not found has to end
  // the test here.
  ASSERT_TRUE(out && mic && usb);
  EXPECT_EQ(out->USBModel, "VID_046D&PID_0ACB");
  EXPECT_EQ(out->USBPhysical, headset);
  // Output and microphone sit on different interfaces, MI_00 and MI_03, yet resolve to the same
  // physical device; that is what pairs them.
  EXPECT_EQ(mic->USBPhysical, headset);
  EXPECT_EQ(usb->USBModel, "VID_0D8C&PID_0014");
  EXPECT_EQ(usb->USBPhysical, speaker);
  EXPECT_TRUE(out->HasPeerInput);
  EXPECT_FALSE(usb->HasPeerInput);  // the headset's microphone is not the speaker's

  // The headset is saved for its mode, then unplugged: the USB speaker behind
  // the same hub is not taken for it.
  Config config = defaultConfig();
  // The signatures are taken while the headset is still connected, because they are built from the
  // scanned devices.
  config.Profiles["headset"].Output = audio::signatureFromDevice("headset", *out);
  config.Profiles["headset"].Input = audio::signatureFromDevice("headset", *mic);
  setCurrentConfig(config);
  sim::withSeat([](sim::Seat& s) {
    for (sim::SimEndpoint& e : s.endpoints) {
      if (e.id == "{0.0.0.00000000}.{hs}" || e.id == "{0.0.1.00000000}.{hsmic}") {
        // The endpoints stay in the seat and only their state changes, as with a headset that is
        // pulled out but still known to the system.
        e.state = platform::kDeviceStateUnplugged;
      }
    }
  });
  const auto before = sim::withSeat([](sim::Seat& s) { return s.defaults; });
  Result<std::string> r = applyMode("headset");
  ASSERT_FALSE(r.ok()) << *r;
  EXPECT_EQ(r.error().text(), "헤드셋이 연결되어 있지 않습니다. 연결한 뒤 장치를 다시 검색하세요");
  // The refusal must come before any default is written; otherwise the user would be left on a
  // half-switched machine.
  EXPECT_EQ(sim::withSeat([](sim::Seat& s) { return s.defaults; }), before);
  setCurrentConfig(defaultConfig());
}

// Streaming and mixing software adds endpoints that pair like a headset's.
TEST(VirtualDevices, AreNeverTakenForAHeadset) {
  // Each pair is an output and an input of one virtual driver, named as the system would list
  // them.
  const struct {
    const char* output;
    const char* input;
  } cases[] = {
      {"Speakers (Steam Streaming Speakers)", "Microphone (Steam Streaming Microphone)"},
      {"CABLE Input (VB-Audio Virtual Cable)", "CABLE Output (VB-Audio Virtual Cable)"},
      {"VoiceMeeter Input (VB-Audio VoiceMeeter VAIO)", "VoiceMeeter Output (VB-Audio VoiceMeeter VAIO)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    LogFixture f;
    diagnostics::resetObservationForTesting();
    sim::Seat seat = onboardSeat();
    // Takes the interface name out of the brackets: "Speakers (Steam Streaming Speakers)" first
    // gives "Steam Streaming Speakers)", and the next line drops the closing bracket.
    const std::string adapter = std::string(c.output).substr(std::string(c.output).find('(') + 1);
    const std::string iface = adapter.substr(0, adapter.size() - 1);
    // Both endpoints get the same interface name and instance id, so by pairing alone they would
    // pass for a headset.
    seat.endpoints.push_back(endpoint("{0.0.0.00000000}.{virtual}", 0, c.output, iface, "ROOT\\MEDIA\\0001", 1));
    seat.endpoints.push_back(endpoint("{0.0.1.00000000}.{virtual}", 1, c.input, iface, "ROOT\\MEDIA\\0001", 4));
    sim::resetSeat(seat);
    setCurrentConfig(defaultConfig());
    const auto before = sim::withSeat([](sim::Seat& s) { return s.defaults; });
    Result<std::string> r = applyMode("headset");
    ASSERT_FALSE(r.ok()) << *r;
    EXPECT_EQ(r.error().text(), "헤드셋이 연결되어 있지 않습니다. 연결한 뒤 장치를 다시 검색하세요");
    // The onboard devices are still the defaults, so the refusal did not move the sound to the
    // virtual endpoint.
    EXPECT_EQ(sim::withSeat([](sim::Seat& s) { return s.defaults; }), before);
    // The speakers stay the speakers.
    r = applyMode("speaker");
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(
        r->rfind("일반 스피커 적용 완료\r\n출력: 스피커 (Realtek(R) Audio)\r\n입력: 마이크 (Realtek(R) Audio)", 0), 0u)
        << *r;
  }
}

// Holds the devices for the collision tests. The HDMI output is a display device and the
// microphone is an input, so neither counts as a second real output beside the speakers. The log
// fixture is there because an allowed sharing writes a log line.
class DistinctOutputTest : public ::testing::Test {
 protected:
  LogFixture f;
  const AudioDevice speakers = output("{0.0.0.00000000}.{SPK}", "스피커 (Realtek(R) Audio)", "Realtek(R) Audio", 1);
  const AudioDevice hdmi = output("{0.0.0.00000000}.{hdmi}", "LG TV (NVIDIA High Definition Audio)",
                                  "NVIDIA High Definition Audio", 9);
  const AudioDevice mic = input("{0.0.1.00000000}.{mic}", "마이크 (Realtek(R) Audio)", "Realtek(R) Audio", 4);
};

TEST_F(DistinctOutputTest, AutomaticSharingOfTheOnlyRealOutputIsAllowed) {
  const std::vector<AudioDevice> devices = {speakers, hdmi, mic};
  const Config config = defaultConfig();
  // Usb and speaker point to the same device object, and the null headset shows that an unresolved
  // mode is passed over.
  const std::map<std::string, const AudioDevice*> outputs = {
      {"speaker", &speakers}, {"usb", &speakers}, {"headset", nullptr}};
  EXPECT_TRUE(automaticSharedOutputOnly(devices, "usb", outputs, config));
  // A second real output makes the sharing a collision.
  const AudioDevice other = output("{0.0.0.00000000}.{usb}", "USB Speaker", "USB Audio", 1, true);
  EXPECT_FALSE(automaticSharedOutputOnly({speakers, other, mic}, "usb", outputs, config));
  // A saved choice on either side refuses it too.
  for (const char* savedMode : {"usb", "speaker"}) {
    // A fresh config for each round, so that only one of the two modes has a saved output at a
    // time.
    Config saved = defaultConfig();
    saved.Profiles[savedMode].Output = savedOutput(speakers);
    EXPECT_FALSE(automaticSharedOutputOnly(devices, "usb", outputs, saved)) << savedMode;
  }
  // This check knows nothing of the automatic exception: it reports the same map that
  // automaticSharedOutputOnly accepted above.
  EXPECT_EQ(validateDistinctResolvedOutput("usb", outputs).text(),
            "USB 스피커와 일반 스피커가 같은 출력 장치(스피커 (Realtek(R) Audio))로 지정되어 있습니다. 설정에서 "
            "장치를 다시 지정하세요");
  // The particles follow each label: 헤드셋 ends in a consonant.
  const std::map<std::string, const AudioDevice*> withHeadset = {
      {"speaker", &speakers}, {"usb", nullptr}, {"headset", &speakers}};
  // The length is in bytes: nine Hangul syllables in the first words plus one more make ten at
  // three bytes each, and two spaces bring it to 32, which ends just after the second particle.
  EXPECT_EQ(validateDistinctResolvedOutput("headset", withHeadset).text().substr(0, 32), "헤드셋과 일반 스피커가");
  EXPECT_EQ(validateDistinctResolvedOutput("speaker", withHeadset).text().substr(0, 32), "일반 스피커와 헤드셋이");
}

TEST_F(DistinctOutputTest, CollisionCheckResolvesTheOtherModes) {
  const std::vector<AudioDevice> devices = {speakers, hdmi, mic};
  // The speaker mode resolves to the speakers; the usb mode falls back to them as well.
  EXPECT_FALSE(validateDistinctModeOutput("usb", &speakers, nullptr, devices, defaultConfig()));
  // An allowed sharing is visible only in the log, since the function returns the same empty error
  // as when nothing collides.
  const std::vector<std::string> lines = linesIn(f.logPath());
  bool allowed = false;
  for (const std::string& l : lines) {
    if (l ==
        "switcher.shared_output allowed mode=usb endpoint=\"{0.0.0.00000000}.{SPK}\" "
        "reason=single-render-endpoint") {
      allowed = true;
    }
  }
  EXPECT_TRUE(allowed);
  // A null output has nothing to compare, so the check returns before it resolves any other mode.
  EXPECT_FALSE(validateDistinctModeOutput("speaker", nullptr, nullptr, devices, defaultConfig()));
  // With a saved speaker choice the same sharing is refused.
  Config saved = defaultConfig();
  saved.Profiles["speaker"].Output = savedOutput(speakers);
  // Only the saved speaker output differs from the first call, and that turns the logged exception
  // into a returned error.
  const Error e = validateDistinctModeOutput("usb", &speakers, nullptr, devices, saved);
  EXPECT_NE(e.text().find("USB 스피커와 일반 스피커가"), std::string::npos) << e.text();
}

TEST(ActiveMode, FromDefaultRoles) {
  const std::map<std::string, std::string> distinct = {{"speaker", "A"}, {"usb", "B"}, {"headset", "C"}};
  // Lower-case "a" against "A" makes two modes share an endpoint and also tests that ids are
  // matched without regard to case.
  const std::map<std::string, std::string> speakerIsUsb = {{"speaker", "A"}, {"usb", "a"}, {"headset", "C"}};
  const std::map<std::string, std::string> speakerIsHeadset = {{"speaker", "A"}, {"usb", "B"}, {"headset", "a"}};
  // The cases cover multimedia winning over console ("x" and "c" give headset and differ), console
  // as the fallback ("B" alone gives usb), no default at all, an endpoint of no mode, speaker
  // winning over usb, and a headset sharing that stays ambiguous.
  const struct {
    std::string console, multimedia;
    const std::map<std::string, std::string>* candidates;
    std::string mode;
    bool differ;
  } cases[] = {
      {"A", "A", &distinct, "speaker", false},  {"x", "c", &distinct, "headset", true},
      {"B", "", &distinct, "usb", false},       {"", "", &distinct, "", false},
      {"Z", "Z", &distinct, "", false},         {"a", "a", &speakerIsUsb, "speaker", false},
      {"A", "A", &speakerIsHeadset, "", false},
  };
  for (const auto& c : cases) {
    const DefaultRolesMode got = modeForDefaultRoles(c.console, c.multimedia, *c.candidates);
    EXPECT_EQ(got.mode, c.mode) << c.console << "/" << c.multimedia;
    EXPECT_EQ(got.defaultsDiffer, c.differ) << c.console << "/" << c.multimedia;
  }
}

}  // namespace
}  // namespace tonvari::modes
