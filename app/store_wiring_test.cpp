// The settings window's store buttons against the stand-in engine as a real
// child in a managed layout (TONVARI_TEST_STANDIN names the stand-in): the
// fake view runs the workers on the test's thread and the test hands the
// posted messages back to the window.
#include "app/store_wiring.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "core/storage.h"
#include "core/test_support.h"
#include "core/window_messages.h"
#include "settings_window/frame/fake_settings_view.h"
#include "settings_window/frame/settings_controller.h"
#include "settings_window/rule_overview/rule_delete.h"
#include "store/save_transaction.h"
#include "store/store_actions.h"
#include "store/store_state.h"

namespace tonvari::app {
namespace {

namespace fs = std::filesystem;
namespace sw = settings_window;
namespace ids = settings_window::ids;
using core::testing::ScopedEnv;
using core::testing::TempDir;

// Counts the notices a save should cause and answers the rest as if no preview were open.
class CountingPreview final : public sw::SettingsPreviewChannel {
 public:
  int committed = 0, closed = 0;
  Error notifyPreview(sw::SwitcherDraft&) override { return Error(); }
  Error unlockPosition(sw::SwitcherDraft&) override { return Error(); }
  std::optional<Config> readPreviewSession() override { return std::nullopt; }
  uint64_t lastPreviewToken() const override { return 0; }
  void committedConfigChanged() override { ++committed; }
  void settingsClosed() override { ++closed; }
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A managed root: root/VarnoLauncher.exe (the stand-in), root/Settings/Tonvari.
struct ManagedWindow {
  TempDir dir;
  std::string root = dir.path();
  std::string settings = root + "/Settings/Tonvari";
  ScopedEnv env{"TONVARI_SETTINGS_DIR", settings.c_str()};
  sw::SettingsState state;
  sw::testing::FakeSettingsView view;
  std::shared_ptr<EngineStoreActions> actions = std::make_shared<EngineStoreActions>();
  CountingPreview preview;
  sw::Page2Behaviour page2;
  StoreBehaviour store{actions, page2};
  std::unique_ptr<sw::DevicesPageBehaviour> page0;
  std::unique_ptr<sw::SettingsController> ctl;

  // With page 0 (as the program wires it) or without.
  explicit ManagedWindow(bool devicesPage = false) {
    fs::create_directories(settings + "/MachineOverrides");
    core::testing::writeFile(settings + "/Tonvari.config.json", "{\n  \"version\": 3,\n  \"profiles\": {}\n}");
    const char* standin = std::getenv("TONVARI_TEST_STANDIN");
    if (standin && *standin) fs::copy_file(standin, root + "/VarnoLauncher.exe");
    store::resetStoreStateForTesting();
    sw::SettingsServices s = sw::defaultSettingsServices();
    ctl = std::make_unique<sw::SettingsController>(state, view, *actions, preview, s);
    if (devicesPage) {
      sw::DevicePageSteps steps;
      steps.sleep = [](int64_t) {};
      steps.signalManualSelection = [] {};
      page0 = std::make_unique<sw::DevicesPageBehaviour>(steps);
      connectDevicesPage(*page0, store);
      ctl->addBehaviour(page0.get());
    }
    ctl->addBehaviour(&store);
    ctl->addBehaviour(&page2);
    view.notify = [this](int id, int code) { ctl->onCommand(id, code); };
  }
  // Every engine this window started has ended on the end of its input: a
  // child left running would outlive the test.
  ~ManagedWindow() {
    store::resetStoreStateForTesting();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!enginesEnded() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(enginesEnded()) << engineLog();
  }
  bool enginesEnded() const {
    const std::string log = engineLog();
    size_t starts = 0, ends = 0;
    for (size_t at = log.find("start pid="); at != std::string::npos; at = log.find("start pid=", at + 1)) ++starts;
    for (size_t at = log.find("end of input"); at != std::string::npos; at = log.find("end of input", at + 1)) ++ends;
    return starts == ends;
  }

  // Must be written before the request it is meant for; "for" names the request that the line
  // answers.
  void script(const std::string& lines) { core::testing::writeFile(root + "/standin-script.jsonl", lines); }
  // Runs the workers and hands their messages to the window until none is left.
  void settle() {
    // Handling a message can queue another worker, as a reload does with its device search, so one
    // round isn't enough. Eight rounds keep a chain that never ends from hanging the test.
    for (int round = 0; round < 8; ++round) {
      view.runJobs();
      std::vector<uint32_t> posted = view.posts->take();
      if (posted.empty()) return;
      for (uint32_t m : posted) ctl->onMessage(m, 0);
    }
  }
  // Runs only the worker started last and hands its messages to the window.
  void runNewest() {
    ASSERT_FALSE(view.jobs.empty());
    // Taken out of the list before it runs, since the job or its messages may add new ones. Older
    // jobs stay queued, which is how a test keeps a poll in flight while something else finishes.
    std::function<void()> job = std::move(view.jobs.back());
    view.jobs.pop_back();
    job();
    for (uint32_t m : view.posts->take()) ctl->onMessage(m, 0);
  }
  std::string status() const { return view.text(ids::kStatusLog); }
  std::string engineLog() const {
    std::error_code ec;
    // The log doesn't exist until an engine has started, and that counts as empty.
    if (!fs::exists(root + "/standin.log", ec)) return "";
    return core::testing::readFile(root + "/standin.log");
  }
  bool timerEffect(const std::string& what) const {
    // Searches everything recorded since the window was made, so a match shows that the effect
    // happened at some time, not that it was the latest.
    for (const std::string& e : view.effects) {
      if (e == what) return true;
    }
    return false;
  }
};

#define REQUIRE_STANDIN() \
  if (!std::getenv("TONVARI_TEST_STANDIN")) GTEST_SKIP() << "no stand-in"

TEST(StoreButtons, SaveCommitsTheLocalFileOnceTheStoreConfirms) {
  REQUIRE_STANDIN();
  ManagedWindow w;
  ASSERT_FALSE(w.ctl->onCreate());
  ASSERT_TRUE(w.view.exists(ids::kSaveStore));
  ASSERT_TRUE(w.view.exists(ids::kReloadStore));
  w.view.setChecked(ids::kDisableClose, true);
  w.ctl->onCommand(ids::kDisableClose, sw::notify::kClicked);
  ASSERT_TRUE(w.state.draftChanged);
  const int committedBefore = w.preview.committed;

  w.ctl->onCommand(ids::kSaveStore, sw::notify::kClicked);
  EXPECT_TRUE(w.state.busy);
  EXPECT_EQ(w.status(), "매장 서버 저장 확인 중 · 이 PC의 파일과 편집 내용 유지");
  w.settle();

  EXPECT_FALSE(w.state.busy);
  EXPECT_TRUE(contains(w.status(), " | 이 PC 파일 저장 완료 · 실제 장치 적용은 별도")) << w.status();
  EXPECT_FALSE(w.state.draftChanged);
  EXPECT_EQ(w.preview.committed, committedBefore + 1);
  EXPECT_TRUE(w.actions->verified());
  // The store and this seat hold the same bytes.
  const std::string stored = core::testing::readFile(w.root + "/standin-store/Tonvari/Tonvari.config.json");
  EXPECT_EQ(stored, core::testing::readFile(w.settings + "/Tonvari.config.json"));
  EXPECT_TRUE(contains(stored, "\"disable_switcher_close\": true")) << stored;
  EXPECT_TRUE(w.view.enabled(ids::kReloadStore));

  // Closing the window ends the session: the stand-in sees the end of its input.
  w.ctl->onClose();
  EXPECT_TRUE(w.view.destroyed);
  w.ctl->onDestroy();
  // The stand-in writes its last line as it leaves: wait for it, bounded.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!contains(w.engineLog(), "end of input") && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(contains(w.engineLog(), "end of input")) << w.engineLog();
}

TEST(StoreButtons, PendingSaveIsPolledUntilConfirmedAndClosingAsksFirst) {
  REQUIRE_STANDIN();
  ManagedWindow w;
  ASSERT_FALSE(w.ctl->onCreate());
  w.script("{\"for\":\"apply\",\"status\":\"pending\",\"commit\":\"later\"}\n");
  const std::string before = core::testing::readFile(w.settings + "/Tonvari.config.json");
  w.ctl->onCommand(ids::kSaveStore, sw::notify::kClicked);
  w.settle();

  EXPECT_TRUE(contains(w.status(), "서버 저장 대기/부분 완료 · 편집 내용 유지")) << w.status();
  EXPECT_TRUE(contains(w.status(), "\r\n결과 자동 확인 중"));
  EXPECT_TRUE(w.timerEffect("timer 44307 3000"));
  EXPECT_TRUE(w.state.storeSavePending);
  EXPECT_FALSE(w.view.enabled(ids::kReloadStore));
  // Nothing local changes before the store confirms.
  EXPECT_EQ(core::testing::readFile(w.settings + "/Tonvari.config.json"), before);

  // Closing while the save is pending asks its own question first.
  w.view.answers = {false};
  w.ctl->onClose();
  ASSERT_FALSE(w.view.questions.empty());
  EXPECT_EQ(w.view.questions.back(), kClosePendingQuestion);
  EXPECT_FALSE(w.view.destroyed);

  // The timer's poll asks "apply-status", which commits now.
  w.ctl->onTimer(store::kStoreStatusTimer);
  EXPECT_TRUE(w.store.pollInFlight());
  w.settle();
  EXPECT_FALSE(w.store.pollInFlight());
  EXPECT_TRUE(contains(w.status(), "처음 요청 결과 확인 완료 · 추가 편집 내용 유지 · 실제 장치 적용은 별도"))
      << w.status();
  EXPECT_TRUE(w.timerEffect("kill-timer 44307"));
  EXPECT_FALSE(w.state.storeSavePending);
  EXPECT_TRUE(w.view.enabled(ids::kReloadStore));
  EXPECT_EQ(core::testing::readFile(w.root + "/standin-store/Tonvari/Tonvari.config.json"),
            core::testing::readFile(w.settings + "/Tonvari.config.json"));
  EXPECT_TRUE(contains(w.engineLog(), "apply-status"));
}

TEST(StoreButtons, PageZeroKeepsTheButtonsOffWhileAStatusPollRuns) {
  REQUIRE_STANDIN();
  ManagedWindow w(true);
  ASSERT_FALSE(w.ctl->onCreate());
  w.settle();  // the first device search
  w.script("{\"for\":\"apply\",\"status\":\"pending\",\"commit\":\"later\"}\n");
  w.ctl->onCommand(ids::kSaveStore, sw::notify::kClicked);
  w.settle();
  ASSERT_TRUE(w.state.storeSavePending);
  w.ctl->onTimer(store::kStoreStatusTimer);
  ASSERT_TRUE(w.store.pollInFlight());

  // A search and then an apply end while the poll still runs.
  w.ctl->onCommand(ids::kRescan, sw::notify::kClicked);
  w.runNewest();
  EXPECT_FALSE(w.state.scanning);
  EXPECT_TRUE(w.view.enabled(ids::kApplyHeadset));
  EXPECT_FALSE(w.view.enabled(ids::kSaveStore));
  EXPECT_FALSE(w.view.enabled(ids::kReloadStore));
  EXPECT_TRUE(contains(w.status(), "서버 저장 대기/부분 완료 · 편집 내용 유지")) << w.status();
  w.ctl->onCommand(ids::kApplyHeadset, sw::notify::kClicked);
  ASSERT_TRUE(w.state.busy);
  w.runNewest();
  EXPECT_FALSE(w.state.busy);
  EXPECT_TRUE(w.view.enabled(ids::kSpeakerOutput));
  EXPECT_FALSE(w.view.enabled(ids::kSaveStore));
  EXPECT_FALSE(w.view.enabled(ids::kReloadStore));

  // The poll's answer confirms the save: both buttons come back.
  w.settle();
  EXPECT_FALSE(w.store.pollInFlight());
  EXPECT_FALSE(w.state.storeSavePending);
  EXPECT_TRUE(w.view.enabled(ids::kSaveStore));
  EXPECT_TRUE(w.view.enabled(ids::kReloadStore));
}

TEST(StoreButtons, PageZeroVolumesAreReadBackBeforeASaveAndAReloadSearchesAgain) {
  REQUIRE_STANDIN();
  ManagedWindow w(true);
  ASSERT_FALSE(w.ctl->onCreate());
  w.settle();
  const int edit = ids::volume(ids::kVolumeEditBase, 0);
  w.view.setChecked(ids::volume(ids::kVolumeKeepBase, 0), false);
  w.ctl->onCommand(ids::volume(ids::kVolumeKeepBase, 0), sw::notify::kClicked);
  w.view.setText(edit, "150");
  w.ctl->onCommand(ids::kSaveStore, sw::notify::kClicked);
  EXPECT_FALSE(w.state.busy);
  EXPECT_EQ(w.status(), "볼륨은 0~100 사이의 정수로 입력하세요.");
  EXPECT_FALSE(contains(w.engineLog(), "apply")) << w.engineLog();

  w.view.setText(edit, "75");
  fs::create_directories(w.root + "/standin-store/Tonvari");
  core::testing::writeFile(w.root + "/standin-store/Tonvari/Tonvari.config.json",
                           "{\n  \"version\": 3,\n  \"profiles\": {}\n}");
  w.view.answers = {true};  // the edit is a draft: reloading asks first
  w.ctl->onCommand(ids::kReloadStore, sw::notify::kClicked);
  w.runNewest();
  EXPECT_FALSE(w.state.busy);
  EXPECT_TRUE(w.state.scanning) << w.status();
  EXPECT_FALSE(w.view.enabled(ids::kReloadStore));
  // The reload's result stays on screen above the search's own lines.
  const std::string reloaded = w.status();
  EXPECT_EQ(w.state.scanNotice, reloaded);
  w.settle();
  EXPECT_FALSE(w.state.scanning);
  EXPECT_TRUE(w.view.enabled(ids::kReloadStore));
  EXPECT_TRUE(w.status().starts_with(reloaded + "\r\n장치 ")) << w.status();
}

TEST(StoreButtons, RejectedSaveShowsItsTextAndAReloadInstallsTheStoreSet) {
  REQUIRE_STANDIN();
  ManagedWindow w;
  ASSERT_FALSE(w.ctl->onCreate());
  // A refusal is final, unlike a pending answer: the text is shown, nothing stays pending and no
  // timer starts.
  w.script("{\"for\":\"apply\",\"status\":\"failed\",\"acceptance\":\"not-accepted\",\"message\":\"거절됨\"}\n");
  w.ctl->onCommand(ids::kSaveStore, sw::notify::kClicked);
  w.settle();
  EXPECT_TRUE(contains(w.status(), "거절됨")) << w.status();
  EXPECT_FALSE(w.state.storeSavePending);
  EXPECT_FALSE(w.timerEffect("timer 44307 3000"));

  // The store holds a seat rule this PC has not got: 207 brings it.
  const std::string rule = "{\n  \"version\": 1,\n  \"enabled\": false,\n  \"profiles\": {}\n}";
  fs::create_directories(w.root + "/standin-store/Tonvari/MachineOverrides");
  core::testing::writeFile(w.root + "/standin-store/Tonvari/MachineOverrides/OTHER-PC.json", rule);
  core::testing::writeFile(w.root + "/standin-store/Tonvari/Tonvari.config.json",
                           "{\n  \"version\": 3,\n  \"profiles\": {}\n}");
  w.ctl->onCommand(ids::kReloadStore, sw::notify::kClicked);
  // The caption changes when the button is pressed and must be put back by the result.
  EXPECT_EQ(w.view.text(ids::kReloadStore), "불러오는 중…");
  w.settle();
  EXPECT_EQ(w.view.text(ids::kReloadStore), "서버에서 다시 불러오기");
  EXPECT_FALSE(w.state.busy);
  // The word belongs to the status text of a reload that couldn't be completed.
  EXPECT_FALSE(contains(w.status(), "미완료")) << w.status();
  // The rule arrives byte for byte, though it is for another seat and no local file existed.
  EXPECT_EQ(core::testing::readFile(w.settings + "/MachineOverrides/OTHER-PC.json"), rule);
}

TEST(StoreRuleDeletion, TheStoreDeletesFirstThenThisSeat) {
  REQUIRE_STANDIN();
  ManagedWindow w;
  const std::string rule = "{\n  \"version\": 1,\n  \"enabled\": false,\n  \"profiles\": {}\n}";
  fs::create_directories(w.root + "/standin-store/Tonvari/MachineOverrides");
  core::testing::writeFile(w.root + "/standin-store/Tonvari/MachineOverrides/OTHER-PC.json", rule);
  core::testing::writeFile(w.settings + "/MachineOverrides/OTHER-PC.json", rule);
  core::testing::writeFile(w.settings + "/MachineOverrides/LOCAL-ONLY.json", rule);
  EngineRuleStore store;
  sw::SettingsRuleRow row;
  row.Path = w.settings + "/MachineOverrides/OTHER-PC.json";
  sw::RuleDeleteResult r = sw::deleteRule(row, store);
  EXPECT_FALSE(r.error) << r.error.text();
  EXPECT_FALSE(fs::exists(w.root + "/standin-store/Tonvari/MachineOverrides/OTHER-PC.json"));
  EXPECT_FALSE(fs::exists(row.Path));

  // A rule the store does not know goes locally only.
  row.Path = w.settings + "/MachineOverrides/LOCAL-ONLY.json";
  r = sw::deleteRule(row, store);
  EXPECT_FALSE(r.error) << r.error.text();
  EXPECT_EQ(r.text, "서버에 없는 설정 · 이 PC에서만 정리");
  EXPECT_FALSE(fs::exists(row.Path));

  // The store leaves a deletion pending: the local file stays until it confirms.
  core::testing::writeFile(w.root + "/standin-store/Tonvari/MachineOverrides/OTHER-PC.json", rule);
  core::testing::writeFile(w.settings + "/MachineOverrides/OTHER-PC.json", rule);
  w.script("{\"for\":\"apply\",\"status\":\"pending\",\"commit\":\"later\"}\n");
  row.Path = w.settings + "/MachineOverrides/OTHER-PC.json";
  r = sw::deleteRule(row, store);
  EXPECT_TRUE(r.error.is(ErrorKind::storePending)) << r.error.text();
  EXPECT_TRUE(fs::exists(row.Path));
  store::StoreResult polled = store::pollPendingEditorSave();
  EXPECT_FALSE(polled.error) << polled.error.text();
  EXPECT_FALSE(fs::exists(row.Path));
}

// A store save for this seat alone writes this seat's file once the store
// confirms: the switcher placement the file held stays, moved to the saved
// configuration's, as a local seat save keeps it.
TEST(StoreButtons, AStoreSaveForThisSeatKeepsItsSwitcherPlacement) {
  REQUIRE_STANDIN();
  ManagedWindow w;
  const std::string own = core::machineOverridePath();
  core::testing::writeFile(own,
                           "{\"version\":1,\"enabled\":false,\"profiles\":{},\"switcher_placement\":"
                           "{\"position\":\"custom\",\"x\":300,\"y\":40,\"locked\":true}}");
  store::StoreSaveRequest req;
  req.perSeat = true;
  req.scope = "current";
  req.config = defaultConfig();
  req.config.SwitcherPosition = "custom";
  req.config.SwitcherX = 300;
  req.config.SwitcherY = 40;
  req.config.SwitcherPositionLocked = true;
  store::StoreResult r = store::saveEditorDraftToStore(req);
  ASSERT_FALSE(r.error) << r.error.text();
  const std::string saved = core::testing::readFile(own);
  EXPECT_TRUE(contains(saved, "\"switcher_placement\"")) << saved;
  EXPECT_TRUE(contains(saved, "\"x\": 300")) << saved;
  EXPECT_TRUE(contains(saved, "\"locked\": true")) << saved;

  // An own file that cannot be read stops the save and stays as it was.
  core::testing::writeFile(own, "{ broken");
  r = store::saveEditorDraftToStore(req);
  EXPECT_TRUE(r.error);
  EXPECT_EQ(core::testing::readFile(own), "{ broken");
}

TEST(StoreButtons, WithoutTheEngineTheButtonsDoNotExist) {
  ManagedWindow w;
  std::error_code ec;
  // Removed before onCreate, which decides whether the buttons are made. The error code absorbs
  // the case where no launcher was copied.
  fs::remove(w.root + "/VarnoLauncher.exe", ec);
  ASSERT_FALSE(w.ctl->onCreate());
  EXPECT_FALSE(w.view.exists(ids::kSaveStore));
  EXPECT_FALSE(w.view.exists(ids::kReloadStore));
}

// ---- a worker that outlives its window ------------------------------------------------

// Store actions that write what happens to them into a log they share with
// the test, which outlives them.
class LoggingActions final : public sw::SettingsStoreActions {
 public:
  explicit LoggingActions(std::shared_ptr<std::vector<std::string>> log) : log_(std::move(log)) {}
  ~LoggingActions() override { log_->push_back("actions destroyed"); }
  bool verified() const override { return false; }
  sw::OperationResult saveToStore(const sw::StoreSaveRequest&) override {
    log_->push_back("save");
    return {"저장 완료", Error()};
  }
  sw::OperationResult reloadFromStore() override {
    log_->push_back("reload");
    return {"", Error()};
  }
  sw::OperationResult clearCurrentRule() override { return {"", Error()}; }
  void abortWaits() override {}

 private:
  std::shared_ptr<std::vector<std::string>> log_;
};

// The worker of a store save or reload still runs when the window and
// everything the role made for it are gone (a close that stopped waiting):
// it keeps the actions it calls and the slot its result goes to.
TEST(StoreButtons, AWorkerThatOutlivesItsWindowKeepsWhatItUses) {
  for (const int button : {ids::kSaveStore, ids::kReloadStore}) {
    TempDir dir;
    ScopedEnv env{"TONVARI_SETTINGS_DIR", dir.path().c_str()};
    core::testing::writeFile(dir.path() + "/Tonvari.config.json", "{\n  \"version\": 3,\n  \"profiles\": {}\n}");
    auto log = std::make_shared<std::vector<std::string>>();
    std::function<void()> job;
    {
      auto actions = std::make_shared<LoggingActions>(log);
      sw::SettingsState state;
      sw::testing::FakeSettingsView view;
      CountingPreview preview;
      sw::Page2Behaviour page2;
      StoreBehaviour store{actions, page2};
      sw::SettingsController ctl(state, view, *actions, preview, sw::defaultSettingsServices());
      ctl.addBehaviour(&store);
      ctl.addBehaviour(&page2);
      ASSERT_FALSE(ctl.onCreate());
      ctl.onCommand(button, sw::notify::kClicked);
      ASSERT_EQ(view.jobs.size(), 1u) << button;
      job = std::move(view.jobs.front());
      view.jobs.clear();
      ctl.onDestroy();
      actions.reset();  // the role's own hold ends with it
    }
    EXPECT_TRUE(log->empty()) << "the actions went with the window";
    job();
    job = nullptr;  // the worker's end
    EXPECT_EQ(*log, (std::vector<std::string>{button == ids::kSaveStore ? "save" : "reload", "actions destroyed"}));
  }
}

}  // namespace
}  // namespace tonvari::app
