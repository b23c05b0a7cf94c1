// The switcher role of the native build: the controller on a headless host
// over the simulated seat. Its "window" is a window of the seat; faces are
// composed and kept as the last presented picture; timers and posted
// messages run in one loop on this thread.
//
// Input comes as lines on standard input, window-relative coordinates:
//   click X Y          press and release at (X, Y): a drag without movement on
//                      the face, a control's command on a button
//   drag X Y DX DY     press at (X, Y) and move the window by (DX, DY)
//   command ID         the command of control ID
//   reload             the saved configuration changed (0x8003)
//   close              WM_CLOSE
//   idle               hold the next line until no operation runs
// End of input ends the role as the end of the session would. Every status
// change is written to standard output as "status <text>", every presented
// face as "face <width>x<height>".

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "core/launch.h"
#include "core/process.h"
#include "core/window_messages.h"
#include "platform/sim/seat.h"
#include "platform/system.h"
#include "platform/ui.h"
#include "support/worker.h"
#include "switcher/switcher_controller.h"
#include "switcher/switcher_run.h"

namespace tonvari::switcher {
namespace {

constexpr uint32_t kWmDestroy = 2;
constexpr uint32_t kWmClose = 16;
constexpr uint32_t kEndOfInput = 0xFFFF0001;

struct Message {
  uint32_t message = 0;
  std::string input;  // a line of input, for kInputLine
};
constexpr uint32_t kInputLine = 0xFFFF0002;

// Messages to the loop, from any thread; shared with workers and the input
// reader, which may outlive the host.
struct MessageQueue {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<Message> items;
  void push(Message m) {
    {
      std::lock_guard<std::mutex> lock(mu);
      items.push_back(std::move(m));
    }
    cv.notify_one();
  }
};

class SimSwitcherHost final : public SwitcherHost {
 public:
  std::shared_ptr<MessageQueue> queue = std::make_shared<MessageQueue>();
  platform::WindowHandle window = 0;
  Rect rect;
  bool destroyed = false;
  bool quitting = false;
  std::map<uintptr_t, std::pair<uint32_t, std::chrono::steady_clock::time_point>> timers;

  PresentOutcome present(const std::vector<uint8_t>&, int32_t w, int32_t h) override {
    rect.width = w;
    rect.height = h;
    ++presents;
    platform::writeStandardOutput("face " + std::to_string(w) + "x" + std::to_string(h) + "\n");
    return PresentOutcome{true, ""};
  }
  std::optional<Rect> windowRect() override {
    if (destroyed) return std::nullopt;
    return rect;
  }
  void place(const SwitcherPlacement& p) override { rect = Rect{p.x, p.y, p.width, p.height}; }
  std::optional<Rect> liveWindowRect() override { return windowRect(); }
  void restoreWindow() override {}
  void setTopmost(bool) override {}
  void makeLayered() override {}
  void setControls(const std::vector<ControlPlace>&) override {}
  void setControlEnabled(int, bool) override {}
  void setStatusText(const std::string& text) override { platform::writeStandardOutput("status " + text + "\n"); }
  platform::ScreenRect workArea() override { return currentWorkArea(); }
  void postToSelf(uint32_t message) override { queue->push(Message{message, {}}); }
  std::function<void(uint32_t)> workerPoster() override {
    return [q = queue](uint32_t m) { q->push(Message{m, {}}); };
  }
  void notifySettings(uint32_t message, uintptr_t wparam) override {
    if (platform::WindowHandle w = platform::findWindow(core::kSettingsWindowClass)) {
      (void)platform::postMessage(w, message, wparam, 0);
    }
  }
  bool settingsWindowOpen() override { return platform::findWindow(core::kSettingsWindowClass) != 0; }
  Error startWorker(std::function<void()> job) override { return workers.start(std::move(job)); }
  void messageBox(const std::string& text, bool error) override { core::messageBox(text, error); }
  Error launchSelf(const std::string& argument) override { return core::launchSelf(argument); }
  void setTimer(uintptr_t id, uint32_t millis) override {
    timers[id] = {millis, std::chrono::steady_clock::now() + std::chrono::milliseconds(millis)};
  }
  void killTimer(uintptr_t id) override { timers.erase(id); }
  void destroyWindow() override {
    if (destroyed) return;
    destroyed = true;
    queue->push(Message{kWmDestroy, {}});
  }
  void quit() override { quitting = true; }
  Time now() override { return platform::now(); }

  int presents = 0;
  WorkerGroup workers;
};

// Reads standard input on its own thread; the thread is left to the end of
// the process, it touches only the queue.
void startInputReader(std::shared_ptr<MessageQueue> queue) {
  (void)startThread([queue] {
    std::string line;
    while (std::getline(std::cin, line)) queue->push(Message{kInputLine, line});
    queue->push(Message{kEndOfInput, {}});
  });
}

class Loop {
 public:
  Loop(SwitcherController& ctl, SimSwitcherHost& host) : ctl_(ctl), host_(host) {}

  void run() {
    while (!host_.quitting) {
      std::optional<Message> m = next();
      if (m) dispatch(*m);
    }
  }

 private:
  // The next message, or none when a timer fired (after running it).
  std::optional<Message> next() {
    std::unique_lock<std::mutex> lock(host_.queue->mu);
    for (;;) {
      // Input waits while "idle" holds it and an operation runs.
      for (auto it = host_.queue->items.begin(); it != host_.queue->items.end(); ++it) {
        const bool input = it->message == kInputLine || it->message == kEndOfInput;
        if (input && holdInput_) {
          if (ctl_.state().busy) continue;
          holdInput_ = false;
        }
        Message m = std::move(*it);
        host_.queue->items.erase(it);
        return m;
      }
      auto deadline = std::chrono::steady_clock::time_point::max();
      for (const auto& [id, t] : host_.timers) deadline = std::min(deadline, t.second);
      if (deadline <= std::chrono::steady_clock::now()) {
        lock.unlock();
        fireTimers();
        return std::nullopt;
      }
      if (deadline == std::chrono::steady_clock::time_point::max()) {
        host_.queue->cv.wait(lock);
      } else {
        host_.queue->cv.wait_until(lock, deadline);
      }
    }
  }

  void fireTimers() {
    const auto now = std::chrono::steady_clock::now();
    std::vector<uintptr_t> due;
    for (auto& [id, t] : host_.timers) {
      if (t.second > now) continue;
      t.second = now + std::chrono::milliseconds(t.first);
      due.push_back(id);
    }
    for (uintptr_t id : due) ctl_.onTimer(id);
  }

  void dispatch(const Message& m) {
    switch (m.message) {
      case core::kMessageSwitchResult: ctl_.onSwitchResult(); return;
      case core::kMessageModeReadResult: ctl_.onModeReadResult(); return;
      case core::kMessageConfigChanged: ctl_.onConfigChanged(); return;
      case core::kMessageManualSelection: ctl_.onManualSelection(); return;
      case core::kMessageGuardStatus: ctl_.onGuardStatus(); return;
      case kWmClose: ctl_.onClose(); return;
      case kWmDestroy: ctl_.onDestroy(); return;
      case kEndOfInput:
        // The session ends: the window goes whatever the close setting says.
        host_.destroyWindow();
        return;
      case kInputLine: input(m.input); return;
      default: return;
    }
  }

  void input(const std::string& line) {
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    int32_t x = 0, y = 0, dx = 0, dy = 0;
    if (verb == "idle") {
      holdInput_ = true;
    } else if (verb == "click" && (in >> x >> y)) {
      press(x, y, 0, 0);
    } else if (verb == "drag" && (in >> x >> y >> dx >> dy)) {
      press(x, y, dx, dy);
    } else if (verb == "command" && (in >> x)) {
      ctl_.onCommand(x);
    } else if (verb == "reload") {
      ctl_.onConfigChanged();
    } else if (verb == "close") {
      ctl_.onClose();
    }
  }

  // A press at window point (x, y), moved by (dx, dy) before the release.
  void press(int32_t x, int32_t y, int32_t dx, int32_t dy) {
    const std::optional<Rect> at = host_.windowRect();
    if (!at) return;
    const intptr_t hit = ctl_.onHitTest(at->x + x, at->y + y, at);
    if (hit == kHitCaption) {
      // The system's move loop: the window follows the pointer.
      ctl_.onEnterSizeMove(at);
      host_.rect.x += dx;
      host_.rect.y += dy;
      ctl_.onExitSizeMove(host_.windowRect());
    } else if (hit == kHitClient) {
      ctl_.onLButtonUp(x, y);
    }
  }

  SwitcherController& ctl_;
  SimSwitcherHost& host_;
  bool holdInput_ = false;
};

}  // namespace

Error runSwitcher(const SwitcherRole& role) {
  Result<core::InstanceAcquire> lock = beginSwitcherRole(role);
  if (!lock.ok()) return lock.error();
  if (!lock->acquired) return Error();

  SwitcherState state;
  state.config = role.config;
  state.previewMode = role.preview;
  SimSwitcherHost host;
  SwitcherController ctl(state, host);
  if (Error e = ctl.prepare()) return e;

  host.window = sim::addWindow(std::string(core::kSwitcherWindowClass));
  ctl.onCreate();
  ctl.onShown();
  core::mainWindow = host.window;
  ctl.startProgramApply();
  // The first face is on screen and the apply under way: the pictures of
  // the other modes now, before any message can ask for them.
  ctl.completeSurfaces();
  startInputReader(host.queue);

  Loop(ctl, host).run();

  core::mainWindow = 0;
  sim::removeWindow(host.window);
  // The threads of the workers that ended are joined: the end of a thread
  // (where the digest service releases its per-thread state) is over before
  // the process exits. A worker that outran the wait owns what it touches and
  // is left to the end of the process.
  ctl.joinStartupGuard();
  (void)host.workers.wait(kWorkerExitWaitMillis);
  return Error();
}

}  // namespace tonvari::switcher
