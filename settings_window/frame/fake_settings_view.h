/*
 * Stands in for the real window behind the SettingsView interface, so that window logic can run
 * without a desktop. createControl fills a map by id, and the control calls then read or change
 * that map; an id that was not created is ignored by setters and read back as an empty or neutral
 * value. Worker jobs wait in a queue until runJobs, and posted messages collect in a shared,
 * locked box until taken. A test steers the outcome beforehand through the public fields for
 * answers, refusals and errors.
 */
#pragma once
// An in-memory settings view for native tests: it holds each control's state
// (text, check, rows, selection, trackbar, enabled, visible, rectangle),
// records every effect as one line of text, keeps the started jobs for the
// test to run and collects what workers post. Like the system, writing an
// edit's text notifies the window (EN_CHANGE) through `notify`, when set;
// selecting a combo row or setting a check notifies nothing.

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "settings_window/frame/settings_view.h"
#include "support/format.h"

namespace tonvari::settings_window::testing {

// Messages posted by workers, shared with them so that they may outlive the view.
struct PostBox {
  // Guards messages, since a poster may run on another thread while the test takes them.
  std::mutex mu;
  std::vector<uint32_t> messages;
  std::vector<uint32_t> take() {
    std::lock_guard<std::mutex> lock(mu);
    // Leaves an empty list behind, so each message is handed out once.
    return std::exchange(messages, {});
  }
};

// The defaults describe a fresh control: enabled, visible, no row selected. createControl seeds
// only the entry, text and rectangle; style bits are stored in the entry and not acted on.
struct FakeControl {
  ControlEntry entry;
  std::string text;
  bool checked = false;
  std::vector<std::string> rows;
  // A snapshot from the last comboFitList; it differs from rows when rows were added or cleared
  // after the fit.
  std::vector<std::string> fittedRows;
  int selection = -1;
  int32_t trackMin = 0, trackMax = 100, trackPos = 0;
  std::string cue;
  int32_t limit = 0;
  bool marquee = false;
  bool enabled = true;
  bool visible = true;
  PixelRect rect;
  // Counts placeControl calls, so a test can tell a repeated layout from one that left the control
  // alone.
  int placements = 0;
};

class FakeSettingsView : public SettingsView {
 public:
  std::map<int, FakeControl> controls;
  std::vector<std::string> effects;
  std::deque<std::function<void()>> jobs;
  std::shared_ptr<PostBox> posts = std::make_shared<PostBox>();

  // What the window would say: the edit notification of a text write.
  std::function<void(int id, int code)> notify;
  // Answers of the question boxes, first to last; an empty list answers no.
  std::deque<bool> answers;
  std::vector<std::string> questions;
  std::vector<std::pair<std::string, bool>> boxes;
  // Ids whose creation the system refuses.
  std::set<int> refuseCreate;
  // While this holds an error, startWorker returns it and queues nothing.
  Error workerError;
  // Posts of the checked poster that the system refuses before it takes
  // one, as a full message queue would.
  std::shared_ptr<std::atomic<int>> refusedPosts = std::make_shared<std::atomic<int>>(0);

  PixelRect client{0, 0, 940, 660};
  PixelRect window{0, 0, 0, 0};
  double scale = 1.0;
  struct Bar {
    int32_t max = 0;
    uint32_t page = 0;
    int32_t pos = 0;
  } bars[2];
  int invalidations = 0;
  bool destroyed = false;
  bool quitting = false;
  // Stands still until the test sets it, as now() returns it unchanged.
  Time clock{};

  // Throws std::out_of_range for an id that was not created; find gives null instead.
  FakeControl& at(int id) { return controls.at(id); }
  const FakeControl* find(int id) const {
    auto it = controls.find(id);
    return it == controls.end() ? nullptr : &it->second;
  }
  // The visible controls, in id order.
  std::vector<int> visibleIds() const {
    // The map is ordered by id, so the result is ascending without a sort.
    std::vector<int> out;
    for (const auto& [id, c] : controls) {
      if (c.visible) out.push_back(id);
    }
    return out;
  }

  bool createControl(const ControlEntry& entry) override {
    // A refused id leaves the map untouched, so exists() stays false for it.
    if (refuseCreate.count(entry.id) != 0) return false;
    FakeControl c;
    c.entry = entry;
    c.text = std::string(entry.caption);
    c.rect = PixelRect{entry.box.x, entry.box.y, entry.box.w, entry.box.h};
    // Creating the same id again replaces the whole state, including rows and selection.
    controls[entry.id] = c;
    return true;
  }
  bool exists(int id) const override { return find(id) != nullptr; }

  void setText(int id, const std::string& text) override {
    auto it = controls.find(id);
    // A missing control produces neither an effect line nor a notification.
    if (it == controls.end()) return;
    it->second.text = text;
    effects.push_back(format("text %d %s", id, text));
    // Comes last, so a handler that calls text(id) already sees the new text. It runs inside
    // setText, and a handler that writes an edit enters setText again. In front of :: only scopes
    // are looked up, so notify::kEditChange does not clash with the member notify.
    if (it->second.entry.cls == ControlClass::edit && notify) notify(id, notify::kEditChange);
  }
  std::string text(int id) const override {
    const FakeControl* c = find(id);
    return c ? c->text : std::string();
  }
  void setChecked(int id, bool on) override {
    if (auto it = controls.find(id); it != controls.end()) it->second.checked = on;
  }
  bool checked(int id) const override {
    const FakeControl* c = find(id);
    return c && c->checked;
  }
  // Clears the selection along with the rows, so no index outlives the row it pointed to.
  void comboReset(int id) override {
    if (auto it = controls.find(id); it != controls.end()) {
      it->second.rows.clear();
      it->second.selection = -1;
    }
  }
  void comboAdd(int id, const std::string& text) override {
    if (auto it = controls.find(id); it != controls.end()) it->second.rows.push_back(text);
  }
  void comboSelect(int id, int row) override {
    auto it = controls.find(id);
    if (it == controls.end()) return;
    const int n = static_cast<int>(it->second.rows.size());
    // A row outside the list clears the selection: with three rows, 2 is selected, while 3 and -1
    // both give -1.
    it->second.selection = row >= 0 && row < n ? row : -1;
  }
  int comboSelection(int id) const override {
    const FakeControl* c = find(id);
    return c ? c->selection : -1;
  }
  int comboCount(int id) const override {
    const FakeControl* c = find(id);
    return c ? static_cast<int>(c->rows.size()) : 0;
  }
  // The rows the list was last fitted to.
  void comboFitList(int id) override {
    if (auto it = controls.find(id); it != controls.end()) it->second.fittedRows = it->second.rows;
  }
  // Changes the bounds only. The position is clamped in setTrackPos, so set the range first.
  void setTrackRange(int id, int32_t min, int32_t max) override {
    if (auto it = controls.find(id); it != controls.end()) {
      it->second.trackMin = min;
      it->second.trackMax = max;
    }
  }
  void setTrackPos(int id, int32_t pos) override {
    if (auto it = controls.find(id); it != controls.end()) {
      FakeControl& c = it->second;
      // Clamps to the current range: with the default 0 to 100, 150 becomes 100 and -5 becomes 0.
      c.trackPos = pos < c.trackMin ? c.trackMin : (pos > c.trackMax ? c.trackMax : pos);
    }
  }
  int32_t trackPos(int id) const override {
    const FakeControl* c = find(id);
    return c ? c->trackPos : 0;
  }
  void setCueBanner(int id, const std::string& text) override {
    if (auto it = controls.find(id); it != controls.end()) it->second.cue = text;
  }
  void setTextLimit(int id, int32_t characters) override {
    if (auto it = controls.find(id); it != controls.end()) it->second.limit = characters;
  }
  void setMarquee(int id, bool running) override {
    if (auto it = controls.find(id); it != controls.end()) it->second.marquee = running;
  }

  void setEnabled(int id, bool on) override {
    if (auto it = controls.find(id); it != controls.end()) it->second.enabled = on;
  }
  bool enabled(int id) const override {
    const FakeControl* c = find(id);
    // A control that does not exist reads as disabled, and in visible() as hidden.
    return c && c->enabled;
  }
  void setVisible(int id, bool on) override {
    if (auto it = controls.find(id); it != controls.end()) it->second.visible = on;
  }
  bool visible(int id) const override {
    const FakeControl* c = find(id);
    return c && c->visible;
  }

  void placeControl(int id, const PixelRect& rect) override {
    if (auto it = controls.find(id); it != controls.end()) {
      it->second.rect = rect;
      // Counts even when the rectangle is the same as before.
      ++it->second.placements;
    }
  }
  void setSurfaceScale(double s) override {
    scale = s;
    effects.push_back(format("fonts %v", s));
  }
  PixelRect clientRect() const override { return client; }
  void setScrollBar(ScrollBar bar, int32_t max, uint32_t page, int32_t pos) override {
    // Index 0 is the horizontal bar, index 1 the other one.
    Bar& b = bars[bar == ScrollBar::horizontal ? 0 : 1];
    b.max = max;
    b.page = page;
    b.pos = pos;
  }
  void moveWindow(const PixelRect& rect) override {
    // Kept apart from client, so a move does not change what clientRect reports; a test sets
    // client itself.
    window = rect;
    effects.push_back(format("move %d,%d %dx%d", rect.x, rect.y, rect.w, rect.h));
  }
  // Only counted, so whole-window repaints add no lines to effects.
  void invalidate() override { ++invalidations; }
  void invalidateControl(int id) override { effects.push_back(format("invalidate %d", id)); }

  bool askYesNo(const std::string& question) override {
    // Recorded before the answer is chosen, so a question with no prepared answer is still seen.
    // With answers {true, false}, the first two questions get yes and no, and a third gets no.
    questions.push_back(question);
    if (answers.empty()) return false;
    const bool yes = answers.front();
    answers.pop_front();
    return yes;
  }
  void messageBox(const std::string& text, bool error) override {
    boxes.emplace_back(text, error);
    effects.push_back(format("box %t %s", error, text));
  }
  void postToSelf(uint32_t message) override {
    std::lock_guard<std::mutex> lock(posts->mu);
    posts->messages.push_back(message);
  }
  std::function<void(uint32_t)> workerPoster() override {
    // Captures the box and not the view, so the function does not depend on this object staying
    // alive.
    return [box = posts](uint32_t m) {
      std::lock_guard<std::mutex> lock(box->mu);
      box->messages.push_back(m);
    };
  }
  CheckedPoster checkedWorkerPoster() override {
    std::function<void(uint32_t)> poster = workerPoster();
    // With refusedPosts at 2, the first two calls return the error and post nothing, and the third
    // reaches the box. The counter is shared, so a test can raise it after the poster was handed
    // out.
    return CheckedPoster{[poster, refused = refusedPosts](uint32_t m) {
                           if (refused->load() > 0) {
                             refused->fetch_sub(1);
                             return Error("Not enough quota is available to process this command.");
                           }
                           poster(m);
                           return Error();
                         },
                         [] { return true; }};
  }
  Error startWorker(std::function<void()> job) override {
    // Checked first, so a failed start leaves no job behind.
    if (workerError) return workerError;
    jobs.push_back(std::move(job));
    return Error();
  }
  // Runs the started jobs on this thread, oldest first.
  void runJobs() {
    // The queue is tested again after each job, so jobs started by a running job are run too.
    while (!jobs.empty()) {
      // Moved out and popped before the call, so the job may push to the queue while it runs.
      std::function<void()> job = std::move(jobs.front());
      jobs.pop_front();
      job();
    }
  }
  // Only recorded: no timer fires by itself, and the test has to deliver the tick.
  void setTimer(uintptr_t id, uint32_t millis) override { effects.push_back(format("timer %d %d", id, millis)); }
  void killTimer(uintptr_t id) override { effects.push_back(format("kill-timer %d", id)); }
  void destroyWindow() override {
    // The controls stay in the map, so their last state can still be inspected.
    destroyed = true;
    effects.push_back("destroy");
  }
  void releaseInstance() override { effects.push_back("release-instance"); }
  // How often each edit was scrolled to its last line.
  std::map<int, int> lastLineShown;
  // A first call for an id starts its count at zero and makes it 1.
  void showLastLine(int id) override { ++lastLineShown[id]; }
  void quit() override { quitting = true; }
  Time now() override { return clock; }
};

}  // namespace tonvari::settings_window::testing
