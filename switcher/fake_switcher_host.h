/*
 * Stands in for the window system and the configuration store, so that switcher logic can be
 * driven without a real window or worker thread. Public fields choose the answers and failures,
 * and calls leave their traces in effects, saved and the preview fields. A test sets the fields,
 * calls the switcher, runs queued work with runJob and then looks at takeEffects and
 * PostBox::take. Only the PostBox has a lock; everything else must stay on one thread.
 */
#pragma once
// A switcher host for tests: it records every effect as one line of text,
// keeps the started jobs for the test to run, and collects what workers post.

#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/format.h"
#include "switcher/switcher_host.h"

namespace tonvari::switcher::testing {

// Messages posted by workers, shared with them so that they may outlive the host.
struct PostBox {
  std::mutex mu;
  std::vector<uint32_t> messages;
  // Empties the box under the lock the posters also take, so a message posted meanwhile lands
  // either in this result or in the next one.
  std::vector<uint32_t> take() {
    std::lock_guard<std::mutex> lock(mu);
    return std::exchange(messages, {});
  }
};

class FakeSwitcherHost : public SwitcherHost {
 public:
  std::vector<std::string> effects;
  std::deque<std::function<void()>> jobs;
  std::shared_ptr<PostBox> posts = std::make_shared<PostBox>();

  // 483 × 161 is what switcherDimensionsFor gives an integrated theme at 0.78: 483.6 and 161.46,
  // truncated. Resetting it makes both rectangle queries answer with nothing.
  std::optional<Rect> rect = Rect{100, 200, 483, 161};
  bool presentOk = true;
  Error launchError;
  Error workerError;
  int presents = 0;
  std::vector<uint8_t> lastFace;
  // Called while the message box "is shown" (a nested loop would run then).
  std::function<void()> duringMessageBox;

  // A refused call is still counted and recorded and still replaces lastFace, so a test can see
  // what was attempted.
  PresentOutcome present(const std::vector<uint8_t>& pixels, int32_t w, int32_t h) override {
    ++presents;
    lastFace = pixels;
    effects.push_back(format("present %dx%d", w, h));
    return presentOk ? PresentOutcome{true, ""} : PresentOutcome{false, "access denied"};
  }
  std::optional<Rect> windowRect() override { return rect; }
  std::optional<Rect> liveWindowRect() override { return rect; }
  void restoreWindow() override { effects.push_back("restore"); }
  void place(const SwitcherPlacement& p) override {
    // p.flags is left out of the line, so a check of effects does not notice a change there.
    effects.push_back(format("place %d,%d %dx%d z=%d", p.x, p.y, p.width, p.height, p.insertAfter));
  }
  void setTopmost(bool on) override { effects.push_back(format("topmost %t", on)); }
  void makeLayered() override { effects.push_back("layered"); }
  void setControls(const std::vector<ControlPlace>& controls) override {
    std::string line = "controls";
    for (const ControlPlace& c : controls) line += format(" %d", c.id);
    effects.push_back(line);
  }
  void setControlEnabled(int id, bool enabled) override { effects.push_back(format("enable %d %t", id, enabled)); }
  void setStatusText(const std::string& text) override { effects.push_back("status " + text); }
  // With the default rect, "bottom-right" works out as x = 1920 − 483 − 18 = 1419 and y = 1040 −
  // 161 − 18 = 861.
  platform::ScreenRect workArea() override { return {0, 0, 1920, 1040}; }
  void postToSelf(uint32_t message) override { effects.push_back(format("post 0x%x", message)); }
  std::function<void(uint32_t)> workerPoster() override {
    // Captures a copy of the shared pointer and not this. The messages go to the box rather than
    // to effects, which has no lock.
    return [box = posts](uint32_t m) {
      std::lock_guard<std::mutex> lock(box->mu);
      box->messages.push_back(m);
    };
  }
  void notifySettings(uint32_t message, uintptr_t wparam) override {
    effects.push_back(wparam == 0 ? format("notify 0x%x", message) : format("notify 0x%x %d", message, wparam));
  }
  bool settingsOpen = true;
  bool settingsWindowOpen() override { return settingsOpen; }
  Error startWorker(std::function<void()> job) override {
    // A refused job is dropped, not queued; an accepted one waits until the test calls runJob.
    if (workerError) {
      effects.push_back("worker refused");
      return workerError;
    }
    effects.push_back("worker");
    jobs.push_back(std::move(job));
    return Error();
  }
  void messageBox(const std::string& text, bool error) override {
    effects.push_back(format("box %t %s", error, text));
    // Runs after the box is recorded, so effects of the nested call follow the box line.
    if (duringMessageBox) duringMessageBox();
  }
  Error launchSelf(const std::string& argument) override {
    effects.push_back("launch " + argument);
    return launchError;
  }
  void setTimer(uintptr_t id, uint32_t millis) override { effects.push_back(format("timer %d %d", id, millis)); }
  void killTimer(uintptr_t id) override { effects.push_back(format("kill %d", id)); }
  void destroyWindow() override { effects.push_back("destroy"); }
  void quit() override { effects.push_back("quit"); }
  // A fixed instant, 1,800,000,000 seconds after the Unix epoch, so that results depending on the
  // time repeat.
  Time now() override { return Time::fromUnixNanos(1'800'000'000'000'000'000, 32400); }

  // Runs the oldest started job on this thread.
  void runJob() {
    // The job leaves the queue before it runs, so it may start another one. The queue must not be
    // empty.
    std::function<void()> job = std::move(jobs.front());
    jobs.pop_front();
    job();
  }
  std::vector<std::string> takeEffects() { return std::exchange(effects, {}); }
};

// A store that keeps the saved configurations and can refuse.
class FakeSwitcherStore : public SwitcherStore {
 public:
  // save does not write here, so load keeps returning what the test put in.
  Config loaded;
  std::vector<Config> saved;
  Error saveError;
  Config load() override { return loaded; }
  Error save(const Config& config) override {
    if (saveError) return saveError;
    saved.push_back(config);
    return Error();
  }

  // The preview session: none until written.
  std::optional<Config> preview;
  std::vector<Config> previewWrites;
  Error previewWriteError;
  int previewClears = 0;
  std::optional<Config> readPreview() override { return preview; }
  Error writePreview(const Config& config) override {
    // A refusal leaves the earlier preview and the list of writes untouched.
    if (previewWriteError) return previewWriteError;
    previewWrites.push_back(config);
    preview = config;
    return Error();
  }
  void clearPreview() override {
    // Counts the call even when there is no preview to drop.
    previewClears++;
    preview.reset();
  }
};

}  // namespace tonvari::switcher::testing
