/*
 * Drives a SwitcherController message by message against a fake host and store, then checks the
 * effects it asked for, the state it left and the log lines it wrote. A Rig gives the controller
 * worker bodies with canned results: a command or timer queues a job, finishJob runs it, and the
 * message it posted goes back to the matching handler. Because a job waits until the test runs it,
 * a test can look at the busy state in between or change a result before the job reads it. Effects
 * pile up as strings until takeEffects empties them, so tests clear them before the step they
 * measure. A few tests use the real theme loader or real threads instead.
 */
#include "switcher/switcher_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include "core/diagnostic_log.h"
#include "core/preview_channel.h"
#include "core/test_log_lines.h"
#include "support/worker.h"
#include "switcher/fake_switcher_host.h"

namespace tonvari::switcher {
namespace {

using testing::FakeSwitcherHost;
using testing::FakeSwitcherStore;

// Sends the process-wide diagnostic log to a temporary file for the lifetime of the object, so a
// test can look for exact lines. The path is global, so two of these alive at once would redirect
// each other.
class ScopedLog {
 public:
  // The random number in the name keeps test processes that run side by side from reading each
  // other's lines.
  ScopedLog() {
    std::random_device rd;
    path_ = (std::filesystem::temp_directory_path() / ("tonvari-switcher-" + std::to_string(rd()) + ".log")).string();
    core::setDiagnosticLogPathForTesting(path_);
  }
  // The log is pointed elsewhere before the file is removed, so a later line does not create it
  // again. The error_code form of remove reports a failure without throwing, which a destructor
  // must not do.
  ~ScopedLog() {
    core::setDiagnosticLogPathForTesting("");
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  // Reads the file anew on each call, so lines written since the last call are seen. A file that
  // cannot be opened gives an empty text rather than an error.
  std::vector<std::string> lines() const {
    std::ifstream in(path_, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return core::testing::logLinesOf(text);
  }
  // Compares whole lines: a line with one more field at its end does not match, so expectations
  // must spell out the full text.
  bool has(std::string_view line) const {
    std::vector<std::string> all = lines();
    return std::find(all.begin(), all.end(), line) != all.end();
  }

 private:
  std::string path_;
};

// A plain-family face at scale 1 (620 × 169, one raster pixel a window
// pixel): opaque everywhere except a transparent left column strip and a
// faint (alpha 10) square inside the headset button.
constexpr int32_t kW = 620, kH = 169;
// Builds the picture the hit tests sample. The headset rectangle comes from the same layout
// functions the controller's tests use, with premium-light at scale 1 and both flags off, so the
// faint square lies inside the button under testConfig.
std::shared_ptr<const ThemeRaster> testRaster() {
  auto r = std::make_shared<ThemeRaster>(makeThemeRaster(kW, kH));
  const Rect headset = switcherControlBoundsFor(FaceLayout{"premium-light", 1.0, false, false}, kHeadsetControl);
  for (int32_t y = 0; y < kH; ++y) {
    for (int32_t x = 0; x < kW; ++x) {
      // Four bytes a pixel, rows from the top: pixel (3, 1) starts at byte (1 * 620 + 3) * 4 =
      // 2492. The fourth byte is the alpha.
      uint8_t* p = &r->Pixels[(static_cast<size_t>(y) * kW + static_cast<size_t>(x)) * 4];
      p[0] = 200, p[1] = 150, p[2] = 100, p[3] = 255;
      // The two exceptions come after the opaque default and overwrite its alpha. Columns 0 to 3
      // become fully transparent.
      if (x < 4) p[3] = 0;
      // Columns and rows 2 to 5 inside the button, so the point at offset (3, 3) that the hit test
      // uses falls in the square, while the button's centre stays solid.
      if (x >= headset.x + 2 && x < headset.x + 6 && y >= headset.y + 2 && y < headset.y + 6) p[3] = 10;
    }
  }
  return r;
}

// Each call makes a new set, so comparing pointers tells a reload from a set that was kept. The
// base, speaker and headset pictures are one shared raster, so a change of mode does not change
// the alpha under a point.
std::shared_ptr<ThemeSurfaceSet> testSurfaces(std::string_view theme) {
  auto set = std::make_shared<ThemeSurfaceSet>();
  set->Theme = std::string(theme);
  set->Base = set->Speaker = set->Headset = testRaster();
  return set;
}

// Sets the fields the tests rely on, so that a change of the defaults does not move their expected
// numbers. Premium-light at large size gives the 620x169 face seen in the effects, and
// bottom-right is a named position that a drag or an unlock turns into "custom".
Config testConfig() {
  Config c = defaultConfig();
  c.SwitcherTheme = "premium-light";
  c.SwitcherSize = "large";
  c.SwitcherPosition = "bottom-right";
  c.ShowEarsetButton = false;
  c.DisableSwitcherClose = false;
  c.SwitcherPositionLocked = false;
  c.SwitcherAlwaysTop = false;
  return c;
}

// The controller with its fakes and canned worker results. The worker bodies capture `this`, so a
// Rig must stay where it was built. Members are destroyed in reverse order, so ctl goes first,
// while the host, state, records and mutex that its workers use still exist.
struct Rig {
  ScopedLog log;
  FakeSwitcherHost host;
  FakeSwitcherStore store;
  SwitcherState state;
  std::vector<std::string> requested;
  // Read when the job runs, not when the click is made, so a test may set it between onCommand and
  // finishJob. It is returned whatever mode was asked for: a test that clicks the speaker must
  // also put "speaker" here.
  modes::SwitchResult nextSwitch{"headset", "ok", Error()};
  modes::ModeReadResult nextRead{"speaker", "일반 스피커 사용 중"};
  std::vector<std::string> loadedThemes;
  std::string failingThemes;  // themes whose pictures do not load, separated by spaces
  // The program-start apply and the startup guard's steps: the guard's clock
  // stands at the host's time, its scan sees nothing or fails.
  int programStarts = 0;
  modes::SwitchResult nextProgramStart{"speaker", "ok", Error()};
  // Atomic, like the locked records below, because the guard's steps may run on its own workers
  // while the test thread goes on.
  std::atomic<bool> guardScanFails{false};
  std::mutex recordsMu;
  std::vector<std::string> guardRecords;
  std::unique_ptr<SwitcherController> ctl;

  explicit Rig(Config config = testConfig()) {
    state.config = config;
    // The store holds the same configuration as the state, so onConfigChanged reloads an unchanged
    // look unless a test replaces `loaded` first.
    store.loaded = config;
    SwitcherWorkers w;
    // Notes the mode when the job runs. A click whose job has not run yet is therefore missing
    // from `requested`.
    w.userSwitch = [this](const std::string& mode) {
      requested.push_back(mode);
      return nextSwitch;
    };
    w.modeRead = [this](const Config&) { return nextRead; };
    w.programStart = [this](const modes::ProgramStartPlan&, const Config&) {
      ++programStarts;
      return nextProgramStart;
    };
    w.guardRuntime.clock = [this] { return host.now(); };
    // A successful scan returns a result with no devices filled in. With the flag set the result
    // carries an error, which ends the guard in the status test.
    w.guardRuntime.scan = [this] {
      modes::StartupGuardScanResult r;
      if (guardScanFails) r.err = Error("장치 목록 실패");
      return r;
    };
    w.guardRuntime.pause = modes::pauseStartupGuard;
    w.guardRuntime.restore = [](const modes::StartupGuardContext&, const Time&, const AudioDevice*, const AudioDevice*,
                                const audio::DefaultsSnapshot&) { return Error(); };
    // Keeps the name and, when present, the reason, giving lines such as "startup.guard.cancelled
    // reason=manual_selection". Other fields are dropped so that the expected records stay short.
    w.guardRuntime.record = [this](std::string_view name, json::Value f) {
      std::string line(name);
      if (const json::Value* reason = f.find("reason")) line += " reason=" + reason->stringValue();
      std::lock_guard<std::mutex> lock(recordsMu);
      guardRecords.push_back(line);
    };
    w.loadSurfaces = [this](const std::shared_ptr<ThemeSurfaceSet>& current, std::string_view theme, bool, int32_t,
                            int32_t, std::string_view,
                            const std::function<void()>& alongside) -> Result<std::shared_ptr<ThemeSurfaceSet>> {
      // Runs the side work before the outcome is decided, so it happens for a theme that fails to
      // load as well. The overlay test counts on this call.
      if (alongside) alongside();
      loadedThemes.emplace_back(theme);
      // Spaces on both sides make this a match of whole names: "mecha-core glass-dock" becomes "
      // mecha-core glass-dock ", which contains " glass-dock " but not " glass ".
      if ((" " + failingThemes + " ").find(" " + std::string(theme) + " ") != std::string::npos) {
        return Error("no such picture");
      }
      // The set already in use is handed back for the same theme, so a reload of an unchanged
      // configuration keeps its surfaces.
      if (current && current->Theme == theme) return current;
      return testSurfaces(theme);
    };
    ctl = std::make_unique<SwitcherController>(state, host, store, w);
  }
  // Starts the switcher as the window would and forgets the effects so far.
  Rig& started() {
    // An Error tests true when it holds a failure, so false here means that the theme loaded.
    EXPECT_FALSE(ctl->prepare());
    ctl->onCreate();
    ctl->onShown();
    host.takeEffects();
    return *this;
  }
  // Runs the oldest job and delivers what it posted.
  void finishJob() {
    // One job at a time: a read that a result starts is a new job and needs another finishJob.
    host.runJob();
    // take() is evaluated once, before the first delivery, so a message posted while these are
    // handled stays queued for the next call.
    for (uint32_t m : host.posts->take()) deliver(m);
  }
  // Stands in for the window procedure for the three messages that announce worker results. Other
  // messages are ignored, and timers must be fired by hand with onTimer.
  void deliver(uint32_t m) {
    if (m == core::kMessageSwitchResult) ctl->onSwitchResult();
    if (m == core::kMessageModeReadResult) ctl->onModeReadResult();
    if (m == core::kMessageGuardStatus) ctl->onGuardStatus();
  }
  std::vector<std::string> records() {
    std::lock_guard<std::mutex> lock(recordsMu);
    return guardRecords;
  }
  // Uses the layout of the current state, so the point follows the theme and size in use at the
  // time of the call.
  Point centreOf(int id) const {
    Rect r = switcherControlBoundsFor(faceLayoutOf(state), id);
    return Point{r.x + r.width / 2, r.y + r.height / 2};
  }
};

bool contains(const std::vector<std::string>& v, std::string_view s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// ---- switches ----------------------------------------------------------------

TEST(SwitcherController, ClickStartsOneSwitchAndASecondClickWhileBusyIsRefused) {
  // A click that comes while a switch runs is dropped, not queued: one job exists throughout, and
  // the second mode is never requested.
  Rig rig;
  rig.started();
  rig.ctl->onCommand(kHeadsetControl);
  std::vector<std::string> fx = rig.host.takeEffects();
  // The order matters to the user: the drain timer is set, the buttons go off and the busy face is
  // on screen before the worker is started.
  EXPECT_EQ(fx, (std::vector<std::string>{"timer 1 500", "enable 401 false", "enable 402 false", "enable 407 false",
                                          "status 전환 중…", "present 620x169", "worker"}));
  EXPECT_TRUE(rig.state.busy);
  EXPECT_TRUE(rig.log.has("switcher.apply start requested_mode=headset"));

  // The face shown right after the click is the busy face.
  EXPECT_EQ(rig.ctl->composeFace().pixels, rig.host.lastFace);

  rig.ctl->onCommand(kSpeakerControl);
  // The refused click leaves no effect at all, not even a new presentation. Its one trace is the
  // log line.
  EXPECT_TRUE(rig.host.takeEffects().empty());
  EXPECT_TRUE(rig.log.has("switcher.apply ignored requested_mode=speaker reason=operation_in_progress"));
  EXPECT_EQ(rig.host.jobs.size(), 1u);

  rig.finishJob();
  fx = rig.host.takeEffects();
  // Completion undoes the start: the drain timer stops and the speaker and headset buttons come
  // back. Button 407 stays off because testConfig does not show the earset button.
  EXPECT_EQ(fx, (std::vector<std::string>{"kill 1", "enable 401 true", "enable 402 true", "enable 407 false",
                                          "status 헤드셋 사용 중", "present 620x169"}));
  EXPECT_EQ(rig.requested, (std::vector<std::string>{"headset"}));
  EXPECT_EQ(rig.state.mode, "headset");
  EXPECT_FALSE(rig.state.busy);
  EXPECT_TRUE(rig.log.has("switcher.apply complete mode=headset"));
}

// A result message is a hint to look in the queue, not the result itself. It may arrive late,
// twice or not at all, and each result must still be taken exactly once.
TEST(SwitcherController, EmptyAndStaleResultMessagesChangeNothing) {
  Rig rig;
  rig.started();
  const std::string status = rig.state.status;
  rig.ctl->onSwitchResult();
  rig.ctl->onModeReadResult();
  rig.ctl->onTimer(kResultDrainTimer);
  EXPECT_TRUE(rig.host.takeEffects().empty());
  EXPECT_EQ(rig.state.status, status);

  // A result whose post was lost is taken by the drain timer; the late post
  // then finds nothing.
  rig.ctl->onCommand(kSpeakerControl);
  rig.nextSwitch = {"speaker", "ok", Error()};
  // Runs the job without delivering its post. The next line takes the post out of the queue, which
  // plays the part of a lost message while the result still waits in the channel.
  rig.host.runJob();
  ASSERT_EQ(rig.host.posts->take(), (std::vector<uint32_t>{core::kMessageSwitchResult}));
  rig.host.takeEffects();
  rig.ctl->onTimer(kResultDrainTimer);
  EXPECT_FALSE(rig.state.busy);
  EXPECT_EQ(rig.state.status, "일반 스피커 사용 중");
  rig.host.takeEffects();
  // The late post and one more timer tick find the queue empty and must leave the finished state
  // alone.
  rig.ctl->onSwitchResult();
  rig.ctl->onTimer(kResultDrainTimer);
  EXPECT_TRUE(rig.host.takeEffects().empty());
  EXPECT_EQ(rig.state.status, "일반 스피커 사용 중");
}

// A message box holds up its caller until the user answers, so the failure must be in the log and
// on the label before the box opens. The mode after a failed switch is unknown, so a read follows
// once the box is closed.
TEST(SwitcherController, FailedSwitchLogsBeforeTheBoxAndReadsTheMode) {
  Rig rig;
  rig.started();
  rig.ctl->onCommand(kHeadsetControl);
  rig.nextSwitch = {"headset", "", Error("헤드셋 장치를 찾지 못했습니다")};
  bool loggedBeforeBox = false;
  // The hook runs while the fake box is open, which makes this a check of the order and not just
  // of the line's presence.
  rig.host.duringMessageBox = [&] {
    loggedBeforeBox = rig.log.has("switcher.apply failed mode=headset error=\"헤드셋 장치를 찾지 못했습니다\"");
  };
  rig.host.takeEffects();
  rig.finishJob();
  std::vector<std::string> fx = rig.host.takeEffects();
  EXPECT_TRUE(loggedBeforeBox);
  // Splits the effects at the box: the failure status must come before it, and the rest must be
  // exactly the start of a mode read.
  const auto box = std::find(fx.begin(), fx.end(), "box true 헤드셋 장치를 찾지 못했습니다");
  ASSERT_NE(box, fx.end());
  EXPECT_TRUE(contains({fx.begin(), box}, "status 전환 실패"));
  // then a mode read: busy again, with its own text
  EXPECT_EQ(std::vector<std::string>(box + 1, fx.end()),
            (std::vector<std::string>{"timer 1 500", "enable 401 false", "enable 402 false", "enable 407 false",
                                      "status 현재 출력 장치 확인 중…", "present 620x169", "worker"}));
  // This job is the read. It replaces the failure text with the mode that is really in use, which
  // here is the speaker.
  rig.finishJob();
  EXPECT_EQ(rig.state.mode, "speaker");
  EXPECT_EQ(rig.state.status, "일반 스피커 사용 중");
  EXPECT_FALSE(rig.state.busy);
}

// Two operations must not run side by side, so a read asked for while busy is remembered and
// started when the running one ends. During the switch this gives two jobs, the switch and one
// read. During the box it gives three, since the reload starts its read at once and the failure's
// own read has to wait for it.
TEST(SwitcherController, ReadAskedForWhileBusyRunsAfterTheRunningResult) {
  // A reload during a switch, and a reload during the failure's message box.
  for (bool duringBox : {false, true}) {
    SCOPED_TRACE(duringBox ? "during the box" : "during the switch");
    Rig rig;
    rig.started();
    rig.ctl->onCommand(kHeadsetControl);
    if (duringBox) {
      rig.nextSwitch = {"headset", "", Error("실패")};
      // The handler is entered again from inside onSwitchResult, as happens when a message box
      // pumps messages. The switch has already ended by then, so this read starts at once.
      rig.host.duringMessageBox = [&] { rig.ctl->onConfigChanged(); };
    } else {
      rig.ctl->onConfigChanged();
      EXPECT_TRUE(rig.state.readPending);
      EXPECT_EQ(rig.host.jobs.size(), 1u);  // no second worker beside the switch
    }
    rig.finishJob();
    // exactly one read runs now, and the controller is busy until it ends
    ASSERT_EQ(rig.host.jobs.size(), 1u);
    // Busy must not drop between the switch's result and the read that follows it, or a click
    // could start a second operation.
    EXPECT_TRUE(rig.state.busy);
    EXPECT_TRUE(rig.state.running.modeRead);
    rig.finishJob();
    if (duringBox) {
      // the failure's own read was remembered and runs last
      ASSERT_EQ(rig.host.jobs.size(), 1u);
      rig.finishJob();
    }
    EXPECT_TRUE(rig.host.jobs.empty());
    EXPECT_FALSE(rig.state.busy);
    EXPECT_FALSE(rig.state.readPending);
    EXPECT_EQ(rig.state.status, "일반 스피커 사용 중");
  }
}

// Defaults moved by another process or the settings window: the mode is read
// once the burst settles, and the face shows what was read.
TEST(SwitcherController, DefaultsChangedElsewhereAreReadOnceTheySettle) {
  Rig rig;
  rig.started();
  rig.nextRead = {"headset", "헤드셋 사용 중"};
  // Setting the same timer again restarts its wait, so three changes in a row lead to one read and
  // not three. No job exists until the timer fires.
  for (int i = 0; i < 3; ++i) rig.ctl->onDefaultsChanged();  // one after another, each restarting the wait
  EXPECT_EQ(rig.host.takeEffects(), (std::vector<std::string>{"timer 2 300", "timer 2 300", "timer 2 300"}));
  EXPECT_TRUE(rig.host.jobs.empty());
  rig.ctl->onTimer(kDefaultsSettleTimer);
  std::vector<std::string> fx = rig.host.takeEffects();
  ASSERT_FALSE(fx.empty());
  // A window timer repeats until it is killed, so the handler stops it first. Otherwise a read
  // would start every 300 milliseconds.
  EXPECT_EQ(fx[0], "kill 2");
  ASSERT_EQ(rig.host.jobs.size(), 1u);
  rig.finishJob();
  EXPECT_EQ(rig.state.mode, "headset");
  EXPECT_EQ(rig.state.status, "헤드셋 사용 중");
  EXPECT_TRUE(rig.host.jobs.empty());

  // A change while a read runs: that read may have seen the old defaults, so
  // one more read follows it.
  rig.ctl->onConfigChanged();
  rig.ctl->onDefaultsChanged();
  rig.ctl->onTimer(kDefaultsSettleTimer);
  EXPECT_TRUE(rig.state.readPending);
  rig.finishJob();
  ASSERT_EQ(rig.host.jobs.size(), 1u);
  rig.finishJob();
  EXPECT_TRUE(rig.host.jobs.empty());
}

// The switcher's own switch moves the defaults too: its result shows the mode,
// and no read follows, whether the notifications come while it runs or a
// switch starts while a read waits for the changes to settle.
TEST(SwitcherController, OwnSwitchesAreNotReadAgain) {
  Rig rig;
  rig.started();
  rig.ctl->onCommand(kHeadsetControl);
  rig.host.takeEffects();
  rig.ctl->onDefaultsChanged();
  // No settle timer is started while the switch runs, because the result will bring the mode with
  // it.
  EXPECT_TRUE(rig.host.takeEffects().empty());
  rig.finishJob();
  EXPECT_TRUE(rig.host.jobs.empty());
  EXPECT_EQ(rig.state.status, "헤드셋 사용 중");

  // Now the order is turned round: the settle timer is already running when the click comes. The
  // new switch kills it, so the wait left over from before cannot cause a read after the result.
  rig.ctl->onDefaultsChanged();
  rig.ctl->onCommand(kSpeakerControl);
  EXPECT_FALSE(rig.state.settleTimerRunning);
  EXPECT_TRUE(contains(rig.host.takeEffects(), "kill 2"));
  rig.nextSwitch = {"speaker", "ok", Error()};
  rig.finishJob();
  EXPECT_TRUE(rig.host.jobs.empty());
  EXPECT_EQ(rig.state.status, "일반 스피커 사용 중");
}

// Here startWorker fails at once, so no result message will ever come. The controller has to end
// the operation itself, or it would stay busy and refuse later clicks.
TEST(SwitcherController, AWorkerThatCannotStartEndsTheOperation) {
  Rig rig;
  rig.started();
  rig.host.workerError = Error("start worker: resource unavailable");
  rig.ctl->onCommand(kHeadsetControl);
  EXPECT_FALSE(rig.state.busy);
  // Two failures follow each other: the switch cannot start, and neither can the read that a
  // failed switch asks for. The label ends with the read's text, not the switch's.
  EXPECT_EQ(rig.state.status, modes::kModeReadUnknownText);  // the failure's read could not start either
  EXPECT_TRUE(rig.log.has("switcher.apply failed mode=headset error=\"start worker: resource unavailable\""));
  EXPECT_TRUE(rig.log.has("switcher.mode_read start_failed error=\"start worker: resource unavailable\""));
}

// Outside the preview a click asks for a switch, and for the earset button only when it is shown.
// In the preview the same buttons change the face's mode and start nothing, the earset button even
// while hidden.
TEST(SwitcherController, PreviewAndEarsetCommands) {
  struct Case {
    const char* name;
    bool preview;
    bool earsetShown;
    int command;
    const char* request;  // the switch started, or none
    const char* mode;     // the face's mode afterwards
  };
  const Case cases[] = {
      {"speaker", false, false, kSpeakerControl, "speaker", ""},
      {"earset hidden", false, false, kEarsetControl, nullptr, ""},
      {"earset shown", false, true, kEarsetControl, "earset", ""},
      {"preview speaker", true, false, kSpeakerControl, nullptr, "speaker"},
      {"preview headset", true, false, kHeadsetControl, nullptr, "headset"},
      {"preview earset", true, false, kEarsetControl, nullptr, "earset"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Config config = testConfig();
    config.ShowEarsetButton = c.earsetShown;
    Rig rig(config);
    rig.started();
    // Set directly and not through onPreview, so the configuration of the case stays as it was.
    rig.state.previewMode = c.preview;
    rig.ctl->onCommand(c.command);
    while (!rig.host.jobs.empty()) rig.host.runJob();
    // The jobs above ran, but their results were not delivered. This is why `mode` is unchanged in
    // the cases that request a switch, while the preview cases change it without any job.
    EXPECT_EQ(rig.requested, c.request ? std::vector<std::string>{c.request} : std::vector<std::string>{});
    EXPECT_EQ(rig.state.mode, c.mode);
  }
}

// ---- hit testing, drags and the lock ----------------------------------------

TEST(SwitcherController, HitTestFollowsAlphaControlsAndLock) {
  // Walks the order of the decisions: alpha first, then the controls, then the lock. The answer
  // decides whether Windows passes the mouse through, sends a click, or starts a drag.
  Rig rig;
  rig.started();
  const Rect win{1000, 500, kW, kH};
  const Rect headset = switcherControlBoundsFor(faceLayoutOf(rig.state), kHeadsetControl);
  const Point plain{300, 160};  // solid, no control
  ASSERT_EQ(switcherControlAtFor(faceLayoutOf(rig.state), plain.x, plain.y), 0);
  const Point button = rig.centreOf(kHeadsetControl);
  const Point faint{headset.x + 3, headset.y + 3};
  // Adds the window's corner, because onHitTest takes screen coordinates: the plain point (300,
  // 160) is asked for as (1300, 660).
  auto hit = [&](Point p) { return rig.ctl->onHitTest(win.x + p.x, win.y + p.y, win); };

  EXPECT_EQ(hit({1, 50}), kHitTransparent);   // alpha 0
  EXPECT_EQ(hit({-5, 50}), kHitTransparent);  // outside the face
  // A faint pixel still belongs to the window, so it is not transparent, but it is too weak to be
  // part of a button or a drag area.
  EXPECT_EQ(hit(faint), kHitClient);          // alpha 10: no drag...
  EXPECT_EQ(hit(button), kHitClient);
  EXPECT_EQ(hit(plain), kHitCaption);
  // HTCAPTION makes Windows treat the press as a drag of the title bar. Answering HTCLIENT for the
  // same pixel is how the lock keeps the window in place.
  rig.state.config.SwitcherPositionLocked = true;
  EXPECT_EQ(hit(plain), kHitClient);
  EXPECT_EQ(hit(button), kHitClient);
  // Without a window rectangle the point cannot be turned into a face pixel, and the answer is the
  // client area, so no drag starts.
  EXPECT_EQ(rig.ctl->onHitTest(5, 5, std::nullopt), kHitClient);

  // ...and no click either; a solid pixel of the button clicks, locked or not
  rig.ctl->onLButtonUp(faint.x, faint.y);
  EXPECT_TRUE(rig.host.jobs.empty());
  rig.ctl->onLButtonUp(plain.x, plain.y);
  EXPECT_TRUE(rig.host.jobs.empty());
  rig.ctl->onLButtonUp(button.x, button.y);
  EXPECT_EQ(rig.host.jobs.size(), 1u);
}

// Windows enters its move loop on a mere press on the caption, so the controller compares the
// rectangles at the start and the end. Without that, a click would replace a named position by a
// fixed corner.
TEST(SwitcherController, OnlyARealDragSavesTheCorner) {
  Rig rig;
  rig.started();
  const Rect at{100, 200, kW, kH};

  // a plain click runs the move loop without moving: the named position stays
  rig.ctl->onEnterSizeMove(at);
  rig.ctl->onExitSizeMove(at);
  EXPECT_TRUE(rig.store.saved.empty());
  EXPECT_EQ(rig.state.config.SwitcherPosition, "bottom-right");

  rig.ctl->onEnterSizeMove(at);
  // Moved by 40 and 60 pixels. The saved values are the new top-left corner, not the distance.
  rig.ctl->onExitSizeMove(Rect{140, 260, kW, kH});
  ASSERT_EQ(rig.store.saved.size(), 1u);
  EXPECT_EQ(rig.store.saved[0].SwitcherPosition, "custom");
  EXPECT_EQ(rig.store.saved[0].SwitcherX, 140);
  EXPECT_EQ(rig.store.saved[0].SwitcherY, 260);

  // locked: nothing, even if the window was moved some other way
  rig.state.config.SwitcherPositionLocked = true;
  rig.ctl->onEnterSizeMove(at);
  rig.ctl->onExitSizeMove(Rect{0, 0, kW, kH});
  // Still the one save from the drag before.
  EXPECT_EQ(rig.store.saved.size(), 1u);

  // a failed save is logged and kept in the working configuration
  rig.state.config.SwitcherPositionLocked = false;
  rig.store.saveError = Error("disk full");
  rig.ctl->onEnterSizeMove(at);
  rig.ctl->onExitSizeMove(Rect{10, 20, kW, kH});
  EXPECT_TRUE(rig.log.has("switcher.position save_failed error=\"disk full\""));
  // The window stays where the user dropped it although the file was not written, so the state has
  // to agree with the screen.
  EXPECT_EQ(rig.state.config.SwitcherX, 10);
}

// Locking saves the flag and leaves the named position alone. Unlocking also stores the live
// corner as "custom", so that a later placement keeps the window where it stands instead of
// sending it back to bottom-right.
TEST(SwitcherController, LockKeepsTheNamedPositionAndUnlockPinsTheCorner) {
  Rig rig;
  rig.started();
  rig.ctl->onCommand(kLockControl);
  ASSERT_EQ(rig.store.saved.size(), 1u);
  EXPECT_TRUE(rig.store.saved[0].SwitcherPositionLocked);
  EXPECT_EQ(rig.store.saved[0].SwitcherPosition, "bottom-right");
  std::vector<std::string> fx = rig.host.takeEffects();
  // The save comes first, and then the settings window is told with 0x8003, so what it reads back
  // already holds the new lock.
  EXPECT_EQ(fx, (std::vector<std::string>{"notify 0x8003", "present 620x169"}));
  EXPECT_TRUE(rig.log.has("switcher.position_lock changed locked=true"));

  rig.ctl->onCommand(kLockControl);
  ASSERT_EQ(rig.store.saved.size(), 2u);
  EXPECT_FALSE(rig.store.saved[1].SwitcherPositionLocked);
  EXPECT_EQ(rig.store.saved[1].SwitcherPosition, "custom");
  // The fake host's live corner is (100, 200). The configured numbers are not used here.
  EXPECT_EQ(rig.store.saved[1].SwitcherX, 100);
  EXPECT_EQ(rig.store.saved[1].SwitcherY, 200);

  // a failed save shows its status on the face at once
  rig.host.takeEffects();
  rig.store.saveError = Error("denied");
  rig.ctl->onCommand(kLockControl);
  // Nothing was saved, so the settings window gets no message.
  EXPECT_EQ(rig.host.takeEffects(), (std::vector<std::string>{"status 잠금 저장 실패", "present 620x169"}));
  EXPECT_TRUE(rig.log.has("switcher.position_lock save_failed error=\"denied\""));
  EXPECT_TRUE(rig.state.config.SwitcherPositionLocked);  // the toggle stays in effect
}

// ---- settings, close, presentation -------------------------------------------

TEST(SwitcherController, SettingsLaunchAndItsFailure) {
  Rig rig;
  rig.started();
  rig.ctl->onCommand(kSettingsControl);
  EXPECT_EQ(rig.host.takeEffects(), (std::vector<std::string>{"launch --settings"}));
  EXPECT_TRUE(rig.log.has("settings.open requested theme=premium-light"));
  EXPECT_TRUE(rig.log.has("settings.open process_started"));

  rig.host.launchError = Error("not found");
  rig.ctl->onCommand(kSettingsControl);
  // The face shows the failure before the box opens, in the same order as a failed switch. The box
  // carries the cause on its second line.
  EXPECT_EQ(rig.host.takeEffects(),
            (std::vector<std::string>{"launch --settings", "status 설정 실행 실패", "present 620x169",
                                      "box true 설정 창을 열지 못했습니다.\nnot found"}));
  EXPECT_TRUE(rig.log.has("settings.open launch_failed error=\"not found\""));
}

// With closing disabled, control 405 is not created, and both ways of closing are refused: the
// window message and the command. When it is allowed, each of them asks for one destroy, which
// gives the two in the list.
TEST(SwitcherController, CloseFollowsTheCloseSetting) {
  for (bool disabled : {false, true}) {
    SCOPED_TRACE(disabled ? "close disabled" : "close allowed");
    Config config = testConfig();
    config.DisableSwitcherClose = disabled;
    Rig rig(config);
    ASSERT_FALSE(rig.ctl->prepare());
    rig.ctl->onCreate();
    EXPECT_EQ(rig.host.effects.front(), disabled ? "controls 401 402 407 406 404" : "controls 401 402 407 406 404 405");
    rig.host.takeEffects();
    rig.ctl->onClose();
    rig.ctl->onCommand(kCloseControl);
    const std::vector<std::string> expected = disabled ? std::vector<std::string>{}
                                                       : std::vector<std::string>{"destroy", "destroy"};
    EXPECT_EQ(rig.host.takeEffects(), expected);
  }
  Rig rig;
  rig.started();
  rig.ctl->onCommand(kHeadsetControl);  // busy: the drain timer runs
  rig.host.takeEffects();
  rig.ctl->onDestroy();
  // The drain timer must not outlive the window, so it is killed before the message loop is told
  // to quit.
  EXPECT_EQ(rig.host.takeEffects(), (std::vector<std::string>{"kill 1", "quit"}));
}

// Two cases: the configured theme fails and the fallback takes its place, or both fail and prepare
// returns an error with no surfaces, so that the role ends before a window is made.
TEST(SwitcherController, ThemeFallsBackAndEndsTheRoleWhenNothingLoads) {
  {
    Config config = testConfig();
    config.SwitcherTheme = "mecha-core";
    Rig rig(config);
    rig.failingThemes = "mecha-core";
    EXPECT_FALSE(rig.ctl->prepare());
    EXPECT_EQ(rig.state.themeName, "glass-dock");
    EXPECT_TRUE(rig.log.has("switcher.theme load_failed theme=mecha-core fallback=glass-dock"));
    // The height belongs to the theme that was really loaded: 207 for glass-dock, where
    // premium-light has 169. The window must be created from this size, not from the configured
    // name.
    EXPECT_EQ(rig.ctl->windowSize(), (Size{620, 207}));
  }
  {
    Config config = testConfig();
    config.SwitcherTheme = "mecha-core";
    Rig rig(config);
    rig.failingThemes = "mecha-core glass-dock";
    Error e = rig.ctl->prepare();
    EXPECT_TRUE(e);
    EXPECT_FALSE(rig.state.surfaces);
    EXPECT_TRUE(rig.log.has("switcher.theme unavailable theme=mecha-core"));
  }
}

TEST(SwitcherController, StartLineAndFirstFaceBeforeTheModeRead) {
  Config config = testConfig();
  config.ApplyOnStart = false;  // the start-up apply has its own tests below
  Rig rig(config);
  ASSERT_FALSE(rig.ctl->prepare());
  // The start line is the last one prepare writes, after the theme has loaded. The part between
  // the quotes is left unchecked because it differs from machine to machine.
  EXPECT_TRUE(rig.log.lines().back().starts_with("switcher.start app_version=1.2.7 config=\""));
  EXPECT_TRUE(rig.log.lines().back().ends_with(" position=bottom-right x=0 y=0 size=large theme=premium-light"));
  rig.ctl->onCreate();
  rig.host.takeEffects();
  rig.ctl->onShown();
  // The face is handed over before the window is placed, so the window does not appear empty. The
  // z value -2 is HWND_NOTOPMOST, since always on top is off.
  EXPECT_EQ(rig.host.takeEffects(), (std::vector<std::string>{"present 620x169", "place 1282,853 620x169 z=-2"}));
  // The read begins here and not in onShown, so the first face does not wait for it.
  rig.ctl->startProgramApply();
  EXPECT_TRUE(rig.state.running.modeRead);
  EXPECT_EQ(rig.state.status, "현재 출력 장치 확인 중…");
}

// The overlay is drawn while the loader makes the pictures, through the loader's last argument.
// The count of 1 must hold after onShown as well; a 2 would mean that the early drawing was not
// used.
TEST(SwitcherController, TheFirstFacesOverlayIsDrawnWhileThePicturesLoad) {
  Config config = testConfig();
  config.SwitcherTheme = "glass-dock";
  config.ApplyOnStart = false;
  Rig rig(config);
  ASSERT_FALSE(rig.ctl->prepare());
  EXPECT_EQ(rig.state.overlay.draws, 1);
  rig.ctl->onCreate();
  rig.ctl->onShown();
  EXPECT_EQ(rig.state.overlay.draws, 1);  // the first face took it from the cache
}

// The stored configuration replaces the working one as a whole and ends a preview. The changed
// fields are picked so that each shows in an effect: closing disabled drops control 405, always on
// top gives z=-1 (HWND_TOPMOST), and the theme gives a new set.
TEST(SwitcherController, ConfigurationChangeReloadsAndPresentsAgain) {
  Rig rig;
  rig.started();
  rig.state.previewMode = true;
  Config changed = testConfig();
  changed.SwitcherTheme = "launcher-indigo";
  changed.SwitcherSize = "small";
  changed.SwitcherAlwaysTop = true;
  changed.DisableSwitcherClose = true;
  rig.store.loaded = changed;
  const auto first = rig.state.surfaces;
  rig.state.memo.pixels.assign(16, 1);  // something cached for the old set
  rig.ctl->onConfigChanged();
  EXPECT_FALSE(rig.state.previewMode);
  EXPECT_EQ(rig.state.themeName, "launcher-indigo");
  // The local copy keeps the old set alive, so a new one cannot get the same address by chance.
  EXPECT_NE(rig.state.surfaces, first);
  std::vector<std::string> fx = rig.host.takeEffects();
  ASSERT_GE(fx.size(), 4u);
  EXPECT_EQ(fx[0], "layered");
  EXPECT_EQ(fx[1], "controls 401 402 407 406 404");
  EXPECT_TRUE(fx[2].starts_with("place ")) << fx[2];
  EXPECT_TRUE(fx[2].ends_with(" z=-1")) << fx[2];
  EXPECT_TRUE(contains(fx, "status 현재 출력 장치 확인 중…"));
  // One read follows the reload.
  EXPECT_EQ(rig.host.jobs.size(), 1u);
}

// A failed presentation returns false and logs the host's error. It does not end the controller.
TEST(SwitcherController, FailedPresentationIsLogged) {
  Rig rig;
  rig.started();
  rig.host.presentOk = false;
  EXPECT_FALSE(rig.ctl->presentFace());
  EXPECT_TRUE(rig.log.has("switcher.layered present_failed theme=premium-light error=access denied"));
}

TEST(SwitcherController, CachesDoNotGrowOverPresentationsAndSwitches) {
  // The real pictures of an integrated theme, so that the overlay cache is used.
  Config config = testConfig();
  config.SwitcherTheme = "glass-dock";
  ScopedLog log;
  FakeSwitcherHost host;
  FakeSwitcherStore store;
  SwitcherState state;
  state.config = config;
  SwitcherWorkers w;
  // Gives back the mode it was asked for, so the speaker and headset clicks in the loop below both
  // complete normally.
  w.userSwitch = [](const std::string& mode) { return modes::SwitchResult{mode, "ok", Error()}; };
  w.modeRead = [](const Config&) { return modes::ModeReadResult{"speaker", "일반 스피커 사용 중"}; };
  SwitcherController ctl(state, host, store, w);
  ASSERT_FALSE(ctl.prepare());
  ctl.onCreate();
  ctl.onShown();
  ctl.completeSurfaces();  // as the role does once the start is under way
  // Measures what could grow: the bytes of the pictures, of the two face caches and of the two
  // result queues. An exact match later means that cached faces are replaced, not added.
  auto heap = [&] {
    return std::vector<int64_t>{state.surfaces->Bytes, state.memo.bytes(), state.overlay.bytes(),
                                static_cast<int64_t>(state.channel->switchResults.size()),
                                static_cast<int64_t>(state.channel->modeReads.size())};
  };
  const std::vector<int64_t> before = heap();
  const auto surfaces = state.surfaces;
  // the face changes every 100 presentations (each change draws the overlay again)
  for (int i = 0; i < 1000; ++i) {
    // i / 100 runs from 0 to 9, so the state is busy in blocks 0, 3, 6 and 9, and the text changes
    // with every block. Within a block the face stays the same and can come from the cache.
    state.busy = (i / 100) % 3 == 0;
    state.status = (i / 100) % 2 ? "헤드셋 사용 중" : "전환 실패";
    ASSERT_TRUE(ctl.presentFace());
  }
  // The last round, i = 999, is in block 9 and leaves busy true. Without this reset the first
  // click below would be refused and no job would be queued.
  state.busy = false;
  for (int i = 0; i < 100; ++i) {
    ctl.onCommand(i % 2 ? kSpeakerControl : kHeadsetControl);
    ASSERT_EQ(host.jobs.size(), 1u);
    host.runJob();
    // Taking the result at once keeps the queue empty and ends the busy state, so the next click
    // is accepted.
    ctl.onSwitchResult();
    ASSERT_FALSE(state.busy);
  }
  EXPECT_EQ(heap(), before);
  EXPECT_EQ(state.surfaces, surfaces);  // never loaded again
}

// A worker still running when the window ends must be waited for, and its result must have a place
// to go. The job puts it in a channel held by shared_ptr, not in the controller.
TEST(SwitcherController, ExitWaitsForARunningWorker) {
  // A host that runs jobs on real threads, as the window's hosts do.
  class ThreadHost : public FakeSwitcherHost {
   public:
    Error startWorker(std::function<void()> job) override { return workers.start(std::move(job)); }
    WorkerGroup workers;
  };
  ScopedLog log;
  // Declared before the controller, so the worker group is still there when the controller is
  // destroyed.
  ThreadHost host;
  FakeSwitcherStore store;
  SwitcherState state;
  state.config = testConfig();
  std::atomic<bool> release{false};
  std::atomic<bool> ended{false};
  SwitcherWorkers w;
  w.userSwitch = [&](const std::string& mode) {
    while (!release) std::this_thread::yield();
    return modes::SwitchResult{mode, "", Error()};
  };
  // Leaves its last argument uncalled: the overlay is then not drawn early, which is of no
  // interest here since no picture is compared.
  w.loadSurfaces = [](const std::shared_ptr<ThemeSurfaceSet>&, std::string_view theme, bool, int32_t, int32_t,
                      std::string_view, const std::function<void()>&) -> Result<std::shared_ptr<ThemeSurfaceSet>> {
    return testSurfaces(theme);
  };
  std::shared_ptr<SwitcherChannel> channel;
  {
    SwitcherController ctl(state, host, store, w);
    ASSERT_FALSE(ctl.prepare());
    ctl.onCommand(kHeadsetControl);
    // A second owner of the channel, so the result can be read after the controller is gone.
    channel = state.channel;
    // The worker spins until `release` is set, so a wait of 20 milliseconds has to time out.
    EXPECT_FALSE(host.workers.wait(20));
    release = true;
    EXPECT_TRUE(host.workers.wait(10000));
    ended = true;
  }
  EXPECT_TRUE(ended);
  // the result stayed in the channel the worker shared
  std::optional<modes::SwitchResult> r = channel->switchResults.tryTake();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->mode, "headset");
}

// ---- program start and the startup guard ----------------------------------------

Config startupConfig(std::optional<bool> applyOnStart) {
  // Takes an optional because ApplyOnStart may be left unset in a configuration. The 30 guard
  // seconds let a program start end in a running guard.
  Config c = testConfig();
  c.StartupMode = "speaker";
  c.ApplyOnStart = applyOnStart;
  c.StartupModeGuardSeconds = 30;
  return c;
}

// A seed of the speaker mode that the guard accepts at the host's time.
std::shared_ptr<const modes::StartupGuardSeed> speakerSeed(Rig& rig, uint64_t generation) {
  auto seed = std::make_shared<modes::StartupGuardSeed>();
  seed->cfg = startupConfig(true);
  // Counted from the host's time, which is also the guard's clock, so the seed has not run out
  // when the controller takes it.
  seed->expires = modes::timeAfter(rig.host.now(), 30'000'000'000LL);
  // Compared with the controller's own count. The tests pass 0, which fits as long as nothing has
  // raised that count since the start.
  seed->generation = generation;
  return seed;
}

// The start either applies the start-up mode or reads the current one, with exactly one worker in
// both cases. A preview overrides the setting, since it must not change the real devices.
TEST(SwitcherProgramStart, AppliesTheStartupModeOrReadsTheMode) {
  struct Case {
    const char* name;
    std::optional<bool> applyOnStart;
    bool preview;
    bool applies;
  };
  const Case cases[] = {
      {"apply on", true, false, true},
      {"apply off", false, false, false},
      {"preview", true, true, false},
  };
  for (const Case& c : cases) {
    Rig rig(startupConfig(c.applyOnStart));
    rig.state.previewMode = c.preview;
    rig.started();
    rig.ctl->startProgramApply();
    const std::vector<std::string> effects = rig.host.takeEffects();
    EXPECT_TRUE(rig.state.busy) << c.name;
    EXPECT_EQ(std::count(effects.begin(), effects.end(), "worker"), 1) << c.name;
    EXPECT_EQ(rig.state.running.programStart, c.applies) << c.name;
    EXPECT_EQ(rig.state.running.modeRead, !c.applies) << c.name;
    if (c.applies) {
      EXPECT_EQ(rig.state.status, "시작 모드 적용 중…") << c.name;
      EXPECT_TRUE(contains(effects, format("enable %d false", kSpeakerControl))) << c.name;
      EXPECT_TRUE(contains(effects, format("enable %d false", kHeadsetControl))) << c.name;
      // Unlike a click, the program start sends nothing for the earset button, which is hidden in
      // this configuration.
      EXPECT_FALSE(contains(effects, format("enable %d false", kEarsetControl))) << c.name;
      EXPECT_TRUE(contains(effects, "status 시작 모드 적용 중…")) << c.name;
      EXPECT_TRUE(contains(effects, "present 620x169")) << c.name;
    } else {
      EXPECT_EQ(rig.state.status, "현재 출력 장치 확인 중…") << c.name;
    }
    rig.finishJob();
    EXPECT_EQ(rig.programStarts, c.applies ? 1 : 0) << c.name;
    EXPECT_FALSE(rig.state.busy) << c.name;
    // The canned result carries no seed here, so even the applied case starts no guard.
    EXPECT_TRUE(rig.records().empty()) << c.name;
  }
}

TEST(SwitcherProgramStart, ASeededResultStartsTheGuardAndAClickCancelsIt) {
  Rig rig(startupConfig(true));
  rig.started();
  rig.ctl->startProgramApply();
  // Set after the start and before the job runs, which is when the result is copied. The seed
  // travels inside the result.
  rig.nextProgramStart.startupGuard = speakerSeed(rig, 0);
  rig.finishJob();
  EXPECT_TRUE(rig.log.has("switcher.apply complete mode=speaker"));
  EXPECT_EQ(rig.state.mode, "speaker");
  EXPECT_EQ(rig.state.status, "일반 스피커 사용 중 · 시작 모드 보호 중");
  EXPECT_TRUE(contains(rig.records(), "startup.guard.begin"));
  // While the guard keeps the start-up mode it reports the mode itself.
  rig.host.takeEffects();
  rig.ctl->onDefaultsChanged();
  // No settle timer: a read during the guard would compete with the statuses it sends.
  EXPECT_TRUE(rig.host.takeEffects().empty());

  // The guard would restore the speaker and so undo the user's choice, which is why the click has
  // to stop it.
  rig.ctl->onCommand(kHeadsetControl);
  EXPECT_TRUE(contains(rig.records(), "startup.guard.cancelled reason=manual_selection"));
  rig.finishJob();
  const size_t before = rig.records().size();
  // The guard is gone: a second click cancels nothing.
  rig.ctl->onCommand(kSpeakerControl);
  rig.finishJob();
  // The count is compared, not the content: a second cancellation would add a record even with the
  // same text.
  EXPECT_EQ(rig.records().size(), before);
}

// Another process's mode switch (0x8053) stops the guard: the label drops
// its claim that the guard runs and the face shows that; other texts stay.
TEST(SwitcherProgramStart, ASelectionElsewhereTakesTheGuardOffTheLabel) {
  // The ending of the label is cut off when it says that the guard is running. The third text has
  // no such ending, so it must stay and cause no effect.
  struct Case {
    const char* status;
    const char* after;
  };
  const Case cases[] = {
      {"일반 스피커 사용 중 · 시작 모드 보호 중", "일반 스피커 사용 중"},
      {"일반 스피커 복원 확인 · 시작 모드 보호 중", "일반 스피커 복원 확인"},
      {"시작 모드 보호 종료 · 이후 강제 복원 없음", "시작 모드 보호 종료 · 이후 강제 복원 없음"},
  };
  for (const Case& c : cases) {
    Rig rig(startupConfig(true));
    rig.started();
    rig.ctl->startProgramApply();
    rig.nextProgramStart.startupGuard = speakerSeed(rig, 0);
    rig.finishJob();
    ASSERT_EQ(rig.state.status, "일반 스피커 사용 중 · 시작 모드 보호 중");
    rig.state.status = c.status;  // as the guard's statuses leave it
    (void)rig.host.takeEffects();
    rig.ctl->onManualSelection();
    EXPECT_TRUE(contains(rig.records(), "startup.guard.cancelled reason=manual_selection")) << c.status;
    // The mode stays as it was, since the message tells only that a choice was made elsewhere, not
    // which one.
    EXPECT_EQ(rig.state.status, c.after);
    const std::vector<std::string> fx = rig.host.takeEffects();
    const bool changed = std::string_view(c.status) != c.after;
    EXPECT_EQ(contains(fx, std::string("status ") + c.after), changed) << c.status;
    EXPECT_EQ(contains(fx, "present 620x169"), changed) << c.status;
    EXPECT_EQ(rig.state.mode, "speaker");
  }
}

TEST(SwitcherProgramStart, SeedOfAnOlderDecisionStartsNoGuard) {
  // A settings change between the decision and the result raises the
  // generation: the seed no longer belongs.
  Rig rig(startupConfig(true));
  rig.started();
  rig.ctl->startProgramApply();
  rig.ctl->onConfigChanged();
  rig.nextProgramStart.startupGuard = speakerSeed(rig, 0);
  rig.finishJob();
  // The result itself still counts: the start-up mode was applied and is shown. Just its seed is
  // dropped, as 0 no longer fits the raised generation.
  EXPECT_EQ(rig.state.mode, "speaker");
  EXPECT_TRUE(rig.records().empty());
}

// With the apply off, the start reads the mode and no guard comes up. Neither the click nor the
// message from elsewhere may then record a cancellation.
TEST(SwitcherProgramStart, AClickWithoutAGuardRecordsNoCancellation) {
  Rig rig(startupConfig(false));
  rig.started();
  rig.ctl->startProgramApply();
  rig.finishJob();
  rig.ctl->onCommand(kHeadsetControl);
  rig.finishJob();
  rig.ctl->onManualSelection();
  EXPECT_TRUE(rig.records().empty());
}

TEST(SwitcherProgramStart, GuardStatusReachesTheLabelAndTheFace) {
  Rig rig(startupConfig(true));
  rig.guardScanFails = true;
  rig.started();
  rig.ctl->startProgramApply();
  rig.nextProgramStart.startupGuard = speakerSeed(rig, 0);
  // Done by hand instead of with finishJob, so that the posts can be checked before the guard adds
  // its own.
  rig.host.runJob();
  std::vector<uint32_t> posted = rig.host.posts->take();
  ASSERT_EQ(posted, std::vector<uint32_t>{core::kMessageSwitchResult});
  rig.deliver(posted[0]);
  // The guard's first scan fails; it announces its end with 0x8052.
  bool announced = false;
  // The guard works on its own threads, so the test polls: up to 5000 rounds of at least one
  // millisecond, about five seconds before it gives up.
  for (int i = 0; i < 5000 && !announced; ++i) {
    for (uint32_t m : rig.host.posts->take()) announced = announced || m == core::kMessageGuardStatus;
    if (!announced) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(announced);
  // Counted after the announcement and before the delivery, so the single presentation that
  // follows is due to the guard's status alone.
  const int presents = rig.host.presents;
  rig.deliver(core::kMessageGuardStatus);
  EXPECT_EQ(rig.state.status, "시작 모드 보호 중단 · 장치 확인 실패");
  EXPECT_EQ(rig.host.presents, presents + 1);
  EXPECT_TRUE(contains(rig.records(), "startup.guard.error"));
  // Nothing more is queued: a repeated post changes nothing.
  rig.deliver(core::kMessageGuardStatus);
  EXPECT_EQ(rig.host.presents, presents + 1);
}

// ---- the preview of the settings window ---------------------------------------

uint64_t tinyMechaWord(uint32_t request) { return core::packPreviewWord(0, 1, 0, true, false, false, false, request); }

// The word made by tinyMechaWord unpacks to tiny, top-center and a shown earset button. The theme
// is not in the word: it comes from the second argument, where 1 is mecha-core.
TEST(SwitcherPreview, AWordShowsTheDraftAndIsAcknowledged) {
  Rig rig;
  rig.started();
  rig.ctl->onPreview(tinyMechaWord(1), 1);
  const std::vector<std::string> fx = rig.host.takeEffects();
  EXPECT_TRUE(rig.state.previewMode);
  EXPECT_EQ(rig.state.config.SwitcherSize, "tiny");
  EXPECT_EQ(rig.state.themeName, "mecha-core");
  EXPECT_TRUE(rig.state.config.ShowEarsetButton);
  EXPECT_EQ(rig.state.config.SwitcherPosition, "top-center");
  EXPECT_TRUE(rig.store.saved.empty());  // nothing saved
  EXPECT_TRUE(rig.store.previewWrites.empty());
  EXPECT_TRUE(rig.log.has("switcher.preview size=tiny theme=mecha-core"));
  // Shown first, then restored and acknowledged with the request number.
  ASSERT_GE(fx.size(), 3u);
  // These two come last, so when the settings window gets the number back, the draft is already on
  // screen.
  EXPECT_EQ(std::vector<std::string>(fx.end() - 2, fx.end()), (std::vector<std::string>{"restore", "notify 0x8052 1"}));
  EXPECT_TRUE(contains(fx, "layered"));

  // Request 0 is never acknowledged.
  rig.ctl->onPreview(tinyMechaWord(0), 1);
  EXPECT_FALSE(contains(rig.host.takeEffects(), "notify 0x8052 0"));
}

// When a preview session exists, its whole configuration is used and the word's tiny and
// mecha-core are ignored. The word still supplies the request number 4 for the answer.
TEST(SwitcherPreview, TheSessionWinsOverTheWord) {
  Rig rig;
  rig.started();
  Config draft = testConfig();
  draft.SwitcherTheme = "launcher-gold";
  draft.SwitcherSize = "medium";
  draft.SwitcherPosition = "custom";
  draft.SwitcherX = 77;
  rig.store.preview = draft;
  rig.ctl->onPreview(tinyMechaWord(4), 1);
  EXPECT_EQ(rig.state.themeName, "launcher-gold");
  EXPECT_EQ(rig.state.config.SwitcherSize, "medium");
  EXPECT_EQ(rig.state.config.SwitcherX, 77);
  EXPECT_TRUE(contains(rig.host.takeEffects(), "notify 0x8052 4"));
}

// While previewing, a change made on the switcher belongs to the draft. It goes to the session
// with 0x800b as the notice, and the saved file is left alone until the settings window commits.
TEST(SwitcherPreview, ChangesInThePreviewGoToTheSessionNotTheFile) {
  Rig rig;
  rig.started();
  rig.ctl->onPreview(tinyMechaWord(1), 1);
  rig.host.takeEffects();

  // A drag writes the whole draft with the new corner and tells the settings window.
  rig.ctl->onEnterSizeMove(Rect{100, 200, 300, 80});
  rig.ctl->onExitSizeMove(Rect{150, 260, 300, 80});
  ASSERT_EQ(rig.store.previewWrites.size(), 1u);
  EXPECT_EQ(rig.store.previewWrites[0].SwitcherPosition, "custom");
  EXPECT_EQ(rig.store.previewWrites[0].SwitcherX, 150);
  EXPECT_EQ(rig.store.previewWrites[0].SwitcherY, 260);
  EXPECT_EQ(rig.store.previewWrites[0].SwitcherTheme, "mecha-core");
  EXPECT_TRUE(contains(rig.host.takeEffects(), "notify 0x800b"));
  EXPECT_TRUE(rig.log.has("switcher.preview placement_changed x=150 y=260"));

  // The lock, by the button and by 0x8006, and the options of 0x8007.
  rig.ctl->onCommand(kLockControl);
  EXPECT_TRUE(rig.store.previewWrites.back().SwitcherPositionLocked);
  rig.ctl->onSetPositionLock(false);
  EXPECT_FALSE(rig.store.previewWrites.back().SwitcherPositionLocked);
  // The unlock stores 100, the fake host's live corner, over the 150 from the drag: the fake
  // window does not follow the rectangles passed to onExitSizeMove.
  EXPECT_EQ(rig.store.previewWrites.back().SwitcherX, 100);  // the live corner
  rig.host.takeEffects();
  rig.ctl->onSetWindowOptions(kAlwaysTopOption, true);
  EXPECT_TRUE(rig.store.previewWrites.back().SwitcherAlwaysTop);
  // The session is written and announced before the window's own order is changed.
  EXPECT_EQ(rig.host.takeEffects(), (std::vector<std::string>{"notify 0x800b", "topmost true"}));
  rig.ctl->onSetWindowOptions(kCloseDisabledOption, true);
  EXPECT_TRUE(rig.store.previewWrites.back().DisableSwitcherClose);
  EXPECT_TRUE(contains(rig.host.takeEffects(), "controls 401 402 407 406 404"));
  // The drag, the lock, the unlock and the two options make five writes, one for each change.
  EXPECT_EQ(rig.store.previewWrites.size(), 5u);
  EXPECT_TRUE(rig.store.saved.empty());

  // A failed write is logged and the settings window is not told.
  rig.store.previewWriteError = Error("disk full");
  rig.ctl->onEnterSizeMove(Rect{150, 260, 300, 80});
  rig.ctl->onExitSizeMove(Rect{10, 20, 300, 80});
  EXPECT_TRUE(rig.log.has("switcher.preview placement_write_failed error=\"disk full\""));
  rig.ctl->onCommand(kLockControl);
  EXPECT_TRUE(rig.log.has("switcher.preview lock_write_failed error=\"disk full\""));
  // A notice would make the settings window read a session that lacks the change.
  EXPECT_FALSE(contains(rig.host.takeEffects(), "notify 0x800b"));
}

TEST(SwitcherPreview, OutsideThePreviewTheMessagesSaveNothing) {
  Rig rig;
  rig.started();
  // Set directly so that the next message is a real unlock, which pins the live corner as
  // "custom".
  rig.state.config.SwitcherPositionLocked = true;
  rig.ctl->onSetPositionLock(false);
  EXPECT_EQ(rig.state.config.SwitcherPosition, "custom");
  EXPECT_EQ(rig.state.config.SwitcherX, 100);
  rig.ctl->onSetPositionLock(true);
  rig.ctl->onSetWindowOptions(kAlwaysTopOption, true);
  rig.ctl->onSetWindowOptions(999, true);  // no such option: nothing changes
  EXPECT_TRUE(rig.state.config.SwitcherAlwaysTop);
  // These messages change the working configuration and the window, but write neither the file nor
  // a session. Outside a preview the settings window needs no notice either.
  EXPECT_TRUE(rig.store.saved.empty());
  EXPECT_TRUE(rig.store.previewWrites.empty());
  EXPECT_FALSE(contains(rig.host.takeEffects(), "notify 0x800b"));
}

// During the preview a mode button changes just the picture. After the saved configuration is
// loaded again, the same button must switch for real.
TEST(SwitcherPreview, TheCommittedConfigurationEndsThePreview) {
  Rig rig;
  rig.started();
  rig.ctl->onPreview(tinyMechaWord(1), 1);
  rig.ctl->onCommand(kHeadsetControl);  // the settings window is open: only the picture
  EXPECT_TRUE(rig.requested.empty());
  EXPECT_EQ(rig.state.mode, "headset");
  rig.ctl->onConfigChanged();
  EXPECT_FALSE(rig.state.previewMode);
  EXPECT_EQ(rig.state.themeName, "premium-light");
  EXPECT_EQ(rig.state.config.SwitcherSize, "large");
  // The reload started a read, and until its result is delivered a click would be refused as busy.
  rig.finishJob();  // the mode read of the saved look
  rig.ctl->onCommand(kHeadsetControl);
  rig.finishJob();
  EXPECT_EQ(rig.requested, std::vector<std::string>{"headset"});
}

// If the settings process dies, no commit or cancel will come, and the buttons would stay pictures
// for good. The click finds no settings window, goes back to the saved look, clears the session
// and then carries on as a normal click.
TEST(SwitcherPreview, AStrandedPreviewIsLeftAndTheClickSwitches) {
  Rig rig;
  rig.started();
  rig.ctl->onPreview(tinyMechaWord(1), 1);
  rig.store.preview = rig.state.config;  // the session the dead settings process left
  rig.host.settingsOpen = false;
  rig.ctl->onCommand(kHeadsetControl);
  EXPECT_FALSE(rig.state.previewMode);
  EXPECT_EQ(rig.state.themeName, "premium-light");  // the saved look again
  EXPECT_EQ(rig.store.previewClears, 1);
  EXPECT_TRUE(rig.log.has("switcher.preview stranded settings_window=none"));
  // The oldest job is the switch itself, so leaving the preview this way puts no mode read in
  // front of it.
  rig.finishJob();
  EXPECT_EQ(rig.requested, std::vector<std::string>{"headset"});
  EXPECT_EQ(rig.state.mode, "headset");
}

// A switcher over the real pictures and loader, shown with glass-dock.
class SwitcherRealThemes : public ::testing::Test {
 protected:
  // The controller was built with the fixture, before this configuration was set. That works
  // because it holds the state by reference and loads the theme in prepare.
  void SetUp() override {
    Config config = testConfig();
    config.SwitcherTheme = "glass-dock";
    state.config = config;
    store.loaded = config;
    ASSERT_FALSE(ctl.prepare());
    ctl.onCreate();
    ctl.onShown();
  }
  ScopedLog log;
  FakeSwitcherHost host;
  FakeSwitcherStore store;
  SwitcherState state;
  // Without a workers argument it takes the default ones, so the pictures are really loaded. It is
  // declared last and so destroyed first, while the host, store and state are still there.
  SwitcherController ctl{state, host, store};
};

TEST_F(SwitcherRealThemes, PreviewsDoNotGrowTheState) {
  // Two themes in turn: each preview loads a theme.
  ctl.completeSurfaces();  // as the role does once the start is under way
  // Adds the set kept for going back and the number of queued jobs to the measured sizes. A
  // preview that started a worker would show up in that last number.
  auto heap = [&] {
    return std::vector<int64_t>{state.surfaces->Bytes, state.previousSurfaces ? state.previousSurfaces->Bytes : 0,
                                state.memo.bytes(), state.overlay.bytes(), static_cast<int64_t>(host.jobs.size())};
  };
  auto preview = [&](int i) {
    const int theme = i % 2 ? 1 : 0;  // mecha-core, glass-dock
    // The size index runs through 0 to 3 while the theme alternates. The request number starts at
    // 1, because 0 is not acknowledged.
    ctl.onPreview(core::packPreviewWord(i % 4, 1, 0, false, false, false, false, static_cast<uint32_t>(i + 1)), theme);
    host.takeEffects();
  };
  for (int i = 0; i < 4; ++i) preview(i);
  // Measured after the preview with i = 3, which is size 3 with mecha-core. The last one, i = 203,
  // also has 203 % 4 = 3 and an odd index, so both measurements see the same look and can be
  // compared exactly.
  const std::vector<int64_t> warm = heap();
  for (int i = 4; i < 204; ++i) preview(i);
  EXPECT_EQ(heap(), warm);
  EXPECT_TRUE(state.previewMode);
}

// Two sets are held, the current and the previous one. Going back swaps them without loading, and
// a third theme pushes out the older one.
TEST_F(SwitcherRealThemes, GoingBackToTheThemeBeforeLoadsNothing) {
  // Themes previewed in turn at one size.
  const auto glass = state.surfaces;
  auto preview = [&](int theme, uint32_t request) {
    // The size index is 3 in every call, so the theme is the only thing that changes between the
    // sets.
    ctl.onPreview(core::packPreviewWord(3, 1, 0, false, false, false, false, request), theme);
    host.takeEffects();
    return state.surfaces;
  };
  // Counts real loads from the log. The fixture's own start accounts for the first, so the count
  // is 2 after mecha-core.
  auto loads = [&] {
    int n = 0;
    for (const std::string& l : log.lines()) n += l.starts_with("theme.surface loaded ") ? 1 : 0;
    return n;
  };
  const auto mecha = preview(1, 1);
  EXPECT_NE(mecha, glass);
  EXPECT_EQ(loads(), 2);
  EXPECT_EQ(preview(0, 2), glass);  // the set before, taken back as it was
  EXPECT_EQ(preview(1, 3), mecha);
  EXPECT_EQ(loads(), 2);
  EXPECT_EQ(state.themeName, "mecha-core");
  // A third theme drops the oldest; the face of the new set is what is shown.
  const auto premium = preview(2, 4);
  EXPECT_EQ(loads(), 3);
  // premium-light is now current and mecha-core previous, so the first glass-dock set was dropped
  // and the next step has to load a new one.
  EXPECT_EQ(state.previousSurfaces, mecha);
  EXPECT_NE(preview(0, 5), glass);
  EXPECT_EQ(loads(), 4);
  EXPECT_EQ(state.previousSurfaces, premium);
  // The face composed after a swap is the one a fresh load gives.
  const std::vector<uint8_t> shown = ctl.composeFace().pixels;
  SwitcherState fresh;
  // The same configuration, mode and status, since the face depends on them as well. With those
  // equal, a difference in the pixels could only come from the swapped set or a stale cache.
  fresh.config = state.config;
  fresh.config.SwitcherTheme = "glass-dock";
  fresh.mode = state.mode;
  fresh.status = state.status;
  FakeSwitcherHost freshHost;
  SwitcherController freshCtl(fresh, freshHost, store);
  ASSERT_FALSE(freshCtl.prepare());
  // A swap to premium-light and back, so the face compared next comes from a set that was put
  // aside and taken up again.
  EXPECT_EQ(preview(2, 6), premium);
  EXPECT_EQ(preview(0, 7), state.surfaces);
  EXPECT_EQ(ctl.composeFace().pixels, shown);
  EXPECT_EQ(freshCtl.composeFace().pixels, shown);
}

}  // namespace
}  // namespace tonvari::switcher
