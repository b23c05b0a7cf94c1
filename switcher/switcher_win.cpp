// The switcher window on Windows: the role's start-up and shut-down, the
// window procedure, which turns each message into a controller call, and the
// host, which carries out the controller's effects with user32 and gdi32.
// Every decision is the controller's (switcher_controller.h).

#include "switcher/switcher_run.h"

#include <functional>
#include <optional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/diagnostic_log.h"
#include "core/launch.h"
#include "core/process.h"
#include "core/window_messages.h"
#include "diagnostics/notification_observer.h"
#include "platform/audio.h"
#include "platform/com.h"
#include "platform/system.h"
#include "platform/ui.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_support.h"
#include "platform/win32/window_api.h"
#include "support/format.h"
#include "switcher/layered_win.h"
#include "switcher/overlay_ink_win.h"
#include "switcher/switcher_controller.h"
#include "support/worker.h"

namespace tonvari::switcher {
namespace {

using platform::win32::gdi32;
using platform::win32::lastSystemError;
using platform::win32::toWide;
using platform::win32::user32;

constexpr wchar_t kClassName[] = L"TonvariDockV1";
constexpr wchar_t kWindowTitle[] = L"Tonvari";
// The hidden status label's control identifier (the tests read its text).
constexpr int kStatusLabelControl = 408;

int32_t signedLow(LPARAM l) { return static_cast<int16_t>(static_cast<uint16_t>(l & 0xFFFF)); }
int32_t signedHigh(LPARAM l) { return static_cast<int16_t>(static_cast<uint16_t>((l >> 16) & 0xFFFF)); }

std::optional<Rect> windowRectOf(HWND window) {
  RECT r{};
  if (window == nullptr || !user32().GetWindowRect || !user32().GetWindowRect(window, &r)) return std::nullopt;
  return Rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// WM_PAINT: a layered window shows only what presentation hands the system.
void paintSwitcher(HWND window) {
  const platform::win32::User32& u = user32();
  if (!u.BeginPaint || !u.EndPaint) return;
  PAINTSTRUCT ps{};
  if (u.BeginPaint(window, &ps) != nullptr) u.EndPaint(window, &ps);
}

// The effects of the controller on the real window.
class Win32SwitcherHost final : public SwitcherHost {
 public:
  HWND window = nullptr;

  // WM_CREATE: the hidden status label, before the controller's controls.
  void createStatusLabel(HINSTANCE instance) {
    if (!user32().CreateWindowExW) return;
    statusLabel_ = user32().CreateWindowExW(0, L"STATIC", L"READY", WS_CHILD, 0, 0, 1, 1, window,
                                            reinterpret_cast<HMENU>(static_cast<intptr_t>(kStatusLabelControl)),
                                            instance, nullptr);
    if (statusLabel_ != nullptr && user32().SendMessageW && gdi32().GetStockObject) {
      const WPARAM font = reinterpret_cast<WPARAM>(gdi32().GetStockObject(DEFAULT_GUI_FONT));
      user32().SendMessageW(statusLabel_, WM_SETFONT, font, FALSE);
    }
    instance_ = instance;
  }

  // WM_NCDESTROY: the children are gone with the window.
  void forgetWindow() {
    window = nullptr;
    statusLabel_ = nullptr;
    controls_.clear();
  }

  PresentOutcome present(const std::vector<uint8_t>& pixels, int32_t w, int32_t h) override {
    return presentLayeredSwitcher(reinterpret_cast<platform::WindowHandle>(window), pixels, w, h);
  }

  std::optional<Rect> windowRect() override { return windowRectOf(window); }

  std::optional<Rect> liveWindowRect() override {
    const std::optional<platform::WindowBounds> b = platform::liveWindowRect(
        reinterpret_cast<platform::WindowHandle>(window), false);
    if (!b) return std::nullopt;
    return Rect{b->left, b->top, b->right - b->left, b->bottom - b->top};
  }

  void restoreWindow() override {
    if (window != nullptr) platform::showWindowRestore(reinterpret_cast<platform::WindowHandle>(window));
  }

  void place(const SwitcherPlacement& p) override {
    if (window == nullptr || !user32().SetWindowPos) return;
    user32().SetWindowPos(window, reinterpret_cast<HWND>(p.insertAfter), p.x, p.y, p.width, p.height, p.flags);
  }

  void setTopmost(bool topmost) override {
    if (window == nullptr || !user32().SetWindowPos) return;
    user32().SetWindowPos(window, topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                          SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }

  void makeLayered() override {
    if (window == nullptr) return;
    setSwitcherLayered(reinterpret_cast<platform::WindowHandle>(window), true);
    if (user32().SetWindowRgn) user32().SetWindowRgn(window, nullptr, TRUE);
  }

  void setControls(const std::vector<ControlPlace>& entries) override {
    if (window == nullptr) return;
    const platform::win32::User32& u = user32();
    std::map<int, HWND> kept;
    for (const ControlPlace& entry : entries) {
      HWND control = nullptr;
      if (auto it = controls_.find(entry.id); it != controls_.end()) {
        control = it->second;
        controls_.erase(it);
      } else if (u.CreateWindowExW) {
        control = u.CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | WS_TABSTOP | BS_OWNERDRAW, entry.bounds.x,
                                    entry.bounds.y, entry.bounds.width, entry.bounds.height, window,
                                    reinterpret_cast<HMENU>(static_cast<intptr_t>(entry.id)), instance_, nullptr);
      }
      if (control == nullptr) continue;
      if (u.SetWindowPos) {
        u.SetWindowPos(control, nullptr, entry.bounds.x, entry.bounds.y, entry.bounds.width, entry.bounds.height,
                       SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
      }
      kept[entry.id] = control;
    }
    for (auto& [id, control] : controls_) {
      if (u.DestroyWindow) u.DestroyWindow(control);
    }
    controls_ = std::move(kept);
  }

  void setControlEnabled(int id, bool enabled) override {
    auto it = controls_.find(id);
    if (it != controls_.end() && user32().EnableWindow) user32().EnableWindow(it->second, enabled ? TRUE : FALSE);
  }

  void setStatusText(const std::string& text) override {
    if (statusLabel_ != nullptr && user32().SetWindowTextW) user32().SetWindowTextW(statusLabel_, toWide(text).c_str());
  }

  platform::ScreenRect workArea() override { return currentWorkArea(); }

  void postToSelf(uint32_t message) override {
    if (window != nullptr && user32().PostMessageW) user32().PostMessageW(window, message, 0, 0);
  }

  std::function<void(uint32_t)> workerPoster() override {
    // The handle, not the host: a post to a window that is gone fails quietly.
    const platform::WindowHandle target = reinterpret_cast<platform::WindowHandle>(window);
    return [target](uint32_t message) { (void)platform::postMessage(target, message, 0, 0); };
  }

  void notifySettings(uint32_t message, uintptr_t wparam) override {
    if (platform::WindowHandle settings = platform::findWindow(core::kSettingsWindowClass)) {
      (void)platform::postMessage(settings, message, wparam, 0);
    }
  }

  bool settingsWindowOpen() override { return platform::findWindow(core::kSettingsWindowClass) != 0; }

  Error startWorker(std::function<void()> job) override { return workers.start(std::move(job)); }

  void messageBox(const std::string& text, bool error) override { core::messageBox(text, error); }

  Error launchSelf(const std::string& argument) override { return core::launchSelf(argument); }

  void setTimer(uintptr_t id, uint32_t millis) override {
    if (window != nullptr && user32().SetTimer) user32().SetTimer(window, id, millis, nullptr);
  }
  void killTimer(uintptr_t id) override {
    if (window != nullptr && user32().KillTimer) user32().KillTimer(window, id);
  }

  void destroyWindow() override {
    if (window != nullptr && user32().DestroyWindow) user32().DestroyWindow(window);
  }

  void quit() override {
    if (user32().PostQuitMessage) user32().PostQuitMessage(0);
  }

  Time now() override { return platform::now(); }

  WorkerGroup workers;

 private:
  HINSTANCE instance_ = nullptr;
  HWND statusLabel_ = nullptr;
  std::map<int, HWND> controls_;
};

// What the window procedure reaches through the window's user data.
struct SwitcherWindow {
  Win32SwitcherHost& host;
  SwitcherController& controller;
  HINSTANCE instance;
};

LRESULT handleMessage(SwitcherWindow& w, HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  SwitcherController& c = w.controller;
  switch (message) {
    case WM_CREATE:
      core::mainWindow.store(reinterpret_cast<platform::WindowHandle>(hwnd));
      w.host.createStatusLabel(w.instance);
      c.onCreate();
      return 0;
    case WM_DESTROY: c.onDestroy(); return 0;
    case WM_PAINT: paintSwitcher(hwnd); return 0;
    case WM_CLOSE: c.onClose(); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_NCHITTEST: return c.onHitTest(signedLow(lp), signedHigh(lp), windowRectOf(hwnd));
    case WM_COMMAND: c.onCommand(static_cast<int>(wp & 0xFFFF)); return 0;
    case WM_LBUTTONUP: c.onLButtonUp(signedLow(lp), signedHigh(lp)); return 0;
    case WM_ENTERSIZEMOVE: c.onEnterSizeMove(windowRectOf(hwnd)); return 0;
    case WM_EXITSIZEMOVE: c.onExitSizeMove(windowRectOf(hwnd)); return 0;
    case WM_TIMER: c.onTimer(static_cast<uintptr_t>(wp)); return 0;
    case core::kMessageSwitchResult: c.onSwitchResult(); return 0;
    case core::kMessageConfigChanged: c.onConfigChanged(); return 0;
    case core::kMessageModeReadResult: c.onModeReadResult(); return 0;
    case core::kAudioObservationMessage:
      if (diagnostics::drainAudioObservations() > 0) c.onDefaultsChanged();
      return 0;
    case core::kMessageManualSelection: c.onManualSelection(); return 0;
    case core::kMessageGuardStatus: c.onGuardStatus(); return 0;
    // The preview channel of the settings window.
    case core::kMessagePreview: c.onPreview(static_cast<uint64_t>(wp), static_cast<int64_t>(lp)); return 0;
    case core::kMessageSetPositionLock: c.onSetPositionLock(wp != 0); return 0;
    case core::kMessageSetWindowOptions: c.onSetWindowOptions(static_cast<uintptr_t>(wp), lp != 0); return 0;
    default: return user32().DefWindowProcW(hwnd, message, wp, lp);
  }
}

LRESULT CALLBACK switcherWndProc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  const platform::win32::User32& u = user32();
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
    auto* w = static_cast<SwitcherWindow*>(create->lpCreateParams);
    u.SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(w));
    w->host.window = hwnd;
    return u.DefWindowProcW(hwnd, message, wp, lp);
  }
  auto* w = reinterpret_cast<SwitcherWindow*>(u.GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (w == nullptr) return u.DefWindowProcW(hwnd, message, wp, lp);
  if (message == WM_NCDESTROY) {
    u.SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    w->host.forgetWindow();
    if (core::mainWindow.load() == reinterpret_cast<platform::WindowHandle>(hwnd)) core::mainWindow.store(0);
    return u.DefWindowProcW(hwnd, message, wp, lp);
  }
  return handleMessage(*w, hwnd, message, wp, lp);
}

// The window class, unregistered when the role ends.
class SwitcherClass {
 public:
  explicit SwitcherClass(HINSTANCE instance) : instance_(instance) {}
  SwitcherClass(const SwitcherClass&) = delete;
  SwitcherClass& operator=(const SwitcherClass&) = delete;
  ~SwitcherClass() {
    if (registered_ && user32().UnregisterClassW) user32().UnregisterClassW(kClassName, instance_);
  }

  Error registerClass() {
    const platform::win32::User32& u = user32();
    if (!u.RegisterClassExW) return u.RegisterClassExW.bindError();
    if (!u.DefWindowProcW || !u.GetWindowLongPtrW || !u.SetWindowLongPtrW) return u.DefWindowProcW.bindError();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = 0;
    wc.lpfnWndProc = switcherWndProc;
    wc.hInstance = instance_;
    if (u.LoadImageW && u.GetSystemMetrics) {
      wc.hIcon = static_cast<HICON>(u.LoadImageW(instance_, MAKEINTRESOURCEW(1), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
      wc.hIconSm = static_cast<HICON>(u.LoadImageW(instance_, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                   u.GetSystemMetrics(SM_CXSMICON), u.GetSystemMetrics(SM_CYSMICON),
                                                   0));
    }
    if (u.LoadCursorW) wc.hCursor = u.LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kClassName;
    if (u.RegisterClassExW(&wc) == 0) return lastSystemError();
    registered_ = true;
    return Error();
  }

 private:
  HINSTANCE instance_;
  bool registered_ = false;
};

// A window still there when the loop ends (a quit posted from elsewhere) is
// destroyed on the way out.
struct WindowOwner {
  HWND window = nullptr;
  ~WindowOwner() {
    if (window != nullptr && user32().IsWindow && user32().IsWindow(window) && user32().DestroyWindow) {
      user32().DestroyWindow(window);
    }
  }
};

// One policy-configuration object held on the window's thread while the
// window lives, so that its server stays loaded between switches. Each switch
// runs on a worker thread of its own, whose apartment ends with it; without an
// object alive elsewhere, the end of that apartment unloads the server's DLL
// and the next switch loads it again. A server that does not give all of its
// memory back when unloaded (under Wine, the policy stand-in's static runtime
// kept about 145 KB a load) then grew the process with every switch. Nothing
// is held when the class cannot be created: each switch reports that itself.
class PolicyServerHold {
 public:
  PolicyServerHold() {
    if (!apartment_.entered()) return;
    std::unique_ptr<platform::AudioPolicyConfig> created;
    if (platform::succeeded(platform::createPolicyConfig(created))) object_ = std::move(created);
  }
  PolicyServerHold(const PolicyServerHold&) = delete;
  PolicyServerHold& operator=(const PolicyServerHold&) = delete;
  // The object goes before the apartment it was made in.
  ~PolicyServerHold() { object_.reset(); }

 private:
  platform::ScopedApartment apartment_;
  std::unique_ptr<platform::AudioPolicyConfig> object_;
};

// The audio notification registration, stopped when the loop ends.
struct DiagnosticsRegistration {
  std::function<void()> stop;
  ~DiagnosticsRegistration() {
    if (stop) stop();
  }
};

}  // namespace

Error runSwitcher(const SwitcherRole& role) {
  Result<core::instanceAcquire> acquired = beginSwitcherRole(role);
  if (!acquired.ok()) return acquired.error();
  if (!acquired->acquired) return Error();
  // Released last, after everything below (declared first).
  core::guiInstanceLock lock = std::move(acquired->lock);

  // The rest runs on this thread: the window, its loop and every call of the
  // window procedure.
  SwitcherState state;
  state.config = role.config;
  state.previewMode = role.preview;
  state.ink = gdiSculptedInkLayer();
  Win32SwitcherHost host;
  SwitcherController controller(state, host);
  if (Error e = controller.prepare()) return e;

  HINSTANCE instance = GetModuleHandleW(nullptr);
  SwitcherClass windowClass(instance);
  if (Error e = windowClass.registerClass()) return errorf("전환 창 클래스 등록 실패: %v", e);

  SwitcherWindow context{host, controller, instance};
  // Created where it will be placed, so that the first face never shows at
  // the screen's corner before the placement moves it.
  const SwitcherPlacement at = switcherPlacementFor(faceLayoutOf(state), state.config, currentWorkArea());
  DWORD exStyle = WS_EX_APPWINDOW | WS_EX_LAYERED;
  if (state.config.SwitcherAlwaysTop) exStyle |= WS_EX_TOPMOST;
  const platform::win32::User32& u = user32();
  if (!u.CreateWindowExW) return errorf("전환 창 생성 실패: %v", u.CreateWindowExW.bindError());
  WindowOwner window;
  window.window = u.CreateWindowExW(exStyle, kClassName, kWindowTitle, WS_POPUP | WS_VISIBLE, at.x, at.y, at.width,
                                    at.height, nullptr, nullptr, instance, &context);
  if (window.window == nullptr) return errorf("전환 창 생성 실패: %v", lastSystemError());

  controller.onShown();  // the face, then the placement
  core::mainWindow.store(reinterpret_cast<platform::WindowHandle>(window.window));

  DiagnosticsRegistration diagnostics;
  diagnostics.stop = diagnostics::registerAudioDiagnostics(reinterpret_cast<platform::WindowHandle>(window.window));

  if (u.ShowWindow) u.ShowWindow(window.window, SW_SHOW);
  if (u.UpdateWindow) u.UpdateWindow(window.window);

  controller.startProgramApply();
  // The first face is on screen and the apply under way: the pictures of
  // the other modes now, before any message can ask for them.
  controller.completeSurfaces();
  // Released when the loop has ended, before the notifications stop.
  std::optional<PolicyServerHold> policyServer;
  policyServer.emplace();

  if (u.GetMessageW && u.TranslateMessage && u.DispatchMessageW) {
    MSG msg{};
    while (u.GetMessageW(&msg, nullptr, 0, 0) > 0) {
      u.TranslateMessage(&msg);
      u.DispatchMessageW(&msg);
    }
  }

  // The way out, in reverse: notifications stop, the workers end (bounded),
  // then the window (if still there), the class and the lock go.
  policyServer.reset();
  if (diagnostics.stop) std::exchange(diagnostics.stop, nullptr)();
  controller.joinStartupGuard();
  // The threads of the ended workers are joined: their own end is over
  // before the process exits. A worker that outran the wait owns what it
  // touches and is left to the end of the process.
  if (!host.workers.wait(kWorkerExitWaitMillis)) {
    core::appendDiagnosticLog("switcher.exit workers_still_running count=%d", host.workers.running());
  }
  return Error();
}

}  // namespace tonvari::switcher
