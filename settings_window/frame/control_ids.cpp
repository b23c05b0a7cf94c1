/*
 * Holds one table of all the window's controls and answers every lookup from it. The table is
 * built on first use and not changed afterwards, so pointers into it stay valid. The order of the
 * add calls is the creation order, which settingsControls and settingsTabControls pass on while
 * leaving out the store buttons when there is no engine. The remaining functions hand out the rows
 * and labels of the combos.
 */
#include "settings_window/frame/control_ids.h"

#include <array>

namespace tonvari::settings_window {
namespace {

using style::kAutoCheckBox;
using style::kAutoRadio;
using style::kBorder;
using style::kDropDownList;
using style::kOwnerDraw;
using style::kTabStop;

constexpr uint32_t kDeviceCombo = kDropDownList | style::kVScroll | kTabStop;
constexpr uint32_t kOwnerButton = kOwnerDraw | kTabStop;
// kAutoCheckBox and kDropDownList are both 0x3: the low style bits get their meaning from the
// window class, so kCheck belongs on buttons and kCombo on combo boxes.
constexpr uint32_t kCheck = kAutoCheckBox | kTabStop;
constexpr uint32_t kCombo = kDropDownList | kTabStop;

constexpr std::string_view kUserSpeakerRows[] = {"자동", "일반 스피커", "USB 스피커"};
constexpr std::string_view kScopeRows[] = {"이 PC만", "자리 번호 / PC명", "IP 주소", "화면 해상도"};
// The order has to match kMuteRowKeep, kMuteRowUnmute and kMuteRowMute (0, 1, 2), because
// mutePolicyForRow goes by the row number alone.
constexpr std::string_view kMuteRows[] = {"음소거 유지", "음소거 해제", "음소거 켜기"};

// `caption` is stored as a view, so its text must live as long as the table; string literals do.
// engineOnly and owned keep their false defaults here.
ControlEntry entry(int id, ControlClass cls, uint32_t st, std::string_view caption, Box box, uint8_t pages) {
  ControlEntry s;
  s.id = id;
  s.cls = cls;
  s.style = st;
  s.caption = caption;
  s.box = box;
  s.pages = pages;
  return s;
}

std::vector<ControlEntry> buildControls() {
  using C = ControlClass;
  std::vector<ControlEntry> out;
  // The returned pointer is good only until the next add, which may move the vector's storage. Use
  // it within the same statement, as `->owned = true` does.
  auto add = [&](int id, C cls, uint32_t st, std::string_view caption, Box box, uint8_t pages) {
    out.push_back(entry(id, cls, st, caption, box, pages));
    return &out.back();
  };
  // The page buttons.
  add(ids::kPageDevices, C::button, kOwnerButton, "01  장치 · 볼륨", {24, 68, 180, 38}, kAllPages);
  add(ids::kPageSwitcher, C::button, kOwnerButton, "02  전환 창", {212, 68, 180, 38}, kAllPages);
  add(ids::kPageSave, C::button, kOwnerButton, "03  적용 · 저장", {400, 68, 180, 38}, kAllPages);

  // Page 0: one section per mode card (d is the card's inner left edge).
  const int outputs[3] = {ids::kSpeakerOutput, ids::kHeadsetOutput, ids::kUsbOutput};
  const int inputs[3] = {ids::kSpeakerInput, ids::kHeadsetInput, ids::kUsbInput};
  const int applies[3] = {ids::kApplySpeaker, ids::kApplyHeadset, ids::kApplyUsb};
  for (int m = 0; m < 3; ++m) {
    // The cards repeat every 296 units: d is 44, 340 and 636.
    const int32_t d = 44 + 296 * m;
    // The height of a drop-down combo includes its opened list. That is why this box runs to y =
    // 356, past the input combo's top at 352, without the closed controls overlapping.
    add(outputs[m], C::comboBox, kDeviceCombo, "", {d, 196, 258, 160}, kPage0);
    add(inputs[m], C::comboBox, kDeviceCombo, "", {d, 352, 258, 160}, kPage0);
    add(applies[m], C::button, kOwnerButton, "이 모드 적용", {d, 490, 258, 28}, kPage0);
  }
  // Page 0: the volume controls of each mode and direction.
  for (int k = 0; k < 6; ++k) {
    // k = 3 gives m = 1 and j = 1, the headset's input: d = 340, l = 326, h = 382, so its trackbar
    // starts at (336, 402).
    const int m = k / 2, j = k % 2;
    const int32_t d = 44 + 296 * m, l = 30 + 296 * m, h = 226 + 156 * j;
    add(ids::volume(ids::kVolumeTrackBase, k), C::trackbar, style::kTrackNoTicks | kTabStop, "",
        {l + 10, h + 20, 183, 26}, kPage0);
    // kNumber keeps letters from being typed but sets no upper limit, so "150" can still reach
    // parseVolumeNumber, which has to check the range.
    add(ids::volume(ids::kVolumeEditBase, k), C::edit, style::kNumber | style::kEditRight | kBorder | kTabStop, "50",
        {l + 201, h + 20, 44, 26}, kPage0);
    add(ids::volume(ids::kVolumeKeepBase, k), C::button, kCheck, "변경 안 함", {l + 164, h, 110, 20}, kPage0);
    add(ids::volume(ids::kVolumeMuteBase, k), C::comboBox, kCombo, "", {l + 70, h + 50, 202, 140}, kPage0);
    add(ids::volume(ids::kVolumeActualBase, k), C::staticText, 0, "현재: 장치 검색 후 확인", {d, h + 78, 258, 18},
        kPage0);
  }
  add(ids::kVolumeApplyOnStart, C::button, kCheck, "시작 시 지정 볼륨 적용", {44, 542, 260, 22}, kPage0);
  add(ids::kVolumeApplyOnSwitch, C::button, kCheck, "모드 전환 시 지정 볼륨 적용", {325, 542, 300, 22}, kPage0);
  add(ids::kSpeakerTest, C::button, kOwnerButton, "스피커 테스트 열기", {44, 570, 165, 28}, kPage0);
  add(ids::kMicrophoneTest, C::button, kOwnerButton, "마이크 동작 확인", {221, 570, 150, 28}, kPage0);
  add(ids::kOpenUserLog, C::button, kOwnerButton, "사용 로그 열기", {565, 614, 165, 32}, kPage0);

  // Page 1 and the per-seat switch, in the order the window fills them.
  add(ids::kApplyOnStart, C::button, kCheck, "프로그램 시작 시 자동 적용", {645, 184, 260, 25}, kPage1);
  add(ids::kGuardSeconds, C::edit, style::kNumber | kBorder | kTabStop, "", {170, 442, 60, 28}, kPage1);
  add(ids::kGuardLabel, C::staticText, 0, "초 · 늦은 USB 인식 후 시작 모드 복원 (0~120, 0: 끔)", {240, 444, 490, 32},
      kPage1);
  // kGroup opens the radio group and the two buttons after it join by not having the bit. Grouping
  // follows creation order, so keep the three together with this one first, or choosing one no
  // longer clears the others.
  add(ids::kStartSpeaker, C::button, kAutoRadio | style::kGroup | kTabStop, "일반 스피커", {170, 394, 110, 25}, kPage1);
  add(ids::kStartHeadset, C::button, kAutoRadio | kTabStop, "헤드셋", {290, 394, 90, 25}, kPage1);
  add(ids::kStartUsb, C::button, kAutoRadio | kTabStop, "USB 스피커", {390, 394, 145, 25}, kPage1);
  add(ids::kShowEarset, C::button, kCheck, "이어셋 버튼 표시", {645, 226, 260, 25}, kPage1);
  add(ids::kPerSeat, C::button, kCheck, "자리별 장치 설정 사용", {55, 148, 220, 25}, kPage2);
  add(ids::kPosition, C::comboBox, kCombo, "", {170, 292, 410, 200}, kPage1);
  add(ids::kUserSpeaker, C::comboBox, kCombo, "", {170, 360, 410, 145}, kPage1);
  add(ids::kAlwaysTop, C::button, kCheck, "항상 위", {645, 268, 260, 25}, kPage1);
  add(ids::kPositionLocked, C::button, kCheck, "위치 이동 잠금", {645, 310, 260, 25}, kPage1);
  add(ids::kSize, C::comboBox, kCombo, "", {170, 326, 410, 140}, kPage1);
  add(ids::kTheme, C::comboBox, kCombo, "", {170, 172, 410, 240}, kPage1);
  add(ids::kDisableClose, C::button, kCheck, "닫기 버튼 사용 안 함", {645, 352, 260, 25}, kPage1);

  // Page 2 and the rest.
  add(ids::kScope, C::comboBox, kCombo, "", {180, 202, 220, 160}, kPage2);
  add(ids::kTargets, C::edit, style::kAutoHScroll | kBorder | kTabStop, "", {420, 202, 300, 28}, kPage2);
  add(ids::kRuleButton, C::button, kOwnerButton, "이 PC 설정 해제", {735, 198, 180, 34}, kPage2);
  // `owned` keeps this control out of settingsTabControls, so code that works through a page's ids
  // does not touch it.
  add(ids::kLocationText, C::staticText, 0, "", {50, 338, 420, 68}, kPage2)->owned = true;
  add(ids::kRuleOverview, C::button, kOwnerButton, "전체 설정 보기", {735, 244, 180, 34}, kPage2);
  add(ids::kStatusLog, C::edit, style::kMultiLine | style::kAutoVScroll | style::kReadOnly | style::kVScroll | kTabStop,
      "", {35, 615, 515, 36}, kPage0 | kPage2)
      ->owned = true;
  add(ids::kPreview, C::button, kOwnerButton, "미리보기", {742, 442, 165, 34}, kPage1);
  add(ids::kRescan, C::button, kOwnerButton, "장치 다시 검색", {742, 614, 165, 32}, kPage0);
  // engineOnly takes the control out of both lists when the store engine is absent, though
  // findControl still knows it.
  add(ids::kReloadStore, C::button, kOwnerButton, "서버에서 다시 불러오기", {300, 442, 215, 34}, kPage2)->engineOnly =
      true;
  add(ids::kSaveStore, C::button, kOwnerButton, "매장 서버 저장", {535, 442, 180, 34}, kPage2)->engineOnly = true;
  add(ids::kSaveSeat, C::button, kOwnerButton, "이 PC에 저장", {735, 442, 180, 34}, kPage2);
  // Right of the two volume check boxes (6300, 6301): the row below holds the
  // test buttons and the hint beside them, which the bar would cover.
  add(ids::kScanProgress, C::progress, style::kMarquee, "", {640, 547, 260, 12}, kPage0)->owned = true;
  return out;
}

const std::vector<ControlEntry>& allControls() {
  // A function-local static is initialized once, on the first call, even if several threads arrive
  // together.
  static const std::vector<ControlEntry> all = buildControls();
  return all;
}

}  // namespace

std::string_view windowClassName(ControlClass c) {
  switch (c) {
    case ControlClass::button: return "BUTTON";
    case ControlClass::comboBox: return "COMBOBOX";
    case ControlClass::edit: return "EDIT";
    case ControlClass::staticText: return "STATIC";
    case ControlClass::trackbar: return "msctls_trackbar32";
    case ControlClass::progress: return "msctls_progress32";
  }
  // Reached only by a value outside the enumeration. Since the switch has no default, a compiler
  // can warn when a new class lacks its case.
  return "STATIC";
}

// Returns copies, so a caller's changes do not reach the shared table.
std::vector<ControlEntry> settingsControls(bool engineAvailable) {
  std::vector<ControlEntry> out;
  for (const ControlEntry& s : allControls()) {
    if (s.engineOnly && !engineAvailable) continue;
    out.push_back(s);
  }
  return out;
}

// Does not look at engineOnly: a description found here does not prove that the window created the
// control.
const ControlEntry* findControl(int id) {
  for (const ControlEntry& s : allControls()) {
    if (s.id == id) return &s;
  }
  return nullptr;
}

std::vector<int> settingsTabControls(int page, bool engineAvailable) {
  // Also keeps the shift in pageBit within range.
  if (page < 0 || page > 2) page = 0;
  std::vector<int> out;
  for (const ControlEntry& s : allControls()) {
    // The page buttons are left out because they stay visible on every page. The status log shows
    // why `owned` is tested as well: its bits are 1 | 4 = 5, so pages 0 and 2 would both list it.
    if (s.owned || s.pages == kAllPages || (s.pages & pageBit(page)) == 0) continue;
    if (s.engineOnly && !engineAvailable) continue;
    out.push_back(s.id);
  }
  return out;
}

// The tonvari:: prefix is needed: without it the name would find this function instead of the
// configuration's table.
std::span<const OptionRow> positionOptions() { return tonvari::positionOptions; }
std::span<const OptionRow> sizeOptions() { return tonvari::sizeOptions; }
std::span<const OptionRow> themeOptions() { return tonvari::themeOptions; }

// Keys must match exactly and the first match wins. `fallback` is returned unchecked, so it may
// lie outside `rows`, for instance -1 for no selection.
int optionRow(std::span<const OptionRow> rows, std::string_view key, int fallback) {
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].key == key) return static_cast<int>(i);
  }
  return fallback;
}

// These spans cover static arrays, so callers may keep them for the life of the program.
std::span<const std::string_view> userSpeakerLabels() { return kUserSpeakerRows; }
std::span<const std::string_view> scopeLabels() { return kScopeRows; }
std::span<const std::string_view> mutePolicyLabels() { return kMuteRows; }

}  // namespace tonvari::settings_window
