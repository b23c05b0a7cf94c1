// The rule overview's decisions over an in-memory window, on the seat PC-007.
#include "settings_window/rule_overview/rule_overview_controller.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <map>
#include <mutex>

#include "config/config_source.h"
#include "config/loading.h"
#include "config/seat_rules_fixture.h"

namespace tonvari::settings_window {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::StartsWith;

// A window kept in memory: what the controller shows lands in plain fields, and what it would wait
// for (an answer, a worker) is scripted or queued by the test. Nothing runs by itself, so a test
// can look at the state between two steps of a deletion.
class FakeOverview final : public RuleOverviewView {
 public:
  std::vector<std::string> items;
  int selection = -1;
  std::map<int, std::string> texts;
  std::map<int, bool> enabled;
  // Answers for ask, used up from the front, one for each question.
  std::deque<bool> answers;
  std::vector<std::string> asked, errors;
  std::deque<std::function<void()>> jobs;
  // Shared with the functions poster hands out, so a job that ends after this view is gone still
  // has a queue to write to.
  std::shared_ptr<std::vector<uint32_t>> posts = std::make_shared<std::vector<uint32_t>>();
  bool destroyed = false;

  // Clears the selection with the lines, as a row number means nothing once the list is refilled.
  void listReset() override {
    items.clear();
    selection = -1;
  }
  void listAdd(const std::string& t) override { items.push_back(t); }
  void listSelect(int row) override { selection = row; }
  int listSelection() const override { return selection; }
  void setText(int id, const std::string& t) override { texts[id] = t; }
  void setEnabled(int id, bool on) override { enabled[id] = on; }
  bool ask(const std::string& caption, const std::string& text) override {
    asked.push_back(caption + "|" + text);
    // A question the test did not script counts as No, so no deletion starts without an explicit
    // true in answers.
    if (answers.empty()) return false;
    const bool yes = answers.front();
    answers.pop_front();
    return yes;
  }
  void errorBox(const std::string& t) override { errors.push_back(t); }
  // Only queues the job and reports success. The work waits for runJobs, which lets a test check
  // the busy state in between.
  Error startWorker(std::function<void()> job) override {
    jobs.push_back(std::move(job));
    return Error();
  }
  std::function<void(uint32_t)> poster() override {
    // Captures a copy of the shared pointer and not this, so the function stays usable after the
    // view is destroyed.
    return [p = posts](uint32_t m) { p->push_back(m); };
  }
  void destroyWindow() override { destroyed = true; }
  void runJobs() {
    while (!jobs.empty()) {
      // Taken off the queue before it runs, so a job that queues another leaves the deque
      // consistent and the loop picks the new one up as well.
      auto j = std::move(jobs.front());
      jobs.pop_front();
      j();
    }
  }
};

// The settings window that opened the overview records what it is asked.
class Overview : public tonvari::testing::SeatRulesTest, protected RuleOverviewOpener {
 protected:
  // Returns loadAnswer; false plays an editor that keeps its draft instead of taking the rule.
  bool loadIntoEditor(const SettingsRuleRow& row) override {
    loaded.push_back(row.Path);
    return loadAnswer;
  }
  void ruleDeleted(const std::string& text) override { deletedTexts.push_back(text); }
  void setEditorBusy(bool on) override { editorBusy.push_back(on); }

  // Rule files a test wants in the first list must be written before this call. The storage
  // details are a fixed text, so they do not depend on the machine's audio setup.
  void open() {
    RuleOverviewSources sources;
    sources.storageDetails = [] { return std::string("STORAGE"); };
    ctl = std::make_unique<RuleOverviewController>(view, noRuleStore(), RuleOverviewLinks{*this, noStore(), sources});
    ctl->onCreate();
  }
  // Does both halves of a click: the list's selection changes, then the controller is told.
  // Setting view.selection alone would leave texts and buttons as they were.
  void select(int row) {
    view.selection = row;
    ctl->onSelectionChanged();
  }

  FakeOverview view;
  // Declared after view, so it is destroyed first and never outlives the view it was built on.
  std::unique_ptr<RuleOverviewController> ctl;
  std::vector<std::string> loaded, deletedTexts;
  std::vector<bool> editorBusy;
  bool loadAnswer = true;
};

TEST_F(Overview, ListsRowsAndFollowsTheSelection) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("machine name and screen");
  // This seat opts out of a rule of its own, and the group rule names only seat 9, so the shared
  // configuration is what applies to PC-007.
  rule("PC-007.json", R"({"use_shared": true})");
  rule("GROUP-SEAT-A.json", R"({"enabled": true, "target_mode": "seat", "target_values": ["9"]})");
  open();
  // Five fields split by four tabs, one for each column head: state, kind of target, target,
  // speaker, file name. The applied row comes first and the excluded seat last.
  EXPECT_THAT(view.items, ElementsAre("현재 적용\t매장 공용\t전체 자리\t일반 스피커\tTonvari.config.json",
                                      "저장됨\t자리 번호/PC명\t9\t일반 스피커\tGROUP-SEAT-A.json",
                                      "이 PC 제외\t조건 제외\tPC-007\t일반 스피커\tPC-007.json"));
  EXPECT_EQ(view.selection, 0);
  EXPECT_EQ(view.texts[overview_ids::kSummary],
            "저장된 설정 3개   |   현재 적용: 매장 공용 · 전체 자리   |   이 PC: PC-007   |   1920x1080");
  EXPECT_TRUE(view.enabled[overview_ids::kLoad]);
  // The shared configuration can be loaded into the editor but not deleted from here.
  EXPECT_FALSE(view.enabled[overview_ids::kDelete]);

  select(2);
  EXPECT_FALSE(view.enabled[overview_ids::kLoad]);
  EXPECT_TRUE(view.enabled[overview_ids::kDelete]);
  // For an exclusion marker the delete button changes its caption, since removing the file lifts
  // the exclusion.
  EXPECT_EQ(view.texts[overview_ids::kDelete], "제외 해제");
  ctl->onLoad();  // a shared-use marker is not loaded
  EXPECT_TRUE(loaded.empty());
  EXPECT_FALSE(view.destroyed);

  select(7);  // out of range: none
  EXPECT_EQ(view.texts[overview_ids::kDetails], "설정을 선택하세요.");
  EXPECT_FALSE(view.enabled[overview_ids::kLoad] || view.enabled[overview_ids::kDelete]);
}

// Without sources of its own the details name the rule the rows found applying here,
// the same one a fresh read of the folder finds, also after a refresh.
TEST_F(Overview, DefaultDetailsNameTheRuleTheRowsFound) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("machine name");
  // Targets PC-007 itself, so this group rule is the one that applies at first.
  const std::string group = rule("GROUP-SEAT-A.json",
                                 R"({"enabled": true, "target_mode": "seat", "target_values": ["PC-007"]})");
  RuleOverviewController overview(view, noRuleStore(), RuleOverviewLinks{*this, noStore()});
  overview.onCreate();
  // The line end after the path makes the match cover the whole file name.
  EXPECT_THAT(view.texts[overview_ids::kDetails], ::testing::HasSubstr("자리·위치 읽기: " + group + "\r\n"));
  EXPECT_THAT(view.texts[overview_ids::kDetails], ::testing::HasSubstr(audioStorageDetails()));
  // Written after onCreate, so only the refresh can find it. The seat's own rule then wins over
  // the group rule, which still matches.
  const std::string own = rule("PC-007.json", R"({"enabled": true, "machine_name": "PC-007"})");
  overview.refresh();
  EXPECT_THAT(view.texts[overview_ids::kDetails], ::testing::HasSubstr("자리·위치 읽기: " + own + "\r\n"));
  EXPECT_THAT(view.texts[overview_ids::kDetails], ::testing::HasSubstr(audioStorageDetails()));
}

TEST_F(Overview, LoadingClosesTheOverviewEvenWhenTheDraftIsKept) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("machine name");
  rule("GROUP-SEAT-A.json", R"({"enabled": true, "target_mode": "seat", "target_values": ["9"]})");
  open();
  loadAnswer = false;
  // Row 0 is the shared configuration; row 1 is the group rule.
  select(1);
  ctl->onLoad();
  EXPECT_THAT(loaded, ElementsAre(rulePath("GROUP-SEAT-A.json")));
  EXPECT_TRUE(view.destroyed);
}

TEST_F(Overview, DeletingTheOwnRuleRunsOnAWorkerAndKeepsThePlacement) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("machine name and addresses");
  const std::string own = rule("PC-007.json", R"({"enabled": true, "machine_name": "PC-007",
                              "switcher_placement": {"position": "custom", "x": 3, "y": 4}})");
  open();
  select(1);
  // First round: the answer is No, so no job may be queued.
  view.answers = {false};
  ctl->onDelete();
  EXPECT_TRUE(view.jobs.empty());

  view.answers = {true};
  ctl->onDelete();
  EXPECT_THAT(view.asked.back(), StartsWith("설정 삭제 확인|다음 설정을 삭제하시겠습니까?\r\n\r\nPC 전용 · PC-007"));
  EXPECT_TRUE(ctl->busy());
  EXPECT_FALSE(view.enabled[overview_ids::kLoad] || view.enabled[overview_ids::kDelete]);
  EXPECT_EQ(view.texts[overview_ids::kDetails], "설정을 삭제하고 서버 저장 여부를 확인하는 중입니다…");
  // An assertion that stops the test, as the steps below need this one job.
  ASSERT_EQ(view.jobs.size(), 1u);
  EXPECT_TRUE(readMachineOverrideFile(own)->Enabled);  // nothing happened on the window thread
  ctl->onDelete();                                     // refused while busy
  ctl->onLoad();
  EXPECT_EQ(view.jobs.size(), 1u);
  EXPECT_TRUE(loaded.empty());

  view.runJobs();
  // The job only posts the message. The fake has no message loop, so the test makes the call that
  // the window procedure would make on receiving it.
  EXPECT_THAT(*view.posts, ElementsAre(kMessageRuleDeleted));
  ctl->onDeleteResult();
  EXPECT_FALSE(ctl->busy());
  // Exactly one pair: neither the declined question nor the calls refused while busy touched the
  // editor.
  EXPECT_THAT(editorBusy, ElementsAre(true, false));
  EXPECT_THAT(deletedTexts, ElementsAre("이 PC의 설정 삭제 완료"));
  // The file survives its deletion: the rule in it is switched off, while the switcher placement
  // stored beside it stays.
  Result<MachineOverride> left = readMachineOverrideFile(own);
  ASSERT_TRUE(left.ok());
  EXPECT_FALSE(left->Enabled);
  ASSERT_TRUE(left->Placement);
  EXPECT_EQ(left->Placement->X, 3);
  // The list was collected again: a placement holder is not listed.
  EXPECT_EQ(view.items.size(), 1u);
  // A second message with an empty queue changes nothing.
  ctl->onDeleteResult();
  EXPECT_EQ(deletedTexts.size(), 1u);
}

TEST_F(Overview, AFailedDeletionShowsTheErrorAndRefreshes) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("machine name");
  rule("GROUP-SEAT-A.json", R"({"enabled": true, "target_mode": "seat", "target_values": ["9"]})");
  // A folder in the file's place cannot be removed as a file.
  fs::remove(rulePath("GROUP-SEAT-A.json"));
  // The inner folder matters: std::filesystem::remove also deletes an empty directory, but fails
  // on one with content.
  fs::create_directories(rulePath("GROUP-SEAT-A.json") + "/x");
  rule("GROUP-SEAT-B.json", R"({"enabled": true, "target_mode": "seat", "target_values": ["8"]})");
  open();
  // The shared configuration and rule B; the folder named like rule A is not listed.
  ASSERT_EQ(view.items.size(), 2u);
  // Swap the listed file for a folder before the deletion runs.
  fs::remove(rulePath("GROUP-SEAT-B.json"));
  fs::create_directories(rulePath("GROUP-SEAT-B.json") + "/x");
  // The list was collected before the swap, so row 1 still stands for rule B.
  select(1);
  view.answers = {true};
  ctl->onDelete();
  view.runJobs();
  ctl->onDeleteResult();
  ASSERT_EQ(view.errors.size(), 1u);
  EXPECT_THAT(view.errors[0], StartsWith("설정 삭제 실패: "));
  // A failure goes to the error box alone; the opener is not told of a deletion.
  EXPECT_TRUE(deletedTexts.empty());
  EXPECT_FALSE(ctl->busy());
}

// The store of a deletion, writing what happens to it into a log the test
// keeps.
class LoggingRuleStore final : public RuleStore {
 public:
  // The log is shared because the destructor writes to it, and the test reads it after the store
  // is gone.
  explicit LoggingRuleStore(std::shared_ptr<std::vector<std::string>> log) : log_(std::move(log)) {}
  ~LoggingRuleStore() override { log_->push_back("store destroyed"); }
  bool installed() const override { return true; }
  Outcome deleteStoreRule(const std::string&, const std::string&) override {
    log_->push_back("delete");
    return Outcome{"", Error("매장 서버 연결 없음")};
  }

 private:
  std::shared_ptr<std::vector<std::string>> log_;
};

// A deletion still running when the overview and the settings window are
// gone keeps the store it deletes through and the queue of its result.
TEST_F(Overview, ADeletionThatOutlivesItsWindowKeepsItsStore) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("machine name");
  rule("GROUP-SEAT-A.json", R"({"enabled": true, "target_mode": "seat", "target_values": ["9"]})");
  auto log = std::make_shared<std::vector<std::string>>();
  // Declared outside the block so that it outlives the window and the controller.
  std::function<void()> job;
  {
    FakeOverview window;
    // The test keeps no pointer to the store, so once the block ends only the job can keep it
    // alive.
    RuleOverviewController overview(window, std::make_shared<LoggingRuleStore>(log),
                                    RuleOverviewLinks{*this, noStore()});
    overview.onCreate();
    window.selection = 1;
    overview.onSelectionChanged();
    window.answers = {true};
    overview.onDelete();
    ASSERT_EQ(window.jobs.size(), 1u);
    // Moved out of the window's queue; otherwise the job would be destroyed with the window.
    job = std::move(window.jobs.front());
  }
  EXPECT_TRUE(log->empty()) << "the store went with the window";
  job();
  // Dropping the job releases the last hold on the store, which is why its destruction is logged
  // after the delete.
  job = nullptr;
  EXPECT_THAT(*log, ElementsAre("delete", "store destroyed"));
}

// The checks go by index, so adding, removing or reordering a control or paint step means updating
// them here.
TEST(OverviewLayout, ControlsAndPaintPlan) {
  const auto& controls = ruleOverviewControls();
  ASSERT_EQ(controls.size(), 12u);
  EXPECT_EQ(controls[6].id, 610);
  EXPECT_EQ(controls[6].y, 128);
  EXPECT_EQ(controls[10].caption, "선택 설정 삭제");
  const std::vector<OverviewPaintOp> plan = ruleOverviewPaintPlan();
  ASSERT_EQ(plan.size(), 5u);
  // Packed with red in the high byte: 0x10, 0x1C, 0x30 is red 16, green 28, blue 48.
  EXPECT_EQ(plan[1].rgb, 0x101C30u);
  EXPECT_EQ(plan[2].top, 58);
  EXPECT_EQ(plan[3].text, "오디오 설정 · 전체 설정");
  EXPECT_EQ(plan[3].font, OverviewPaintOp::titleFont);
}

}  // namespace
}  // namespace tonvari::settings_window
