#pragma once
// The settings window's decisions: creating every control with its initial
// value, the page switching, the command table with its edit marking and
// busy guard, the draft and busy model, closing, the private messages of the
// frame, the DPI-scaled surface (placing, scrolling, the wheel, DPI changes)
// and the paint plan. It reads and changes the state and asks the view for
// effects; it never waits for a worker. The behaviour of single pages comes
// from the SettingsPageBehaviour objects it is given.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "config/machine_override.h"
#include "settings_window/frame/control_ids.h"
#include "settings_window/frame/paint_plan.h"
#include "settings_window/frame/settings_page.h"
#include "settings_window/frame/settings_state.h"
#include "settings_window/frame/settings_surface.h"
#include "settings_window/frame/settings_view.h"
#include "settings_window/frame/status_text.h"
#include "settings_window/shared/settings_seams.h"

namespace tonvari::settings_window {

// The theme pictures of the switcher page's thumbnails, by their embedded
// path, straight-alpha BGRA.
class ThemePictures {
 public:
  virtual ~ThemePictures() = default;
  virtual Result<SettingsRaster> loadPicture(std::string_view path) = 0;
};

// No pictures: the thumbnails stay empty.
ThemePictures& noThemePictures();

// What the window reads from the program; the defaults are the real ones
// (loadConfig with the rule counts, configLocationText of the state's
// configuration, managedVarnoRoot, loadMachineOverride and no thumbnail
// pictures). An empty member takes its default. A configuration that carries
// its reading of the rule folder (Config::origin) gives the rule that applies
// and the location text without reading the folder again.
struct SettingsServices {
  std::function<Config()> loadConfig;
  std::function<std::string()> locationText;
  std::function<bool()> engineAvailable;
  std::function<MachineOverrideLookup()> loadRule;
  ThemePictures* pictures = nullptr;
};
SettingsServices defaultSettingsServices();

// The status shown after creation.
inline constexpr const char* kEditingNotice =
    "편집 중에는 실제 장치·볼륨이 바뀌지 않습니다. 실제 읽기·쓰기 경로는 전체 설정 창에서 확인하세요.";
// The status and the rescan caption while a device scan runs.
inline constexpr const char* kScanningStatus = "검색 중... 창을 닫거나 이동해도 장치 검색은 백그라운드에서 계속됩니다.";
inline constexpr const char* kScanningCaption = "검색 중...";

// Closing while busy: the box for a mode being applied and for a store
// operation; after kStopWaitingAfterMillis of a store operation a close asks
// whether to stop waiting instead.
inline constexpr const char* kCloseWhileApplying = "장치 적용이 끝난 뒤 닫으세요.";
inline constexpr const char* kCloseWhileStoreBusy = "매장 관리 프로그램에서 저장 결과를 확인하거나 취소한 뒤 닫으세요.";
inline constexpr const char* kStopWaitingQuestion =
    "매장 관리 프로그램의 응답을 30초 넘게 기다리고 있습니다.\r\n기다리지 않고 닫을까요? 이 PC의 설정 파일은 바꾸지 않습니다.";
inline constexpr int64_t kStopWaitingAfterMillis = 30000;

class SettingsController {
 public:
  SettingsController(SettingsState& state, SettingsView& view, SettingsStoreActions& store,
                     SettingsPreviewChannel& preview, SettingsServices services = defaultSettingsServices());

  // Page behaviours, called in the order added; they must outlive the window.
  void addBehaviour(SettingsPageBehaviour* behaviour);

  // ---- messages -----------------------------------------------------------------
  // WM_CREATE: the surface, every control with its initial value, page 0.
  // An error means the window must not be created (WM_CREATE returns -1).
  Error onCreate();
  // WM_COMMAND with the control id and the notification code.
  void onCommand(int id, int code);
  // WM_HSCROLL / WM_VSCROLL from a child control (a trackbar).
  void onControlScroll(int id, int code);
  // A private message (WM_APP and above); true when handled.
  bool onMessage(uint32_t message, uint64_t wParam);
  void onTimer(uintptr_t id);
  // WM_CLOSE; WM_DESTROY.
  void onClose();
  void onDestroy();

  // ---- surface ----------------------------------------------------------------------
  // WM_SIZE.
  void onSize();
  // WM_HSCROLL / WM_VSCROLL of the window's own bars; `trackPos` is the bar's
  // track position (GetScrollInfo).
  void onScroll(ScrollBar bar, int code, int32_t trackPos);
  // WM_MOUSEWHEEL with the signed wheel delta.
  void onWheel(int32_t delta);
  // WM_DPICHANGED: the new DPI and the suggested window rectangle.
  void onDpiChanged(uint32_t dpi, const PixelRect& suggested);
  // Places a child at a logical box (recorded, scaled, minus the offsets).
  void placeChild(int id, const Box& box);
  void placeSettingsChild(int id, const Box& box) { placeChild(id, box); }
  // Clamps the offsets, sets both bars until they settle and places every
  // recorded child again.
  void refreshScroll();
  void refreshSettingsScroll() { refreshScroll(); }

  // ---- painting -------------------------------------------------------------------------
  std::vector<PaintOp> paintPlan();
  ButtonLook buttonLook(int id, bool pressed, bool disabled, bool focused) const;

  // ---- keyboard ---------------------------------------------------------------------------
  // The controls of the shown page that Tab visits, in reading order: shown,
  // enabled, with the tab-stop style, at the box the page last gave them.
  std::vector<int> tabOrder() const;
  // The control Tab (backwards: Shift+Tab) moves to from `focused` (any
  // other id, 0 included, starts at the first or the last); 0 when none.
  int nextFocus(int focused, bool backwards) const;
  // Whether Enter on the focused control presses it: a shown, enabled
  // push button (the owner-drawn ones).
  bool pressesOnEnter(int focused) const;
  ControlColours colours(int id) const;

  // ---- for the page behaviours --------------------------------------------------------
  SettingsState& state() { return state_; }
  const SettingsState& state() const { return state_; }
  SettingsView& view() { return view_; }
  SettingsStoreActions& store() { return store_; }
  SettingsPreviewChannel& preview() { return preview_; }
  const SettingsServices& services() const { return services_; }

  // Program writes: the notifications they raise are not edits.
  void writeText(int id, const std::string& text);
  void writeChecked(int id, bool on);
  void writeComboSelection(int id, int row);
  void fillCombo(int id, const std::vector<std::string>& rows, int selected);
  // The status log: the text (bounded by boundedStatusText), scrolled so
  // that its last line, the newest, is in view.
  void setStatus(const std::string& text);

  // `currentPage` = page (outside 0..2: 0), every control shown or hidden by
  // its page, the page laid out, the page buttons and the window repainted.
  void selectPage(int page);
  void selectSettingsTab(int page) { selectPage(page); }
  // The logical box of a control on a page.
  Box layoutBox(int id, int page) const;
  // Busy on: every control disabled; off: every control enabled again and
  // the rules that keep single controls disabled re-applied. `work` says
  // what the window waits for (the close rules differ).
  void setBusy(bool on, BusyWork work = BusyWork::store);
  // Counts an edit: editGeneration + 1, draftChanged.
  void markEdited();
  // True at once without unsaved changes; otherwise the question box.
  bool confirmDiscardSettingsDraft(const std::string& question);
  // The earset check box follows the theme: only the known themes have it.
  void updateEarsetOptionAvailability(std::string_view theme);
  // The switcher options of the draft, as the controls hold them.
  SwitcherDraft switcherDraft() const;
  // The header's context line.
  std::string contextText() const;
  std::string settingsContextText() const { return contextText(); }

  // Whether (id, code) counts as an edit; whether it is ignored while busy.
  static bool isEditCommand(int id, int code);
  static bool ignoredWhileBusy(int id, int code);

 private:
  struct CommandEntry {
    int id;
    int code;
    bool ignoredWhileBusy;
    void (SettingsController::*handler)(int id);
  };
  static const std::vector<CommandEntry>& commandTable();
  static const CommandEntry* findCommand(int id, int code);

  Error createControls();
  void setInitialValues();
  void pageButtonCommand(int id);
  void windowOptionCommand(int id);
  void switcherOptionCommand(int id);
  void previewCommand(int id);
  // Shows the draft in the switcher; false (and the failure in the status)
  // when it could not be shown. The draft stays either way.
  bool sendPreview();
  void showDefaultScan();
  std::shared_ptr<const SettingsRaster> thumbnail();

  SettingsState& state_;
  SettingsView& view_;
  SettingsStoreActions& store_;
  SettingsPreviewChannel& preview_;
  SettingsServices services_;
  std::vector<SettingsPageBehaviour*> behaviours_;

  bool refreshing_ = false;
  bool refreshAgain_ = false;
  std::string thumbnailKey_;
  bool thumbnailTried_ = false;
  std::shared_ptr<const SettingsRaster> thumbnail_;
};

}  // namespace tonvari::settings_window
