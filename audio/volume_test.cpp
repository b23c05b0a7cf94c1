/*
 * Tests the volume code at two levels. The ModeAudioStates tests pass in a recording fake setter
 * and check which calls, texts and log records a mode's settings lead to, without an endpoint. The
 * EndpointVolumeOnSeat tests run the real open, set and read path against a simulated seat that
 * logs platform calls and can be given faults. That seat is shared state reached through free
 * functions, so the fixture resets it before each test and the fault table resets it again for
 * each row.
 */
#include "audio/volume.h"

#include <gtest/gtest.h>

#include "core/test_support.h"
#include "platform/sim/seat.h"

namespace tonvari::audio {
namespace {

using core::testing::LogFixture;
using core::testing::linesIn;
using core::testing::recordsIn;

struct SetterCall {
  std::string id;
  std::optional<int64_t> volume;
  std::string policy;
};

// A setter that records its calls and answers like a device that takes them.
struct FakeSetter {
  std::vector<SetterCall> calls;
  std::map<std::string, std::string> failures;  // id -> error text
  // The returned function captures `this`, so the FakeSetter must stay alive and in place while it
  // is used.
  AudioStateSetter fn() {
    return [this](const std::string& id, std::optional<int64_t> volume, const std::string& policy) {
      // Recorded before the failure lookup, so calls that fail are counted too.
      calls.push_back({id, volume, policy});
      EndpointAudioState s;
      if (auto it = failures.find(id); it != failures.end()) {
        s.error = Error(it->second);
        return s;
      }
      // Without a volume the fake reports 50, which is where the 50% in the "mute without volume"
      // row comes from.
      s.actual = static_cast<int>(volume.value_or(50));
      s.muted = policy == "mute";
      return s;
    };
  }
};

AudioDevice device(const std::string& id, int flow) {
  AudioDevice d;
  d.ID = id;
  d.Flow = flow;
  d.Name = id;
  return d;
}

VolumeSettings settingsWith(std::map<std::string, ModeVolume> modes) {
  VolumeSettings v;
  v.Modes = std::move(modes);
  return v;
}

const AudioDevice kSpeakers = device("spk", kFlowOutput);
const AudioDevice kRealtekMic = device("mic", kFlowInput);
const AudioDevice kHeadsetMic = device("hsmic", kFlowInput);

// The speakers are the output in every row; the rows differ in mode, settings, input device and
// the automatic flag. The loop stores entries under "speaker" and "headset" only, so the "usb" row
// finds none and expects no call and no text.
TEST(ModeAudioStates, PolicyTable) {
  struct Case {
    const char* label;
    std::string mode;
    const AudioDevice* input;
    ModeVolume speaker, headset;
    bool automaticInput;
    std::vector<std::string> wantCalls;  // "id volume policy"
    std::string wantText;
    std::string wantError;
  };
  ModeVolume out40;
  out40.Output = 40;
  ModeVolume keepOnly;
  keepOnly.OutputMute = "keep";
  ModeVolume muteNoVolume;
  muteNoVolume.OutputMute = "mute";
  // For the earset row, each entry also carries a level that mode must not use (input 55 here,
  // output 10 below), so reading the wrong entry shows up as a wrong call.
  ModeVolume speaker30;
  speaker30.Output = 30;
  speaker30.Input = 55;
  ModeVolume headset80;
  headset80.Input = 80;
  headset80.Output = 10;
  ModeVolume in20;
  in20.Input = 20;
  // The two rows with a null input differ only in automaticInput: true turns the missing
  // microphone into a text, false into an error.
  const std::vector<Case> cases = {
      {"volume without policy unmutes",
       "speaker",
       &kRealtekMic,
       out40,
       {},
       false,
       {"spk 40 unmute"},
       "출력 40% · 음소거 해제",
       ""},
      {"keep without volume skips", "speaker", &kRealtekMic, keepOnly, {}, false, {}, "", ""},
      {"mute without volume",
       "speaker",
       &kRealtekMic,
       muteNoVolume,
       {},
       false,
       {"spk - mute"},
       "출력 50% · 음소거 켜짐",
       ""},
      {"earset takes speaker output and headset input",
       "earset",
       &kHeadsetMic,
       speaker30,
       headset80,
       false,
       {"spk 30 unmute", "hsmic 80 unmute"},
       "출력 30% · 음소거 해제 · 마이크 80% · 음소거 해제",
       ""},
      {"automatic input missing is skipped",
       "speaker",
       nullptr,
       in20,
       {},
       true,
       {},
       "마이크 자동 감지: 대상 없음 · 입력 볼륨·음소거 적용 건너뜀",
       ""},
      {"saved input missing is a failure",
       "speaker",
       nullptr,
       in20,
       {},
       false,
       {},
       "",
       "마이크 장치 없음 · 상태 적용 못함"},
      {"no entry for the mode", "usb", &kRealtekMic, out40, {}, false, {}, "", ""},
  };
  for (const Case& c : cases) {
    LogFixture f;
    FakeSetter setter;
    std::map<std::string, ModeVolume> modes{{"speaker", c.speaker}, {"headset", c.headset}};
    const AudioStatesResult r = applyModeAudioStatesWithSetter(
        c.mode, &kSpeakers, c.input, settingsWith(modes), VolumeTrigger::manualOrAgent, c.automaticInput, setter.fn());
    std::vector<std::string> calls;
    for (const SetterCall& call : setter.calls) {
      // A missing volume is written as "-", so it cannot be mistaken for level 0.
      calls.push_back(call.id + " " + (call.volume ? std::to_string(*call.volume) : "-") + " " + call.policy);
    }
    EXPECT_EQ(calls, c.wantCalls) << c.label;
    EXPECT_EQ(r.text, c.wantText) << c.label;
    EXPECT_EQ(r.error.text(), c.wantError) << c.label;
  }
}

// The output is made to fail while the input must still be applied: the text then holds only the
// microphone, the error only the output, and both attempts are logged.
TEST(ModeAudioStates, OneFailingDirectionDoesNotStopTheOther) {
  LogFixture f;
  FakeSetter setter;
  setter.failures["spk"] = "볼륨 범위 오류";
  ModeVolume v;
  v.Output = 40;
  v.Input = 60;
  const AudioStatesResult r = applyModeAudioStatesWithSetter("speaker", &kSpeakers, &kRealtekMic,
                                                             settingsWith({{"speaker", v}}), VolumeTrigger::userSwitch,
                                                             false, setter.fn());
  EXPECT_EQ(r.text, "마이크 60% · 음소거 해제");
  EXPECT_EQ(r.error.text(), "출력: 볼륨 범위 오류");
  const std::vector<std::string> lines = linesIn(f.logPath());
  ASSERT_GE(lines.size(), 2u);
  // The output comes first because the directions run in that order. actual=0 and muted=false are
  // the untouched defaults of a state that carries an error.
  EXPECT_EQ(lines[0],
            "audio_state.apply mode=speaker direction=output volume=40 actual=0 mute_policy=unmute muted=false "
            "error=\"볼륨 범위 오류\"");
  const std::vector<json::Value> records = recordsIn(f.logPath());
  ASSERT_EQ(records.size(), 2u);
  // Compared as JSON text, so a 60 written as a quoted string would fail.
  EXPECT_EQ(json::writeCompact(*records[1].find("requested")), "60");
  EXPECT_EQ(records[1].find("direction")->stringValue(), "input");
  EXPECT_EQ(records[0].find("error")->stringValue(), "볼륨 범위 오류");
}

TEST(ModeAudioStates, TriggerFlagsAndValidation) {
  LogFixture f;
  ModeVolume v;
  v.Output = 40;
  VolumeSettings s = settingsWith({{"speaker", v}});
  s.ApplyOnStart = false;
  s.ApplyOnSwitch = false;
  // With both flags false only the manual trigger reaches the setter. The null input adds no call
  // or failure: the entry sets nothing for it, so that direction is skipped before its device is
  // looked at.
  const struct {
    VolumeTrigger trigger;
    size_t calls;
  } cases[] = {{VolumeTrigger::programStart, 0}, {VolumeTrigger::userSwitch, 0}, {VolumeTrigger::manualOrAgent, 1}};
  for (const auto& c : cases) {
    FakeSetter setter;
    applyModeAudioStatesWithSetter("speaker", &kSpeakers, nullptr, s, c.trigger, true, setter.fn());
    EXPECT_EQ(setter.calls.size(), c.calls) << static_cast<int>(c.trigger);
  }
  // This setter serves the absent settings and the invalid ones below, so the last expectation
  // shows that neither apply called it.
  FakeSetter setter;
  EXPECT_EQ(applyModeAudioStatesWithSetter("speaker", &kSpeakers, nullptr, std::nullopt, VolumeTrigger::manualOrAgent,
                                           true, setter.fn())
                .text,
            "");
  // The bad level sits in the "usb" entry while "speaker" is applied, which shows that validation
  // covers stored modes other than the one in use.
  ModeVolume bad;
  bad.Output = 101;
  const AudioStatesResult r = applyModeAudioStatesWithSetter(
      "speaker", &kSpeakers, nullptr, settingsWith({{"usb", bad}}), VolumeTrigger::manualOrAgent, true, setter.fn());
  EXPECT_EQ(r.error.text(), "USB 스피커 볼륨은 0~100% 또는 현재 값 유지여야 합니다");
  EXPECT_TRUE(setter.calls.empty());
}

// 0.125f is exact in binary, so 12.5 is a true half. The loop divides by 100.0f as
// setEndpointAudioState does, so a percent that is set reads back as the same number.
TEST(VolumePercent, RoundsHalvesAwayFromZeroAndRoundTripsEveryPercent) {
  EXPECT_EQ(volumePercent(0.125f), 13);
  EXPECT_EQ(volumePercent(0.0f), 0);
  EXPECT_EQ(volumePercent(1.0f), 100);
  for (int n = 0; n <= 100; n++) {
    EXPECT_EQ(volumePercent(static_cast<float>(n) / 100.0f), n) << n;
  }
}

// No endpoint "x" is set up; the expected texts come from the argument checks that run before
// opening. "Mute" shows that policies are case-sensitive.
TEST(EndpointAudioState, RangeAndPolicyAreCheckedBeforeAnyDeviceWork) {
  EXPECT_EQ(setEndpointAudioState("x", 101, "").error.text(), "볼륨 범위 오류");
  EXPECT_EQ(setEndpointAudioState("x", -1, "").error.text(), "볼륨 범위 오류");
  EXPECT_EQ(setEndpointAudioState("x", 5, "Mute").error.text(), "음소거 정책 오류");
}

// Gives each test a new seat with one endpoint at scalar 0.125, which reads as 13 percent until a
// test changes it.
class EndpointVolumeOnSeat : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::Seat s;
    sim::SimEndpoint e;
    e.id = "{0.0.0.00000000}.{spk}";
    e.name = "Speakers";
    e.volume = 0.125f;
    s.endpoints.push_back(e);
    sim::resetSeat(std::move(s));
  }
  // Picks the releases and CoUninitialize calls out of the seat's call log, keeping their order.
  std::vector<std::string> releases() {
    std::vector<std::string> out;
    for (const std::string& c : sim::withSeat([](sim::Seat& s) { return s.calls; })) {
      if (c.rfind("Release", 0) == 0 || c.rfind("CoUninitialize", 0) == 0) out.push_back(c);
    }
    return out;
  }
  static constexpr const char* kId = "{0.0.0.00000000}.{spk}";
  LogFixture f;
};

TEST_F(EndpointVolumeOnSeat, SetsReadsAndReleasesInReverseOrder) {
  EndpointAudioState st = readEndpointAudioState(kId);
  ASSERT_FALSE(st.error);
  EXPECT_EQ(st.actual, 13);
  st = setEndpointAudioState(kId, 40, "mute");
  ASSERT_FALSE(st.error) << st.error.text();
  EXPECT_EQ(st.actual, 40);
  EXPECT_TRUE(st.muted);
  // No volume is passed, so the level must still be the 40 set by the call before.
  st = setEndpointAudioState(kId, std::nullopt, "unmute");
  EXPECT_EQ(st.actual, 40);
  EXPECT_FALSE(st.muted);
  EXPECT_EQ(sim::withSeat([](sim::Seat& s) { return s.liveAudioObjects; }), 0);
  // Only the last three entries are checked, those of the final call: volume interface,
  // enumerator, then apartment. The first is matched by its beginning alone.
  const std::vector<std::string> r = releases();
  ASSERT_GE(r.size(), 3u);
  EXPECT_EQ(r[r.size() - 3].rfind("Release IAudioEndpointVolume", 0), 0u);
  EXPECT_EQ(r[r.size() - 2], "Release IMMDeviceEnumerator");
  EXPECT_EQ(r[r.size() - 1], "CoUninitialize");
}

// Each row injects one fault and picks arguments that get the call as far as that step: SetMute
// needs a policy that touches the mute, and GetMute uses "keep" with no volume, so that nothing is
// set before the reads.
TEST_F(EndpointVolumeOnSeat, FailuresNameTheirStep) {
  const struct {
    const char* call;
    uint32_t hr;
    std::optional<int64_t> volume;
    const char* policy;
    const char* want;
  } cases[] = {
      {"SetMasterVolumeLevelScalar", 0x80004001u, 30, "", "장치 볼륨 설정 실패 (HRESULT=0x80004001)"},
      {"SetMute", 0x80004005u, std::nullopt, "mute", "장치 음소거 설정 실패 (HRESULT=0x80004005)"},
      {"GetMasterVolumeLevelScalar", 0x80004005u, std::nullopt, "mute", "장치 볼륨 읽기 실패 (HRESULT=0x80004005)"},
      {"GetMute", 0x80004005u, std::nullopt, "keep", "장치 음소거 읽기 실패 (HRESULT=0x80004005)"},
      {"CoInitializeEx", 0x8000FFFFu, 30, "", "볼륨 COM 초기화 실패 (HRESULT=0x8000FFFF)"},
      {"CoCreateInstance(MMDeviceEnumerator)", 0x80040154u, 30, "", "볼륨 장치 검색 실패 (HRESULT=0x80040154)"},
      {"GetDevice", 0x80070490u, 30, "", "볼륨 대상 장치 실패 (HRESULT=0x80070490)"},
      {"Activate", 0x88890004u, 30, "", "장치 볼륨 제어 활성화 실패 (HRESULT=0x88890004)"},
  };
  for (const auto& c : cases) {
    // Run again by hand to get a new seat, which drops the fault of the row before.
    SetUp();
    sim::withSeat([&](sim::Seat& s) { s.faults.push_back(sim::SimFault{c.call, "", c.hr, std::nullopt}); });
    const EndpointAudioState st = setEndpointAudioState(kId, c.volume, c.policy);
    EXPECT_EQ(st.error.text(), c.want) << c.call;
    // Whatever step fails, the objects opened before it must have been released.
    EXPECT_EQ(sim::withSeat([](sim::Seat& s) { return s.liveAudioObjects; }), 0) << c.call;
  }
}

// CoInitializeEx is made to return the one failure that openEndpointVolume tolerates,
// RPC_E_CHANGED_MODE. The set must still work, and no CoUninitialize may follow, since that call
// has to balance a successful initialisation.
TEST_F(EndpointVolumeOnSeat, ThreadInAnotherApartmentIsUsedWithoutLeavingIt) {
  sim::withSeat([](sim::Seat& s) { s.faults.push_back(sim::SimFault{"CoInitializeEx", "", 0x80010106u, 1}); });
  const EndpointAudioState st = setEndpointAudioState(kId, 70, "");
  EXPECT_FALSE(st.error) << st.error.text();
  EXPECT_EQ(st.actual, 70);
  for (const std::string& r : releases()) EXPECT_NE(r, "CoUninitialize");
}

}  // namespace
}  // namespace tonvari::audio
