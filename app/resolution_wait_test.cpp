// The start's wait for a resolution, on the simulated seat.
#include "app/resolution_wait.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "config/machine_override.h"
#include "config/seat_rules_fixture.h"
#include "support/format.h"

namespace tonvari::app {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Values = std::vector<std::string>;

using ResolutionWait = tonvari::testing::SeatRulesTest;

// Quotes each value and puts a comma before all but the first, so {"a", "b"} becomes ["a", "b"]
// and no values give []. The values are not escaped, so they must not contain quotes or
// backslashes.
std::string group(const std::string& mode, const Values& values) {
  std::string list;
  for (const std::string& v : values) list += (list.empty() ? "\"" : ", \"") + v + "\"";
  return format("{\"enabled\": true, \"target_mode\": %q, \"target_values\": [%s]}", mode, list);
}

// Readings are scripted and sleeps merely counted, so the 30 second limit costs no real time.
TEST_F(ResolutionWait, StartupWaitPollsUntilTheResolutionOrTheLimit) {
  using std::chrono::milliseconds;
  rule("r.json", group("resolution", {"1920x1080"}));
  std::vector<std::string> readings;
  int sleeps = 0;
  auto run = [&](std::vector<std::string> seq) {
    readings = std::move(seq);
    sleeps = 0;
    size_t next = 0;
    return waitForSavedResolution(
        milliseconds(30000), milliseconds(500),
        [&] { return next < readings.size() ? readings[next++] : readings.back(); },
        [&](milliseconds d) {
          EXPECT_EQ(d, milliseconds(500));
          sleeps++;
        });
  };

  // Already there: no wait and nothing logged.
  EXPECT_TRUE(run({"1920 X 1080"}));
  // The capital X and the spaces do not prevent the match, since the reading is normalised before
  // the lookup.
  EXPECT_EQ(sleeps, 0);
  EXPECT_TRUE(logLines().empty());

  // Arrives after three polls.
  EXPECT_TRUE(run({"1280x720", "1280x720", "1600x900", "1920x1080"}));
  // The first of the four readings is taken before any sleep, which leaves three polls.
  EXPECT_EQ(sleeps, 3);
  EXPECT_THAT(logLines(),
              ElementsAre("resolution.wait begin current=\"1280x720\" targets=\"1920x1080\" timeout_seconds=30",
                          "resolution.wait matched initial=\"1280x720\" current=\"1920x1080\""));

  // Never: 60 polls in 30 seconds, then a fresh reading in the timeout line.
  fs::remove(pathFromUtf8(log_.logPath()));
  // One initial reading plus 30000 / 500 = 60 polls use up the 61 equal values; the 62nd reading
  // is taken for the timeout line.
  std::vector<std::string> never(61, "1280x720");
  never.push_back("1024x768");
  EXPECT_FALSE(run(never));
  EXPECT_EQ(sleeps, 60);
  // The log was removed before this run, so the lines of the previous one do not appear here.
  EXPECT_THAT(logLines(),
              ElementsAre("resolution.wait begin current=\"1280x720\" targets=\"1920x1080\" timeout_seconds=30",
                          "resolution.wait timeout current=\"1024x768\" targets=\"1920x1080\""));

  // No resolution rules: nothing to wait for.
  fs::remove(pathFromUtf8(rulePath("r.json")));
  // Without the rule there are no targets, and the wait succeeds although 1280x720 never matched
  // anything.
  EXPECT_TRUE(run({"1280x720"}));
  EXPECT_EQ(sleeps, 0);
}

// Covers the overload that reads the seat's own screen, where a sleep would take real time.
TEST_F(ResolutionWait, StartupWaitReadsTheSeatScreen) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("screen");
  rule("r.json", group("resolution", {"2560x1440"}));
  seat("PC-007", {"10.0.0.7"}, 2560, 1440);
  EXPECT_EQ(currentResolution(), "2560x1440");
  EXPECT_TRUE(waitForSavedResolution(30, 500));
  seat("PC-007", {"10.0.0.7"}, 1280, 720);
  // A limit of 0 skips the polling loop, so the mismatch runs into the timeout without sleeping.
  EXPECT_FALSE(waitForSavedResolution(0, 1));
  EXPECT_THAT(logLines().back(), HasSubstr("resolution.wait timeout current=\"1280x720\""));
}

}  // namespace
}  // namespace tonvari::app
