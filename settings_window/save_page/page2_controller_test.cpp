// Page 2 over the in-memory view, on a seat named PC-007 at 10.0.0.7 with a
// 1920x1080 screen and a settings folder of each test's own.
#include "settings_window/save_page/page2_controller.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "config/config_source.h"
#include "config/loading.h"
#include "config/seat_rules_fixture.h"
#include "core/window_messages.h"
#include "settings_window/frame/control_ids.h"
#include "settings_window/frame/fake_settings_view.h"
#include "settings_window/save_page/rule_targets.h"
#include "support/paths.h"

namespace tonvari::settings_window {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The window around page 2 as these tests need it: the refresh is page 2's
// alone unless a test takes the switcher page's placement controls in, busy
// disables every control but the three kept by role, the preview reports a
// dragged corner when a test gives one, and page 0 records the notice each
// device search keeps on screen.
class Page2 : public tonvari::testing::SeatRulesTest, protected Page2Frame, protected DevicesPageLink {
 protected:
  // Counts the rule reads, which lets a test show that a page switch causes none.
  MachineOverrideLookup lookupRule() override {
    lookups++;
    return loadMachineOverride();
  }
  std::string locationText() override { return configLocationText(state.config); }
  // Without refreshesPlacement the placement combo keeps the row open() selected, so a test that
  // follows the placement through a load has to switch the flag on first.
  void refreshAll(const Config& c) override {
    if (refreshesPlacement) {
      view.comboSelect(ids::kPosition, optionRow(positionOptions(), c.SwitcherPosition, 1));
      view.setChecked(ids::kPositionLocked, c.SwitcherPositionLocked);
    }
    page->refreshFromConfig(c);
  }
  // Turning busy on passes over the controls marked as owned, while turning it off enables every
  // created control whatever its state was before. A target edit that its scope had disabled
  // therefore comes back enabled, until the page sets its own states again.
  void setBusy(bool on) override {
    for (int id : state.controls) {
      const ControlEntry* entry = findControl(id);
      if (!on || !entry || !entry->owned) view.setEnabled(id, !on);
    }
  }
  void committedConfigChanged() override {}
  std::optional<DraggedPosition> draggedPosition() override { return dragged; }
  Error syncVolumeDraft() override { return Error(); }
  std::optional<VolumeSettings> volumeDraft(const Config& inForce) override { return inForce.Volume; }
  void saveProfiles(Config&) override {}
  // No devices are searched here. The notice is copied at the moment of the call, so page 2 must
  // have stored it in the state beforehand for a test to find it.
  void startDeviceRefresh() override { searchNotices.push_back(state.scanNotice); }
  void loadVolumeControls(const Config&) override {}
  void deviceChoicesSaved() override {}
  void refreshVolumeEnabled() override {}

  // Rule files and the shared file have to be written before this call, because the configuration
  // is loaded here and onCreate fills the page from the rule that applies. The controls and combo
  // rows come first, since onCreate writes into them.
  void open(bool engine = false) {
    for (const ControlEntry& s : settingsControls(engine)) {
      ASSERT_TRUE(view.createControl(s));
      state.controls.insert(s.id);
    }
    for (const OptionRow& r : positionOptions()) view.comboAdd(ids::kPosition, std::string(r.label));
    for (const OptionRow& r : sizeOptions()) view.comboAdd(ids::kSize, std::string(r.label));
    for (const OptionRow& r : themeOptions()) view.comboAdd(ids::kTheme, std::string(r.label));
    for (std::string_view l : userSpeakerLabels()) view.comboAdd(ids::kUserSpeaker, std::string(l));
    view.comboSelect(ids::kPosition, 1);
    view.comboSelect(ids::kSize, 1);
    view.comboSelect(ids::kTheme, 0);
    view.comboSelect(ids::kUserSpeaker, 0);
    // Like the window: a text write raises EN_CHANGE, an edit unless the program wrote it.
    view.notify = [this](int id, int code) {
      if (state.programWrites == 0 && (id == ids::kTargets || id == ids::kGuardSeconds)) {
        state.editGeneration++;
        state.draftChanged = true;
      }
    };
    state.engineAvailable = engine;
    state.config = loadConfig();
    state.currentPage = 2;
    // The fixture plays both the frame and page 0, so the calls page 2 makes to either one land in
    // the overrides above; noStore() takes the place of the store.
    page = std::make_unique<Page2Controller>(state, view, Page2Links{*this, *this, noStore()});
    page->onCreate();
  }
  std::string status() { return view.text(ids::kStatusLog); }
  // A folder that does not exist gives an empty list, because the error_code form of the iterator
  // then equals the end iterator. The names are sorted since directory iteration has no defined
  // order.
  std::vector<std::string> ruleFiles() {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(pathFromUtf8(rulesDir()), ec))
      out.push_back(baseName(pathToUtf8(e.path())));
    std::sort(out.begin(), out.end());
    return out;
  }

  SettingsState state;
  testing::FakeSettingsView view;
  int lookups = 0;
  bool refreshesPlacement = false;
  std::optional<DraggedPosition> dragged;
  std::vector<std::string> searchNotices;
  // Declared last and so destroyed first: the controller holds references to state and view, which
  // must outlive it.
  std::unique_ptr<Page2Controller> page;
};

TEST_F(Page2, ScopeChoicesDriveTheTargetEdit) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("machine name and screen");
  open();
  // No rule: this seat only, the edit disabled with this PC's name.
  EXPECT_FALSE(view.checked(ids::kPerSeat));
  EXPECT_EQ(view.comboSelection(ids::kScope), kScopeCurrent);
  EXPECT_FALSE(view.enabled(ids::kTargets));
  EXPECT_EQ(view.text(ids::kTargets), "PC-007 (이 PC 자동)");
  EXPECT_FALSE(view.visible(ids::kRuleButton));

  // The per-seat box is still unticked at this point. Picking a group scope has to tick it, or the
  // edit would stay disabled.
  view.comboSelect(ids::kScope, kScopeIp);
  page->onScopeChanged();
  EXPECT_TRUE(view.checked(ids::kPerSeat));
  EXPECT_TRUE(view.enabled(ids::kTargets));
  // The machine name shown for the current scope is only a display text and not a target, so it
  // must not stay behind as a typed address.
  EXPECT_EQ(view.text(ids::kTargets), "");
  EXPECT_EQ(view.at(ids::kTargets).cue, "예: 192.168.0.101, 192.168.0.102");
  EXPECT_EQ(status(), "자리별 설정 사용 · 선택한 적용 범위의 대상을 입력한 뒤 저장하세요");
  EXPECT_FALSE(state.draftChanged);  // the program emptied the edit; the command itself counts in the frame

  view.comboSelect(ids::kScope, kScopeResolution);
  page->onScopeChanged();
  // Resolution is the scope with a prefill: the edit was blank, so planTargetControls offers this
  // seat's own 1920x1080.
  EXPECT_EQ(view.text(ids::kTargets), "1920x1080");

  // The scope stays on resolution here. The edit needs both the ticked box and a group scope, so
  // clearing the box alone disables it.
  view.setChecked(ids::kPerSeat, false);
  page->onPerSeatClicked();
  EXPECT_FALSE(view.enabled(ids::kTargets));
  EXPECT_EQ(status(), "자리별 설정 사용 · 선택한 적용 범위의 대상을 입력한 뒤 저장하세요");  // no rule: left as it was
  view.setChecked(ids::kPerSeat, true);
  page->onPerSeatClicked();
  EXPECT_EQ(status(), "자리별 설정 사용 · 이 PC만 또는 자리 번호/IP/해상도 범위를 선택하세요");
}

TEST_F(Page2, AGroupRuleThatAppliesFillsThePageAndIsReadOncePerRefresh) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("machine name");
  // PC-007 is matched by seat number 7, so this group rule applies without naming the PC in full.
  const std::string group = rule("GROUP-SEAT-A.json",
                                 R"({"enabled": true, "target_mode": "seat", "target_values": ["7", "8"]})");
  open();
  EXPECT_TRUE(view.checked(ids::kPerSeat));
  EXPECT_EQ(state.currentRulePath, group);
  EXPECT_EQ(view.comboSelection(ids::kScope), kScopeSeat);
  EXPECT_EQ(view.text(ids::kTargets), "7, 8");
  EXPECT_TRUE(view.visible(ids::kRuleButton));
  // The caption follows the rule's target mode. A group rule has one, so this seat can only be
  // excluded from it; a seat's own rule has none and gets the release caption.
  EXPECT_EQ(view.text(ids::kRuleButton), "이 PC만 조건 제외");
  EXPECT_THAT(view.text(ids::kLocationText), StartsWith("현재 적용: 자리 번호/PC명 조건 · 7, 8"));
  // The context line takes the location text only up to its first CRLF, and names the rule's file
  // at the end of that part.
  EXPECT_EQ(page->contextText(),
            "저장 기준값 · 저장 범위: 이 PC · 현재 적용: 자리 번호/PC명 조건 · 7, 8 · GROUP-SEAT-A.json");

  // Page switches read no rule files.
  const int before = lookups;
  // The sequence ends on page 2, so the button has been hidden and shown again from the kept rule
  // by the time it is checked below.
  for (int p : {0, 2, 1, 2}) {
    state.currentPage = p;
    page->updateCurrentRuleControls();
  }
  EXPECT_EQ(lookups, before);
  EXPECT_TRUE(view.visible(ids::kRuleButton));
  state.currentPage = 0;
  page->updateCurrentRuleControls();
  EXPECT_FALSE(view.visible(ids::kRuleButton));

  view.setChecked(ids::kPerSeat, false);
  page->onPerSeatClicked();
  EXPECT_EQ(status(), "설정 저장 시 기존 자리 지정이 삭제되고 매장 공용 설정을 사용합니다");
}

TEST_F(Page2, SaveForThisSeatWritesTheOwnFileAndCleansTheDraft) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("machine name");
  shared(R"({"startup_mode": "usb"})");
  open();
  state.draftChanged = true;
  // 121 is one past the upper limit of 120. The save must stop before it writes a file, and the
  // draft must stay marked as changed so that the edit is not taken for saved.
  view.setText(ids::kGuardSeconds, "121");
  page->onSaveSeat();
  EXPECT_EQ(status(), "시작 모드 보호 시간은 0~120초의 정수로 입력하세요. 0초는 보호하지 않습니다.");
  EXPECT_TRUE(ruleFiles().empty());
  EXPECT_TRUE(state.draftChanged);

  // An emptied guard field counts as 0 and not as an error, as the value read back from the file
  // shows.
  view.setText(ids::kGuardSeconds, "");
  view.setChecked(ids::kStartHeadset, true);
  page->onSaveSeat();
  EXPECT_EQ(status(), "이 PC에 저장 완료 · PC-007.json · 서버 전송/장치 적용 없음");
  EXPECT_EQ(ruleFiles(), std::vector<std::string>{"PC-007.json"});
  // The result is read from the file and not from the controls, which would show the headset
  // choice even if nothing had been written.
  Result<MachineOverride> own = readMachineOverrideFile(ownPath());
  ASSERT_TRUE(own.ok());
  EXPECT_TRUE(own->Enabled);
  ASSERT_TRUE(own->Settings);
  EXPECT_EQ(own->Settings->StartupMode, "headset");
  EXPECT_EQ(own->Settings->StartupModeGuardSeconds, 0);
  EXPECT_FALSE(state.draftChanged || state.volumeDraftChanged);
  EXPECT_EQ(state.config.StartupMode, "headset");
  // The refresh after the save finds the file just written, so the page moves from no rule to this
  // seat's own rule without being opened again.
  EXPECT_EQ(state.currentRulePath, ownPath());
  EXPECT_EQ(view.text(ids::kRuleButton), "이 PC 설정 해제");
  EXPECT_THAT(page->contextText(), StartsWith("저장 기준값 · 저장 범위: 이 PC · 현재 적용: 이 PC 전용"));

  // Again with no edits: still a success, still clean.
  page->onSaveSeat();
  EXPECT_EQ(status(), "이 PC에 저장 완료 · PC-007.json · 서버 전송/장치 적용 없음");
  EXPECT_FALSE(state.draftChanged);
}

TEST_F(Page2, ASeatSaveWithTypedTargetsSaysSoAndKeepsThem) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("machine name");
  open();
  view.comboSelect(ids::kScope, kScopeIp);
  page->onScopeChanged();
  // The second value is not a valid IPv4 address, yet the save must succeed: a save for this seat
  // does not use the typed targets, so they are not checked either.
  view.setText(ids::kTargets, "192.168.0.1, 999.1.1.1");
  page->onSaveSeat();
  EXPECT_EQ(
      status(),
      "이 PC에 저장 완료 · PC-007.json · 서버 전송/장치 적용 없음\r\n"
      "이 PC에 저장 버튼은 이 PC만 저장합니다 · IP 주소 대상은 매장 서버 저장이 필요합니다 · 대상 편집 내용 유지");
  EXPECT_EQ(ruleFiles(), std::vector<std::string>{"PC-007.json"});
  // An empty target mode marks the file as this seat's own rule. Had the IP scope been written
  // into it, the file would be a group rule.
  EXPECT_TRUE(readMachineOverrideFile(ownPath())->TargetMode.empty());
  // The draft of the scope stays, and it is still unsaved.
  EXPECT_TRUE(view.checked(ids::kPerSeat));
  EXPECT_EQ(view.comboSelection(ids::kScope), kScopeIp);
  EXPECT_EQ(view.text(ids::kTargets), "192.168.0.1, 999.1.1.1");
  EXPECT_TRUE(view.enabled(ids::kTargets));
  EXPECT_TRUE(state.draftChanged);

  // This seat only: the plain text, and a clean draft.
  view.comboSelect(ids::kScope, kScopeCurrent);
  page->onScopeChanged();
  page->onSaveSeat();
  EXPECT_EQ(status(), "이 PC에 저장 완료 · PC-007.json · 서버 전송/장치 적용 없음");
  EXPECT_FALSE(state.draftChanged);
}

TEST_F(Page2, TheSearchAfterALoadOrADeletionKeepsItsConfirmation) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("machine name");
  const std::string group = rule("GROUP-IP-A.json", R"({"enabled": true, "target_mode": "ip",
      "target_values": ["10.0.0.50"]})");
  open();
  // The row is found by its path, so the test does not depend on the order in which the overview
  // lists its rows.
  for (const SettingsRuleRow& r : collectSettingsRuleRows()) {
    if (r.Path == group) {
      ASSERT_TRUE(page->loadRuleIntoMainEditor(r));
    }
  }
  // The load and the deletion each start one search, so two notices are expected, in the order of
  // the calls.
  page->onRuleDeleted("이 PC의 설정 삭제 완료");
  EXPECT_EQ(searchNotices,
            (std::vector<std::string>{"IP 설정을 불러왔습니다 · 수정 후 저장하세요", "이 PC의 설정 삭제 완료"}));
}

TEST_F(Page2, ALoadedRuleKeepsItsHiddenFieldsWhenSaved) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("machine name");
  // The shared file holds a different value for each hidden field. A save that fell back to it
  // would show 5, true and true below in place of the rule's 40, false and false.
  shared(R"({"startup_headset_wait_seconds": 5, "auto_start": true, "show_switcher": true})");
  const std::string group = rule("GROUP-IP-A.json", R"({"enabled": true, "target_mode": "ip",
      "target_values": ["10.0.0.50", "10.0.0.51"],
      "settings": {"startup_headset_wait_seconds": 40, "auto_start": false, "show_switcher": false,
                   "switcher_x": 7},
      "profiles": {"earset": {"output": {"name_hint": "Speakers"}}}})");
  open();
  SettingsRuleRow row;
  for (SettingsRuleRow& r : collectSettingsRuleRows()) {
    if (r.Path == group) row = r;
  }
  // Stops the test if the overview did not list the rule, since an empty row would otherwise be
  // loaded.
  ASSERT_EQ(row.Path, group);
  ASSERT_TRUE(page->loadRuleIntoMainEditor(row));
  EXPECT_EQ(state.currentRulePath, group);
  // This flag belongs to the shared entry. A loaded rule row leaves it false and is known by its
  // path instead.
  EXPECT_FALSE(state.ruleFromOverview);
  EXPECT_TRUE(view.checked(ids::kPerSeat));
  EXPECT_EQ(view.comboSelection(ids::kScope), kScopeIp);
  EXPECT_EQ(view.text(ids::kTargets), "10.0.0.50, 10.0.0.51");
  EXPECT_TRUE(view.enabled(ids::kTargets));
  EXPECT_EQ(status(), "IP 설정을 불러왔습니다 · 수정 후 저장하세요");
  EXPECT_TRUE(state.draftChanged);

  // The switcher saved a new position meanwhile: only that reaches the loaded rule.
  Config saved = loadConfig();
  // The loaded rule has 7 here. 321 must replace it, while the rest of `saved`, which comes from
  // the shared file, must not reach the loaded rule.
  saved.SwitcherX = 321;
  page->onConfigChanged(saved);

  page->onSaveSeat();
  ASSERT_THAT(status(), StartsWith("이 PC에 저장 완료"));
  Result<MachineOverride> own = readMachineOverrideFile(ownPath());
  ASSERT_TRUE(own.ok() && own->Settings);
  // These fields have no control on the page that the test could set, so their values can only
  // come from the configuration kept at the load.
  EXPECT_EQ(own->Settings->StartupHeadsetWaitSeconds, 40);
  EXPECT_FALSE(own->Settings->AutoStart);
  EXPECT_FALSE(own->Settings->ShowSwitcher);
  EXPECT_EQ(own->Settings->SwitcherX, 321);
  ASSERT_TRUE(own->Profiles);
  EXPECT_TRUE(own->Profiles->count("earset"));
  EXPECT_FALSE(page->loadedRule());  // the refresh after the save forgets it
}

// This seat's switcher placement lives in its own, disabled file; a seat
// group naming this PC applies and an IP rule matches too. Whichever entry
// is loaded and saved for this seat, the switcher stays where the seat put
// it, and a corner left in the preview session by another window does not
// count.
class Page2Placement : public Page2, public ::testing::WithParamInterface<std::string> {};

TEST_P(Page2Placement, ASeatSaveAfterALoadKeepsThisSeatsPlacement) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("machine name and addresses");
  // Although the file is disabled as a rule, its placement block still counts for this seat: 300,
  // 40 and locked are the values that must survive.
  rule("PC-007.json", R"({"version":1,"enabled":false,"machine_name":"PC-007","local_ips":["10.0.0.7"],
      "profiles":{},"switcher_placement":{"position":"custom","x":300,"y":40,"locked":true}})");
  rule("GROUP-SEAT-A.json", R"({"enabled": true, "target_mode": "seat", "target_values": ["PC-007"],
      "settings": {"startup_mode": "headset"}})");
  // The placement in this rule is a decoy. If loading the IP row carried it over, the saved X and
  // Y would be 7 and 9.
  rule("GROUP-IP-B.json", R"({"enabled": true, "target_mode": "ip", "target_values": ["10.0.0.7"],
      "settings": {"startup_mode": "usb", "switcher_position": "bottom-left", "switcher_x": 7, "switcher_y": 9}})");
  // A corner is on offer, but state.positionDragged is not set in this test, so the save must
  // ignore it. Taking it would write 0, 0 over 300, 40.
  dragged = DraggedPosition{0, 0};
  // The window's whole refresh: the switcher page's placement controls, then page 2.
  refreshesPlacement = true;
  open();
  const int customRow = optionRow(positionOptions(), "custom", -1);
  refreshAll(state.config);  // as the window's creation fills them
  ASSERT_EQ(view.comboSelection(ids::kPosition), customRow);

  SettingsRuleRow row;
  for (const SettingsRuleRow& r : collectSettingsRuleRows()) {
    if (r.Scope + " " + r.Target == GetParam()) row = r;
  }
  // A parameter that matches no row ends the test here and prints itself, so a changed label is
  // not mistaken for a placement failure.
  ASSERT_FALSE(row.Scope.empty()) << GetParam();
  ASSERT_TRUE(page->loadRuleIntoMainEditor(row));
  // For the IP row this shows that its bottom-left was left out of the controls already at the
  // load, before any save.
  EXPECT_EQ(view.comboSelection(ids::kPosition), customRow);
  EXPECT_TRUE(view.checked(ids::kPositionLocked));

  page->onSaveSeat();
  ASSERT_THAT(status(), StartsWith("이 PC에 저장 완료")) << status();
  Result<MachineOverride> own = readMachineOverrideFile(ownPath());
  ASSERT_TRUE(own.ok() && own->Placement && own->Settings);
  EXPECT_EQ(own->Placement->Position, "custom");
  EXPECT_EQ(own->Placement->X, 300);
  EXPECT_EQ(own->Placement->Y, 40);
  EXPECT_TRUE(own->Placement->Locked);
  // The coordinates stand in the file twice, in the placement block and in the settings. Both have
  // to agree, or the position would depend on which of them a reader uses.
  EXPECT_EQ(own->Settings->SwitcherX, 300);
  EXPECT_EQ(own->Settings->SwitcherY, 40);
  // Loading again checks what the seat will really use once the new file and the other rules are
  // combined.
  const Config next = loadConfig();
  EXPECT_EQ(next.SwitcherPosition, "custom");
  EXPECT_EQ(next.SwitcherX, 300);
  EXPECT_EQ(next.SwitcherY, 40);
  EXPECT_TRUE(next.SwitcherPositionLocked);
}

// The three rows cover an IP rule that matches, the seat group that applies and the shared entry.
// Each string must equal a row's scope and target exactly.
INSTANTIATE_TEST_SUITE_P(Rows, Page2Placement,
                         ::testing::Values("IP 10.0.0.7", "자리 번호/PC명 PC-007", "매장 공용 전체 자리"));

TEST_F(Page2, ACornerTheWindowWasToldOfIsSaved) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("machine name");
  rule("PC-007.json", R"({"switcher_placement":{"position":"custom","x":300,"y":40,"locked":true}})");
  dragged = DraggedPosition{640, 12};
  open();
  // This flag is what separates the case from the placement test above: with it set, the dragged
  // 640 replaces the stored 300.
  state.positionDragged = true;  // the previewed switcher was dragged (0x800B)
  page->onSaveSeat();
  ASSERT_THAT(status(), StartsWith("이 PC에 저장 완료"));
  EXPECT_EQ(loadConfig().SwitcherX, 640);
  EXPECT_FALSE(state.positionDragged);  // the saved configuration is the draft's start again
}

TEST_F(Page2, LoadingTheSharedEntryEditsTheStoreDraftAndDecliningKeepsTheEditor) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("machine name");
  rule("PC-007.json", R"({"enabled": true})");
  open();
  // The shared entry is expected at the front of the list, so rows[0] is the one loaded below.
  const std::vector<SettingsRuleRow> rows = collectSettingsRuleRows();
  state.draftChanged = true;
  // The next question is answered with no. The load must then return false and leave the path of
  // this seat's rule in place.
  view.answers = {false};
  EXPECT_FALSE(page->loadRuleIntoMainEditor(rows[0]));
  EXPECT_EQ(view.questions.back(), "선택한 설정을 불러오면 저장하지 않은 편집 내용이 바뀝니다. 계속할까요?");
  EXPECT_EQ(state.currentRulePath, ownPath());

  // The draft is still marked as changed after the refusal, so the second attempt needs an answer
  // as well.
  view.answers = {true};
  ASSERT_TRUE(page->loadRuleIntoMainEditor(rows[0]));
  EXPECT_TRUE(state.ruleFromOverview);
  // The shared entry is not a rule of this seat, so the path is empty, and ruleFromOverview is
  // what tells this state from a seat without a rule.
  EXPECT_EQ(state.currentRulePath, "");
  EXPECT_FALSE(view.checked(ids::kPerSeat));
  EXPECT_EQ(view.comboSelection(ids::kScope), kScopeCurrent);
  EXPECT_EQ(status(), "매장 공용 설정 편집 중 · 이 PC에 저장 버튼은 이 PC에만, 매장 서버 저장 버튼은 매장 전체에 저장");
}

TEST_F(Page2, ReleasingThisSeatsRuleRunsOnAWorkerAndReportsThroughTheStoreResult) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("machine name");
  // The release can only report success if its device step finds audio devices, so the seat is
  // replaced first. Its name and address are set after the reset, since the rule file is matched
  // by the name PC-007.
  sim::resetSeat(sim::builtInSeat());
  seat("PC-007", {"10.0.0.7"});
  rule("PC-007.json", R"({"enabled": true, "settings": {"startup_mode": "headset"},
                          "switcher_placement": {"position": "custom", "x": 9, "y": 9}})");
  open();
  ASSERT_TRUE(view.visible(ids::kRuleButton));
  page->onReleaseRule();
  EXPECT_TRUE(state.busy);
  EXPECT_FALSE(view.enabled(ids::kSaveSeat));
  EXPECT_TRUE(view.enabled(ids::kStatusLog));
  EXPECT_EQ(view.text(ids::kRuleButton), "해제 중…");
  EXPECT_EQ(status(), "이 PC의 별도 적용 규칙을 해제하고 매장 공용 설정으로 전환하는 중…");
  // The fake view only queues the job. That leaves a gap between the click and the worker in which
  // the busy state and the untouched file can be checked.
  ASSERT_EQ(view.jobs.size(), 1u);
  // Nothing is written on the window thread.
  EXPECT_TRUE(readMachineOverrideFile(ownPath())->Enabled);
  // Mode and values are empty in the log line because this seat's own rule has no targets.
  EXPECT_THAT(logLines(), ::testing::Contains(HasSubstr("settings.current_rule_clear begin mode=\"\" values=\"\"")));

  // The worker posts one message and touches no control; the page leaves its busy state only in
  // onStoreResult.
  view.runJobs();
  EXPECT_EQ(view.posts->take(), std::vector<uint32_t>{core::kMessageStoreSaveResult});
  page->onStoreResult();
  EXPECT_FALSE(state.busy);
  EXPECT_TRUE(view.enabled(ids::kSaveSeat));
  EXPECT_THAT(status(), StartsWith("이 PC 별도 설정 해제 완료 · 매장 공용 설정 사용 | 이 PC: "));
  EXPECT_FALSE(view.visible(ids::kRuleButton));
  EXPECT_EQ(state.currentRulePath, "");
  Result<MachineOverride> marker = readMachineOverrideFile(ownPath());
  ASSERT_TRUE(marker.ok());
  // The file is kept and turned into a marker. The placement stays in it, so a release changes the
  // settings but does not move the switcher.
  EXPECT_TRUE(marker->UseShared);
  ASSERT_TRUE(marker->Placement);
  EXPECT_EQ(marker->Placement->X, 9);

  // A second result message with an empty queue changes nothing.
  const std::string before = status();
  page->onStoreResult();
  EXPECT_EQ(status(), before);
}

TEST_F(Page2, AReleaseWhoseDeviceStepFailsStillShowsTheSharedConfiguration) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("machine name");
  rule("PC-007.json", R"({"enabled": true})");
  open();  // a seat without audio devices
  // The marker is written before the devices are listed, so the device failure cannot undo the
  // release. The status therefore shows the release text and the failure together, and the page
  // shows the shared values.
  page->onReleaseRule();
  view.runJobs();
  page->onStoreResult();
  EXPECT_THAT(status(), StartsWith("이 PC 별도 설정 해제 완료 · 매장 공용 설정 사용 · 장치 적용 실패: "));
  EXPECT_EQ(state.currentRulePath, "");
  EXPECT_FALSE(view.checked(ids::kPerSeat));
  EXPECT_TRUE(readMachineOverrideFile(ownPath())->UseShared);
}

TEST_F(Page2, ReleaseWithoutARuleOnlyUpdatesTheButton) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("machine name");
  open();
  // With no rule that applies, the click must not start a worker. Otherwise a marker file would
  // appear for a seat that already uses the shared configuration.
  page->onReleaseRule();
  EXPECT_FALSE(state.busy);
  EXPECT_TRUE(view.jobs.empty());
  EXPECT_TRUE(ruleFiles().empty());
}

TEST_F(Page2, LongTargetListsReachTheSaveWhole) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("machine name");
  open();
  std::string ips;
  for (int i = 1; i <= 100; i++) ips += (i > 1 ? "\r\n" : "") + ("172.16.0." + std::to_string(i));
  view.comboSelect(ids::kScope, kScopeIp);
  page->onScopeChanged();
  view.setText(ids::kTargets, ips);
  Result<std::vector<std::string>> list = page->targetListForStoreSave();
  ASSERT_TRUE(list.ok()) << list.error().text();
  EXPECT_EQ(list->size(), 100u);
  // One more address makes 101. The list must be refused as a whole and not cut to 100, and the
  // comma shows that separators may be mixed.
  view.setText(ids::kTargets, ips + ", 172.16.1.1");
  EXPECT_EQ(page->targetListForStoreSave().error().text(), "같이 적용할 대상을 1개 이상 100개 이하로 입력하세요");
}

}  // namespace
}  // namespace tonvari::settings_window
