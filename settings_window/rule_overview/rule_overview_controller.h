#pragma once
// The rule overview window ("TonvariRuleOverviewV1"): the list of the shared
// configuration and every rule file, the details of the selected one, loading
// it into the settings editor and deleting it. The controller decides; the
// Win32 host (rule_overview_win.cpp) creates the controls, paints the plan
// and forwards each message. A deletion runs on a worker thread while the
// overview is busy; the window never waits for it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/window_messages.h"
#include "settings_window/rule_overview/rule_delete.h"
#include "settings_window/rule_overview/rule_rows.h"
#include "settings_window/shared/page_links.h"
#include "support/bounded_queue.h"
#include "support/error.h"

namespace tonvari::settings_window {

// ---- the window's controls -------------------------------------------------------

namespace overview_ids {
inline constexpr int kList = 610;
inline constexpr int kLoad = 611;
inline constexpr int kDelete = 612;
inline constexpr int kClose = 613;
inline constexpr int kDetails = 614;
// The statics have identifiers too, so that the host reaches them like the rest.
inline constexpr int kSummary = 615;
inline constexpr int kHeadFirst = 616;  // the five column heads, 616..620
inline constexpr int kDetailsLabel = 621;
}  // namespace overview_ids

inline constexpr int32_t kOverviewWidth = 900, kOverviewHeight = 520;
inline constexpr std::string_view kOverviewTitle = "오디오 설정 · 전체 설정";

enum class OverviewControlKind : uint8_t { staticText, columnHead, listBox, detailsEdit, ownerButton };
struct OverviewControl {
  int id = 0;
  OverviewControlKind kind = OverviewControlKind::staticText;
  std::string_view caption;
  int32_t x = 0, y = 0, w = 0, h = 0;  // logical box of the 900 × 520 surface
};
// Every control in creation order (also the Tab order).
const std::vector<OverviewControl>& ruleOverviewControls();
// The list box's tab stops, in dialog units.
inline constexpr int kOverviewTabStops[4] = {60, 126, 274, 337};

// ---- painting ------------------------------------------------------------------

struct OverviewPaintOp {
  enum Kind : uint8_t { fillClient, fillRect, drawText } kind = fillRect;
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // logical
  uint32_t rgb = 0;                                  // 0xRRGGBB
  std::string_view text;
  enum Font : uint8_t { baseFont, titleFont } font = baseFont;
};
// What the client shows under the controls, in logical coordinates (the host
// paints it through the surface's transform): the page background, the navy
// band with its cyan line, the title and the line below it.
std::vector<OverviewPaintOp> ruleOverviewPaintPlan();

// ---- the host ----------------------------------------------------------------

// What the controller asks of its window.
class RuleOverviewView {
 public:
  virtual ~RuleOverviewView() = default;
  virtual void listReset() = 0;
  virtual void listAdd(const std::string& text) = 0;
  // The whole list at once: reset, then every line in order.
  virtual void listFill(const std::vector<std::string>& lines) {
    listReset();
    for (const std::string& line : lines) listAdd(line);
  }
  virtual void listSelect(int row) = 0;
  // The selected row, -1 for none.
  virtual int listSelection() const = 0;
  virtual void setText(int id, const std::string& text) = 0;
  virtual void setEnabled(int id, bool enabled) = 0;
  // A question box owned by the overview (yes and no, question icon); true only for yes.
  virtual bool ask(const std::string& caption, const std::string& text) = 0;
  virtual void errorBox(const std::string& text) = 0;
  // Runs `job` on a new thread; an error when none can start.
  virtual Error startWorker(std::function<void()> job) = 0;
  // Posts a message to the overview; safe on any thread after the window is gone.
  virtual std::function<void(uint32_t message)> poster() = 0;
  virtual void destroyWindow() = 0;
};

// The overview's message for a finished deletion.
inline constexpr uint32_t kMessageRuleDeleted = core::kMessageRuleDeleteResult;

// What the overview asks of the settings window that opened it.
class RuleOverviewOpener {
 public:
  virtual ~RuleOverviewOpener() = default;
  // Loads a row into the editor; false when the user kept the draft.
  virtual bool loadIntoEditor(const SettingsRuleRow& row) = 0;
  // A rule was deleted: the editor reloads and shows the text.
  virtual void ruleDeleted(const std::string& text) = 0;
  // The settings window's busy model while a deletion runs.
  virtual void setEditorBusy(bool busy) = 0;
};

// What the overview reads: the rows (collectSettingsRuleRows), the storage
// details (audioStorageDetails), this PC's name and resolution. An empty
// member takes the default named.
struct RuleOverviewSources {
  std::function<std::vector<SettingsRuleRow>()> collectRows;
  std::function<std::string()> storageDetails;
  std::function<std::string()> machineName;
  std::function<std::string()> resolution;
};

// What the overview is connected to: the window that opened it, the store's
// follow-up of a deletion it left pending (the details text for it and the
// status poll; noStore() without the engine) and what it reads.
struct RuleOverviewLinks {
  RuleOverviewOpener& opener;
  StoreLink& store;
  RuleOverviewSources sources = {};
};

class RuleOverviewController {
 public:
  // The store is shared with the deletion's worker, which may outlive the
  // window.
  RuleOverviewController(RuleOverviewView& view, std::shared_ptr<RuleStore> store, RuleOverviewLinks links);

  // WM_CREATE, after the controls exist.
  void onCreate();
  // Collects the rows again and fills the list, the summary and the details.
  void refresh();
  // LBN_SELCHANGE of 610.
  void onSelectionChanged();
  // 611, 612, 613.
  void onLoad();
  void onDelete();
  void onClose();
  // kMessageRuleDeleted; an empty queue changes nothing.
  void onDeleteResult();

  const std::vector<SettingsRuleRow>& rows() const { return rows_; }
  // The selected row and its index, or null and -1.
  std::pair<const SettingsRuleRow*, int> selectedRow() const;
  bool busy() const { return busy_; }

 private:
  RuleOverviewView& view_;
  std::shared_ptr<RuleStore> store_;
  RuleOverviewOpener& opener_;
  StoreLink& follow_;
  RuleOverviewSources sources_;
  std::vector<SettingsRuleRow> rows_;
  std::string storageDetails_;
  bool busy_ = false;
  // Shared with the deletion's worker, which may outlive the window.
  std::shared_ptr<BoundedQueue<RuleDeleteResult>> results_ = std::make_shared<BoundedQueue<RuleDeleteResult>>(1);
};

}  // namespace tonvari::settings_window
