/*
 * Exercises sessions through the default-endpoint calls on a simulated seat. Sharing is judged
 * from outside, by the seat's call log and its counts of live objects and apartment entries. Each
 * test starts from a fresh seat, and faults are queued before the session opens, because its
 * constructor already enters the apartment.
 */
#include "audio/audio_session.h"

#include <gtest/gtest.h>

#include "audio/default_endpoint.h"
#include "audio/defaults_snapshot.h"
#include "core/test_support.h"
#include "platform/sim/seat.h"

namespace tonvari::audio {
namespace {

// Adds one for each logged call equal to the whole text, so a creation that was made to fail is
// counted as well.
int callCount(const std::string& call) {
  int n = 0;
  for (const std::string& c : sim::withSeat([](sim::Seat& s) { return s.calls; })) n += c == call;
  return n;
}

int liveObjects() {
  return sim::withSeat([](sim::Seat& s) { return s.liveAudioObjects; });
}

class AudioSessionTest : public ::testing::Test {
 protected:
  void SetUp() override { sim::resetSeat(sim::builtInSeat()); }
  void fault(const char* call, uint32_t hr) {
    // The tests count on a fault hitting one call: the creation after it succeeds.
    sim::withSeat([&](sim::Seat& s) { s.faults.push_back(sim::SimFault{call, "", hr, 1u}); });
  }
  core::testing::LogFixture log_;
};

TEST_F(AudioSessionTest, CallsOnTheThreadShareItsObjectsUntilItEnds) {
  const std::string speakers = sim::withSeat([](sim::Seat& s) { return s.defaults["output/console"]; });
  {
    AudioSession session;
    EXPECT_EQ(currentAudioSession(), &session);
    // Repeating the round shows that later calls reuse the objects: the creation counts below stay
    // at 1 after three rounds.
    for (int i = 0; i < 3; i++) {
      ASSERT_EQ(getDefaultEndpointID(0, 0).valueOr(""), speakers);
      EXPECT_EQ(readDiagnosticDefaults().count("output/console"), 1u);
      // The result is an error, so false means the switch worked.
      ASSERT_FALSE(setDefaultEndpointGuarded(speakers));
    }
    EXPECT_EQ(callCount("CoCreateInstance(MMDeviceEnumerator)"), 1);
    EXPECT_EQ(callCount("CoCreateInstance(PolicyConfig)"), 1);
    EXPECT_EQ(liveObjects(), 2);  // the session's enumerator and policy object
    EXPECT_EQ(callCount("Release IMMDeviceEnumerator"), 0);
  }
  EXPECT_EQ(currentAudioSession(), nullptr);
  EXPECT_EQ(callCount("Release IMMDeviceEnumerator"), 1);
  EXPECT_EQ(callCount("Release PolicyConfig"), 1);
  EXPECT_EQ(liveObjects(), 0);
  EXPECT_EQ(sim::withSeat([](sim::Seat& s) { return s.comInitializations; }), 0);

  // Without a session every call makes and releases its own.
  sim::resetSeat(sim::builtInSeat());
  ASSERT_TRUE(getDefaultEndpointID(0, 0).ok());
  ASSERT_TRUE(getDefaultEndpointID(0, 1).ok());
  EXPECT_EQ(callCount("CoCreateInstance(MMDeviceEnumerator)"), 2);
  EXPECT_EQ(liveObjects(), 0);
}

TEST_F(AudioSessionTest, AFailedCreationIsAnsweredAndTriedAgain) {
  fault("CoCreateInstance(MMDeviceEnumerator)", 0x80040154u);
  fault("CoCreateInstance(PolicyConfig)", 0x80040154u);
  AudioSession session;
  EXPECT_EQ(getDefaultEndpointID(0, 0).error().text(),
            "기본 장치 검증용 MMDeviceEnumerator 생성 실패 (HRESULT=0x80040154)");
  EXPECT_TRUE(getDefaultEndpointID(0, 0).ok());
  const std::string speakers = getDefaultEndpointID(0, 0).valueOr("");
  EXPECT_EQ(setDefaultEndpointGuarded(speakers).text(),
            "Windows 기본 장치 변경 기능을 열지 못했습니다 (오류 0x80040154)");
  EXPECT_FALSE(setDefaultEndpointGuarded(speakers));
  // One failed creation and one that succeeded make 2; the later calls borrow the object that the
  // second attempt left in the session.
  EXPECT_EQ(callCount("CoCreateInstance(MMDeviceEnumerator)"), 2);
  EXPECT_EQ(callCount("CoCreateInstance(PolicyConfig)"), 2);
}

TEST_F(AudioSessionTest, ApartmentThatCouldNotBeEnteredSharesNothing) {
  const struct {
    uint32_t hr;
    bool shares;
  } cases[] = {
      {0x80004005u, false},  // E_FAIL: every call enters and leaves its own
      {0x80010106u, true},   // RPC_E_CHANGED_MODE: the thread's other apartment serves
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hr);
    sim::resetSeat(sim::builtInSeat());
    // Queued before the session exists, so that its own entry is the one that fails.
    fault("CoInitializeEx", c.hr);
    {
      AudioSession session;
      EXPECT_EQ(currentAudioSession() != nullptr, c.shares);
      ASSERT_TRUE(getDefaultEndpointID(0, 0).ok());
      ASSERT_TRUE(getDefaultEndpointID(0, 1).ok());
      // Two calls need one enumerator when the session shares it, and one each when it does not.
      EXPECT_EQ(callCount("CoCreateInstance(MMDeviceEnumerator)"), c.shares ? 1 : 2);
    }
    EXPECT_EQ(liveObjects(), 0);
    // The session's own entry failed in both cases, so the count must still balance once it is
    // gone.
    EXPECT_EQ(sim::withSeat([](sim::Seat& s) { return s.comInitializations; }), 0);
  }
}

}  // namespace
}  // namespace tonvari::audio
