// Writers killed at random moments: every target reads as its complete old or
// complete new content, and what a killed writer leaves behind is never taken
// for a rule file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

// The writers are forked and killed; where there is no fork (Windows) the
// case is skipped.
#if __has_include(<sys/wait.h>)
#define TONVARI_HAS_FORK 1
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#else
// With 0 the test body shrinks to a skip, which leaves makeVariant and writeAll without a caller;
// hence their maybe_unused marks.
#define TONVARI_HAS_FORK 0
#endif

#include <filesystem>
#include <random>

#include "config/file_io.h"
#include "config/loading.h"
#include "config/machine_override.h"
#include "config/seat_rules_fixture.h"
#include "config/seat_saving.h"

namespace tonvari {
namespace {

namespace fs = std::filesystem;

using CrashConsistency = testing::SeatRulesTest;

struct Variant {
  Config placement;
  Config seatRule;
  std::string shared;
};

[[maybe_unused]] Variant makeVariant(int v) {
  Variant out;
  out.placement = normalizeConfig(defaultConfig());
  out.placement.SwitcherPosition = v ? "top-right" : "custom";
  out.placement.SwitcherX = v ? -300 : 1200;
  out.seatRule = normalizeConfig(defaultConfig());
  out.seatRule.StartupMode = v ? "usb" : "headset";
  for (int i = 0; i < 40; i++) {  // a few kilobytes, so that writes take several steps
    out.seatRule.Profiles["mode-" + std::to_string(i)].Output = DeviceSignature{
        0, 1, true, "VID_" + std::to_string(v), std::string(40, v ? 'b' : 'a'), ""};
  }
  out.shared = "{\"startup_mode\": \"" + std::string(v ? "usb" : "headset") + "\", \"padding\": \"" +
               std::string(8000, v ? 'y' : 'x') + "\"}";
  return out;
}

[[maybe_unused]] bool writeAll(const Variant& v) {
  if (saveConfigPreservingSharedProfiles(v.placement)) return false;
  if (saveMachineConfigurationForTargets("seat", {"1"}, v.seatRule).error) return false;
  return !atomicWriteAudioSetting(core::portableConfigPath(), v.shared);
}

TEST_F(CrashConsistency, KilledWritersLeaveOldOrNewContent) {
#if !TONVARI_HAS_FORK
  GTEST_SKIP() << "writers killed at random moments need fork()";
#else
  const Variant variants[2] = {makeVariant(0), makeVariant(1)};
  const std::string targets[3] = {ownPath(), machineGroupOverridePath("seat", {"1"}), sharedPath()};
  std::string expected[3][2];
  for (int v = 1; v >= 0; v--) {
    ASSERT_TRUE(writeAll(variants[v]));
    for (int t = 0; t < 3; t++) expected[t][v] = core::testing::readFile(targets[t]);
  }
  for (int t = 0; t < 3; t++) ASSERT_NE(expected[t][0], expected[t][1]);

  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int> delayMicros(0, 4000);
  for (int round = 0; round < 300; round++) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (unsigned i = 0;; i++) {
        if (!writeAll(variants[i % 2])) _exit(3);
      }
    }
    usleep(static_cast<useconds_t>(delayMicros(rng)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed on its own in round " << round;

    for (int t = 0; t < 3; t++) {
      const std::string now = core::testing::readFile(targets[t]);
      ASSERT_TRUE(now == expected[t][0] || now == expected[t][1])
          << targets[t] << " is torn in round " << round << " (" << now.size() << " bytes)";
    }
    Result<std::vector<std::string> > listed = listJsonFiles(rulesDir());
    ASSERT_TRUE(listed.ok());
    ASSERT_EQ(*listed, (std::vector<std::string>{targets[1], targets[0]})) << "round " << round;
    const MachineOverrideLookup found = loadMachineOverrideChecked();
    ASSERT_FALSE(found.error) << found.error.text();
  }
  EXPECT_FALSE(loadConfig().loadError);

  int leftovers = 0;
  for (const std::string& dir : {rulesDir(), settingsDir()}) {
    for (const auto& e : fs::directory_iterator(pathFromUtf8(dir))) {
      const std::string name = pathToUtf8(e.path().filename());
      if (e.is_regular_file() && name.find(".json") == std::string::npos) leftovers++;
    }
  }
  RecordProperty("temporary_files_left_by_killed_writers", leftovers);
#endif
}

}  // namespace
}  // namespace tonvari
