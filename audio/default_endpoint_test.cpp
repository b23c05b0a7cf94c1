/*
 * Runs the endpoint writes, the verification and the mode texts against a simulated seat that
 * holds endpoints, defaults, injected faults and a list of the calls made. Each test prepares the
 * seat with resetWith, calls the code, then checks the returned text, the stored defaults, the
 * order and number of calls, and the diagnostic records. Resetting replaces the seat, so call
 * counts refer to the work since the last reset, while the log fixture belongs to the whole test.
 * Most tests end by checking that no audio object is still alive.
 */
#include "audio/default_endpoint.h"

#include <gtest/gtest.h>

#include "core/test_support.h"
#include "platform/sim/seat.h"

namespace tonvari::audio {
namespace {

using core::testing::recordsIn;

// Output ids here begin with {0.0.0.00000000} and input ids with {0.0.1.00000000}; the flow is
// still given separately wherever it is needed.
constexpr const char* kSpeakers = "{0.0.0.00000000}.{spk}";
constexpr const char* kHeadset = "{0.0.0.00000000}.{hs}";
constexpr const char* kMic = "{0.0.1.00000000}.{mic}";

sim::SimEndpoint endpoint(const char* id, int flow, const char* name) {
  sim::SimEndpoint e;
  e.id = id;
  e.flow = flow;
  e.name = name;
  return e;
}

// A seat with speakers (the default output), a headset and a microphone.
class DefaultEndpointTest : public ::testing::Test {
 protected:
  void SetUp() override { resetWith({}); }
  // The change runs after the standard endpoints and defaults are in place, so it can add to them
  // or alter them. An empty function leaves the standard seat.
  void resetWith(const std::function<void(sim::Seat&)>& change) {
    sim::Seat s;
    // The order matters: a test below reaches the headset as endpoints[1].
    s.endpoints = {endpoint(kSpeakers, 0, "Speakers"), endpoint(kHeadset, 0, "헤드셋 (USB Headset)"),
                   endpoint(kMic, 1, "Microphone")};
    for (const char* role : {"console", "multimedia", "communications"}) {
      s.defaults[std::string("output/") + role] = kSpeakers;
      s.defaults[std::string("input/") + role] = kMic;
    }
    if (change) change(s);
    sim::resetSeat(std::move(s));
  }
  // The call list is copied out of the seat first and filtered afterwards. The match is on the
  // start of the text, so "GetDefaultAudioEndpoint" counts both flows and "GetDefaultAudioEndpoint
  // 0" just the output reads.
  std::vector<std::string> calls(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& c : sim::withSeat([](sim::Seat& s) { return s.calls; })) {
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    }
    return out;
  }
  std::string defaultOf(const std::string& key) {
    return sim::withSeat([&](sim::Seat& s) { return s.defaults[key]; });
  }
  // Checked after the calls have returned, when every lease and pointer they held must have been
  // given back, on error paths too.
  void expectAllReleased() {
    EXPECT_EQ(sim::withSeat([](sim::Seat& s) { return s.liveAudioObjects; }), 0);
  }
  core::testing::LogFixture log_;
};

TEST_F(DefaultEndpointTest, WritesAllRolesEvenWhenAlreadyDefaultAndRecordsEach) {
  resetWith({});
  // An Error tests true when it holds a failure, so EXPECT_FALSE means the write succeeded. The
  // speakers are already the default here, and three writes are expected all the same.
  EXPECT_FALSE(setDefaultEndpointGuarded(kSpeakers));
  EXPECT_EQ(calls("SetDefaultEndpoint"),
            (std::vector<std::string>{std::string("SetDefaultEndpoint ") + kSpeakers + " 0",
                                      std::string("SetDefaultEndpoint ") + kSpeakers + " 1",
                                      std::string("SetDefaultEndpoint ") + kSpeakers + " 2"}));
  const std::vector<json::Value> records = recordsIn(log_.logPath());
  ASSERT_EQ(records.size(), 3u);
  const char* roles[] = {"console", "multimedia", "communications"};
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(records[i].find("event")->stringValue(), "app.default_write");
    EXPECT_EQ(records[i].find("role")->stringValue(), roles[i]);
    EXPECT_TRUE(records[i].find("success")->boolValue());
    EXPECT_EQ(records[i].find("hresult")->stringValue(), "0x00000000");
    // The record carries a 16-character key in place of the endpoint id, which is 22 characters
    // long for the speakers.
    EXPECT_EQ(records[i].find("target")->stringValue().size(), 16u);
    // This test starts no audio operation, and the record then carries 0.
    EXPECT_EQ(records[i].find("operation")->numberText(), "0");
  }
  EXPECT_FALSE(verifyDefaultEndpoint(kSpeakers, 0));
  EXPECT_EQ(calls("GetDefaultAudioEndpoint").size(), 3u);  // the first attempt
  expectAllReleased();
}

TEST_F(DefaultEndpointTest, FailedWriteStopsLaterRolesAndNamesTheStep) {
  resetWith([](sim::Seat& s) {
    s.faults.push_back(sim::SimFault{"SetDefaultEndpoint", "", 0x80070005u, std::nullopt});
  });
  EXPECT_EQ(setDefaultEndpointGuarded(kHeadset).text(), "기본 오디오 장치 변경 실패 (HRESULT=0x80070005)");
  const std::vector<json::Value> records = recordsIn(log_.logPath());
  // The console write fails and is recorded; the loop returns before multimedia and
  // communications, so there is one record and not three.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_FALSE(records[0].find("success")->boolValue());
  EXPECT_EQ(records[0].find("hresult")->stringValue(), "0x80070005");

  resetWith([](sim::Seat& s) {
    s.faults.push_back(sim::SimFault{"CoCreateInstance(PolicyConfig)", "", 0x80040154u, std::nullopt});
  });
  // This failure happens before the role loop and has its own wording, with the code in the same
  // eight-digit form.
  EXPECT_EQ(setDefaultEndpointGuarded(kHeadset).text(),
            "Windows 기본 장치 변경 기능을 열지 못했습니다 (오류 0x80040154)");
  expectAllReleased();
}

TEST_F(DefaultEndpointTest, GuardAndRoleFilter) {
  // A filter that refuses every role: no write, no record, no error.
  EXPECT_FALSE(setDefaultEndpointGuarded(kHeadset, {}, [](int) { return false; }));
  EXPECT_TRUE(calls("SetDefaultEndpoint").empty());
  EXPECT_TRUE(recordsIn(log_.logPath()).empty());

  // Only the communications role.
  EXPECT_FALSE(setDefaultEndpointGuarded(kHeadset, {}, [](int role) { return role == 2; }));
  // The seat was not reset after the refusing filter, which had written nothing, so console still
  // shows the speakers.
  EXPECT_EQ(defaultOf("output/communications"), kHeadset);
  EXPECT_EQ(defaultOf("output/console"), kSpeakers);

  // A guard that fails before COM is touched.
  resetWith({});
  // The guard is asked once before the policy object is created, so its text comes back unchanged
  // and no creation call is logged.
  EXPECT_EQ(setDefaultEndpointGuarded(kHeadset, [] { return Error("cancelled"); }).text(), "cancelled");
  EXPECT_TRUE(calls("CoCreateInstance").empty());

  // A guard that fails between the console and multimedia writes.
  int asked = 0;
  // The count runs 1 before COM, 2 before console, 3 before multimedia. Stopping at 3 leaves
  // console on the headset and multimedia on the speakers.
  const Error e = setDefaultEndpointGuarded(kHeadset, [&] { return ++asked == 3 ? Error("stop") : Error(); });
  EXPECT_EQ(e.text(), "stop");
  EXPECT_EQ(defaultOf("output/console"), kHeadset);
  EXPECT_EQ(defaultOf("output/multimedia"), kSpeakers);
  expectAllReleased();
}

TEST_F(DefaultEndpointTest, VerificationWaitsForLateDefaultsAndGivesUpAfterEight) {
  resetWith([](sim::Seat& s) { s.lateDefaults = 2; });
  ASSERT_FALSE(setDefaultEndpointGuarded(kHeadset));
  EXPECT_FALSE(verifyDefaultEndpoint(kHeadset, 0));
  // A pass without delay takes three reads, one for each role, so more than three proves that at
  // least one role was read again.
  EXPECT_GT(calls("GetDefaultAudioEndpoint").size(), 3u);

  // Far more late reads than eight attempts can use up, so the new default does not show before
  // verification gives up.
  resetWith([](sim::Seat& s) { s.lateDefaults = 1000; });
  ASSERT_FALSE(setDefaultEndpointGuarded(kHeadset));
  // People read the devices' names; the diagnostic log keeps the ids.
  EXPECT_EQ(verifyDefaultEndpoint(kHeadset, 0).text(),
            "Windows 기본 장치가 헤드셋 (USB Headset)으로 바뀌지 않았습니다 (현재 기본 장치: Speakers). 장치 연결을 "
            "확인한 뒤 다시 시도하세요");
  // Eight attempts that each stop at the first mismatch, then the multimedia read.
  EXPECT_EQ(calls("GetDefaultAudioEndpoint").size(), 9u);
  const std::vector<json::Value> records = recordsIn(log_.logPath());
  ASSERT_FALSE(records.empty());
  // The three write records come first, so the verification record is the last one.
  const json::Value& verify = records.back();
  EXPECT_EQ(verify.find("event")->stringValue(), "app.default_verify");
  EXPECT_EQ(verify.find("flow")->stringValue(), "output");
  EXPECT_EQ(verify.find("requested")->stringValue(), kHeadset);
  EXPECT_EQ(verify.find("current")->stringValue(), kSpeakers);
  EXPECT_FALSE(verify.find("success")->boolValue());
  expectAllReleased();

  // A device whose name cannot be read is still named for people.
  resetWith([](sim::Seat& s) {
    s.lateDefaults = 1000;
    // This is the headset. Without a property store its friendly name cannot be read, and the
    // message has to use the fixed text.
    s.endpoints[1].propertyStore = false;
  });
  ASSERT_FALSE(setDefaultEndpointGuarded(kHeadset));
  // The length is in UTF-8 bytes: 15 Hangul syllables of 3 bytes, 7 letters and 6 spaces make 45 +
  // 7 + 6 = 58. The cut falls right after the particle, which is 로 here because 장치 ends in a
  // vowel, against 으로 after the headset's name above.
  EXPECT_EQ(verifyDefaultEndpoint(kHeadset, 0).text().substr(0, 58), "Windows 기본 장치가 이름을 읽지 못한 장치로");
  expectAllReleased();
}

TEST_F(DefaultEndpointTest, BothFlowsAreWrittenThenVerifiedTogether) {
  AudioDevice out;
  out.ID = kHeadset;
  out.Name = "Headset";
  AudioDevice in;
  // Differs from the seat's default microphone, so the input write is a real change and
  // verification has something to wait for.
  in.ID = "{0.0.1.00000000}.{hsmic}";
  in.Flow = 1;
  in.Name = "Headset Microphone";
  resetWith([&](sim::Seat& s) {
    // The standard seat lacks this microphone, so it is added before it can be made the default.
    s.endpoints.push_back(endpoint(in.ID.c_str(), 1, "Headset Microphone"));
    s.lateDefaults = 1000;
  });
  // Both flows are still wrong at the end. The output is named because it is the first target in
  // the list.
  EXPECT_EQ(applyMapping("headset", &out, &in).error().text(),
            "Windows 기본 장치가 헤드셋 (USB Headset)으로 바뀌지 않았습니다 (현재 기본 장치: Speakers). 장치 연결을 "
            "확인한 뒤 다시 시도하세요");
  // Every write comes before the first read; each of the eight attempts reads
  // both flows' first wrong role, then the output's multimedia default once.
  const std::vector<std::string> all = sim::withSeat([](sim::Seat& s) { return s.calls; });
  // firstRead starts at the size of the list, which stands for "not found yet" and lets the loop
  // keep the first match, while lastWrite is overwritten by each later match.
  size_t lastWrite = 0, firstRead = all.size();
  for (size_t i = 0; i < all.size(); i++) {
    if (all[i].rfind("SetDefaultEndpoint", 0) == 0) lastWrite = i;
    if (all[i].rfind("GetDefaultAudioEndpoint", 0) == 0 && firstRead == all.size()) firstRead = i;
  }
  EXPECT_LT(lastWrite, firstRead);
  // Two endpoints with three roles each.
  EXPECT_EQ(calls("SetDefaultEndpoint").size(), 6u);
  // Eight attempts with two reads each, plus one closing read: 8 x 2 + 1 = 17.
  EXPECT_EQ(calls("GetDefaultAudioEndpoint").size(), 17u);
  // The seat stores the new default at once; lateness affects what it reports, not what was
  // written.
  EXPECT_EQ(defaultOf("input/multimedia"), in.ID);

  // A role once reported right is not read again; the target still wrong is
  // the one named.
  resetWith({});
  const std::string absent = "{0.0.1.00000000}.{absent}";
  // The speakers are right for all three roles in the first attempt. The absent id was not
  // written, so the input stays on the standard microphone and is the target reported.
  EXPECT_EQ(verifyDefaultEndpoints({{kSpeakers, 0}, {absent, 1}}).text(),
            "Windows 기본 장치가 이름을 읽지 못한 장치로 바뀌지 않았습니다 (현재 기본 장치: Microphone). 장치 연결을 "
            "확인한 뒤 다시 시도하세요");
  const json::Value verify = recordsIn(log_.logPath()).back();
  EXPECT_EQ(verify.find("event")->stringValue(), "app.default_verify");
  EXPECT_EQ(verify.find("flow")->stringValue(), "input");
  EXPECT_EQ(verify.find("requested")->stringValue(), absent);
  EXPECT_EQ(calls("GetDefaultAudioEndpoint 0").size(), 3u);
  // Eight attempts stop at the input's console role, and the closing multimedia read makes nine.
  EXPECT_EQ(calls("GetDefaultAudioEndpoint 1").size(), 9u);

  // Late defaults of both flows settle in the same rounds.
  resetWith([&](sim::Seat& s) {
    s.endpoints.push_back(endpoint(in.ID.c_str(), 1, "Headset Microphone"));
    s.lateDefaults = 1;
  });
  Result<std::string> r = applyMapping("headset", &out, &in);
  ASSERT_TRUE(r.ok()) << r.error().text();
  // Each role is read once while late and once right.
  EXPECT_EQ(calls("GetDefaultAudioEndpoint").size(), 12u);
  expectAllReleased();
}

TEST_F(DefaultEndpointTest, ReadErrors) {
  const struct {
    const char* call;
    uint32_t hr;
    const char* want;
  } cases[] = {
      {"CoCreateInstance(MMDeviceEnumerator)", 0x80040154u,
       "기본 장치 검증용 MMDeviceEnumerator 생성 실패 (HRESULT=0x80040154)"},
      {"GetDefaultAudioEndpoint", 0x80070490u, "현재 기본 오디오 장치 조회 실패 (HRESULT=0x80070490)"},
      {"GetId", 0x8007000Eu, "현재 기본 오디오 장치 ID 조회 실패 (HRESULT=0x8007000E)"},
  };
  // One fault is injected per case, and each hits a later step than the one before: creating the
  // enumerator, asking for the default, reading its id.
  for (const auto& c : cases) {
    resetWith([&](sim::Seat& s) { s.faults.push_back(sim::SimFault{c.call, "", c.hr, std::nullopt}); });
    Result<std::string> r = getDefaultEndpointID(0, 1);
    ASSERT_FALSE(r.ok()) << c.call;
    EXPECT_EQ(r.error().text(), c.want);
    // A read error ends verification at once.
    EXPECT_EQ(verifyDefaultEndpoint(kSpeakers, 0).text(), c.want);
    expectAllReleased();
  }
}

TEST_F(DefaultEndpointTest, ApplyMappingTexts) {
  AudioDevice out;
  out.ID = kHeadset;
  out.Name = "Headset";
  AudioDevice in;
  in.ID = kMic;
  in.Flow = 1;
  in.Name = "Microphone";

  Result<std::string> r = applyMapping("headset", &out, nullptr);
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(*r, "헤드셋 적용 완료\r\n출력: Headset\r\n입력: 입력 유지");
  // Without an input the microphone default must be untouched, while the output has moved to the
  // headset.
  EXPECT_EQ(defaultOf("input/console"), kMic);
  EXPECT_EQ(defaultOf("output/console"), kHeadset);

  // The seat is not reset, so the headset is already the default here. It is written and verified
  // again, and the text now ends with the input's name.
  r = applyMapping("earset", &out, &in);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, "이어셋 적용 완료\r\n출력: Headset\r\n입력: Microphone");

  r = applyMapping("surround", &out, nullptr);
  ASSERT_TRUE(r.ok());
  // Only the first line is compared, up to the carriage return. The mode changes the label; the
  // device written is the one passed in.
  EXPECT_EQ(r->substr(0, r->find('\r')), "일반 스피커 적용 완료");

  // The headset mode has its own advice for a missing output, even with an input given. Other
  // modes, such as the one below, put their label into a general text.
  EXPECT_EQ(applyMapping("headset", nullptr, &in).error().text(),
            "헤드셋이 연결되어 있지 않습니다. 연결한 뒤 장치를 다시 검색하세요");
  EXPECT_EQ(applyMapping("usb", nullptr, nullptr).error().text(), "USB 스피커 모드의 활성 출력 장치를 찾지 못했습니다");

  // A failure on the input leaves the new output in place.
  in.ID = "{0.0.1.00000000}.{gone}";
  resetWith([](sim::Seat& s) {
    // The fault is tied to the input's id, so the three output writes pass and the first input
    // write fails.
    s.faults.push_back(sim::SimFault{"SetDefaultEndpoint", "{0.0.1.00000000}.{gone}", 0x80070490u, std::nullopt});
  });
  r = applyMapping("headset", &out, &in);
  EXPECT_EQ(r.error().text(), "기본 오디오 장치 변경 실패 (HRESULT=0x80070490)");
  // The error came back before verification and without undoing the output.
  EXPECT_EQ(defaultOf("output/multimedia"), kHeadset);
  expectAllReleased();
}

}  // namespace
}  // namespace tonvari::audio
