/*
 * Checks the device search without real devices or real waiting. A fake clock advances only by the
 * scan time given to it and by the sleeps requested, so the floor can be tested to the exact
 * millisecond. The delivery test replaces the window with lambdas that refuse posts, and counts
 * attempts, pauses and log lines.
 */
#include "settings_window/devices_page/device_scan.h"

#include <gtest/gtest.h>

#include "audio/test_devices.h"
#include "core/test_support.h"
#include "core/window_messages.h"

namespace tonvari::settings_window {
namespace {

using namespace audio::testing;

// A clock that moves only when the scan's steps make it.
struct FakeClock {
  // The start value is what the tests subtract to get the elapsed time.
  int64_t millis = 1000;
  std::vector<int64_t> sleeps;
  Time now() const {
    Time t = Time::fromUnixNanos(millis * 1000000, 0);
    // The monotonic reading follows the same counter as the wall time, so a difference is the same
    // by either.
    t.hasMono = true;
    t.monoNanos = millis * 1000000;
    return t;
  }
  ScanSteps steps(int64_t scanMillis, audio::TimedScanResult result) {
    // The steps point back to this clock, which must therefore outlive them; the result is
    // captured by value.
    return ScanSteps{[this, scanMillis, result] {
                       millis += scanMillis;
                       return result;
                     },
                     [this] { return now(); },
                     [this](int64_t ms) {
                       sleeps.push_back(ms);
                       millis += ms;
                     }};
  }
};

audio::TimedScanResult seat() {
  audio::TimedScanResult r;
  r.Devices = {output("out-spk", "스피커", "Realtek(R) Audio", 1), input("in-mic", "마이크", "Realtek(R) Audio", 4)};
  // A reported figure, independent of the fake clock, that must come through the scan unchanged.
  r.Timings.Enumerate = std::chrono::milliseconds(50);
  return r;
}

TEST(DeviceScan, AFastScanStillTakesTheFloorAndASlowOneIsNotDelayed) {
  core::testing::LogFixture log;
  FakeClock fast;
  const audio::DeviceScanResult r = runDeviceScan(fast.steps(50, seat()));
  // 400 - 50 = 350.
  EXPECT_EQ(fast.sleeps, (std::vector<int64_t>{350}));
  // 1000 + 50 + 350 = 1400, which is exactly the floor after the start.
  EXPECT_EQ(fast.millis - 1000, kScanFloorMillis);
  EXPECT_FALSE(r.Err);
  EXPECT_EQ(r.Devices.size(), 2u);
  ASSERT_TRUE(r.Auto.Speaker.Output);
  EXPECT_EQ(r.Auto.Speaker.Output->ID, "out-spk");
  EXPECT_EQ(r.Timings.Enumerate, std::chrono::milliseconds(50));

  FakeClock slow;
  runDeviceScan(slow.steps(650, seat()));
  // 650 ms is already past the floor, so sleep is not even called with zero.
  EXPECT_TRUE(slow.sleeps.empty());
}

TEST(DeviceScan, AFailedEnumerationCarriesItsErrorAndNoMapping) {
  core::testing::LogFixture log;
  audio::TimedScanResult failed;
  failed.Err = Error("장치 열거 실패: HRESULT=0x80004005");
  // Set beforehand to show that the error path leaves this field alone instead of timing a
  // classification that did not run.
  failed.Timings.Classify = std::chrono::milliseconds(3);
  FakeClock clock;
  const audio::DeviceScanResult r = runDeviceScan(clock.steps(10, failed));
  EXPECT_EQ(r.Err.text(), "장치 열거 실패: HRESULT=0x80004005");
  EXPECT_TRUE(r.Devices.empty());
  EXPECT_FALSE(r.Auto.Speaker.Output);
  EXPECT_EQ(r.Timings.Classify, std::chrono::milliseconds(3));  // as the enumeration reported it
  // The floor holds for failures too: 400 - 10 = 390.
  EXPECT_EQ(clock.sleeps, (std::vector<int64_t>{390}));
}

TEST(DeviceScan, TheResultMessageIsPostedAgainUntilTheWindowTakesItOrIsGone) {
  core::testing::LogFixture log;
  // Room for one result suffices, since the queue is empty when the hand-over puts it in.
  BoundedQueue<audio::DeviceScanResult> queue(1);
  int attempts = 0;
  bool exists = true;
  std::vector<int64_t> sleeps;
  std::vector<uint32_t> posted;
  WorkerPost w{[&](uint32_t m) {
                 posted.push_back(m);
                 // Attempts 1 and 2 are refused and the third succeeds, which makes three posts
                 // with two pauses between them.
                 return ++attempts < 3 ? Error("Access denied.") : Error();
               },
               [&] { return exists; }, [&](int64_t ms) { sleeps.push_back(ms); }};
  audio::DeviceScanResult r;
  r.Devices.push_back(output("a", "A", "", 1));
  deliverScanResult(queue, r, w);
  EXPECT_EQ(posted,
            (std::vector<uint32_t>{core::kMessageScanResult, core::kMessageScanResult, core::kMessageScanResult}));
  EXPECT_EQ(sleeps.size(), 2u);
  // Posting again repeats the message only; the result was queued once.
  ASSERT_EQ(queue.size(), 1u);
  EXPECT_EQ(queue.tryTake()->Devices.size(), 1u);
  // One line for the failure, not one per attempt.
  const std::vector<std::string> lines = core::testing::linesIn(log.logPath());
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "scan.post_message failed error=\"Access denied.\""), 1);

  // Far enough below 3 that the post keeps failing, so only the missing window can end the loop,
  // and it does so before the first pause.
  attempts = -100;
  exists = false;
  sleeps.clear();
  EXPECT_FALSE(postUntilDelivered(w, core::kMessageScanResult, "scan"));
  EXPECT_TRUE(sleeps.empty());
}

}  // namespace
}  // namespace tonvari::settings_window
