#include "settings_window/devices_page/devices_page_behaviour.h"

#include <gtest/gtest.h>

#include "config/seat_rules_fixture.h"
#include "core/window_messages.h"
#include "diagnostics/observation.h"
#include "platform/sim/seat.h"
#include "settings_window/frame/fake_settings_view.h"
#include "settings_window/frame/settings_controller.h"

namespace tonvari::settings_window {
namespace {

const std::string kHeadsetOut = "{0.0.0.00000000}.{2c9e5b17-f4a8-4d61-8b3e-7a0f6d2c91e4}";

// Remembers how many controls existed when the first worker started.
struct RecordingView : testing::FakeSettingsView {
  std::optional<size_t> controlsAtFirstWorker;
  Error startWorker(std::function<void()> job) override {
    if (!controlsAtFirstWorker) controlsAtFirstWorker = controls.size();
    return FakeSettingsView::startWorker(std::move(job));
  }
};

// The whole window: the frame's controller with the page-0 behaviour, over
// the in-memory view on the built-in PC-room seat.
class DevicesPageInWindow : public tonvari::testing::SeatRulesTest {
 protected:
  void SetUp() override { create(); }
  void create() {
    sim::resetSeat(sim::builtInSeat());
    SeatRulesTest::SetUp();
    diagnostics::resetObservationForTesting();
    state.config = defaultConfig();
    DevicePageSteps steps;
    steps.sleep = [](int64_t) {};  // the search's floor is not waited out here
    steps.signalManualSelection = [this] { ++manualSelections; };
    behaviour = std::make_unique<DevicesPageBehaviour>(steps);
    if (storeButtons != nullptr) behaviour->setStoreButtons(*storeButtons);
    SettingsServices services;
    services.loadConfig = [this] { return state.config; };
    services.locationText = [] { return std::string("설정 폴더: 테스트"); };
    services.engineAvailable = [this] { return storeButtons != nullptr; };
    services.loadRule = [] { return MachineOverrideLookup{}; };
    ctl = std::make_unique<SettingsController>(state, view, store, preview, services);
    ctl->addBehaviour(behaviour.get());
    view.notify = [this](int id, int code) { ctl->onCommand(id, code); };
    ASSERT_FALSE(ctl->onCreate());
  }
  void pump() {
    for (;;) {
      view.runJobs();
      const std::vector<uint32_t> posted = view.posts->take();
      if (posted.empty()) return;
      for (uint32_t m : posted) ctl->onMessage(m, 0);
    }
  }
  std::string status() const { return view.text(ids::kStatusLog); }

  SettingsState state;
  RecordingView view;
  UnavailableStoreActions store;
  UnavailablePreviewChannel preview;
  std::unique_ptr<DevicesPageBehaviour> behaviour;
  std::unique_ptr<SettingsController> ctl;
  int manualSelections = 0;
  StoreButtons* storeButtons = nullptr;  // the store's part of the window, with the engine
};

TEST_F(DevicesPageInWindow, CreationSearchesAndTheHeadsetButtonSwitchesWithoutMakingTheDraftDirty) {
  // The search began before the first control was made.
  EXPECT_EQ(view.controlsAtFirstWorker, size_t{0});
  EXPECT_TRUE(state.scanning);
  EXPECT_FALSE(view.enabled(202));
  EXPECT_EQ(view.text(ids::kRescan), kScanningCaption);
  pump();
  EXPECT_FALSE(state.scanning);
  EXPECT_EQ(view.comboCount(120), 5);
  EXPECT_EQ(view.text(ids::kLocationText), "설정 폴더: 테스트");
  EXPECT_TRUE(view.enabled(202));
  EXPECT_EQ(view.text(ids::volume(ids::kVolumeActualBase, 2)), "현재: 50% · 음소거 해제");

  ctl->onCommand(202, notify::kClicked);
  EXPECT_EQ(manualSelections, 1);
  EXPECT_TRUE(state.busy);
  EXPECT_FALSE(view.enabled(110));
  pump();
  EXPECT_FALSE(state.busy);
  EXPECT_TRUE(view.enabled(110));
  EXPECT_TRUE(view.enabled(202));
  EXPECT_EQ(sim::withSeat([](sim::Seat& s) { return s.defaults["output/multimedia"]; }), kHeadsetOut);
  // Only an apply: closing asks nothing.
  EXPECT_FALSE(state.draftChanged);
  EXPECT_FALSE(state.volumeDraftChanged);
  ctl->onClose();
  EXPECT_TRUE(view.questions.empty());
  EXPECT_TRUE(view.destroyed);
}

// A search that cannot start at creation leaves the controls usable and says so.
class DevicesPageWithoutThreads : public DevicesPageInWindow {
 protected:
  void SetUp() override {
    view.workerError = Error("스레드를 시작할 수 없습니다");
    create();
  }
};

TEST_F(DevicesPageWithoutThreads, CreationShowsTheSearchFailure) {
  EXPECT_FALSE(state.scanning);
  EXPECT_EQ(status(), "검색 실패: 스레드를 시작할 수 없습니다");
  EXPECT_TRUE(view.enabled(202));
  EXPECT_TRUE(view.enabled(ids::kRescan));
  EXPECT_FALSE(view.visible(ids::kScanProgress));
}

TEST_F(DevicesPageInWindow, ATypedVolumeGoesThroughTheFrameAndGuardsTheButtons) {
  pump();
  const int editID = ids::volume(ids::kVolumeEditBase, 0);
  view.setChecked(ids::volume(ids::kVolumeKeepBase, 0), false);
  ctl->onCommand(ids::volume(ids::kVolumeKeepBase, 0), notify::kClicked);
  view.setText(editID, "150");  // notifies the window as the system does
  EXPECT_EQ(status(), "볼륨은 0~100 사이의 정수로 입력하세요.");
  for (int id : {201, 202, 203, 205}) EXPECT_FALSE(view.enabled(id)) << id;
  EXPECT_EQ(view.trackPos(ids::volume(ids::kVolumeTrackBase, 0)), 50);
  view.setText(editID, "75");
  EXPECT_EQ(view.trackPos(ids::volume(ids::kVolumeTrackBase, 0)), 75);
  for (int id : {201, 202, 203, 205}) EXPECT_TRUE(view.enabled(id)) << id;
  EXPECT_TRUE(state.volumeDraftChanged);

  // A search started by 204 keeps the apply buttons off until it ends.
  ctl->onCommand(ids::kRescan, notify::kClicked);
  ctl->onCommand(editID, notify::kEditChange);  // any later command re-checks the rules
  EXPECT_FALSE(view.enabled(201));
  pump();
  EXPECT_TRUE(view.enabled(201));
}

// The store's buttons as page 0 sees them: a status poll that runs or not,
// and how often their rules were asked for again. Their own enabling is the
// store's (not here); what the page enables itself must keep to them.
class FakeStoreButtons final : public StoreButtons {
 public:
  bool inflight = false;
  int updates = 0;
  bool storePollInFlight() const override { return inflight; }
  void updateStoreSaveButtons() override { ++updates; }
};

class DevicesPageWithStore : public DevicesPageInWindow {
 protected:
  void SetUp() override {
    storeButtons = &store_;
    DevicesPageInWindow::SetUp();
  }
  FakeStoreButtons store_;
};

TEST_F(DevicesPageWithStore, ASearchOrAnApplyEndingDuringAStatusPollLeavesTheStoreButtonsOff) {
  pump();
  ASSERT_TRUE(view.exists(ids::kSaveStore));
  ASSERT_TRUE(view.enabled(ids::kSaveStore));
  ASSERT_TRUE(view.enabled(ids::kReloadStore));
  // A store save waits for its answer and the poll asking for it runs.
  state.storeSavePending = true;
  state.storePendingText = "서버 저장 대기/부분 완료 · 편집 내용 유지";
  store_.inflight = true;
  view.setEnabled(ids::kSaveStore, false);
  view.setEnabled(ids::kReloadStore, false);

  ctl->onCommand(ids::kRescan, notify::kClicked);
  pump();
  EXPECT_FALSE(state.scanning);
  EXPECT_TRUE(view.enabled(ids::kApplyHeadset));
  EXPECT_FALSE(view.enabled(ids::kSaveStore));
  EXPECT_FALSE(view.enabled(ids::kReloadStore));
  EXPECT_EQ(status(), state.storePendingText);
  EXPECT_EQ(store_.updates, 1);

  ctl->onCommand(ids::kApplyHeadset, notify::kClicked);
  EXPECT_TRUE(state.busy);
  pump();
  EXPECT_FALSE(state.busy);
  EXPECT_TRUE(view.enabled(ids::kSpeakerOutput));
  EXPECT_FALSE(view.enabled(ids::kSaveStore));
  // 207 after busy is the store's to set again: it is asked to.
  EXPECT_EQ(store_.updates, 2);

  // A search ending after the poll without a pending save: both come back.
  store_.inflight = false;
  state.storeSavePending = false;
  ctl->onCommand(ids::kRescan, notify::kClicked);
  EXPECT_FALSE(view.enabled(ids::kReloadStore));
  pump();
  EXPECT_TRUE(view.enabled(ids::kSaveStore));
  EXPECT_TRUE(view.enabled(ids::kReloadStore));
}

}  // namespace
}  // namespace tonvari::settings_window
