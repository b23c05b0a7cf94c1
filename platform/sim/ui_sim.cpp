// Windows of the simulated seat: registered by class, never drawn. Message
// boxes are printed to standard error and kept for tests.
#include <cstdio>

#include "platform/sim/seat.h"
#include "platform/ui.h"
#include "support/utf.h"

namespace tonvari::platform {

// Returns the first match in the iteration order of s.windows, or 0. The call is logged even when
// nothing matches.
WindowHandle findWindow(std::string_view className) {
  return sim::withSeat([&](sim::Seat& s) -> WindowHandle {
    logCall(s, "FindWindow " + std::string(className));
    // Runs before the loop starts, so a window the hook adds or removes already counts in this
    // search.
    if (s.beforeFindWindow) s.beforeFindWindow(s, std::string(className));
    for (const auto& [handle, w] : s.windows) {
      if (equalFold(w.className, className)) return handle;  // class names ignore case
    }
    return 0;
  });
}

void showWindowRestore(WindowHandle w) {
  sim::withSeat([&](sim::Seat& s) {
    logCall(s, "ShowWindow SW_RESTORE");
    // An unknown handle changes no window, but the call has been logged above.
    if (auto it = s.windows.find(w); it != s.windows.end()) it->second.restoreCount++;
  });
}

// A stored pop-up of 0 means there is none. The pop-up returned need not have an entry in
// s.windows, which is why setForegroundWindow has a second lookup.
WindowHandle lastActivePopup(WindowHandle w) {
  return sim::withSeat([&](sim::Seat& s) -> WindowHandle {
    auto it = s.windows.find(w);
    if (it == s.windows.end() || it->second.lastActivePopup == 0) return w;
    return it->second.lastActivePopup;
  });
}

bool setForegroundWindow(WindowHandle w) {
  return sim::withSeat([&](sim::Seat& s) {
    logCall(s, "SetForegroundWindow");
    if (auto it = s.windows.find(w); it != s.windows.end()) {
      it->second.foregroundCount++;
      return true;
    }
    // A pop-up of a window may not be modelled as a window of its own.
    for (auto& [handle, win] : s.windows) {
      // Credits the owner: if window 5 has lastActivePopup 9 and 9 has no entry, a call with 9
      // raises the foregroundCount of 5 and returns true.
      if (win.lastActivePopup == w) {
        win.foregroundCount++;
        return true;
      }
    }
    return false;
  });
}

Error postMessage(WindowHandle w, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  return sim::withSeat([&](sim::Seat& s) -> Error {
    if (s.windows.find(w) == s.windows.end()) return Error("Invalid window handle.");
    // The last field tells how the message went out: false for posted, true for the two send
    // functions.
    s.messages.push_back({w, message, wparam, lparam, false});
    return Error();
  });
}

Result<intptr_t> sendMessage(WindowHandle w, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  return sim::withSeat([&](sim::Seat& s) -> Result<intptr_t> {
    if (s.windows.find(w) == s.windows.end()) return Error("Invalid window handle.");
    s.messages.push_back({w, message, wparam, lparam, true});
    // No window procedure runs here, so the reply to a recorded message is 0.
    return intptr_t{0};
  });
}

Result<intptr_t> sendMessageTimeout(WindowHandle w, uint32_t message, uintptr_t wparam, intptr_t lparam,
                                    uint32_t timeoutMs) {
  return sim::withSeat([&](sim::Seat& s) -> Result<intptr_t> {
    auto it = s.windows.find(w);
    if (it == s.windows.end()) return Error("Invalid window handle.");
    // Recorded before the hung check, so a send that times out still shows up in s.messages.
    s.messages.push_back({w, message, wparam, lparam, true});
    // The outcome depends on the hung flag alone; the error comes back at once, without waiting
    // for timeoutMs.
    if (it->second.hung) return Error("This operation returned because the timeout period expired.");
    return intptr_t{0};
  });
}

std::optional<WindowBounds> liveWindowRect(WindowHandle w, bool dpiUnaware) {
  return sim::withSeat([&](sim::Seat& s) -> std::optional<WindowBounds> {
    // dpiUnaware only selects the log entry; the stored rectangle is returned unscaled either way.
    logCall(s, dpiUnaware ? "LiveWindowRect unaware" : "LiveWindowRect");
    auto it = s.windows.find(w);
    if (it == s.windows.end() || !it->second.rect) return std::nullopt;
    const auto& r = *it->second.rect;
    return WindowBounds{r[0], r[1], r[2], r[3]};
  });
}

void messageBox(WindowHandle owner, std::string_view text, std::string_view caption, bool error) {
  // A string_view need not end in a zero byte, so the length is passed as the precision, which
  // printf takes as an int.
  std::fprintf(stderr, "[%s] %.*s\n", error ? "error" : "info", static_cast<int>(text.size()), text.data());
  sim::withSeat([&](sim::Seat& s) {
    // Copies both texts, since the views may not outlive the call. Nothing waits for a dismissal.
    s.messageBoxes.push_back({owner, std::string(text), std::string(caption), error});
  });
}

}  // namespace tonvari::platform
