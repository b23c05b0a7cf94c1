/*
 * Tests the start-up decision, its log lines and the apply without touching real audio devices.
 * The decision tests call decideProgramStart and startProgramApply with fixed times. The apply
 * tests go through FakeSeat, which hands performProgramStart a fake scan, apply and defaults
 * reader and records what reached them. ScopedLog must be alive before the code under test runs
 * wherever a test looks at log lines.
 */
#include "modes/program_start.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "audio/test_devices.h"
#include "core/diagnostic_log.h"
#include "core/test_log_lines.h"

namespace tonvari::modes {
namespace {

using audio::testing::input;
using audio::testing::output;
using audio::testing::withPeer;

// Wall and monotonic time advance together, one million nanoseconds per millisecond, so at(30000)
// lies 30 s after at(0) on both clocks. Fixed times keep the expiry checks exact.
Time at(int64_t ms) {
  Time t = Time::fromUnixNanos(1'800'000'000'000'000'000LL + ms * 1000000, 32400);
  t.hasMono = true;
  t.monoNanos = ms * 1000000;
  return t;
}

// The diagnostic log pointed into a temporary file for one test.
class ScopedLog {
 public:
  ScopedLog() {
    // A random name: an address repeats from run to run where the address
    // space is not randomised (the ThreadSanitizer runs), and the test of
    // another build tree may run at the same time.
    std::random_device rd;
    path_ = (std::filesystem::temp_directory_path() /
             ("tonvari-program-start-" + std::to_string(rd()) + std::to_string(rd()) + ".log"))
                .string();
    std::filesystem::remove(path_);
    core::setDiagnosticLogPathForTesting(path_);
    // Records made by earlier tests must not affect how many this one gets to write, since
    // WritesItsLines counts them.
    core::resetRecordLimiterForTesting();
  }
  ~ScopedLog() {
    // The log is pointed away from the file before the file is deleted, so later lines cannot
    // create it again.
    core::setDiagnosticLogPathForTesting("");
    std::error_code ec;
    // The error_code form reports a failed removal without throwing, which matters in a
    // destructor.
    std::filesystem::remove(path_, ec);
  }
  // The file is opened again on every call and nothing is cached, so a test may log, look, and log
  // again.
  std::vector<std::string> lines() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return core::testing::logLinesOf(s.str());
  }
  bool has(const std::string& line) const {
    for (const std::string& l : lines()) {
      // The whole line has to be equal; a line that merely contains the text does not count.
      if (l == line) return true;
    }
    return false;
  }

 private:
  std::string path_;
};

const AudioDevice kSpeakers = output("{0.0.0.00000000}.{spk}", "스피커 (Realtek(R) Audio)", "Realtek(R) Audio", 1);
const AudioDevice kMic = input("{0.0.1.00000000}.{mic}", "마이크 (Realtek(R) Audio)", "Realtek(R) Audio", 4);
const AudioDevice kHeadset = withPeer(
    output("{0.0.0.00000000}.{hs}", "Headset Earphone", "G435 Gaming Headset", 5, true));
const AudioDevice kHeadsetMic = withPeer(
    input("{0.0.1.00000000}.{hsmic}", "Headset Microphone", "G435 Gaming Headset", 5, true));

// A configuration whose start-up apply is on through AutoStart. ApplyOnStart is left at its
// default; tests that need an explicit value set it afterwards.
Config startConfig(const std::string& mode, int64_t seconds) {
  Config c = defaultConfig();
  c.StartupMode = mode;
  c.AutoStart = true;
  c.StartupModeGuardSeconds = seconds;
  return c;
}

// Each row changes the inputs that decide the action. An explicit ApplyOnStart beats AutoStart in
// both directions, while an unset one lets AutoStart decide. The load error, preview and busy rows
// keep both settings on, so that the one remaining input alone accounts for the outcome.
TEST(ProgramStartDecision, PreviewThenApplySettingThenBusy) {
  struct Row {
    const char* name;
    std::optional<bool> applyOnStart;
    bool autoStart;
    bool loadError;
    bool preview;
    bool busy;
    ProgramStartAction action;
  } rows[] = {
      {"auto start", std::nullopt, true, false, false, false, ProgramStartAction::apply},
      {"no auto start", std::nullopt, false, false, false, false, ProgramStartAction::modeReadDisabled},
      {"apply_on_start false wins", false, true, false, false, false, ProgramStartAction::modeReadDisabled},
      {"apply_on_start true wins", true, false, false, false, false, ProgramStartAction::apply},
      {"load error counts as off", true, true, true, false, false, ProgramStartAction::modeReadDisabled},
      {"preview never applies", true, true, false, true, false, ProgramStartAction::modeReadPreview},
      {"busy", true, true, false, false, true, ProgramStartAction::ignoredBusy},
  };
  for (const Row& r : rows) {
    Config c = startConfig("headset", 30);
    c.ApplyOnStart = r.applyOnStart;
    c.AutoStart = r.autoStart;
    if (r.loadError) c.loadError = Error("오디오 설정을 읽지 못했습니다");
    const ProgramStartPlan p = decideProgramStart(c, r.preview, r.busy, 7, at(1000));
    EXPECT_EQ(p.action, r.action) << r.name;
    // The other actions leave mode, generation and expiry at their defaults, so these are checked
    // for an apply only.
    if (p.action == ProgramStartAction::apply) {
      EXPECT_EQ(p.mode, "headset") << r.name;
      EXPECT_EQ(p.generation, 7u) << r.name;
      EXPECT_EQ(nanosBetween(at(1000), p.expires), 30LL * 1000000000) << r.name;
    }
  }
}

TEST(ProgramStartDecision, WritesItsLines) {
  ScopedLog log;
  Config c = startConfig("speaker", 30);
  EXPECT_EQ(startProgramApply(c, true, false, 0, at(0)).action, ProgramStartAction::modeReadPreview);
  c.AutoStart = false;
  EXPECT_EQ(startProgramApply(c, false, false, 0, at(0)).action, ProgramStartAction::modeReadDisabled);
  c.AutoStart = true;
  EXPECT_EQ(startProgramApply(c, false, false, 0, at(0)).action, ProgramStartAction::apply);
  EXPECT_TRUE(log.has("program.start auto_apply=skipped reason=preview"));
  EXPECT_TRUE(log.has("program.start auto_apply=disabled"));
  EXPECT_TRUE(log.has("program.start auto_apply=start mode=speaker"));
  int configRecords = 0;
  for (const std::string& l : log.lines())
    configRecords += l.find("\"event\":\"program.start.config\"") != std::string::npos;
  // One record for each of the three calls: the configuration is recorded before the decision,
  // whatever that turns out to be.
  EXPECT_EQ(configRecords, 3);
}

// The apply itself over a fake scan, apply and defaults reader.
struct FakeSeat {
  std::vector<AudioDevice> devices;
  Error scanError;
  Error applyError;
  std::vector<std::string> applies;  // "<mode> <output id> <input id> <trigger> <label>"
  int reads = 0;

  // Runs the apply with generation 3, which the seed must carry. Lists and counters are not reset
  // between runs, so a test that checks them needs a fresh seat or must allow for earlier runs.
  SwitchResult run(const Config& config, const Time& expires = at(30000)) {
    return performProgramStart(
        3, expires,
        [this]() -> Result<std::vector<AudioDevice>> {
          // A set scanError wins over the devices, as a real scan returns one or the other.
          if (scanError) return scanError;
          return devices;
        },
        [this](const std::string& mode, const AudioDevice* out, const AudioDevice* in, audio::VolumeTrigger trigger,
               const std::string& label, Config) {
          // Noted before the outcome is chosen, so a failing apply is listed too. A missing device
          // is written as "-".
          applies.push_back(mode + " " + (out ? out->ID : "-") + " " + (in ? in->ID : "-") + " " +
                            std::to_string(static_cast<int>(trigger)) + " " + label);
          return ApplyResult{applyError ? "" : "적용 완료", applyError};
        },
        [this] {
          reads++;
          // Read after the apply: the snapshot shows what the apply set.
          return audio::DefaultsSnapshot{{"output/console", applies.empty() ? "before" : "after"}};
        },
        config);
  }
};

// Covers both ends of the guard range and the fallback. 1 and 120 seconds give a seed, 0 and 121
// do not, yet the mode is applied in all four cases. In the fallback row 30 seconds would be
// allowed, so it is the applied mode differing from the configured one that prevents the seed.
TEST(PerformProgramStart, AppliedModeSeedAndExpiry) {
  struct Row {
    const char* name;
    std::string mode;
    int64_t seconds;
    bool headsetPresent;
    std::string applied;
    bool seed;
  } rows[] = {
      {"speaker 30 s", "speaker", 30, true, "speaker", true},
      {"guard 0 s: applied, not guarded", "speaker", 0, true, "speaker", false},
      {"guard 1 s", "speaker", 1, true, "speaker", true},
      {"guard 120 s", "headset", 120, true, "headset", true},
      {"guard 121 s is out of range", "headset", 121, true, "headset", false},
      {"headset present", "headset", 30, true, "headset", true},
      {"headset absent falls back to the speakers", "headset", 30, false, "speaker", false},
  };
  for (const Row& r : rows) {
    // A new log and seat for each row; otherwise a fallback line or an apply from one row would be
    // found in the next.
    ScopedLog log;
    FakeSeat seat;
    seat.devices = {kSpeakers, kMic};
    if (r.headsetPresent) seat.devices = {kSpeakers, kHeadset, kMic, kHeadsetMic};
    const SwitchResult res = seat.run(startConfig(r.mode, r.seconds), at(r.seconds * 1000));
    EXPECT_FALSE(res.error) << r.name;
    EXPECT_EQ(res.mode, r.applied) << r.name;
    EXPECT_EQ(res.text, "적용 완료") << r.name;
    ASSERT_EQ(seat.applies.size(), 1u) << r.name;
    const AudioDevice& out = r.applied == "headset" ? kHeadset : kSpeakers;
    const AudioDevice& in = r.applied == "headset" ? kHeadsetMic : kMic;
    // For the first row this is "speaker", the IDs of kSpeakers and kMic, then trigger 1 and its
    // label.
    EXPECT_EQ(seat.applies[0], r.applied + " " + out.ID + " " + in.ID + " 1 program_start") << r.name;
    EXPECT_EQ(log.has("program.start headset_unavailable action=speaker_fallback"),
              r.mode == "headset" && !r.headsetPresent)
        << r.name;
    ASSERT_EQ(res.startupGuard != nullptr, r.seed) << r.name;
    if (!r.seed) {
      // The defaults are read only for a seed, so an unguarded apply must not call the reader at
      // all.
      EXPECT_EQ(seat.reads, 0) << r.name;
      continue;
    }
    const StartupGuardSeed& s = *res.startupGuard;
    EXPECT_EQ(s.generation, 3u) << r.name;
    EXPECT_EQ(nanosBetween(s.expires, at(r.seconds * 1000)), 0) << r.name;
    EXPECT_EQ(s.target.Output->ID, out.ID) << r.name;
    EXPECT_EQ(s.target.Input->ID, in.ID) << r.name;
    // "before" here would mean that the snapshot was taken ahead of the apply.
    EXPECT_EQ(s.defaults.at("output/console"), "after") << r.name;
    EXPECT_EQ(s.cfg.StartupMode, r.mode) << r.name;
  }
}

// Takes away one condition at a time from a setup that would otherwise be guarded: a readable
// configuration, the start-up apply being on, a successful apply, and a working scan.
TEST(PerformProgramStart, NoSeedWithoutASuccessfulGuardableApply) {
  FakeSeat seat;
  seat.devices = {kSpeakers, kMic};
  // A configuration that could not be read is never guarded, whatever the apply says.
  Config broken = startConfig("speaker", 30);
  broken.loadError = Error("오디오 설정을 읽지 못했습니다");
  EXPECT_EQ(seat.run(broken).startupGuard, nullptr);
  // The start-up apply off (the window does not start it then; the seed agrees).
  Config off = startConfig("speaker", 30);
  off.ApplyOnStart = false;
  EXPECT_EQ(seat.run(off).startupGuard, nullptr);
  // A failed apply.
  seat.applyError = Error("기본 오디오 장치 변경 실패 (HRESULT=0x80004005)");
  const SwitchResult failed = seat.run(startConfig("speaker", 30));
  // The apply's error has to come back unchanged, not wrapped in another text.
  EXPECT_TRUE(failed.error == seat.applyError);
  EXPECT_EQ(failed.startupGuard, nullptr);
  // A scan error: the start-up mode and the error, no apply.
  FakeSeat broke;
  broke.scanError = Error("MMDeviceEnumerator 생성 실패 (HRESULT=0x80040154)");
  const SwitchResult scan = broke.run(startConfig("headset", 30));
  // The mode stays "headset" because the scan error returns before any fallback is tried.
  EXPECT_EQ(scan.mode, "headset");
  EXPECT_TRUE(scan.error == broke.scanError);
  EXPECT_TRUE(broke.applies.empty());
}

// Two modes saved with the same output must stop the apply before it changes anything, even though
// only one of them is being started.
TEST(PerformProgramStart, SharedOutputOfTwoSavedModesIsRefused) {
  FakeSeat seat;
  seat.devices = {kSpeakers, kHeadset, kMic};
  Config c = startConfig("speaker", 30);
  DeviceSignature sig;
  sig.Flow = 0;
  sig.FormFactor = 1;
  sig.NameHint = "realtek";
  // One signature goes into both profiles, so "speaker" and "usb" both resolve to kSpeakers.
  c.Profiles["speaker"].Output = sig;
  c.Profiles["usb"].Output = sig;
  const SwitchResult r = seat.run(c);
  EXPECT_EQ(r.mode, "speaker");
  EXPECT_EQ(r.text, "");
  EXPECT_NE(r.error.text().find("같은 출력 장치"), std::string::npos) << r.error.text();
  // The refusal comes from the check ahead of the apply, so the apply step is never reached.
  EXPECT_TRUE(seat.applies.empty());
  EXPECT_EQ(r.startupGuard, nullptr);
}

}  // namespace
}  // namespace tonvari::modes
