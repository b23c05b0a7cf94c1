// The rule overview's rows, their texts and deleting a rule, on a seat named
// PC-007 at 10.0.0.7 with a 1920x1080 screen.
#include "settings_window/rule_overview/rule_rows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "config/loading.h"
#include "config/seat_rules_fixture.h"
#include "core/process.h"
#include "settings_window/rule_overview/rule_delete.h"
#include "support/paths.h"

namespace tonvari::settings_window {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class RuleRows : public tonvari::testing::SeatRulesTest {
 protected:
  // Joins file name and status into one string per row, so a single ElementsAre checks order,
  // selection and status together.
  std::vector<std::string> statuses(const std::vector<SettingsRuleRow>& rows) {
    std::vector<std::string> out;
    for (const SettingsRuleRow& r : rows) out.push_back(baseName(r.Path) + " " + r.Status);
    return out;
  }
};

// With an empty rule folder appliedAmong finds nothing, so the shared row is the applied one and
// the summary counts that row alone.
TEST_F(RuleRows, WithoutRuleFilesOnlyTheSharedEntryApplies) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("machine name and screen");
  const std::vector<SettingsRuleRow> rows = collectSettingsRuleRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0].Shared);
  EXPECT_EQ(rows[0].Path, sharedPath());  // no shared file yet: where it would be written
  EXPECT_EQ(rows[0].Status, "현재 적용");
  EXPECT_EQ(ruleRowText(rows[0]), "현재 적용\t매장 공용\t전체 자리\t일반 스피커\tTonvari.config.json");
  EXPECT_EQ(ruleOverviewSummary(rows, "PC-007", "1920x1080"),
            "저장된 설정 1개   |   현재 적용: 매장 공용 · 전체 자리   |   이 PC: PC-007   |   1920x1080");

  // The shared entry can be loaded but not deleted, and the reason is appended after the storage
  // text.
  const RuleSelection s = ruleSelection(&rows[0], "STORAGE");
  EXPECT_TRUE(s.loadEnabled);
  EXPECT_FALSE(s.deleteEnabled);
  EXPECT_THAT(s.details, HasSubstr("\r\nSTORAGE\r\n삭제 불가: 공용 기준값은 삭제하지 않습니다."));
  // With no row selected both buttons are off and the storage text is not shown.
  const RuleSelection none = ruleSelection(nullptr, "STORAGE");
  EXPECT_EQ(none.details, "설정을 선택하세요.");
  EXPECT_FALSE(none.loadEnabled || none.deleteEnabled);
}

// Covers the choice of status with a competing group, a foreign address, a foreign seat file and
// two files that must not be listed. The own rule is enabled, so it wins before any group is
// considered.
TEST_F(RuleRows, OwnRuleAppliesGroupsMatchOthersAreSaved) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("machine name and addresses");
  shared(R"({"startup_mode": "usb"})");
  rule("PC-007.json", R"({"enabled": true, "machine_name": "PC-007",
      "settings": {"startup_mode": "headset"},
      "profiles": {"headset": {"output": {"name_hint": " G435 "}, "input": {"usb_model": "G435"}}}})");
  // The values are trimmed but "7" and "07" both survive, which gives "7, 07, 8" below. The seat
  // PC-007 matches, yet its own rule keeps this group from being the applied one.
  rule("GROUP-SEAT-A.json", R"({"enabled": true, "target_mode": "seat", "target_values": ["7", " 07", "8"]})");
  rule("GROUP-IP-B.json", R"({"enabled": true, "target_mode": "ip", "target_values": ["10.0.0.9"]})");
  // The blank machine name makes the label fall back to the addresses, neither of which is this
  // seat's, so the status stays saved.
  rule("PC-009.json", R"({"enabled": true, "machine_name": " ", "local_ips": ["10.0.0.9", "10.0.0.10"]})");
  rule("PC-010.json", R"({"enabled": true, "machine_name": "PC-010", "local_ips": ["10.0.0.7"]})");
  // This file and PC-011.json are neither enabled nor markers, so they get no row: seven files
  // give five rows, six with the shared entry.
  rule("GROUP-SEAT-OFF.json", R"({"enabled": false, "target_mode": "seat", "target_values": ["7"]})");
  rule("PC-011.json", R"({"switcher_placement": {"position": "custom", "x": 5, "y": 6}})");

  const std::vector<SettingsRuleRow> rows = collectSettingsRuleRows();
  EXPECT_THAT(statuses(rows), ::testing::ElementsAre("Tonvari.config.json 저장됨", "GROUP-IP-B.json 저장됨",
                                                     "GROUP-SEAT-A.json 이 PC 일치", "PC-007.json 현재 적용",
                                                     "PC-009.json 저장됨", "PC-010.json 이 PC 일치"));
  EXPECT_EQ(ruleRowText(rows[0]), "저장됨\t매장 공용\t전체 자리\tUSB 스피커\tTonvari.config.json");
  EXPECT_EQ(ruleRowText(rows[2]), "이 PC 일치\t자리 번호/PC명\t7, 07, 8\tUSB 스피커\tGROUP-SEAT-A.json");
  EXPECT_EQ(ruleRowText(rows[3]), "현재 적용\tPC 전용\tPC-007\t헤드셋\tPC-007.json");
  EXPECT_EQ(ruleScopeAndTarget(rows[4].Override).second, "10.0.0.9, 10.0.0.10");  // no name: its addresses
  EXPECT_EQ(ruleOverviewSummary(rows, "PC-007", "1920x1080"),
            "저장된 설정 6개   |   현재 적용: PC 전용 · PC-007   |   이 PC: PC-007   |   1920x1080");

  // A rule without settings stands for the shared configuration with its own profiles.
  EXPECT_EQ(rows[2].Config.StartupMode, "usb");
  // The name hint " G435 " is trimmed for the output, while the input has no name or interface
  // hint and falls through to its USB model. The modes without a profile still print a line.
  const std::string details = ruleRowDetails(rows[3], "STORAGE");
  EXPECT_EQ(details,
            "범위: PC 전용 · 대상: PC-007 · 상태: 현재 적용\r\n"
            "시작 모드: 헤드셋 · 파일: " +
                rulePath("PC-007.json") +
                "\r\n"
                "일반 스피커: 출력 자동 / 입력 자동\r\n"
                "헤드셋: 출력 G435 / 입력 G435\r\n"
                "USB 스피커: 출력 자동 / 입력 자동\r\n"
                "STORAGE");
}

// The marker is found as the applied rule but is not enabled, so the shared entry counts as
// applied. The group is still listed as matching, because its target does include this seat.
TEST_F(RuleRows, SharedUseMarkerOfThisSeat) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("machine name");
  rule("PC-007.json", R"({"use_shared": true, "machine_name": "PC-007"})");
  rule("GROUP-SEAT-A.json", R"({"enabled": true, "target_mode": "seat", "target_values": ["PC-007"]})");
  const std::vector<SettingsRuleRow> rows = collectSettingsRuleRows();
  EXPECT_THAT(statuses(rows), ::testing::ElementsAre("Tonvari.config.json 현재 적용", "GROUP-SEAT-A.json 이 PC 일치",
                                                     "PC-007.json 이 PC 제외"));
  EXPECT_EQ(rows[2].Scope, "조건 제외");
  EXPECT_EQ(rows[2].Target, "PC-007");
  // For a marker the delete button stays on under its other caption, since deleting the file is
  // what releases the exclusion. Loading is off.
  const RuleSelection s = ruleSelection(&rows[2], "STORAGE");
  EXPECT_FALSE(s.loadEnabled);
  EXPECT_TRUE(s.deleteEnabled);
  EXPECT_EQ(s.deleteCaption, "제외 해제");
  EXPECT_EQ(s.details,
            "이 PC에서는 조건 그룹을 적용하지 않고 매장 공용 설정을 사용합니다.\r\n파일: " + rulePath("PC-007.json") +
                "\r\nSTORAGE\r\n불러오기 불가: 공용 사용 표시는 편집하지 않습니다. 제외 해제로 자리 "
                "규칙을 다시 사용하세요.");
}

// The truncated JSON must cost one row only: the readable group after it is still listed, and the
// failure has to show up in readFailures with the file's path.
TEST_F(RuleRows, UnreadableFileIsReportedAndLeftOut) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("machine name");
  rule("BROKEN.json", R"({"enabled": tru)");
  rule("GROUP-SEAT-A.json", R"({"enabled": true, "target_mode": "seat", "target_values": ["9"]})");
  const std::vector<SettingsRuleRow> rows = collectSettingsRuleRows();
  // The group targets seat 9, so it does not concern PC-007 and the shared entry applies.
  EXPECT_THAT(statuses(rows), ::testing::ElementsAre("Tonvari.config.json 현재 적용", "GROUP-SEAT-A.json 저장됨"));
  bool reported = false;
  for (const json::Value& r : readFailures()) {
    const json::Value* path = r.find("path");
    reported = reported || (path && path->isString() && path->stringValue() == rulePath("BROKEN.json"));
  }
  EXPECT_TRUE(reported);
}

TEST(SignatureName, FirstNonBlankHint) {
  EXPECT_EQ(signatureName(std::nullopt), "자동");
  DeviceSignature s;
  EXPECT_EQ(signatureName(s), "수동 지정");
  // The name and interface hints are still empty, so the third hint is the one used, trimmed.
  s.USBModel = " G435 ";
  EXPECT_EQ(signatureName(s), "G435");
  s.InterfaceHint = "USB Audio";
  // A name hint of blanks is skipped like an empty one, and the interface hint then ranks before
  // the USB model set above.
  s.NameHint = "   ";
  EXPECT_EQ(signatureName(s), "USB Audio");
}

// ---- deleting ----------------------------------------------------------------

class RuleDeletion : public RuleRows {
 protected:
  // Returns a copy, because the collected rows end with the loop. A missing name is recorded as a
  // failure and yields an empty row, since a fatal assertion cannot be used in a function that
  // returns a value.
  SettingsRuleRow rowOf(const std::string& name) {
    for (SettingsRuleRow& r : collectSettingsRuleRows()) {
      if (baseName(r.Path) == name) return r;
    }
    ADD_FAILURE() << "no row " << name;
    return {};
  }
};

// A store that is installed and records what it was asked.
class RecordingStore final : public RuleStore {
 public:
  bool installed() const override { return true; }
  // Records the name it was asked for and answers with whatever `outcome` holds, so a test can
  // switch between pending and success on one store.
  Outcome deleteStoreRule(const std::string& storeName, const std::string& localPath) override {
    asked.push_back(storeName);
    return outcome;
  }
  std::vector<std::string> asked;
  Outcome outcome{"서버 삭제 완료", Error()};
};

// Deleting an own file that has a placement rewrites it instead of removing it. The row is
// collected at 40, 50 and the file then changed to 41, 51; finding 41, 51 afterwards shows that
// deletion reads the file again and does not trust the row.
TEST_F(RuleDeletion, OwnFileKeepsOnlyItsPlacement) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("machine name and addresses");
  const std::string own = rule("PC-007.json", R"({"enabled": true, "machine_name": "PC-007",
      "settings": {"startup_mode": "headset"}, "switcher_placement": {"position": "custom", "x": 40, "y": 50}})");
  const SettingsRuleRow row = rowOf("PC-007.json");
  // The switcher moved after the overview listed the file: the newer placement stays.
  rule("PC-007.json", R"({"enabled": true, "machine_name": "PC-007",
      "settings": {"startup_mode": "headset"}, "switcher_placement": {"position": "custom", "x": 41, "y": 51}})");

  EXPECT_EQ(
      confirmRuleDeleteText(row, false),
      "다음 설정을 삭제하시겠습니까?\r\n\r\nPC 전용 · PC-007\r\nPC-007.json\r\n\r\n이 PC의 설정 폴더에서만 삭제합니다.");
  const RuleDeleteResult r = deleteRule(row, *noRuleStore());
  ASSERT_FALSE(r.error) << r.error.text();
  EXPECT_EQ(r.text, "이 PC의 설정 삭제 완료");

  Result<MachineOverride> left = readMachineOverrideFile(own);
  ASSERT_TRUE(left.ok());
  // The file is left neither enabled nor with settings, so it no longer counts as a rule and keeps
  // just the seat's identity and placement.
  EXPECT_FALSE(left->Enabled);
  EXPECT_EQ(left->MachineName, "PC-007");
  // The file had no local_ips, so this address was filled in from the seat when the remainder was
  // written.
  EXPECT_EQ(left->LocalIPs, std::vector<std::string>{"10.0.0.7"});
  EXPECT_FALSE(left->Settings);
  ASSERT_TRUE(left->Placement);
  EXPECT_EQ(left->Placement->X, 41);
  EXPECT_EQ(left->Placement->Y, 51);
  EXPECT_EQ(loadConfig().StartupMode, "speaker");  // the rule no longer applies
}

TEST_F(RuleDeletion, FilesWithoutPlacementAreRemoved) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("machine name");
  const std::string own = rule("PC-007.json", R"({"enabled": true})");
  const std::string group = rule("GROUP-IP-A.json",
                                 R"({"enabled": true, "target_mode": "ip", "target_values": ["10.0.0.7"],
                                     "switcher_placement": {"position": "custom"}})");
  // Both rows are collected before the first deletion. groupRow is used again once its file is
  // gone, when rowOf could no longer find it.
  const SettingsRuleRow ownRow = rowOf("PC-007.json"), groupRow = rowOf("GROUP-IP-A.json");
  ASSERT_FALSE(deleteRule(ownRow, *noRuleStore()).error);
  EXPECT_FALSE(fs::exists(own));
  // A group's placement is not this seat's: the file goes.
  ASSERT_FALSE(deleteRule(groupRow, *noRuleStore()).error);
  EXPECT_FALSE(fs::exists(group));
  // Already gone counts as removed.
  EXPECT_FALSE(removeLocalRulePreservingPlacement(groupRow));

  // Built by hand to reach the removal function directly: it refuses a shared row by itself,
  // without relying on the disabled delete button.
  SettingsRuleRow sharedRow;
  sharedRow.Shared = true;
  sharedRow.Path = sharedPath();
  EXPECT_EQ(removeLocalRulePreservingPlacement(sharedRow).text(), "매장 공용 설정은 삭제할 수 없습니다");
}

// The store is asked before the local file is touched. A pending answer comes back as the error
// and leaves the file in place, so the same row can be deleted again once the store succeeds.
TEST_F(RuleDeletion, InstalledStoreGoesFirstAndItsErrorKeepsTheFile) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("machine name");
  const std::string group = rule("GROUP-SEAT-A.json",
                                 R"({"enabled": true, "target_mode": "seat", "target_values": ["9"]})");
  const SettingsRuleRow row = rowOf("GROUP-SEAT-A.json");
  RecordingStore store;
  EXPECT_THAT(confirmRuleDeleteText(row, true),
              ::testing::EndsWith("서버 저장을 확인한 뒤 이 PC의 설정 폴더에서도 삭제합니다."));
  store.outcome = {"서버 저장 확인 중", Error("pending", ErrorKind::storePending)};
  RuleDeleteResult r = deleteRule(row, store);
  EXPECT_TRUE(r.error.is(ErrorKind::storePending));
  EXPECT_TRUE(fs::exists(group));
  store.outcome = {"서버 삭제 완료", Error()};
  r = deleteRule(row, store);
  ASSERT_FALSE(r.error);
  EXPECT_EQ(r.text, "서버 삭제 완료");
  EXPECT_FALSE(fs::exists(group));
  // Both attempts reached the store, each with the same store name: a fixed folder prefix and the
  // file's own name.
  EXPECT_EQ(store.asked, (std::vector<std::string>{"Tonvari/MachineOverrides/GROUP-SEAT-A.json",
                                                   "Tonvari/MachineOverrides/GROUP-SEAT-A.json"}));
}

// Rule files of an earlier standalone version, read from beside the
// executable while the new rule folder does not exist.
class LegacyRules : public RuleRows {
 protected:
  // The base SetUp runs first, as the simulated seat has to exist before its executable path is
  // changed. The seat and the process arguments are given the same path.
  void SetUp() override {
    RuleRows::SetUp();
    exe_ = dir_.file("shop/Tonvari.exe");
    sim::withSeat([&](sim::Seat& s) { s.executablePath = exe_; });
    core::setProcessArguments({exe_});
  }
  // Clears the arguments set in SetUp so that they do not reach the next test.
  void TearDown() override { core::setProcessArguments({}); }
  std::string exe_;
  // Being a member, it is in place before SetUp runs and lasts until the fixture is destroyed.
  core::testing::ScopedEnv noSettings_{"TONVARI_SETTINGS_DIR", nullptr};
};

// A legacy rule still applies and can be loaded, but it is read-only.
TEST_F(LegacyRules, AreListedButNeverDeletedOrRewritten) {
  TONVARI_SKIP_UNLESS_SIMULATED_MACHINE("executable path");
  const std::string old = dir_.file("shop/MachineOverrides/PC-007.json");
  core::testing::writeFile(old, R"({"enabled": true, "switcher_placement": {"position": "custom"}})");
  const std::vector<SettingsRuleRow> rows = collectSettingsRuleRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].Path, old);
  EXPECT_EQ(rows[1].Status, "현재 적용");
  const RuleSelection s = ruleSelection(&rows[1], "S");
  EXPECT_TRUE(s.loadEnabled);
  EXPECT_FALSE(s.deleteEnabled);
  EXPECT_THAT(s.details, ::testing::EndsWith(
                             "\r\n이전 위치의 파일은 읽기 전용입니다. 이 PC에 저장 버튼은 새 설정 폴더에 기록합니다."));
  // deleteRule and the local removal each refuse with a message of their own, so calling the
  // removal directly does not get past the check, and the file must survive both calls.
  EXPECT_EQ(deleteRule(rows[1], *noRuleStore()).error.text(), "이전 위치의 파일은 삭제하지 않습니다: " + old);
  EXPECT_THAT(removeLocalRulePreservingPlacement(rows[1]).text(), StartsWith("이전 위치의 파일은 읽기 전용입니다."));
  EXPECT_TRUE(fs::exists(old));
}

}  // namespace
}  // namespace tonvari::settings_window
