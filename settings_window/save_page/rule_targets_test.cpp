// The target list typed on page 2 and the decisions over the scope controls.
#include "settings_window/save_page/rule_targets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/format.h"

namespace tonvari::settings_window {
namespace {

using ::testing::ElementsAre;
using Values = std::vector<std::string>;

// A "\r\n" pair splits twice and leaves an empty piece between the two characters. Dropping that
// piece keeps Windows line ends from adding a blank target.
TEST(TargetList, SplitsAtEverySeparatorAndDropsDuplicatesOfAnotherCase) {
  EXPECT_THAT(splitTargetText("PC-001,PC-002;PC-003\nPC-004\r\nPC-005\rPC-006"),
              ElementsAre("PC-001", "PC-002", "PC-003", "PC-004", "PC-005", "PC-006"));
  // Pieces are trimmed before they are compared, so "PC-01" counts as a repeat of " pc-01 ". The
  // first spelling stays as typed, and "Pc-02" keeps its case because nothing equal precedes it.
  EXPECT_THAT(splitTargetText(" pc-01 ,, ;PC-01; Pc-02 ,\r\n"), ElementsAre("pc-01", "Pc-02"));
  // Separators and blanks alone must give an empty list, not a list holding one empty string.
  EXPECT_TRUE(splitTargetText(" ,;\r\n ").empty());
}

// Builds a target list of n values in the target edit's own form, counting from 1:
// numbered("PC-%03d", 3) gives "PC-001, PC-002, PC-003". The pattern must take exactly one int.
std::string numbered(const char* pattern, int n) {
  std::string text;
  for (int i = 1; i <= n; i++) text += (i > 1 ? ", " : "") + format(pattern, i);
  return text;
}

TEST(TargetList, SaveListIsCheckedByScope) {
  const std::string ips100 = numbered("192.168.100.%d", 100);
  // The addresses come to 9 x 13 + 90 x 14 + 15 = 1392 characters and the 99 separators add 198,
  // so the text is 1590 long.
  ASSERT_GT(ips100.size(), 1024u);  // longer than a 1,024-unit text buffer
  // An empty `error` marks a case that must pass with `want`; otherwise the error text must match
  // exactly and `want` is not looked at.
  const struct {
    bool perSeat;
    std::string scope;
    std::string text;
    Values want;        // when it passes
    std::string error;  // when it fails
  } cases[] = {
      // This seat is never a target by name, whatever the edit shows.
      {true, "current", "PC-007 (이 PC 자동)", {}, ""},
      {false, "current", "PC-007 (이 PC 자동)", {}, ""},
      {true, "seat", "PC-1; pc-1\nPC-2", {"PC-1", "PC-2"}, ""},
      {true, "resolution", "1920 × 1080, 1920x1080\r\n2560x1440", {"1920x1080", "2560x1440"}, ""},
      {true, "resolution", "1920*1080", {}, "해상도는 1920x1080 형식으로 입력하세요: 1920*1080"},
      {true, "ip", "::ffff:10.0.0.1; 10.0.0.2", {"10.0.0.1", "10.0.0.2"}, ""},
      {true, "ip", "10.0.0.1, 010.0.0.2", {}, "IPv4 주소가 올바르지 않습니다: 010.0.0.2"},
      {true, "seat", " , ", {}, "같이 적용할 대상을 1개 이상 100개 이하로 입력하세요"},
      {true, "seat", numbered("PC-%03d", 101), {}, "같이 적용할 대상을 1개 이상 100개 이하로 입력하세요"},
      // Without the per-seat box the list goes unchecked.
      {false, "ip", "not-an-ip; 10.0.0.1", {"not-an-ip", "10.0.0.1"}, ""},
  };
  for (const auto& c : cases) {
    Result<Values> got = targetListForSave(c.perSeat, c.scope, c.text);
    if (c.error.empty()) {
      // ASSERT rather than EXPECT, because the next line dereferences the result and needs a value
      // there.
      ASSERT_TRUE(got.ok()) << c.scope << " " << c.text << ": " << got.error().text();
      EXPECT_EQ(*got, c.want) << c.scope << " " << c.text;
    } else {
      EXPECT_EQ(got.error().text(), c.error) << c.scope << " " << c.text;
    }
  }

  // Exactly 100 seats pass while the table's 101 fail, which pins the upper limit as inclusive.
  Result<Values> seats = targetListForSave(true, "seat", numbered("PC-%03d", 100));
  ASSERT_TRUE(seats.ok());
  EXPECT_EQ(seats->size(), 100u);
  Result<Values> ips = targetListForSave(true, "ip", ips100);
  ASSERT_TRUE(ips.ok());
  ASSERT_EQ(ips->size(), 100u);
  // The last address survives only if the whole text was read; a cut at 1,024 characters would
  // lose it.
  EXPECT_EQ(ips->back(), "192.168.100.100");
}

TEST(ScopeRows, TargetModesChooseRows) {
  EXPECT_EQ(scopeRowOf(" IP "), kScopeIp);
  EXPECT_EQ(scopeRowOf("Seat"), kScopeSeat);
  EXPECT_EQ(scopeRowOf("resolution"), kScopeResolution);
  EXPECT_EQ(scopeRowOf(""), kScopeCurrent);
  // A target mode that is not in the table falls back to row 0 instead of failing, and so does an
  // empty one.
  EXPECT_EQ(scopeRowOf("group"), kScopeCurrent);
  // Valid rows are 0 to 3, so 7 must give the fallback name and not index past the table.
  EXPECT_EQ(scopeNameOfRow(7), "current");
}

TEST(TargetControls, EachScopeEnablesFillsAndHints) {
  // An unset `newText` or `cue` means the control is left as it is. The edit is enabled only with
  // the per-seat box on and a scope other than "current". "current" replaces whatever the edit
  // shows, even with the box off, whereas "resolution" fills in the screen's size only when the
  // box is on and the text is blank, and two spaces count as blank.
  const struct {
    bool perSeat;
    int row;
    std::string text;
    bool enabled;
    std::optional<std::string> newText;
    std::optional<std::string> cue;
  } cases[] = {
      {false, kScopeCurrent, "", false, "PC-007 (이 PC 자동)", std::nullopt},
      {true, kScopeCurrent, "x", false, "PC-007 (이 PC 자동)", std::nullopt},
      {true, kScopeIp, "", true, std::nullopt, "예: 192.168.0.101, 192.168.0.102"},
      {false, kScopeSeat, "7", false, std::nullopt, "예: PC-001, PC-002"},
      {true, kScopeResolution, "  ", true, "1920x1080", "예: 1920x1080, 2560x1440"},
      {true, kScopeResolution, "2560x1440", true, std::nullopt, "예: 1920x1080, 2560x1440"},
      {false, kScopeResolution, "", false, std::nullopt, "예: 1920x1080, 2560x1440"},
  };
  for (const auto& c : cases) {
    TargetControls got = planTargetControls(c.perSeat, c.row, c.text, "PC-007", "1920x1080");
    EXPECT_EQ(got.targetsEnabled, c.enabled) << c.perSeat << c.row;
    EXPECT_EQ(got.targetsText, c.newText) << c.perSeat << c.row;
    EXPECT_EQ(got.cueBanner, c.cue) << c.perSeat << c.row;
  }
}

TEST(RuleButton, ShownOnPageTwoForAnEnabledRule) {
  // Three lookups that differ in one respect each: `own` is enabled with its target mode left at
  // the default, `group` is enabled and aimed at seats, and `marker` is found but not enabled.
  MachineOverrideLookup own;
  own.found = true;
  own.rule.Enabled = true;
  MachineOverrideLookup group = own;
  group.rule.TargetMode = "seat";
  MachineOverrideLookup marker;
  marker.found = true;
  marker.rule.UseShared = true;

  RuleButton b = planRuleButton(group, 2, false);
  EXPECT_TRUE(b.shown && b.enabled);
  EXPECT_EQ(b.caption, "이 PC만 조건 제외");
  // A busy window greys the button but keeps it visible. The caption follows the rule's target
  // mode: release for `own`, exclude for `group`.
  b = planRuleButton(own, 2, true);
  EXPECT_TRUE(b.shown);
  EXPECT_FALSE(b.enabled);
  EXPECT_EQ(b.caption, "이 PC 설정 해제");
  b = planRuleButton(own, 1, false);
  EXPECT_FALSE(b.shown);
  // Being found is not enough to show the button; the rule must be enabled as well.
  b = planRuleButton(marker, 2, false);
  EXPECT_FALSE(b.shown || b.enabled);
  b = planRuleButton(MachineOverrideLookup{}, 2, false);
  EXPECT_FALSE(b.shown || b.enabled);
}

TEST(EarsetOption, OldThemesCannotShowTheEarsetButton) {
  EarsetOption e = planEarsetOption("launcher-gold", false);
  EXPECT_TRUE(e.enabled);
  EXPECT_FALSE(e.uncheck);
  EXPECT_EQ(e.caption, "이어셋 버튼 표시");
  // "glass-dock" does have an earset button, so here it is the busy flag alone that disables the
  // option.
  EXPECT_FALSE(planEarsetOption("glass-dock", true).enabled);
  // A theme without the button also clears the check, even when the window is not busy.
  e = planEarsetOption("classic", false);
  EXPECT_FALSE(e.enabled);
  EXPECT_TRUE(e.uncheck);
  EXPECT_EQ(e.caption, "이어셋 사용 불가 (예전 테마)");
}

TEST(Page2Values, FromTheRuleThatApplies) {
  MachineOverrideLookup rule;
  EXPECT_EQ(page2ValuesFromRule(rule).scopeRow, kScopeCurrent);
  rule.found = true;
  rule.path = "/s/MachineOverrides/GROUP-IP-1.json";
  // Upper case on purpose: the mode must still resolve to the ip row, as scopeRowOf ignores case.
  rule.rule.TargetMode = "IP";
  rule.rule.TargetValues = {"10.0.0.1", "10.0.0.2"};
  Page2Values off = page2ValuesFromRule(rule);  // found, not enabled
  EXPECT_FALSE(off.perSeat);
  EXPECT_EQ(off.currentRulePath, "");
  EXPECT_EQ(off.scopeRow, kScopeCurrent);
  EXPECT_EQ(off.targetsText, "");
  // Nothing but `Enabled` changes between the two calls, so every difference in the values below
  // comes from that flag.
  rule.rule.Enabled = true;
  Page2Values on = page2ValuesFromRule(rule);
  EXPECT_TRUE(on.perSeat);
  EXPECT_EQ(on.currentRulePath, rule.path);
  EXPECT_EQ(on.scopeRow, kScopeIp);
  EXPECT_EQ(on.targetsText, "10.0.0.1, 10.0.0.2");
}

TEST(ContextLine, StateScopeAndFirstLocationLine) {
  const std::string location = "현재 적용: 독립 실행 기본 설정 · 내장 기본값 (저장 파일 없음)\r\n등록: 공용 1 · PC 0";
  ContextInputs in;
  // `locationText` is a view, so `location` has to outlive `in`.
  in.locationText = location;
  in.scopeName = "current";
  EXPECT_EQ(settingsContextText(in),
            "저장 기준값 · 저장 범위: 이 PC · 현재 적용: 독립 실행 기본 설정 · 내장 기본값 (저장 파일 없음)");
  // A changed volume draft is enough to mark the whole line as unsaved; `draftChanged` is still
  // false here.
  in.volumeDraftChanged = true;
  EXPECT_TRUE(settingsContextText(in).starts_with("저장하지 않은 편집 내용 · 저장 범위: 이 PC · 현재 적용:"));

  // With the per-seat box off, a rule path turns the scope into this PC's use of the shared
  // settings, unless the rule was loaded from the overview. With the box on, the scope name
  // decides: "current" is this PC, "ip" is seats by condition.
  const struct {
    bool perSeat;
    std::string scope;
    std::string rulePath;
    bool fromOverview;
    std::string want;
  } cases[] = {
      {false, "current", "", false, "매장 공용"},
      {false, "current", "/r/PC-007.json", false, "이 PC 공용 사용"},
      {false, "current", "/r/PC-007.json", true, "매장 공용"},
      {true, "current", "", false, "이 PC"},
      {true, "ip", "/r/PC-007.json", true, "조건별 자리"},
  };
  for (const auto& c : cases) {
    ContextInputs e;
    e.engineAvailable = true;
    e.draftChanged = true;
    e.perSeat = c.perSeat;
    e.scopeName = c.scope;
    e.currentRulePath = c.rulePath;
    e.ruleFromOverview = c.fromOverview;
    e.locationText = "위치";
    EXPECT_EQ(settingsContextText(e), "저장하지 않은 편집 내용 · 서버 저장 범위: " + c.want + " · 위치");
  }
}

}  // namespace
}  // namespace tonvari::settings_window
