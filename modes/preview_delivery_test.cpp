/*
 * Checks how a preview travels from control values to the session and the posted window message,
 * and what happens when no switcher runs or a step fails. The fixture replaces config loading,
 * launching, the worker and the sleep with recorders, while windows and messages live in a
 * simulated seat. A queued worker job runs only when a test calls it, on the test's own thread, so
 * the waiting takes no real time.
 */
#include "modes/preview_delivery.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "config/preview_session.h"
#include "core/preview_channel.h"
#include "core/test_support.h"
#include "core/window_messages.h"
#include "platform/sim/seat.h"

namespace tonvari::modes {
namespace {

using core::testing::linesIn;

// A simulated seat with a temporary folder of its own and recorded launches
// and workers.
class PreviewDeliveryTest : public ::testing::Test {
 protected:
  // Must stay the first member: the three variables below take their path from it, and members are
  // initialized in declaration order.
  core::testing::LogFixture log;
  core::testing::ScopedEnv tmpdir{"TMPDIR", log.dir().path().c_str()};
  core::testing::ScopedEnv tmp{"TMP", log.dir().path().c_str()};
  core::testing::ScopedEnv temp{"TEMP", log.dir().path().c_str()};
  Config saved = defaultConfig();
  std::vector<std::string> launches;
  // Empty means the launch succeeds. A test sets it to make launchSelf fail, and the attempt is
  // still recorded in launches.
  Error launchError;
  std::deque<std::function<void()>> jobs;
  int sleeps = 0;
  // Runs inside the fake sleep, after the count goes up, so a test can change the seat between two
  // looks of the worker.
  std::function<void()> onSleep;
  PreviewRequests requests;

  PreviewDeliverySeams seams() {
    PreviewDeliverySeams s;
    s.loadSaved = [this] { return saved; };
    s.launchSelf = [this](const std::string& a) {
      launches.push_back(a);
      return launchError;
    };
    // The job is only stored and success reported, so a test can check the state before delivery
    // and then run the job itself.
    s.startWorker = [this](std::function<void()> job) {
      jobs.push_back(std::move(job));
      return Error();
    };
    s.sleep = [this](int64_t ms) {
      EXPECT_EQ(ms, 50);
      sleeps++;
      if (onSleep) onSleep();
    };
    return s;
  }

  // Controls with mostly non-default values, so a draft that ignored them would show. The spaces
  // around 30 check that the guard text is trimmed, and positionPicked stays false, which lets a
  // custom position in the session win over row 2.
  static PreviewControls tinyMecha() {
    PreviewControls c;
    c.sizeIndex = 0;   // tiny
    c.themeIndex = 1;  // mecha-core
    c.positionIndex = 2;
    c.startupMode = "headset";
    c.guardSecondsText = " 30 ";
    c.earset = true;
    c.speakerModeIndex = 2;
    return c;
  }

  // Returns a copy of the messages posted so far, so later posts don't change a list already
  // taken.
  static std::vector<sim::PostedMessage> messages() {
    return sim::withSeat([](sim::Seat& s) { return s.messages; });
  }
};

TEST_F(PreviewDeliveryTest, WritesTheDraftAndPostsTheWordToTheSwitcher) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("windows");
  const uintptr_t switcher = sim::addWindow("TonvariDockV1");
  // No control sets a profile, so finding this one in the draft shows that the draft starts from
  // the saved configuration.
  saved.Profiles["speaker"] = Profile{};
  Result<PreviewSent> sent = notifySwitcherPreview(tinyMecha(), requests, seams());
  ASSERT_TRUE(sent.ok()) << sent.error().text();
  EXPECT_EQ(sent->request, 1u);
  EXPECT_FALSE(sent->started);

  std::optional<Config> draft = readPreviewSession();
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->SwitcherSize, "tiny");
  EXPECT_EQ(draft->SwitcherTheme, "mecha-core");
  EXPECT_EQ(draft->SwitcherPosition, "top-right");
  EXPECT_EQ(draft->StartupMode, "headset");
  EXPECT_EQ(draft->StartupModeGuardSeconds, 30);
  EXPECT_EQ(draft->UserSpeakerMode, "usb");
  EXPECT_TRUE(draft->ShowEarsetButton);
  EXPECT_EQ(draft->Profiles.count("speaker"), 1u);  // the rest of the saved configuration

  const std::vector<sim::PostedMessage> m = messages();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].window, switcher);
  EXPECT_EQ(m[0].message, core::kMessagePreview);
  // The theme travels outside the packed word, in lparam: row 1 is mecha-core.
  EXPECT_EQ(m[0].lparam, 1);
  const core::PreviewWord w = core::unpackPreviewWord(m[0].wparam);
  // Size row 0, position row 2 and speaker mode 2, then the earset flag, the three window flags
  // left off, and request 1.
  EXPECT_EQ(w, (core::PreviewWord{0, 2, 2, true, false, false, false, 1}));
  // The switcher is restored once, after the post went through.
  EXPECT_EQ(sim::withSeat([&](sim::Seat& s) { return s.windows[switcher].restoreCount; }), 1);

  // The next preview carries the next number.
  ASSERT_TRUE(notifySwitcherPreview(tinyMecha(), requests, seams()).ok());
  // The number comes from the shared requests object, so the same one has to be passed to each
  // call.
  EXPECT_EQ(core::unpackPreviewWord(messages().back().wparam).request, 2u);
}

TEST_F(PreviewDeliveryTest, ListsWithoutSelectionFallBack) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("windows");
  sim::addWindow("TonvariDockV1");
  PreviewControls none;  // every list without a selection
  ASSERT_TRUE(notifySwitcherPreview(none, requests, seams()).ok());
  std::optional<Config> draft = readPreviewSession();
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->SwitcherSize, "small");
  EXPECT_EQ(draft->SwitcherTheme, "glass-dock");
  EXPECT_EQ(draft->SwitcherPosition, "top-center");
  EXPECT_EQ(draft->UserSpeakerMode, "auto");
  const core::PreviewWord w = core::unpackPreviewWord(messages().back().wparam);
  // The word holds the rows of the fallback values, not the -1 of the controls: small and
  // top-center are both row 1, and auto is 0.
  EXPECT_EQ(w, (core::PreviewWord{1, 1, 0, false, false, false, false, 1}));
}

TEST_F(PreviewDeliveryTest, TheDraggedPositionStaysUntilAPositionIsPicked) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("windows");
  sim::addWindow("TonvariDockV1");
  // Stands for a session in which the switcher was dragged; the coordinates differ from each other
  // so a swap would show.
  Config dragged = defaultConfig();
  dragged.SwitcherPosition = "custom";
  dragged.SwitcherX = 640;
  dragged.SwitcherY = 12;
  ASSERT_FALSE(writePreviewSession(dragged));

  Result<PreviewSent> kept = notifySwitcherPreview(tinyMecha(), requests, seams());
  ASSERT_TRUE(kept.ok());
  EXPECT_TRUE(kept->positionCustom);
  // The controls asked for row 2, but the session's custom position replaced it, and custom is row
  // 6.
  EXPECT_EQ(kept->positionIndex, 6);
  EXPECT_EQ(readPreviewSession()->SwitcherX, 640);
  EXPECT_EQ(core::unpackPreviewWord(messages().back().wparam).positionIndex, 6);

  PreviewControls picked = tinyMecha();
  // With a picked position the session isn't consulted, so row 2 of the controls, top-right,
  // replaces the custom position.
  picked.positionPicked = true;
  Result<PreviewSent> moved = notifySwitcherPreview(picked, requests, seams());
  ASSERT_TRUE(moved.ok());
  EXPECT_FALSE(moved->positionCustom);
  EXPECT_EQ(readPreviewSession()->SwitcherPosition, "top-right");
}

TEST_F(PreviewDeliveryTest, ErrorsSendNothing) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("windows");
  sim::addWindow("TonvariDockV1");
  PreviewControls bad = tinyMecha();
  // One above the upper limit of 120, so the parse fails while the draft is built, before anything
  // is written.
  bad.guardSecondsText = "121";
  Result<PreviewSent> r = notifySwitcherPreview(bad, requests, seams());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(), "시작 모드 보호 시간은 0~120초의 정수로 입력하세요. 0초는 보호하지 않습니다.");
  EXPECT_FALSE(readPreviewSession());
  EXPECT_TRUE(messages().empty());
  // The number is raised only after the session has been written, so a rejected draft uses none.
  EXPECT_EQ(requests.last, 0u);
}

TEST_F(PreviewDeliveryTest, WithoutASwitcherOneStartsInThePreviewRole) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("windows");
  Result<PreviewSent> sent = notifySwitcherPreview(tinyMecha(), requests, seams());
  ASSERT_TRUE(sent.ok());
  EXPECT_TRUE(sent->started);
  EXPECT_EQ(launches, std::vector<std::string>{"--preview"});
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_TRUE(readPreviewSession());  // the new switcher reads it at start

  // Its window appears after a few looks; the worker then delivers.
  uintptr_t switcher = 0;
  // The first look has no pause before it, so a window added during the third sleep is found by
  // the fourth look.
  onSleep = [&] {
    if (sleeps == 3) switcher = sim::addWindow("TonvariDockV1");
  };
  jobs.front()();
  EXPECT_EQ(sleeps, 3);
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0].window, switcher);
  EXPECT_EQ(core::unpackPreviewWord(messages()[0].wparam).request, 1u);
}

TEST_F(PreviewDeliveryTest, ASwitcherThatNeverAppearsIsLogged) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("windows");
  ASSERT_TRUE(notifySwitcherPreview(tinyMecha(), requests, seams()).ok());
  jobs.front()();
  // One less than the number of looks, because the first is made without sleeping.
  EXPECT_EQ(sleeps, 199);  // 200 looks, 50 ms apart
  const std::vector<std::string> lines = linesIn(log.logPath());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "switcher.preview target_not_found");

  // The window is still absent, so the second preview tries to launch again and returns that error
  // without queuing another worker.
  launchError = Error("no such file");
  Result<PreviewSent> failed = notifySwitcherPreview(tinyMecha(), requests, seams());
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(linesIn(log.logPath()).back(), "switcher.preview launch_failed error=\"no such file\"");
}

TEST_F(PreviewDeliveryTest, CommittingEndsThePreview) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("windows");
  ASSERT_FALSE(writePreviewSession(defaultConfig()));
  // The session is removed before the window is looked up, so it goes even when nobody can be
  // told.
  notifyCommittedSwitcherConfigChanged();  // no switcher: only the file goes
  EXPECT_FALSE(readPreviewSession());
  EXPECT_TRUE(messages().empty());
  const uintptr_t switcher = sim::addWindow("TonvariDockV1");
  notifyCommittedSwitcherConfigChanged();
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0].window, switcher);
  EXPECT_EQ(messages()[0].message, core::kMessageConfigChanged);
}

TEST_F(PreviewDeliveryTest, UnlockingRecordsTheSwitchersCornerAsTheSwitcherSeesIt) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("windows");
  saved.SwitcherPositionLocked = true;
  saved.SwitcherPosition = "bottom-left";
  // No switcher: unlocked at the saved coordinates.
  Result<int> row = settingsUnlockPosition(seams());
  ASSERT_TRUE(row.ok());
  // There is no session yet, so the saved bottom-left configuration is the base, and the result is
  // the row of custom in the position list.
  EXPECT_EQ(*row, 6);
  EXPECT_FALSE(readPreviewSession()->SwitcherPositionLocked);
  EXPECT_EQ(readPreviewSession()->SwitcherPosition, "custom");

  const uintptr_t switcher = sim::addWindow("TonvariDockV1");
  // Left, top, right, bottom: the draft should take 1200 and 30 and ignore the other two.
  sim::withSeat([&](sim::Seat& s) { s.windows[switcher].rect = std::array<int32_t, 4>{1200, 30, 1600, 160}; });
  Config session = defaultConfig();
  session.SwitcherTheme = "premium-light";  // the session wins over the saved configuration
  session.SwitcherPositionLocked = true;
  ASSERT_FALSE(writePreviewSession(session));
  ASSERT_TRUE(settingsUnlockPosition(seams()).ok());
  std::optional<Config> draft = readPreviewSession();
  EXPECT_EQ(draft->SwitcherTheme, "premium-light");
  EXPECT_EQ(draft->SwitcherX, 1200);
  EXPECT_EQ(draft->SwitcherY, 30);
  EXPECT_FALSE(draft->SwitcherPositionLocked);
  // The coordinates alone would look the same in either DPI context, so the seat's call record
  // shows which one was asked for.
  const std::vector<std::string> calls = sim::withSeat([](sim::Seat& s) { return s.calls; });
  EXPECT_NE(std::find(calls.begin(), calls.end(), "LiveWindowRect unaware"), calls.end());
}

}  // namespace
}  // namespace tonvari::modes
