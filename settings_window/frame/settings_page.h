#pragma once
// The behaviour of a page (or of an area of one) that the settings window's
// frame hands its moments to: creation, commands, private messages, the page
// being shown, busy ending, closing. The frame creates every control and
// owns the page switching, the edit marking, the busy and draft model and the
// surface; a behaviour fills and reacts. Every call comes from the window
// thread. A method that answers true took the message.

#include <cstdint>
#include <optional>
#include <string>

#include "support/error.h"

namespace tonvari::settings_window {

class SettingsController;

class SettingsPageBehaviour {
 public:
  virtual ~SettingsPageBehaviour() = default;

  // The first thing of WM_CREATE, before any control exists: work that
  // needs no control (a background search) starts here.
  virtual void onCreateBegin(SettingsController&) {}
  // During WM_CREATE, after every control exists and the frame set its
  // initial values, before page 0 is shown. An error fails the creation.
  virtual Error onCreate(SettingsController&) { return Error(); }
  // The end of creation: page 0 shown, the draft clean.
  virtual void onCreated(SettingsController&) {}
  // Before the frame's own handling of WM_COMMAND (after the edit marking and
  // the busy guard); true when handled.
  virtual bool onCommand(SettingsController&, int id, int code) { return false; }
  // A trackbar's WM_HSCROLL / WM_VSCROLL.
  virtual bool onControlScroll(SettingsController&, int id, int code) { return false; }
  // A private message (WM_APP and above) or a timer; true when handled.
  virtual bool onMessage(SettingsController&, uint32_t message, uint64_t wParam) { return false; }
  virtual bool onTimer(SettingsController&, uintptr_t id) { return false; }
  // After a page was shown and laid out by the frame.
  virtual void onPageShown(SettingsController&, int page) {}
  // After busy ended and the frame enabled every control again: re-apply the
  // rules that keep single controls disabled.
  virtual void onBusyEnded(SettingsController&) {}
  // After every command the window handled (refreshing enabled states).
  virtual void afterCommand(SettingsController&, int id, int code) {}
  // The header's context line, when this behaviour makes it.
  virtual std::optional<std::string> contextText(const SettingsController&) const { return std::nullopt; }
  // WM_CLOSE when not busy, before the draft question: false keeps the
  // window open (a behaviour's own question was answered no).
  virtual bool confirmClose(SettingsController&) { return true; }
  // WM_DESTROY, before the frame's own steps.
  virtual void onDestroy(SettingsController&) {}
};

}  // namespace tonvari::settings_window
