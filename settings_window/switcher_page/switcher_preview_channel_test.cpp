/*
 * Runs the settings controller and the switcher's preview channel together and checks both ends of
 * their exchange. An edit enters through the fake view and onCommand, and comes out as a rewritten
 * preview session and a message posted to the simulated switcher window. The way back is played by
 * hand: a test rewrites the session or calls onMessage as the switcher would. SetUp builds the
 * objects; a test then creates the window, with or without a switcher present, before it sends any
 * edit.
 */
#include "settings_window/switcher_page/switcher_preview_channel.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/preview_session.h"
#include "core/preview_channel.h"
#include "core/test_support.h"
#include "core/window_messages.h"
#include "platform/sim/seat.h"
#include "settings_window/frame/control_ids.h"
#include "settings_window/frame/fake_settings_view.h"
#include "settings_window/frame/settings_controller.h"

namespace tonvari::settings_window {
namespace {

using testing::FakeSettingsView;

// The settings window over the real preview channel on a simulated seat: its
// own temporary folder for the preview session, a recorded start of the
// preview role, and a switcher window whose posted messages are read back.
class SettingsPreview : public ::testing::Test {
 protected:
  // Stays the first member: members are initialized in declaration order, and the three variables
  // below take their value from its folder.
  core::testing::LogFixture log;
  core::testing::ScopedEnv tmpdir{"TMPDIR", log.dir().path().c_str()};
  core::testing::ScopedEnv tmp{"TMP", log.dir().path().c_str()};
  core::testing::ScopedEnv temp{"TEMP", log.dir().path().c_str()};
  Config saved = defaultConfig();
  std::vector<std::string> launches;
  // Worker jobs wait here until a test runs them, so that delivery to a switcher that starts late
  // happens at a known moment on the test's own thread.
  std::deque<std::function<void()>> jobs;
  SettingsState state;
  FakeSettingsView view;
  UnavailableStoreActions store;
  // Declared before ctl, which is built over *channel, so the controller is destroyed first.
  std::unique_ptr<SwitcherPreviewChannel> channel;
  std::unique_ptr<SettingsController> ctl;
  uintptr_t switcher = 0;

  void SetUp() override {
    modes::PreviewDeliverySeams seams;
    // Reads `saved` at the time of the call, so a test may change it after SetUp. state.config is
    // a copy made below and then has to be set again as well.
    seams.loadSaved = [this] { return saved; };
    seams.launchSelf = [this](const std::string& a) {
      launches.push_back(a);
      return Error();
    };
    seams.startWorker = [this](std::function<void()> job) {
      jobs.push_back(std::move(job));
      return Error();
    };
    // Waits between delivery attempts take no time.
    seams.sleep = [](int64_t) {};
    channel = std::make_unique<SwitcherPreviewChannel>(seams);
    state.config = saved;
    SettingsServices s;
    s.loadConfig = [this] { return saved; };
    s.locationText = [] { return std::string("설정 폴더"); };
    s.engineAvailable = [] { return false; };
    s.loadRule = [] { return MachineOverrideLookup(); };
    ctl = std::make_unique<SettingsController>(state, view, store, *channel, s);
    // Wired last, since the callback uses ctl.
    view.notify = [this](int id, int code) { ctl->onCommand(id, code); };
  }

  // The window is added before onCreate, so a switcher is there from the first preview on. The
  // messages are cleared afterwards, so that counts and indexes in the tests start at the first
  // edit.
  void createWithSwitcher() {
    switcher = sim::addWindow("TonvariDockV1");
    ASSERT_FALSE(ctl->onCreate());
    sim::withSeat([](sim::Seat& s) { s.messages.clear(); });
  }
  // The user picks a row of a list.
  void pick(int id, int row) {
    // The row is set before the command goes out, as with a real list: whoever handles the command
    // reads the new selection.
    view.comboSelect(id, row);
    ctl->onCommand(id, notify::kSelChange);
  }
  void click(int id, bool on) {
    view.setChecked(id, on);
    ctl->onCommand(id, notify::kClicked);
  }
  // Returns a copy, so a count taken from it stays fixed while later edits post more messages.
  static std::vector<sim::PostedMessage> messages() {
    return sim::withSeat([](sim::Seat& s) { return s.messages; });
  }
  std::string status() const { return view.text(ids::kStatusLog); }
};

// Two picks make two requests, numbered 1 and 2. The second message was caused by the theme, yet
// its word also holds size index 0 from the first pick: a preview carries the whole draft, not
// just the last change.
TEST_F(SettingsPreview, PickingSizeAndThemeShowsTheDraftAndTheAcknowledgementIsReported) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("windows");
  createWithSwitcher();
  pick(ids::kSize, 0);   // 초소형
  pick(ids::kTheme, 1);  // 메카 코어
  std::optional<Config> draft = readPreviewSession();
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->SwitcherSize, "tiny");
  EXPECT_EQ(draft->SwitcherTheme, "mecha-core");
  const std::vector<sim::PostedMessage> m = messages();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[1].window, switcher);
  EXPECT_EQ(m[1].message, core::kMessagePreview);
  EXPECT_EQ(m[1].lparam, 1);
  const core::PreviewWord w = core::unpackPreviewWord(m[1].wparam);
  EXPECT_EQ(w.sizeIndex, 0);
  EXPECT_EQ(w.request, 2u);
  EXPECT_EQ(channel->lastPreviewToken(), 2u);

  // Only the last request's acknowledgement counts.
  const std::string before = status();
  // Request 1 has been overtaken by request 2, so its late acknowledgement must leave the status
  // line alone.
  ctl->onMessage(core::kMessagePreviewShown, 1);
  EXPECT_EQ(status(), before);
  ctl->onMessage(core::kMessagePreviewShown, 2);
  EXPECT_EQ(status(), "편집 내용을 실제 전환 창에 표시했습니다 · 저장/서버 전송/장치 적용 없음");

  // Window options travel in the word; a bad guard text sends nothing.
  click(ids::kAlwaysTop, true);
  EXPECT_TRUE(core::unpackPreviewWord(messages().back().wparam).alwaysTop);
  EXPECT_EQ(status(), "현재 선택한 설정 미리보기 · 저장 버튼으로 확정하세요");
  const size_t sent = messages().size();
  // The text is not a number, so the theme pick after it fails before anything is posted. The
  // session therefore still holds the theme of row 1, although the list already stands on row 2.
  view.setText(ids::kGuardSeconds, "열");
  pick(ids::kTheme, 2);
  EXPECT_EQ(messages().size(), sent);
  // A position of 0 from rfind means the status starts with this text; the reason that follows is
  // left open.
  EXPECT_EQ(status().rfind("미리보기 표시 실패 · 편집 내용 유지: ", 0), 0u) << status();
  EXPECT_EQ(readPreviewSession()->SwitcherTheme, "mecha-core");  // the last draft stays shown
}

TEST_F(SettingsPreview, ADraggedSwitcherFlowsBackAndStaysUntilARowIsPicked) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("windows");
  createWithSwitcher();
  pick(ids::kTheme, 1);
  // The previewed switcher was dragged and locked: it rewrote the session.
  Config dragged = *readPreviewSession();
  dragged.SwitcherPosition = "custom";
  dragged.SwitcherX = 640;
  dragged.SwitcherY = 12;
  dragged.SwitcherPositionLocked = true;
  ASSERT_FALSE(writePreviewSession(dragged));
  // The message is what tells the window of the drag. From then on the session's corner belongs to
  // this draft, which the next steps rely on.
  ctl->onMessage(core::kMessagePreviewStateChanged, 0);
  EXPECT_EQ(view.comboSelection(ids::kPosition), 6);  // 사용자 지정 (드래그 위치)
  EXPECT_TRUE(view.checked(ids::kPositionLocked));
  EXPECT_TRUE(state.draftChanged);

  // Another edit keeps the dragged corner, also one the window has not
  // heard of yet: the list follows the draft to "custom".
  dragged.SwitcherX = 700;
  ASSERT_FALSE(writePreviewSession(dragged));
  // Puts the list on row 4 without a command and without the picked mark. The size edit below then
  // has to keep the session's corner (x 700) and bring the list back to row 6, by way of the row
  // notifyPreview writes into the draft.
  view.comboSelect(ids::kPosition, 4);
  state.positionPicked = false;
  pick(ids::kSize, 2);
  EXPECT_EQ(view.comboSelection(ids::kPosition), 6);
  std::optional<Config> draft = readPreviewSession();
  EXPECT_EQ(draft->SwitcherPosition, "custom");
  EXPECT_EQ(draft->SwitcherX, 700);
  EXPECT_EQ(draft->SwitcherSize, "medium");
  // A row picked in the list wins, and the picked mark is cleared once sent.
  pick(ids::kPosition, 3);
  EXPECT_EQ(readPreviewSession()->SwitcherPosition, "bottom-left");
  EXPECT_FALSE(state.positionPicked);
  EXPECT_EQ(view.comboSelection(ids::kPosition), 3);
}

TEST_F(SettingsPreview, ACornerLeftInTheSessionByAnotherWindowIsNotTheDrafts) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("windows");
  // Both copies are set: `saved` is what the services return later, state.config was already
  // filled by SetUp.
  saved.SwitcherPosition = "top-right";
  state.config = saved;
  createWithSwitcher();
  // A session this window never wrote nor heard of: a killed window's, or
  // a switcher's still in the preview role.
  Config stale = saved;
  stale.SwitcherPosition = "custom";
  ASSERT_FALSE(writePreviewSession(stale));
  // No drag was reported, so previewControlsOf sends the position as picked (not picked, but not
  // dragged either, gives true). Row 2 therefore wins over the "custom" left in the session.
  pick(ids::kSize, 2);
  EXPECT_EQ(view.comboSelection(ids::kPosition), 2);  // 화면 위 · 오른쪽
  EXPECT_EQ(readPreviewSession()->SwitcherPosition, "top-right");
  EXPECT_FALSE(state.positionDragged);
}

TEST_F(SettingsPreview, UnlockingTakesTheSwitchersCornerAndSendsAPreview) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("windows");
  createWithSwitcher();
  // The corner expected below is the left and top of this rectangle: x 900, y 40.
  sim::withSeat([&](sim::Seat& s) { s.windows[switcher].rect = std::array<int32_t, 4>{900, 40, 1200, 120}; });
  click(ids::kPositionLocked, true);
  // Moves the list away from "custom" first, so that row 6 at the end can only come from the
  // unlock.
  pick(ids::kPosition, 0);
  click(ids::kPositionLocked, false);
  EXPECT_EQ(view.comboSelection(ids::kPosition), 6);
  std::optional<Config> draft = readPreviewSession();
  ASSERT_TRUE(draft);
  EXPECT_FALSE(draft->SwitcherPositionLocked);
  EXPECT_EQ(draft->SwitcherPosition, "custom");
  EXPECT_EQ(draft->SwitcherX, 900);
  EXPECT_EQ(draft->SwitcherY, 40);
  const core::PreviewWord w = core::unpackPreviewWord(messages().back().wparam);
  EXPECT_EQ(w.positionIndex, 6);
  EXPECT_FALSE(w.positionLocked);
}

TEST_F(SettingsPreview, ClosingTheWindowEndsThePreview) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("windows");
  createWithSwitcher();
  pick(ids::kSize, 0);
  ASSERT_TRUE(readPreviewSession());
  // Closing does both halves: the session is gone, and the last message tells the switcher to read
  // the committed configuration again.
  ctl->onDestroy();
  EXPECT_FALSE(readPreviewSession());
  EXPECT_EQ(messages().back().window, switcher);
  EXPECT_EQ(messages().back().message, core::kMessageConfigChanged);
}

TEST_F(SettingsPreview, WithoutASwitcherOneStartsInThePreviewRoleAndGetsTheDraft) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("windows");
  ASSERT_FALSE(ctl->onCreate());
  pick(ids::kTheme, 1);
  ASSERT_EQ(launches, std::vector<std::string>{"--preview"});
  ASSERT_EQ(jobs.size(), 1u);
  // The window appears only after the launch was recorded and the job queued, as with a program
  // that needs time to start. Running the job then delivers the draft under the latest request
  // number.
  switcher = sim::addWindow("TonvariDockV1");
  jobs.front()();
  ASSERT_FALSE(messages().empty());
  EXPECT_EQ(messages().back().window, switcher);
  EXPECT_EQ(messages().back().message, core::kMessagePreview);
  EXPECT_EQ(core::unpackPreviewWord(messages().back().wparam).request, channel->lastPreviewToken());
}

}  // namespace
}  // namespace tonvari::settings_window
