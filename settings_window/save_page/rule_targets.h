#pragma once
// Page 2's choice of where a save goes: the scope rows of the scope combo, the
// target list typed into the target edit, the rule button of this seat, the
// earset option that depends on the theme and the header's context line.
// Everything here is plain data in, decisions out; the page-2 controller
// carries them out on the controls.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/machine_override.h"
#include "support/error.h"

namespace tonvari::settings_window {

// ---- scopes ------------------------------------------------------------------

struct ScopeRow {
  std::string_view label;      // what the scope combo shows
  std::string_view name;       // the rule's target mode ("current": this seat's own file)
  std::string_view cueBanner;  // the grey example of the target edit; empty for "current"
};
inline constexpr std::array<ScopeRow, 4> kScopeTable = {{
    {"이 PC만", "current", ""},
    {"자리 번호 / PC명", "seat", "예: PC-001, PC-002"},
    {"IP 주소", "ip", "예: 192.168.0.101, 192.168.0.102"},
    {"화면 해상도", "resolution", "예: 1920x1080, 2560x1440"},
}};
inline constexpr int kScopeCurrent = 0, kScopeSeat = 1, kScopeIp = 2, kScopeResolution = 3;

// The row of a scope name or a rule's target mode, trimmed and without
// regard to case: "seat" 1, "ip" 2, "resolution" 3, anything else 0.
int scopeRowOf(std::string_view scopeName);
// The scope name of a row; "current" outside the table.
std::string_view scopeNameOfRow(int row);

// The suffix of this seat's name in the target edit of the "current" scope.
inline constexpr std::string_view kCurrentSeatSuffix = " (이 PC 자동)";

// ---- target lists ------------------------------------------------------------

// Values joined with ", ", as the target edit shows them.
std::string joinTargetValues(const std::vector<std::string>& values);
// The target edit's text split at line feeds, carriage returns, commas and
// semicolons (empty pieces dropped), then normalised (trimmed, later
// duplicates without regard to case dropped).
std::vector<std::string> splitTargetText(std::string_view text);
// The target list a save sends: none for the "current" scope (this seat is
// never a target by name, whatever the edit shows); with the per-seat check
// box on, the values checked and canonicalised by the rule code (its error
// text is the reason the save stops); with it off, the split list unchecked.
Result<std::vector<std::string>> targetListForSave(bool perSeat, std::string_view scopeName, std::string_view text);

// ---- control decisions -------------------------------------------------------

// The scope combo and the target edit after the per-seat box or the scope
// changed. The scope combo is always enabled.
struct TargetControls {
  bool targetsEnabled = false;
  // Set when the target edit's text is replaced: this seat's name for
  // "current", this screen's resolution for an empty "resolution" list.
  std::optional<std::string> targetsText;
  // The grey example of the target edit (shown while it has the focus too);
  // nullopt for "current", which keeps the edit's banner as it was.
  std::optional<std::string> cueBanner;
};
TargetControls planTargetControls(bool perSeat, int scopeRow, std::string_view targetsText,
                                  const std::string& machineName, const std::string& resolution);

// The rule button (318): shown on page 2 while an enabled rule applies here.
struct RuleButton {
  bool shown = false;
  bool enabled = false;
  std::string_view caption;
};
inline constexpr std::string_view kRuleButtonExclude = "이 PC만 조건 제외";
inline constexpr std::string_view kRuleButtonRelease = "이 PC 설정 해제";
inline constexpr std::string_view kRuleButtonReleasing = "해제 중…";
RuleButton planRuleButton(const MachineOverrideLookup& rule, int currentPage, bool busy);

// The earset option (320) of a theme: enabled for the six themes the switcher
// draws an earset button in; any other theme unchecks it.
struct EarsetOption {
  bool enabled = false;
  bool uncheck = false;
  std::string_view caption;
};
EarsetOption planEarsetOption(std::string_view theme, bool busy);

// Page 2's controls from the rule that applies to this PC: the per-seat box
// from a found rule's `Enabled`; for an enabled rule its file, scope and
// targets; otherwise no rule path, "current" and an empty target list.
struct Page2Values {
  bool perSeat = false;
  std::string currentRulePath;
  int scopeRow = kScopeCurrent;
  std::string targetsText;
};
Page2Values page2ValuesFromRule(const MachineOverrideLookup& rule);

// ---- status texts --------------------------------------------------------------

inline constexpr std::string_view kStatusPerSeatOn =
    "자리별 설정 사용 · 이 PC만 또는 자리 번호/IP/해상도 범위를 선택하세요";
inline constexpr std::string_view kStatusPerSeatOffWithRule =
    "설정 저장 시 기존 자리 지정이 삭제되고 매장 공용 설정을 사용합니다";
inline constexpr std::string_view kStatusScopeChanged =
    "자리별 설정 사용 · 선택한 적용 범위의 대상을 입력한 뒤 저장하세요";
inline constexpr std::string_view kConfirmRuleRelease =
    "이 PC 규칙을 해제하면 저장하지 않은 편집 내용이 바뀝니다. 계속할까요?";
inline constexpr std::string_view kStatusRuleReleasing =
    "이 PC의 별도 적용 규칙을 해제하고 매장 공용 설정으로 전환하는 중…";

// ---- the header's context line ---------------------------------------------------

struct ContextInputs {
  bool engineAvailable = false;
  bool draftChanged = false;
  bool volumeDraftChanged = false;
  bool perSeat = false;
  std::string_view scopeName;  // of the scope combo's row
  std::string_view currentRulePath;
  bool ruleFromOverview = false;
  std::string_view locationText;  // configLocationText; its first line is shown
};
// "미저장 초안" or "저장 기준값", the save scope and the first line of the
// location text: "%s · 서버 저장 범위: %s · %s" with the engine,
// "%s · 저장 범위: 현재 자리 · %s" without.
std::string settingsContextText(const ContextInputs& in);

}  // namespace tonvari::settings_window
