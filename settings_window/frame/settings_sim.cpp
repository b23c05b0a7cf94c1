// The settings role of the native build: the controller over an in-memory
// window on the simulated seat (the settings window's class is registered
// with the seat, so a switcher finds it). Input comes as lines on standard
// input:
//   command ID [CODE]   WM_COMMAND of control ID (CODE: the notification, 0)
//   check ID 0|1        sets a check box, then its BN_CLICKED
//   select ID ROW       selects a combo row, then its CBN_SELCHANGE
//   text ID TEXT        sets a control's text (an edit notifies EN_CHANGE)
//   answer yes|no       the answer of the next question box
//   visible             prints the visible controls: "visible ID ID …"
//   close               WM_CLOSE
// Between two lines the started workers run and what they posted is handled.
// End of input ends the role as the end of the session would. Every status
// change is written to standard output as "status <text>", every question
// as "question <text>", every message box as "box <text>".

#include <iostream>
#include <sstream>
#include <string>

#include "core/instance_lock.h"
#include "core/process.h"
#include "core/window_messages.h"
#include "platform/sim/seat.h"
#include "platform/system.h"
#include "settings_window/frame/fake_settings_view.h"
#include "settings_window/frame/settings_run.h"
#include "settings_window/rule_overview/rule_overview_window.h"

namespace tonvari::settings_window {
namespace {

class SimSettingsView final : public testing::FakeSettingsView {
 public:
  void setText(int id, const std::string& text) override {
    FakeSettingsView::setText(id, text);
    if (id == ids::kStatusLog) platform::writeStandardOutput("status " + text + "\n");
  }
  bool askYesNo(const std::string& question) override {
    platform::writeStandardOutput("question " + question + "\n");
    return FakeSettingsView::askYesNo(question);
  }
  void messageBox(const std::string& text, bool error) override {
    FakeSettingsView::messageBox(text, error);
    platform::writeStandardOutput("box " + text + "\n");
  }
  Time now() override { return platform::now(); }
  void releaseInstance() override {
    FakeSettingsView::releaseInstance();
    if (instanceLock != nullptr) instanceLock->close();
  }
  core::GuiInstanceLock* instanceLock = nullptr;
};

// What the message loop would do between two inputs: the started workers
// run (here, one after the other on this thread) and the messages they
// posted reach the controller, until neither is left.
void runWorkersAndMessages(SimSettingsView& view, SettingsController& ctl) {
  for (;;) {
    view.runJobs();
    const std::vector<uint32_t> posted = view.posts->take();
    if (posted.empty() && view.jobs.empty()) return;
    for (uint32_t m : posted) (void)ctl.onMessage(m, 0);
  }
}
// The overview of the headless role: its rows and its summary go to standard
// output ("overview <row>", "overview-summary <text>"), then it closes.
class SimOverviewView final : public RuleOverviewView {
 public:
  void listReset() override {}
  void listAdd(const std::string& text) override { platform::writeStandardOutput("overview " + text + "\n"); }
  void listSelect(int row) override { selected = row; }
  int listSelection() const override { return selected; }
  void setText(int id, const std::string& text) override {
    if (id == overview_ids::kSummary) platform::writeStandardOutput("overview-summary " + text + "\n");
  }
  void setEnabled(int, bool) override {}
  bool ask(const std::string&, const std::string&) override { return false; }
  void errorBox(const std::string& text) override { platform::writeStandardOutput("box " + text + "\n"); }
  Error startWorker(std::function<void()>) override { return errorf("no worker in the headless overview"); }
  std::function<void(uint32_t)> poster() override {
    return [](uint32_t) {};
  }
  void destroyWindow() override {}
  int selected = -1;
};

}  // namespace

Error openRuleOverviewWindow(platform::WindowHandle, std::shared_ptr<RuleStore> store, RuleOverviewLinks links) {
  SimOverviewView view;
  RuleOverviewController overview(view, std::move(store), std::move(links));
  overview.onCreate();
  return Error();
}

// The headless overview closes as soon as it has printed its rows.
bool ruleOverviewOpen() { return false; }
platform::WindowHandle ruleOverviewWindow() { return 0; }
void refreshOpenRuleOverview() {}

Error runSettingsWindow(const SettingsRole& role) {
  Result<core::InstanceAcquire> acquired = core::acquireGUIInstance(core::kSettingsLockName,
                                                                    core::kSettingsWindowClass);
  if (!acquired.ok()) return acquired.error();
  if (!acquired->acquired) return Error();
  core::GuiInstanceLock lock = std::move(acquired->lock);

  UnavailableStoreActions noStore;
  UnavailablePreviewChannel noPreview;
  SettingsState state;
  state.config = role.config;
  SimSettingsView view;
  view.instanceLock = &lock;
  SettingsController ctl(state, view, role.store ? *role.store : noStore, role.preview ? *role.preview : noPreview,
                         role.services);
  for (SettingsPageBehaviour* b : role.behaviours) ctl.addBehaviour(b);
  view.notify = [&ctl](int id, int code) { ctl.onCommand(id, code); };

  const platform::WindowHandle window = sim::addWindow(std::string(core::kSettingsWindowClass));
  core::mainWindow = window;
  if (Error e = ctl.onCreate()) {
    core::mainWindow = 0;
    sim::removeWindow(window);
    return errorf("창 생성 실패: %v", e);
  }

  std::string line;
  while (!view.quitting) {
    runWorkersAndMessages(view, ctl);
    if (view.destroyed) {
      ctl.onDestroy();
      break;
    }
    if (!std::getline(std::cin, line)) {
      view.destroyWindow();
      continue;
    }
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    int id = 0, value = 0;
    if (verb == "command" && (in >> id)) {
      if (!(in >> value)) value = 0;
      ctl.onCommand(id, value);
    } else if (verb == "check" && (in >> id >> value)) {
      view.setChecked(id, value != 0);
      ctl.onCommand(id, notify::kClicked);
    } else if (verb == "select" && (in >> id >> value)) {
      view.comboSelect(id, value);
      ctl.onCommand(id, notify::kSelChange);
    } else if (verb == "text" && (in >> id)) {
      std::string text;
      std::getline(in >> std::ws, text);
      view.setText(id, text);
    } else if (verb == "answer") {
      std::string a;
      in >> a;
      view.answers.push_back(a == "yes");
    } else if (verb == "visible") {
      std::string out = "visible";
      for (int v : view.visibleIds()) out += " " + std::to_string(v);
      platform::writeStandardOutput(out + "\n");
    } else if (verb == "close") {
      ctl.onClose();
    }
  }

  core::mainWindow = 0;
  sim::removeWindow(window);
  return Error();
}

}  // namespace tonvari::settings_window
