/*
 * Checks the line texts against a fake reader and takes the tracker through overlapping, dropped
 * and failed reads. No thread is started: the tests clear the running flag themselves where a
 * worker would end.
 */
#include "settings_window/devices_page/volume_reader.h"

#include <gtest/gtest.h>

namespace tonvari::settings_window {
namespace {

TEST(ActualVolumeText, NotConnectedReadFailedAndLevels) {
  // Empty ids do not get here, because actualVolumeText answers them before it calls the reader.
  auto read = [](const std::string& id) {
    audio::EndpointAudioState s;
    if (id == "bad") s.error = Error("장치 볼륨 읽기 실패 (HRESULT=0x80004005)");
    if (id == "muted") s = {7, true, Error()};
    if (id == "loud") s = {100, false, Error()};
    return s;
  };
  const std::array<std::string, kVolumeRows> texts = actualVolumeTexts({"", "bad", "muted", "loud", "", ""}, read);
  EXPECT_EQ(texts[0], "현재: 미연결");
  EXPECT_EQ(texts[1], "현재: 읽기 실패");
  EXPECT_EQ(texts[2], "현재: 7% · 음소거");
  EXPECT_EQ(texts[3], "현재: 100% · 음소거 해제");
}

TEST(VolumeReadTracker, ARequestDuringAReadIsServedOnceRightAfterIt) {
  VolumeReadTracker t;
  const std::optional<uint64_t> first = t.request();
  ASSERT_TRUE(first);
  EXPECT_TRUE(t.inFlight());
  // Two combo changes while it runs: one more read, of the newest generation.
  EXPECT_FALSE(t.request());
  // The generation is now 3 while the running read holds 1, so its result is stale. The read
  // started below gets 4.
  EXPECT_FALSE(t.request());
  EXPECT_FALSE(t.current(*first));
  EXPECT_FALSE(t.takeReadAgain());  // the first read still runs

  t.running()->store(false);  // its worker ended
  EXPECT_TRUE(t.takeReadAgain());
  // The first call cleared the remembered request, so two requests during one read lead to a
  // single further read.
  EXPECT_FALSE(t.takeReadAgain());
  const std::optional<uint64_t> second = t.request();
  ASSERT_TRUE(second);
  EXPECT_TRUE(t.current(*second));
  EXPECT_GT(*second, *first);
}

TEST(VolumeReadTracker, AReadWhoseObservationNeverArrivesDoesNotBlockTheNext) {
  VolumeReadTracker t;
  ASSERT_TRUE(t.request());
  // The worker ended without delivering (its observation was dropped).
  t.running()->store(false);
  EXPECT_TRUE(t.request());

  VolumeReadTracker failed;
  ASSERT_TRUE(failed.request());
  // No worker exists to clear the running flag, so the caller's report has to do it.
  failed.startFailed();
  EXPECT_FALSE(failed.inFlight());
  EXPECT_TRUE(failed.request());
}

}  // namespace
}  // namespace tonvari::settings_window
