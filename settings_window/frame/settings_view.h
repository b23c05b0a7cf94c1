#pragma once
// What the settings controller asks of its window, by control identifier
// (control_ids.h): the effects. The Win32 view carries them out on the real
// window and its children; native tests use the in-memory view of
// fake_settings_view.h. Every call comes from the window thread, except the
// callable that workerPoster returns.
//
// Writing a control can make the system notify the window at once (an edit
// raises EN_CHANGE on SetWindowTextW), so a write may re-enter the
// controller's onCommand; the controller guards its own writes.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/system.h"
#include "settings_window/frame/control_ids.h"
#include "support/error.h"
#include "support/time.h"

namespace tonvari::settings_window {

// A rectangle in device pixels of the window's client area.
struct PixelRect {
  int32_t x = 0, y = 0, w = 0, h = 0;
  bool operator==(const PixelRect&) const = default;
};

// The window's own scroll bars.
enum class ScrollBar : uint8_t { horizontal, vertical };

class SettingsView {
 public:
  virtual ~SettingsView() = default;

  // ---- creation ---------------------------------------------------------------
  // Creates the child of `entry` (class, style | WS_CHILD, caption, at its
  // box unscaled; the caller places it right after, and the page switch at
  // the end of creation shows or hides it). False when the system refused.
  virtual bool createControl(const ControlEntry& entry) = 0;
  virtual bool exists(int id) const = 0;

  // ---- values -----------------------------------------------------------------
  virtual void setText(int id, const std::string& text) = 0;
  // The whole window text, however long.
  virtual std::string text(int id) const = 0;
  virtual void setChecked(int id, bool on) = 0;
  virtual bool checked(int id) const = 0;
  // Combo boxes: remove every row; add one row; select a row (-1: none);
  // the selected row (-1: none); the number of rows.
  virtual void comboReset(int id) = 0;
  virtual void comboAdd(int id, const std::string& text) = 0;
  virtual void comboSelect(int id, int row) = 0;
  virtual int comboSelection(int id) const = 0;
  virtual int comboCount(int id) const = 0;
  // Makes the dropped list of a combo as wide as its longest row in the
  // combo's font, never narrower than the combo and never wider than the
  // work area; after its rows changed. (A long device name is not cut.)
  virtual void comboFitList(int id) { (void)id; }
  // Trackbars.
  virtual void setTrackRange(int id, int32_t min, int32_t max) = 0;
  virtual void setTrackPos(int id, int32_t pos) = 0;
  virtual int32_t trackPos(int id) const = 0;
  // Edits: the grey hint shown while empty (also while focused); the most
  // characters the user may type.
  virtual void setCueBanner(int id, const std::string& text) = 0;
  virtual void setTextLimit(int id, int32_t characters) = 0;
  // The marquee of a progress bar: running or stopped.
  virtual void setMarquee(int id, bool running) = 0;

  // ---- state ------------------------------------------------------------------
  virtual void setEnabled(int id, bool enabled) = 0;
  virtual bool enabled(int id) const = 0;
  virtual void setVisible(int id, bool visible) = 0;
  virtual bool visible(int id) const = 0;

  // ---- surface -------------------------------------------------------------------
  // Moves and sizes a child to a rectangle of the client area in pixels
  // (without changing the z-order) and gives it the surface's control font.
  virtual void placeControl(int id, const PixelRect& rect) = 0;
  // The scale the surface's fonts are made for (recreates the two control
  // fonts; the next placeControl hands them out).
  virtual void setSurfaceScale(double scale) = 0;
  // The client area's size in pixels.
  virtual PixelRect clientRect() const = 0;
  // One of the window's scroll bars: range 0..max, page, position.
  virtual void setScrollBar(ScrollBar bar, int32_t max, uint32_t page, int32_t pos) = 0;
  // Moves and sizes the window itself (screen pixels).
  virtual void moveWindow(const PixelRect& rect) = 0;
  // Scrolls a multi-line edit so that its last line is in view.
  virtual void showLastLine(int id) { (void)id; }
  // Repaints the window (with erase) or one control.
  virtual void invalidate() = 0;
  virtual void invalidateControl(int id) = 0;
  // Many children change at once (a page switch, a scroll): between begin
  // and end nothing is repainted; the end repaints the window and every child
  // once. Batches nest. A view that cannot batch paints as it goes.
  virtual void beginChildBatch() {}
  virtual void endChildBatch() {}

  // ---- boxes, workers, ending -------------------------------------------------
  // A question box owned by the window (caption "Tonvari", yes and no,
  // question icon); true only for yes. Blocks, running a nested loop.
  virtual bool askYesNo(const std::string& question) = 0;
  // The program's information or error box, owned by the window.
  virtual void messageBox(const std::string& text, bool error) = 0;
  // Posts a message with wParam and lParam 0 to the window.
  virtual void postToSelf(uint32_t message) = 0;
  // The same post as a callable that stays safe on any thread after the
  // window and the view are gone.
  virtual std::function<void(uint32_t message)> workerPoster() = 0;
  // The worker's post that tells what happened: `post` answers the system's
  // error when it refused the message (a full queue, a window gone);
  // `windowExists` whether the window is still there to post to. Both stay
  // safe on any thread after the window and the view are gone. A view that
  // cannot tell takes every post as delivered and the window as gone.
  struct CheckedPoster {
    std::function<Error(uint32_t message)> post;
    std::function<bool()> windowExists;
  };
  virtual CheckedPoster checkedWorkerPoster() {
    std::function<void(uint32_t)> poster = workerPoster();
    return CheckedPoster{[poster](uint32_t m) {
                           poster(m);
                           return Error();
                         },
                         [] { return false; }};
  }
  // Runs `job` on a new thread; an error when no thread can start.
  virtual Error startWorker(std::function<void()> job) = 0;
  virtual void setTimer(uintptr_t id, uint32_t millis) = 0;
  virtual void killTimer(uintptr_t id) = 0;
  // Destroys the window (WM_DESTROY reaches the controller's onDestroy).
  virtual void destroyWindow() = 0;
  // The window is going: its instance lock is let go at once, so that a new
  // start opens a window of its own while this process still ends its work
  // (the engine session, running workers).
  virtual void releaseInstance() {}
  // Ends the message loop (PostQuitMessage(0)).
  virtual void quit() = 0;
  virtual Time now() = 0;
};

}  // namespace tonvari::settings_window
