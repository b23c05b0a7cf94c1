#pragma once
// What the switcher controller asks of its window: the effects. The Win32
// host carries them out on the real window; tests and the native headless
// host record or simulate them. Every call comes from the window thread
// except postToSelf, which workers call too.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/system.h"
#include "support/error.h"
#include "support/time.h"
#include "switcher/geometry.h"

namespace tonvari::switcher {

// The outcome of handing a face to the system.
struct PresentOutcome {
  bool ok = false;
  std::string error;  // the system's error text when not ok
};

// A hidden child control: its identifier and its rectangle in the window.
struct ControlPlace {
  int id = 0;
  Rect bounds;
  bool operator==(const ControlPlace&) const = default;
};

class SwitcherHost {
 public:
  virtual ~SwitcherHost() = default;

  // Hands a premultiplied BGRA face of w × h pixels (top-down, 4 × w × h
  // bytes) to the system: UpdateLayeredWindow with per-pixel alpha at the
  // window's present top-left corner, so the window also takes the size.
  virtual PresentOutcome present(const std::vector<uint8_t>& pixels, int32_t w, int32_t h) = 0;
  // The window's rectangle on the screen (GetWindowRect); none when unknown.
  virtual std::optional<Rect> windowRect() = 0;
  // The same, also while minimised: then the rectangle it has when restored.
  virtual std::optional<Rect> liveWindowRect() = 0;
  // ShowWindow(SW_RESTORE).
  virtual void restoreWindow() = 0;
  // Moves and sizes the window (SetWindowPos with the placement's z-order and
  // flags; the z-order keeps it topmost or not).
  virtual void place(const SwitcherPlacement& placement) = 0;
  // Adds or removes WS_EX_TOPMOST without moving the window.
  virtual void setTopmost(bool topmost) = 0;
  // Adds the layered extended style when it is missing and removes any window
  // region.
  virtual void makeLayered() = 0;
  // Makes the hidden child controls exactly these (creating missing ones,
  // destroying others), all hidden, each at its rectangle.
  virtual void setControls(const std::vector<ControlPlace>& controls) = 0;
  virtual void setControlEnabled(int id, bool enabled) = 0;
  // The hidden status label's text.
  virtual void setStatusText(const std::string& text) = 0;
  // The primary work area.
  virtual platform::ScreenRect workArea() = 0;

  // Posts a message with wParam 0 and lParam 0 to the window.
  virtual void postToSelf(uint32_t message) = 0;
  // What workers post with: the same post, as a callable that stays safe to
  // call from any thread after the window and the host are gone (the Win32
  // host captures the window handle; a post to a destroyed window fails
  // quietly).
  virtual std::function<void(uint32_t message)> workerPoster() = 0;
  // Tells the settings window, when one runs, with a posted message (lParam 0).
  virtual void notifySettings(uint32_t message, uintptr_t wparam) = 0;
  // Whether a settings window (class "TonvariWindowV2") exists.
  virtual bool settingsWindowOpen() = 0;
  // Runs `job` on a new thread of the window's worker group, which the way
  // out waits for; an error when no thread can start (then the job never
  // runs). The job owns whatever it touches.
  virtual Error startWorker(std::function<void()> job) = 0;
  // The program's message box (caption "Tonvari", OK, error or information
  // icon). Blocks until dismissed, running a nested message loop.
  virtual void messageBox(const std::string& text, bool error) = 0;
  // Starts this program again with one argument, without waiting.
  virtual Error launchSelf(const std::string& argument) = 0;

  virtual void setTimer(uintptr_t id, uint32_t millis) = 0;
  virtual void killTimer(uintptr_t id) = 0;
  // Destroys the window (its WM_DESTROY reaches onDestroy).
  virtual void destroyWindow() = 0;
  // Ends the message loop (PostQuitMessage(0)).
  virtual void quit() = 0;

  virtual Time now() = 0;
};

// Where the controller reads and saves the configuration. The default is the
// program's configuration files; tests give their own.
class SwitcherStore {
 public:
  virtual ~SwitcherStore() = default;
  // A fresh configuration from the files (loadConfig).
  virtual Config load() = 0;
  // Stores the placement and lock (saveConfigPreservingSharedProfiles).
  virtual Error save(const Config& config) = 0;
  // The preview session: the settings window's draft (none when it cannot be
  // read), its replacement and its removal.
  virtual std::optional<Config> readPreview() = 0;
  virtual Error writePreview(const Config& config) = 0;
  virtual void clearPreview() = 0;
};
// The store of the configuration files.
SwitcherStore& configFileStore();

}  // namespace tonvari::switcher
