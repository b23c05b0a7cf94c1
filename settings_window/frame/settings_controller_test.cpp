/*
 * Drives a SettingsController without real windows, a device or a store, and checks what it asks
 * of its view, store and preview channel. The shared fixture joins the controller to recording
 * fakes: a test first fills the configuration, rule or refusals, then calls create(), which reads
 * them, and then sends commands, messages or a close. The fake view returns its notifications to
 * the controller, so program writes travel the same path as user input. Results are read back from
 * the fake view, the state and the fakes' counters. The surface tests partly call the scaling,
 * scrolling and fitting functions directly, with numbers worked out by hand.
 */
#include "settings_window/frame/settings_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "core/window_messages.h"
#include "settings_window/frame/fake_settings_view.h"
#include "support/utf.h"

namespace tonvari::settings_window {
namespace {

using testing::FakeSettingsView;

// A preview channel that records what the window asks.
class FakePreview final : public SettingsPreviewChannel {
 public:
  // Returned by each notifyPreview call; an empty Error means the preview was shown.
  Error previewError;
  // Empty until a test sets it, which stands for no preview session to take over.
  std::optional<Config> session;
  // A shown message counts only when its wParam equals this number.
  uint64_t token = 0;
  int previews = 0, committed = 0, closed = 0;
  Error notifyPreview(SwitcherDraft&) override {
    ++previews;
    return previewError;
  }
  Error unlockPosition(SwitcherDraft& d) override {
    // Row 6 is the "custom" row of the position combo; the controller has to carry it from the
    // draft back into the control.
    d.positionRow = 6;
    return Error();
  }
  std::optional<Config> readPreviewSession() override { return session; }
  uint64_t lastPreviewToken() const override { return token; }
  void committedConfigChanged() override { ++committed; }
  void settingsClosed() override { ++closed; }
};

// No store, but a count of the waits ended.
class CountingStore final : public SettingsStoreActions {
 public:
  // Raised by abortWaits alone, so it tells a close that gave up a store wait from an ordinary
  // one.
  int aborts = 0;
  bool verified() const override { return false; }
  OperationResult saveToStore(const StoreSaveRequest&) override { return {"", Error("no store")}; }
  OperationResult reloadFromStore() override { return {"", Error("no store")}; }
  OperationResult clearCurrentRule() override { return {"", Error("no store")}; }
  void abortWaits() override { ++aborts; }
};

// Every theme picture a fully transparent 4 x 2 one.
class TransparentPictures final : public ThemePictures {
 public:
  Result<SettingsRaster> loadPicture(std::string_view) override {
    SettingsRaster r;
    r.width = 4;
    r.height = 2;
    // Four bytes per BGRA pixel, 4 pixels per row, 2 rows: 32 zero bytes, so the alpha is zero as
    // well.
    r.bgra.assign(4 * 4 * 2, 0);
    return r;
  }
};

// The controller holds references to the members above it, so it is declared last and destroyed
// first. The service functions and the notification hook capture this object's address, so a
// Window must stay where it was built.
struct Window {
  TransparentPictures pictures;
  SettingsState state;
  FakeSettingsView view;
  CountingStore store;
  FakePreview preview;
  MachineOverrideLookup rule;
  std::unique_ptr<SettingsController> ctl;

  explicit Window(Config config = Config(), bool engine = false) {
    state.config = std::move(config);
    SettingsServices s;
    // Reads the field at the time of the call: a test that changes state.config later also changes
    // what a load returns.
    s.loadConfig = [this] { return state.config; };
    s.locationText = [] { return std::string("설정 폴더: C:\\Varno\\Settings\r\n두 번째 줄"); };
    s.engineAvailable = [engine] { return engine; };
    // Also read at the time of the call, which lets a test fill in the rule after building the
    // fixture, as long as it does so before create().
    s.loadRule = [this] { return rule; };
    s.pictures = &pictures;
    ctl = std::make_unique<SettingsController>(state, view, store, preview, s);
    // Closes the loop a real window has, where a control notifies its parent. Without it the tests
    // could not tell whether the controller keeps its own writes from counting as edits.
    view.notify = [this](int id, int code) { ctl->onCommand(id, code); };
  }
  Error create() { return ctl->onCreate(); }
  std::string status() const { return view.text(ids::kStatusLog); }
};

// Works on a copy, so the caller's list keeps its order for later order checks.
std::vector<int> sorted(std::vector<int> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST(SettingsCreation, EveryControlAndItsInitialValues) {
  Config c;
  c.StartupModeGuardSeconds = 45;
  c.StartupMode = "headset";
  c.SwitcherPosition = "bottom-right";
  c.SwitcherSize = "huge";  // unknown: "small"
  c.SwitcherTheme = "launcher-gold";
  c.UserSpeakerMode = "usb";
  c.SwitcherAlwaysTop = true;
  c.ShowEarsetButton = true;
  c.AutoStart = true;
  Window w(c);
  ASSERT_FALSE(w.create());
  EXPECT_EQ(w.view.controls.size(), settingsControls(false).size());
  // Without the engine the control table is shorter, and this button is one that is not created at
  // all rather than merely disabled.
  EXPECT_FALSE(w.view.exists(206));
  EXPECT_EQ(w.view.text(327), "45");
  EXPECT_TRUE(w.view.checked(303));
  EXPECT_FALSE(w.view.checked(302));
  // Combos are checked by row: bottom-right is row 5 here, and other tests find top-right at row 2
  // and custom at row 6.
  EXPECT_EQ(w.view.comboSelection(306), 5);
  EXPECT_EQ(w.view.comboSelection(311), 1);
  EXPECT_EQ(w.view.comboSelection(312), 5);
  EXPECT_EQ(w.view.comboSelection(310), 2);
  EXPECT_EQ(w.view.comboSelection(316), 0);
  EXPECT_EQ(w.view.at(6233).rows.size(), 3u);
  EXPECT_EQ(w.view.at(6210).limit, 3);
  EXPECT_EQ(w.view.trackPos(6205), 50);
  EXPECT_TRUE(w.view.checked(301));  // AutoStart, ApplyOnStart unset
  EXPECT_TRUE(w.view.checked(320));
  EXPECT_TRUE(w.view.enabled(320));
  EXPECT_EQ(w.view.text(204), "검색 중...");
  EXPECT_EQ(w.status(), kScanningStatus);
  // Creation itself reports the committed configuration to the preview channel, exactly once.
  EXPECT_EQ(w.preview.committed, 1);
  // Writing the edits raised their notifications, which are no edits.
  EXPECT_FALSE(w.state.draftChanged);
  EXPECT_EQ(w.state.editGeneration, 0u);
}

TEST(SettingsCreation, LoadErrorRuleAndOldTheme) {
  Config c;
  c.loadError = Error("깨진 파일");
  c.ApplyOnStart = true;
  c.SwitcherTheme = "classic";
  Window w(c, true);
  w.rule.found = true;
  w.rule.path = "/s/MachineOverrides/PC-7.json";
  w.rule.rule.Enabled = true;
  w.rule.rule.TargetMode = "IP";
  w.rule.rule.TargetValues = {"10.0.0.1", "10.0.0.2"};
  ASSERT_FALSE(w.create());
  EXPECT_FALSE(w.view.checked(301));
  EXPECT_TRUE(w.view.checked(314));
  // The "IP" target mode is row 2; with no rule found the same combo stands at row 0.
  EXPECT_EQ(w.view.comboSelection(316), 2);
  // The list of targets becomes one edit text, joined by a comma and a space.
  EXPECT_EQ(w.view.text(317), "10.0.0.1, 10.0.0.2");
  EXPECT_EQ(w.state.currentRulePath, "/s/MachineOverrides/PC-7.json");
  // A theme outside the known ones clears the box, disables it and replaces its caption, so the
  // user sees why it cannot be ticked.
  EXPECT_FALSE(w.view.checked(320));
  EXPECT_FALSE(w.view.enabled(320));
  EXPECT_EQ(w.view.text(320), "이어셋 사용 불가 (예전 테마)");
  EXPECT_TRUE(w.view.exists(206) && w.view.exists(207));
}

TEST(SettingsCreation, ARefusedTrackbarFailsTheWindow) {
  Window w;
  // The fake view declines to create this one id. A single refused control is enough for onCreate
  // to return an error, which keeps the window from being created.
  w.view.refuseCreate = {6203};
  Error e = w.create();
  ASSERT_TRUE(e);
  EXPECT_EQ(e.text(), "볼륨 슬라이더 생성 실패");
}

TEST(SettingsPages, ExactlyThePageControlsAreVisible) {
  for (bool rule : {false, true}) {
    Window w(Config(), true);
    if (rule) {
      w.rule.found = true;
      w.rule.rule.Enabled = true;
      w.rule.path = "/r.json";
    }
    ASSERT_FALSE(w.create());
    // Creation already shows page 0, so it comes last here; that way each click changes the page.
    for (int page : {1, 2, 0}) {
      // The page buttons have consecutive ids, so page 2 is button 323.
      w.ctl->onCommand(321 + page, notify::kClicked);
      std::vector<int> expected = settingsTabControls(page, true);
      expected.insert(expected.end(), {321, 322, 323});
      // Page 1 is the one page without the status log.
      if (page != 1) expected.push_back(ids::kStatusLog);
      if (page == 2) expected.push_back(ids::kLocationText);
      // Control 318 belongs to page 2 but shows only when a rule applies. The erase relies on the
      // id being in the table's list, since erasing the end iterator is undefined.
      if (page == 2 && !rule) expected.erase(std::find(expected.begin(), expected.end(), 318));
      EXPECT_EQ(w.view.visibleIds(), sorted(expected)) << "page " << page << " rule " << rule;
      EXPECT_EQ(w.state.currentPage, page);
    }
    EXPECT_FALSE(w.state.draftChanged);  // switching pages is no edit
  }
}

TEST(SettingsPages, StatusLogMovesWithThePageAndTheProgressShowsOnlyWhileScanning) {
  Window w;
  ASSERT_FALSE(w.create());
  EXPECT_EQ(w.view.at(ids::kStatusLog).rect, (PixelRect{35, 615, 515, 36}));
  w.ctl->selectPage(2);
  EXPECT_EQ(w.view.at(ids::kStatusLog).rect, (PixelRect{500, 338, 400, 68}));
  // Setting the flag alone changes nothing on screen; the next selectPage is what reads it.
  w.state.scanning = true;
  w.ctl->selectPage(0);
  EXPECT_TRUE(w.view.visible(ids::kScanProgress));
  w.ctl->selectPage(1);
  EXPECT_FALSE(w.view.visible(ids::kScanProgress));
  // Page 9 is out of range and falls back to page 0. Page 1 was shown before, so the result cannot
  // be a leftover.
  w.ctl->selectPage(9);
  EXPECT_EQ(w.state.currentPage, 0);
}

// Both the id and the code decide: 110 counts with a selection change but not with a click. Page
// buttons, the preview button and the volume edit 6210 leave the draft clean.
TEST(SettingsCommands, EditMarking) {
  struct Case {
    int id, code;
    bool edit;
  } cases[] = {
      {110, notify::kSelChange, true}, {316, notify::kSelChange, true},    {301, notify::kClicked, true},
      {320, notify::kClicked, true},   {317, notify::kEditChange, true},   {327, notify::kEditChange, true},
      {110, notify::kClicked, false},  {317, notify::kClicked, false},     {309, notify::kClicked, false},
      {321, notify::kClicked, false},  {6210, notify::kEditChange, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SettingsController::isEditCommand(c.id, c.code), c.edit) << c.id;
    // Each case needs a fresh window, because draftChanged stays set and the generation keeps
    // counting.
    Window w;
    ASSERT_FALSE(w.create());
    w.ctl->onCommand(c.id, c.code);
    EXPECT_EQ(w.state.draftChanged, c.edit) << c.id;
    EXPECT_EQ(w.state.editGeneration, c.edit ? 1u : 0u) << c.id;
  }
}

TEST(SettingsCommands, ProgramWritesAreNoEdits) {
  Window w;
  ASSERT_FALSE(w.create());
  // The program rewrites the target edit and the guard seconds: the edit
  // notifications come, the draft stays clean and closing asks nothing.
  w.ctl->writeText(317, "PC-001, PC-002");
  w.ctl->writeText(327, "30");
  w.ctl->setStatus("상태");
  EXPECT_FALSE(w.state.draftChanged);
  w.ctl->onClose();
  EXPECT_TRUE(w.view.questions.empty());
  EXPECT_TRUE(w.view.destroyed);
}

TEST(SettingsCommands, ClosingAsksAfterAnEditAndNoKeepsTheWindow) {
  Window w;
  ASSERT_FALSE(w.create());
  w.ctl->onCommand(301, notify::kClicked);
  // The answers are used in order: the first close is refused and leaves the window open, the
  // second goes through.
  w.view.answers = {false, true};
  w.ctl->onClose();
  EXPECT_EQ(w.view.questions, std::vector<std::string>{"저장하지 않은 변경을 버리고 닫을까요?"});
  EXPECT_FALSE(w.view.destroyed);
  w.ctl->onClose();
  EXPECT_TRUE(w.view.destroyed);
  w.ctl->onDestroy();
  // Still one after onClose and onDestroy together, so the preview channel hears of the closing
  // once and not from both steps.
  EXPECT_EQ(w.preview.closed, 1);
  EXPECT_TRUE(w.view.quitting);
}

TEST(SettingsCommands, BusyDisablesEverythingIgnoresItsCommandsAndRefusesClosing) {
  Window w;
  ASSERT_FALSE(w.create());
  w.ctl->setBusy(true);
  for (int id : w.state.controls) EXPECT_FALSE(w.view.enabled(id)) << id;
  // The log is not in state.controls, so going busy leaves it enabled.
  EXPECT_TRUE(w.view.enabled(ids::kStatusLog));
  EXPECT_TRUE(SettingsController::ignoredWhileBusy(312, notify::kSelChange));
  EXPECT_FALSE(SettingsController::ignoredWhileBusy(321, notify::kClicked));
  // These calls go straight to onCommand and bypass the disabled state of the controls, so it is
  // the controller's own busy guard that is tested.
  w.ctl->onCommand(312, notify::kSelChange);
  w.ctl->onCommand(309, notify::kClicked);
  EXPECT_EQ(w.preview.previews, 0);
  w.ctl->onCommand(322, notify::kClicked);  // pages still switch
  EXPECT_EQ(w.state.currentPage, 1);
  w.ctl->onClose();
  EXPECT_FALSE(w.view.destroyed);
  ASSERT_EQ(w.view.boxes.size(), 1u);
  EXPECT_EQ(w.view.boxes[0].first, "매장 관리 프로그램에서 저장 결과를 확인하거나 취소한 뒤 닫으세요.");
  w.ctl->setBusy(false);
  // With the default configuration no rule keeps a single control disabled, so all of them come
  // back, the earset box included.
  for (int id : w.state.controls) EXPECT_TRUE(w.view.enabled(id)) << id;
  w.ctl->onCommand(309, notify::kClicked);
  EXPECT_EQ(w.preview.previews, 1);
}

// Closing while busy says what runs; a store wait of 30 s or more may be
// ended by the close, a mode being applied never.
TEST(SettingsCommands, ClosingWhileBusySaysWhatRunsAndOffersToStopALongStoreWait) {
  const Time start = Time::fromUnixNanos(1'700'000'000'000'000'000, 0);
  struct Case {
    BusyWork work;
    int64_t waitedMillis;
    std::deque<bool> answers;
    std::string box;  // the information box, or empty
    bool asked;       // the stop-waiting question came
    bool closed;
  } cases[] = {
      {BusyWork::deviceApply, 5'000, {}, kCloseWhileApplying, false, false},
      {BusyWork::deviceApply, 600'000, {true}, kCloseWhileApplying, false, false},
      {BusyWork::store, 29'999, {true}, kCloseWhileStoreBusy, false, false},
      {BusyWork::store, 30'000, {false}, "", true, false},
      {BusyWork::store, 120'000, {true}, "", true, true},
  };
  for (const Case& c : cases) {
    Window w;
    ASSERT_FALSE(w.create());
    w.view.clock = start;
    w.ctl->setBusy(true, c.work);
    // Milliseconds to nanoseconds: 30,000 ms adds 30,000,000,000 ns to the start.
    w.view.clock = Time::fromUnixNanos(start.unixNanos + c.waitedMillis * 1'000'000, 0);
    // If this second call took effect, the store cases would show the applying box, and the wait
    // would start again from 0 ms.
    w.ctl->setBusy(true, BusyWork::deviceApply);  // still the same operation: neither kind nor start change
    w.view.answers = c.answers;
    w.ctl->onClose();
    const std::string box = w.view.boxes.empty() ? "" : w.view.boxes.back().first;
    EXPECT_EQ(box, c.box) << c.waitedMillis;
    EXPECT_EQ(w.view.questions == std::vector<std::string>{kStopWaitingQuestion}, c.asked) << c.waitedMillis;
    EXPECT_EQ(w.view.destroyed, c.closed) << c.waitedMillis;
    // Waits are ended only together with a confirmed close; a "no" leaves the store operation
    // running.
    EXPECT_EQ(w.store.aborts, c.closed ? 1 : 0) << c.waitedMillis;
  }
}

// The instance lock goes before the behaviours' own steps, which may wait.
TEST(SettingsCommands, DestroyReleasesTheInstanceFirst) {
  struct Page : SettingsPageBehaviour {
    FakeSettingsView* view = nullptr;
    std::vector<std::string> seenAtDestroy;
    // Copies the effects recorded up to this moment, so finding the release in the copy proves
    // that it came earlier.
    void onDestroy(SettingsController&) override { seenAtDestroy = view->effects; }
  } page;
  // Declared after the page, so the page outlives the controller, which keeps only a bare pointer
  // to it.
  Window w;
  page.view = &w.view;
  w.ctl->addBehaviour(&page);
  ASSERT_FALSE(w.create());
  w.ctl->onDestroy();
  EXPECT_NE(std::find(page.seenAtDestroy.begin(), page.seenAtDestroy.end(), "release-instance"),
            page.seenAtDestroy.end());
  EXPECT_EQ(w.preview.closed, 1);
}

// Every status is shown with its newest line in view; a very long one is cut
// in its middle, keeping its head and its last line.
TEST(SettingsStatus, NewestLineInViewAndLongTextsCutInTheMiddle) {
  Window w;
  ASSERT_FALSE(w.create());
  // Creation has already written a status, so the test compares with the count before its own
  // write and expects exactly one more scroll.
  const int before = w.view.lastLineShown[ids::kStatusLog];
  w.ctl->setStatus("첫 줄\r\n둘\r\n셋\r\n넷\r\n자동 확인 시간 종료");
  EXPECT_EQ(w.view.lastLineShown[ids::kStatusLog], before + 1);

  std::string middle;
  // One rune but three bytes in UTF-8, so the length check below fails if the limit is counted in
  // bytes.
  for (int i = 0; i < 100000; ++i) middle += "가";
  w.ctl->setStatus("머리\r\n" + middle + "\r\n자동 확인 보류 · 끝");
  const std::string shown = w.status();
  EXPECT_EQ(runeCount(shown), kStatusTextLimit + 5);  // and "\r\n…\r\n"
  EXPECT_EQ(shown.rfind("머리\r\n", 0), 0u);
  EXPECT_TRUE(shown.ends_with("\r\n자동 확인 보류 · 끝"));
  EXPECT_NE(shown.find("\r\n…\r\n"), std::string::npos);
  // A text of exactly the limit passes through unchanged.
  EXPECT_EQ(boundedStatusText(std::string(kStatusTextLimit, 'a')), std::string(kStatusTextLimit, 'a'));
}

// Tab visits every shown, enabled tab stop of the page once, in reading
// order, and leaves the status log; Enter presses only push buttons.
TEST(SettingsKeyboard, TabWalksEachPageInReadingOrder) {
  Config config;
  config.SwitcherTheme = "glass-dock";  // the earset box is enabled
  Window w(config, /*engine=*/true);
  ASSERT_FALSE(w.create());
  const std::vector<int> page2 = {321, 322, 323, 314, 316, 317, 319, 1001, 207, 206, 205};
  struct Case {
    int page;
    std::vector<int> order;
  } cases[] = {
      {2, page2},
      {1, {321, 322, 323, 312, 301, 320, 307, 306, 315, 311, 310, 313, 302, 303, 304, 327, 309}},
  };
  for (const Case& c : cases) {
    w.ctl->selectPage(c.page);
    EXPECT_EQ(w.ctl->tabOrder(), c.order) << c.page;
    // Forwards from the first round to it, backwards the same way back.
    int at = c.order.front();
    // Runs one step past the end, so the modulo also checks the wrap: with 11 stops, step 11 must
    // land on order[0], which is button 321.
    for (size_t i = 1; i <= c.order.size(); ++i) {
      at = w.ctl->nextFocus(at, false);
      EXPECT_EQ(at, c.order[i % c.order.size()]) << c.page;
    }
    // Starts on the first stop, where the loop above ended, so the first step back must wrap to
    // the last one.
    for (size_t i = c.order.size(); i > 0; --i) {
      at = w.ctl->nextFocus(at, true);
      EXPECT_EQ(at, c.order[i - 1]) << c.page;
    }
  }
  // Page 0: every stop of the page once, the page buttons first, the rescan
  // button reachable forwards.
  w.ctl->selectPage(0);
  const std::vector<int> page0 = w.ctl->tabOrder();
  std::vector<int> expected;
  for (const ControlEntry& e : settingsControls(true)) {
    // The pages field is a bit mask, because a control such as a page button belongs to several
    // pages. This list proves that no stop is missing or doubled; the literal list further down
    // proves the order.
    if ((e.pages & kPage0) != 0 && (e.style & style::kTabStop) != 0) expected.push_back(e.id);
  }
  EXPECT_EQ(sorted(page0), sorted(expected));
  EXPECT_EQ(std::vector<int>(page0.begin(), page0.begin() + 3), (std::vector<int>{321, 322, 323}));
  // Row by row across the three cards: the output combos, the keep boxes,
  // the sliders and their edits, the mute combos; the same for the inputs.
  EXPECT_EQ(page0,
            (std::vector<int>{321,  322,  323,  110, 120, 130, 6220, 6222, 6224, 6200, 6210, 6202, 6212, 6204, 6214,
                              6230, 6232, 6234, 111, 121, 131, 6221, 6223, 6225, 6201, 6211, 6203, 6213, 6205, 6215,
                              6231, 6233, 6235, 201, 202, 203, 6300, 6301, 6310, 6311, 1001, 6320, 204}));
  // A disabled or hidden control is passed over.
  w.ctl->selectPage(2);
  // Disabled behind the controller's back, so the order must come from the view's present state
  // and not from a stored list.
  w.view.setEnabled(206, false);
  EXPECT_EQ(w.ctl->nextFocus(207, false), 205);
  EXPECT_TRUE(w.ctl->pressesOnEnter(205));
  EXPECT_FALSE(w.ctl->pressesOnEnter(206));  // disabled
  EXPECT_FALSE(w.ctl->pressesOnEnter(314));  // a check box
  EXPECT_FALSE(w.ctl->pressesOnEnter(ids::kStatusLog));
  EXPECT_FALSE(w.ctl->pressesOnEnter(204));  // on page 0, hidden
}

TEST(SettingsCommands, PreviewFailureIsReportedAndThePendingSaveTextComesBack) {
  Window w;
  ASSERT_FALSE(w.create());
  w.preview.previewError = Error(kPreviewUnavailableText);
  w.ctl->onCommand(307, notify::kClicked);
  EXPECT_EQ(w.status(), std::string("미리보기 표시 실패 · 편집 내용 유지: ") + kPreviewUnavailableText);
  w.preview.previewError = Error();
  w.ctl->onCommand(309, notify::kClicked);
  EXPECT_EQ(w.status(), "미리보기 요청 전달 · 표시 확인 대기 · 저장/장치 적용 없음");
  // Unlocking takes the switcher's position as "custom".
  w.view.setChecked(315, false);
  w.ctl->onCommand(315, notify::kClicked);
  EXPECT_EQ(w.view.comboSelection(306), 6);
  EXPECT_EQ(w.status(), "현재 선택한 설정 미리보기 · 저장 버튼으로 확정하세요");
  // While a store save is pending, an edit puts the pending text back over whatever the preview
  // wrote last.
  w.state.storeSavePending = true;
  w.state.storePendingText = "서버 확인 대기";
  w.ctl->onCommand(317, notify::kEditChange);
  EXPECT_EQ(w.status(), "서버 확인 대기");
}

TEST(SettingsMessages, PreviewChangesAndAcknowledgements) {
  Window w;
  ASSERT_FALSE(w.create());
  Config session;
  session.SwitcherPosition = "custom";
  session.SwitcherPositionLocked = true;
  session.DisableSwitcherClose = true;
  w.preview.session = session;
  EXPECT_TRUE(w.ctl->onMessage(core::kMessagePreviewStateChanged, 0));
  // Taking over the preview session counts as an edit although the program writes the controls,
  // since the draft now differs from the saved configuration.
  EXPECT_TRUE(w.state.draftChanged);
  EXPECT_EQ(w.view.comboSelection(306), 6);
  EXPECT_TRUE(w.view.checked(315));
  EXPECT_TRUE(w.view.checked(313));
  EXPECT_TRUE(w.state.positionDragged);  // the corner of the session is the draft's now
  w.preview.token = 7;
  const std::string before = w.status();
  // Token 6 belongs to an earlier preview, so its acknowledgement must not change the status.
  w.ctl->onMessage(core::kMessagePreviewShown, 6);
  EXPECT_EQ(w.status(), before);
  w.ctl->onMessage(core::kMessagePreviewShown, 7);
  EXPECT_EQ(w.status(), "편집 내용을 실제 전환 창에 표시했습니다 · 저장/서버 전송/장치 적용 없음");
  // A saved configuration with another lock and position (the switcher was
  // dragged): taken only into a clean draft.
  w.state.config.SwitcherPositionLocked = false;
  w.state.config.SwitcherPosition = "top-right";
  w.ctl->onMessage(core::kMessageConfigChanged, 0);
  EXPECT_TRUE(w.view.checked(315));
  EXPECT_EQ(w.view.comboSelection(306), 6);
  w.state.draftChanged = false;
  w.ctl->onMessage(core::kMessageConfigChanged, 0);
  EXPECT_FALSE(w.view.checked(315));
  EXPECT_EQ(w.view.comboSelection(306), 2);
  EXPECT_FALSE(w.ctl->onMessage(core::kMessageScanResult, 0));  // no behaviour takes it
}

TEST(SettingsMessages, BehavioursComeFirst) {
  struct Page : SettingsPageBehaviour {
    std::vector<std::string> seen;
    bool onCommand(SettingsController&, int id, int) override {
      seen.push_back(format("command %d", id));
      // Returning true ends the handling, so the controller's own handler for this id must not
      // run.
      return id == 309;
    }
    bool onMessage(SettingsController&, uint32_t m, uint64_t) override {
      seen.push_back(format("message %x", m));
      return m == core::kMessageScanResult;
    }
    void onPageShown(SettingsController&, int page) override { seen.push_back(format("page %d", page)); }
  } page;
  Window w;
  w.ctl->addBehaviour(&page);
  ASSERT_FALSE(w.create());
  w.ctl->onCommand(309, notify::kClicked);
  EXPECT_EQ(w.preview.previews, 0);  // the behaviour took it
  EXPECT_TRUE(w.ctl->onMessage(core::kMessageScanResult, 0));
  // The list also shows that the notifications raised while the initial values are written never
  // reach a behaviour. Message 8001 is WM_APP (hex 8000) plus 1.
  EXPECT_EQ(page.seen, (std::vector<std::string>{"page 0", "command 309", "message 8001"}));
}

TEST(SettingsSurface, PlacingScalesAndScrolls) {
  SettingsSurface s;
  s.scale = 1.5;
  s.x = 10;
  s.y = 101;
  // The offset is subtracted after scaling and touches only the position: 24 × 1.5 − 10 = 26 and
  // 68 × 1.5 − 101 = 1, while 180 × 38 simply becomes 270 × 57.
  EXPECT_EQ(childPixels(s, Box{24, 68, 180, 38}), (PixelRect{26, 1, 270, 57}));
  s.scale = 1.25;
  s.x = s.y = 0;
  EXPECT_EQ(childPixels(s, Box{1, 3, 5, 7}), (PixelRect{1, 4, 6, 9}));  // R(1.25)=1, R(3.75)=4, R(6.25)=6, R(8.75)=9
}

TEST(SettingsSurface, WindowSize) {
  const FrameMetrics frame96{16, 39, 17, 17}, frame144{22, 53, 25, 25};
  const platform::ScreenRect big{0, 0, 3840, 2160}, small{0, 0, 1280, 760};
  // Scaled content plus the window frame plus room for both scroll bars.
  EXPECT_EQ(settingsWindowSize(940, 660, 1.0, frame96, big), (Size{940 + 16 + 17, 660 + 39 + 17}));
  EXPECT_EQ(settingsWindowSize(940, 660, 1.5, frame144, big), (Size{1410 + 22 + 25, 990 + 53 + 25}));
  // The wanted 1457 × 1068 does not fit, so each side is cut to the work area less 16: 1280 − 16
  // and 760 − 16.
  EXPECT_EQ(settingsWindowSize(940, 660, 1.5, frame144, small), (Size{1264, 744}));
  // The area is given by its edges, so it is 1000 × 650 here. The width of 973 fits; the height of
  // 716 is cut to 650 − 16. Each side is limited on its own.
  EXPECT_EQ(settingsWindowSize(940, 660, 1.0, frame96, {100, 50, 1100, 700}), (Size{973, 634}));
}

TEST(SettingsSurface, ScrollClampingLinesAndWheel) {
  SettingsSurface s;
  s.scale = 1.5;
  s.y = 5000;
  s.x = -30;
  ScrollState st = clampScroll(s, PixelRect{0, 0, 1241, 680});
  // The content is 660 × 1.5 = 990 high. The bar's maximum is the last position, 989, and the
  // largest offset is 990 − 680 = 310, to which 5000 is cut.
  EXPECT_EQ(st.vertical, (ScrollBarState{989, 680, 310}));
  EXPECT_EQ(st.horizontal, (ScrollBarState{1409, 1241, 0}));
  EXPECT_EQ(s.y, 310);
  EXPECT_EQ(s.x, 0);
  // A client larger than the content: nothing to scroll.
  st = clampScroll(s, PixelRect{0, 0, 2000, 1200});
  EXPECT_EQ(s.y, 0);
  EXPECT_EQ(st.vertical.page, 1200u);

  EXPECT_EQ(scrollLine(1.0), 24);
  EXPECT_EQ(scrollLine(1.5), 36);
  EXPECT_EQ(scrollLine(1.25), 30);
  EXPECT_EQ(scrollLine(1.75), 42);
  struct Wheel {
    int32_t delta, expected;
  } wheels[] = {{60, 500}, {-60, 500}, {120, 500 - 108}, {240, 500 - 216}, {-120, 500 + 108}, {-359, 500 + 216}};
  for (const Wheel& w : wheels) EXPECT_EQ(wheelOffset(500, w.delta, 1.5), w.expected) << w.delta;

  EXPECT_EQ(scrolledOffset(100, kLineDown, 1.0, 600, 0, 400), 124);
  // The result may lie outside the range; clamping is left to clampScroll.
  EXPECT_EQ(scrolledOffset(100, kPageUp, 1.0, 600, 0, 400), -500);
  EXPECT_EQ(scrolledOffset(100, kThumbTrack, 1.0, 600, 77, 400), 77);
  EXPECT_EQ(scrolledOffset(100, kBottom, 1.0, 600, 0, 400), 400);
  EXPECT_EQ(scrolledOffset(100, kEndScroll, 1.0, 600, 0, 400), 100);
}

TEST(SettingsSurface, DpiFontsAndThumbnailFit) {
  EXPECT_DOUBLE_EQ(scaleForSystemDpi(144), 1.5);
  EXPECT_DOUBLE_EQ(scaleForSystemDpi(120), 1.25);
  // The system DPI never scales below 1.0, while a DPI change to 72 does give 0.75.
  EXPECT_DOUBLE_EQ(scaleForSystemDpi(95), 1.0);
  EXPECT_DOUBLE_EQ(scaleForDpiChange(168), 1.75);
  EXPECT_DOUBLE_EQ(scaleForDpiChange(72), 0.75);
  // A negative height asks GDI for the character height instead of the cell height. The bases are
  // 13 and 14, and halves round away from zero.
  EXPECT_EQ(controlFontHeight(1.0), -13);
  EXPECT_EQ(controlFontHeight(1.5), -20);  // R(19.5)
  EXPECT_EQ(buttonFontHeight(1.25), -18);  // R(17.5)
  EXPECT_EQ(buttonFontHeight(1.75), -25);  // R(24.5)

  // A wide face in the thumbnail area: full width, centred vertically.
  EXPECT_EQ(fitThumbnail(70, 205, 570, 279, 1000, 100), (FitRect{70, 217, 500, 50}));
  // A tall one: full height, centred horizontally.
  EXPECT_EQ(fitThumbnail(70, 205, 570, 279, 100, 100), (FitRect{283, 205, 74, 74}));
  EXPECT_FALSE(fitThumbnail(70, 205, 70, 279, 100, 100));
  EXPECT_FALSE(fitThumbnail(70, 205, 570, 205, 100, 100));
  EXPECT_FALSE(fitThumbnail(70, 205, 570, 279, 0, 100));
  EXPECT_FALSE(fitThumbnail(70, 205, 570, 279, 100, 0));
  EXPECT_FALSE(fitThumbnail(0, 0, 1, 1, 100000, 1));  // fits to nothing
}

// A view whose scroll bars take room from the client and report it the way
// the system does: a nested size notification while the bar is set.
class BarsView : public FakeSettingsView {
 public:
  SettingsController* ctl = nullptr;
  PixelRect outer{0, 0, 900, 600};
  bool shown[2] = {false, false};
  void setScrollBar(ScrollBar bar, int32_t max, uint32_t page, int32_t pos) override {
    FakeSettingsView::setScrollBar(bar, max, page, pos);
    const int i = bar == ScrollBar::horizontal ? 0 : 1;
    // The maximum is the last position, so the content is max + 1 long; the bar shows only when
    // that exceeds the page.
    const bool show = max + 1 > static_cast<int32_t>(page);
    if (show != shown[i]) {
      // Stored before the nested onSize, which sets the bars again. That inner call then finds
      // nothing changed, and the recursion ends.
      shown[i] = show;
      // The vertical bar takes width and the horizontal one takes height, so showing one can make
      // the other necessary.
      client = PixelRect{0, 0, outer.w - (shown[1] ? 17 : 0), outer.h - (shown[0] ? 17 : 0)};
      ctl->onSize();
    }
  }
};

TEST(SettingsSurface, ScrollBarsSettleAndTheLastRowCanBeReached) {
  SettingsState state;
  BarsView view;
  view.client = view.outer;
  UnavailableStoreActions store;
  UnavailablePreviewChannel preview;
  SettingsServices s;
  s.loadRule = [] { return MachineOverrideLookup{}; };
  s.locationText = [] { return std::string(); };
  s.engineAvailable = [] { return false; };
  SettingsController ctl(state, view, store, preview, s);
  // Must be set before onCreate, which sets the scroll bars and so reaches the nested onSize
  // through this pointer.
  view.ctl = &ctl;
  state.surface.scale = 1.0;
  ASSERT_FALSE(ctl.onCreate());
  // Both bars shown: the page of each bar is the final client extent.
  EXPECT_EQ(view.client, (PixelRect{0, 0, 883, 583}));
  EXPECT_EQ(view.bars[1].page, 583u);
  EXPECT_EQ(view.bars[0].page, 883u);
  ctl.onScroll(ScrollBar::vertical, kBottom, 0);
  EXPECT_EQ(state.surface.y, 660 - 583);
  // The bottom row (the status log at y 615, 36 high) ends inside the client.
  const PixelRect log = view.at(ids::kStatusLog).rect;
  EXPECT_LE(log.y + log.h, view.client.h);
  EXPECT_EQ(log.y, 615 - 77);
}

TEST(SettingsSurface, DpiChangeRescalesFontsBoxesAndWindow) {
  Window w;
  w.state.surface.scale = 1.0;
  // Larger than the content at 1.5 (1410 × 990), so no scroll offset enters the expected boxes.
  w.view.client = PixelRect{0, 0, 2000, 1400};
  ASSERT_FALSE(w.create());
  w.ctl->onDpiChanged(144, PixelRect{10, 20, 1500, 1100});
  EXPECT_DOUBLE_EQ(w.state.surface.scale, 1.5);
  EXPECT_DOUBLE_EQ(w.view.scale, 1.5);
  EXPECT_EQ(w.view.window, (PixelRect{10, 20, 1500, 1100}));
  EXPECT_EQ(w.view.at(321).rect, (PixelRect{36, 102, 270, 57}));
  w.ctl->onDpiChanged(96, PixelRect{10, 20, 1000, 700});
  // Exactly the first box again, because children are placed from their recorded logical boxes;
  // scaling the previous pixels could add up rounding errors.
  EXPECT_EQ(w.view.at(321).rect, (PixelRect{24, 68, 180, 38}));
}

// The shown page's children move at once; another page's children are at
// the scrolled place when their page is shown.
TEST(SettingsSurface, WheelMovesEveryChildByThreeLines) {
  Window w;
  w.state.surface.scale = 1.5;
  // Leaves 990 − 680 = 310 pixels to scroll, so the 108 of one notch is not clamped.
  w.view.client = PixelRect{0, 0, 1241, 680};
  ASSERT_FALSE(w.create());
  const PixelRect rescan = w.view.at(204).rect;
  const PixelRect save = w.view.at(205).rect;
  w.ctl->onWheel(-120);
  EXPECT_EQ(w.state.surface.y, 108);
  EXPECT_EQ(w.view.at(204).rect.y, rescan.y - 108);
  // The page buttons scroll with the content and may leave the client at the top, here at −6.
  EXPECT_EQ(w.view.at(321).rect.y, 102 - 108);
  w.ctl->onCommand(ids::kPageSave, notify::kClicked);
  EXPECT_EQ(w.view.at(205).rect.y, save.y - 108);
  w.ctl->onWheel(60);  // less than a notch
  EXPECT_EQ(w.state.surface.y, 108);
}

}  // namespace
}  // namespace tonvari::settings_window
