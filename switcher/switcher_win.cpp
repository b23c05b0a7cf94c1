// The switcher window on Windows: the role's start-up and shut-down, the
// window procedure, which turns each message into a controller call, and the
// host, which carries out the controller's effects with user32 and gdi32.
// Every decision is the controller's (switcher_controller.h).

#include "switcher/switcher_run.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/win32.h"
#include "core/diagnostic_log.h"
#include "core/launch.h"
#include "core/process.h"
#include "core/window_messages.h"
#include "diagnostics/notification_observer.h"
#include "platform/audio.h"
#include "platform/com.h"
#include "platform/system.h"
#include "platform/ui.h"
#include "platform/win32/win32_support.h"
#include "platform/win32/window_base.h"
#include "support/format.h"
#include "support/worker.h"
#include "switcher/layered_win.h"
#include "switcher/overlay_ink_win.h"
#include "switcher/switcher_controller.h"

namespace tonvari::switcher {
namespace {

using platform::win32::lastSystemError;
using platform::win32::toWide;

constexpr wchar_t kClassName[] = L"TonvariDockV1";
constexpr wchar_t kWindowTitle[] = L"Tonvari";
// The hidden status label's control identifier (the tests read its text).
constexpr int kStatusLabelControl = 408;

// Screen coordinates can be negative on a monitor left of or above the primary one, so the word is
// sign-extended: a low word of 0xFFF6 gives -10, where a plain mask would give 65526.
int32_t signedLow(LPARAM l) { return static_cast<int16_t>(static_cast<uint16_t>(l & 0xFFFF)); }
int32_t signedHigh(LPARAM l) { return static_cast<int16_t>(static_cast<uint16_t>((l >> 16) & 0xFFFF)); }

std::optional<Rect> windowRectOf(HWND window) {
  RECT r{};
  if (window == nullptr || !::GetWindowRect(window, &r)) return std::nullopt;
  return Rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// WM_PAINT: a layered window shows only what presentation hands the system.
void paintSwitcher(HWND window) {
  PAINTSTRUCT ps{};
  if (::BeginPaint(window, &ps) != nullptr) ::EndPaint(window, &ps);
}

// The effects of the controller on the real window.
class Win32SwitcherHost final : public SwitcherHost {
 public:
  // Set by the window procedure at WM_NCCREATE, so it is valid before CreateWindowExW returns, and
  // null again from WM_NCDESTROY on, which turns the effects below that test it into no-ops.
  HWND window = nullptr;

  // WM_CREATE: the hidden status label, before the controller's controls.
  void createStatusLabel(HINSTANCE instance) {
    statusLabel_ = ::CreateWindowExW(0, L"STATIC", L"READY", WS_CHILD, 0, 0, 1, 1, window,
                                     reinterpret_cast<HMENU>(static_cast<intptr_t>(kStatusLabelControl)), instance,
                                     nullptr);
    if (statusLabel_ != nullptr) {
      const WPARAM font = reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT));
      ::SendMessageW(statusLabel_, WM_SETFONT, font, FALSE);
    }
    instance_ = instance;
  }

  // WM_NCDESTROY: the children are gone with the window.
  void forgetWindow() {
    // The system destroys child windows before the parent gets WM_NCDESTROY, so the handles are
    // dropped here, not destroyed a second time.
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
    if (window == nullptr) return;
    ::SetWindowPos(window, reinterpret_cast<HWND>(p.insertAfter), p.x, p.y, p.width, p.height, p.flags);
  }

  void setTopmost(bool topmost) override {
    if (window == nullptr) return;
    ::SetWindowPos(window, topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }

  void makeLayered() override {
    if (window == nullptr) return;
    setSwitcherLayered(reinterpret_cast<platform::WindowHandle>(window), true);
    ::SetWindowRgn(window, nullptr, TRUE);
  }

  void setControls(const std::vector<ControlPlace>& entries) override {
    if (window == nullptr) return;
    std::map<int, HWND> kept;
    for (const ControlPlace& entry : entries) {
      HWND control = nullptr;
      if (auto it = controls_.find(entry.id); it != controls_.end()) {
        control = it->second;
        controls_.erase(it);
      } else {
        control = ::CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | WS_TABSTOP | BS_OWNERDRAW, entry.bounds.x,
                                    entry.bounds.y, entry.bounds.width, entry.bounds.height, window,
                                    reinterpret_cast<HMENU>(static_cast<intptr_t>(entry.id)), instance_, nullptr);
      }
      if (control == nullptr) continue;
      ::SetWindowPos(control, nullptr, entry.bounds.x, entry.bounds.y, entry.bounds.width, entry.bounds.height,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
      kept[entry.id] = control;
    }
    for (auto& [id, control] : controls_) ::DestroyWindow(control);
    controls_ = std::move(kept);
  }

  void setControlEnabled(int id, bool enabled) override {
    auto it = controls_.find(id);
    if (it != controls_.end()) ::EnableWindow(it->second, enabled ? TRUE : FALSE);
  }

  void setStatusText(const std::string& text) override {
    if (statusLabel_ != nullptr) ::SetWindowTextW(statusLabel_, toWide(text).c_str());
  }

  platform::ScreenRect workArea() override { return currentWorkArea(); }

  void postToSelf(uint32_t message) override {
    if (window != nullptr) ::PostMessageW(window, message, 0, 0);
  }

  std::function<void(uint32_t)> workerPoster() override {
    // The handle, not the host: a post to a window that is gone fails quietly.
    const platform::WindowHandle target = reinterpret_cast<platform::WindowHandle>(window);
    // The handle is copied when the poster is made, so a poster has to be requested while the
    // window exists.
    return [target](uint32_t message) { (void)platform::postMessage(target, message, 0, 0); };
  }

  void notifySettings(uint32_t message, uintptr_t wparam) override {
    // Looked up afresh for each notification, so a settings window that was closed or reopened
    // leaves no stale handle here; with none open the message is dropped.
    if (platform::WindowHandle settings = platform::findWindow(core::kSettingsWindowClass)) {
      (void)platform::postMessage(settings, message, wparam, 0);
    }
  }

  bool settingsWindowOpen() override { return platform::findWindow(core::kSettingsWindowClass) != 0; }

  Error startWorker(std::function<void()> job) override { return workers.start(std::move(job)); }

  void messageBox(const std::string& text, bool error) override { core::messageBox(text, error); }

  Error launchSelf(const std::string& argument) override { return core::launchSelf(argument); }

  void setTimer(uintptr_t id, uint32_t millis) override {
    if (window != nullptr) ::SetTimer(window, id, millis, nullptr);
  }
  void killTimer(uintptr_t id) override {
    if (window != nullptr) ::KillTimer(window, id);
  }

  void destroyWindow() override {
    if (window != nullptr) ::DestroyWindow(window);
  }

  void quit() override { ::PostQuitMessage(0); }

  Time now() override { return platform::now(); }

  WorkerGroup workers;

 private:
  HINSTANCE instance_ = nullptr;
  HWND statusLabel_ = nullptr;
  // Buttons by control identifier. The parent window destroys them with itself, so this map has no
  // clean-up of its own.
  std::map<int, HWND> controls_;
};

// The window: each message a controller call.
class SwitcherWindow final : public platform::win32::BaseWindow<SwitcherWindow> {
 public:
  SwitcherWindow(Win32SwitcherHost& host, SwitcherController& controller, HINSTANCE instance)
      : host_(host), controller_(controller), instance_(instance) {}
  ~SwitcherWindow() { destroy(); }

  HWND create(DWORD exStyle, const SwitcherPlacement& at) {
    return BaseWindow::create(exStyle, kClassName, kWindowTitle, WS_POPUP | WS_VISIBLE, at.x, at.y, at.width, at.height,
                              nullptr, instance_);
  }

  void onAttached() { host_.window = window(); }
  // The children are gone with the window.
  void onDetached(HWND was) {
    host_.forgetWindow();
    if (core::mainWindow.load() == reinterpret_cast<platform::WindowHandle>(was)) core::mainWindow.store(0);
  }

  LRESULT onMessage(UINT message, WPARAM wp, LPARAM lp) {
    SwitcherController& c = controller_;
    switch (message) {
      case WM_CREATE:
        core::mainWindow.store(reinterpret_cast<platform::WindowHandle>(window()));
        host_.createStatusLabel(instance_);
        c.onCreate();
        return 0;
      case WM_DESTROY: c.onDestroy(); return 0;
      case WM_PAINT: paintSwitcher(window()); return 0;
      case WM_CLOSE: c.onClose(); return 0;
      case WM_ERASEBKGND: return 1;
      case WM_NCHITTEST: return c.onHitTest(signedLow(lp), signedHigh(lp), windowRectOf(window()));
      case WM_COMMAND: c.onCommand(static_cast<int>(wp & 0xFFFF)); return 0;
      case WM_LBUTTONUP: c.onLButtonUp(signedLow(lp), signedHigh(lp)); return 0;
      case WM_ENTERSIZEMOVE: c.onEnterSizeMove(windowRectOf(window())); return 0;
      case WM_EXITSIZEMOVE: c.onExitSizeMove(windowRectOf(window())); return 0;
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
      default: return defaultProc(message, wp, lp);
    }
  }

 private:
  Win32SwitcherHost& host_;
  SwitcherController& controller_;
  HINSTANCE instance_;
};

Error registerSwitcherClass(platform::win32::WindowClass& windowClass, HINSTANCE instance) {
  WNDCLASSEXW wc{};
  wc.style = 0;
  wc.lpfnWndProc = SwitcherWindow::windowProc;
  wc.hInstance = instance;
  wc.hIcon = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
  wc.hIconSm = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                               ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON), 0));
  wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kClassName;
  return windowClass.registerClass(wc);
}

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

}  // namespace

Error runSwitcher(const SwitcherRole& role) {
  Result<core::InstanceAcquire> acquired = beginSwitcherRole(role);
  if (!acquired.ok()) return acquired.error();
  if (!acquired->acquired) return Error();
  // Released last, after everything below (declared first).
  core::GuiInstanceLock lock = std::move(acquired->lock);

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
  platform::win32::WindowClass windowClass;
  if (Error e = registerSwitcherClass(windowClass, instance)) return errorf("전환 창 클래스 등록 실패: %v", e);

  // Created where it will be placed, so that the first face never shows at
  // the screen's corner before the placement moves it.
  const SwitcherPlacement at = switcherPlacementFor(faceLayoutOf(state), state.config, currentWorkArea());
  DWORD exStyle = WS_EX_APPWINDOW | WS_EX_LAYERED;
  if (state.config.SwitcherAlwaysTop) exStyle |= WS_EX_TOPMOST;
  SwitcherWindow window(host, controller, instance);
  HWND hwnd = window.create(exStyle, at);
  if (hwnd == nullptr) return errorf("전환 창 생성 실패: %v", lastSystemError());

  controller.onShown();  // the face, then the placement
  core::mainWindow.store(reinterpret_cast<platform::WindowHandle>(hwnd));

  platform::win32::WindowRegistration audioDiagnostics(
      diagnostics::registerAudioDiagnostics(reinterpret_cast<platform::WindowHandle>(hwnd)));

  ::ShowWindow(hwnd, SW_SHOW);
  ::UpdateWindow(hwnd);

  controller.startProgramApply();
  // The first face is on screen and the apply under way: the pictures of
  // the other modes now, before any message can ask for them.
  controller.completeSurfaces();
  // Released when the loop has ended, before the notifications stop.
  std::optional<PolicyServerHold> policyServer;
  policyServer.emplace();

  MSG msg{};
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }

  // The way out, in reverse: notifications stop, the workers end (bounded),
  // then the window (if still there), the class and the lock go.
  policyServer.reset();
  audioDiagnostics.stop();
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
