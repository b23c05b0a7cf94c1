// The settings window on Windows: the role's start-up and shut-down, the
// window procedure, which turns each message into a controller call, and the
// view, which carries out the controller's effects on the window and its
// children with user32, gdi32 and comctl32 and executes the paint plan
// through one world transform. Every decision is the controller's
// (settings_controller.h).

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/win32.h"
#include "core/diagnostic_log.h"
#include "core/instance_lock.h"
#include "core/launch.h"
#include "core/process.h"
#include "core/window_messages.h"
#include "diagnostics/notification_observer.h"
#include "platform/system.h"
#include "platform/ui.h"
#include "platform/win32/dpi.h"
#include "platform/win32/gdi.h"
#include "platform/win32/win32_support.h"
#include "platform/win32/window_base.h"
#include "settings_window/frame/settings_run.h"
#include "settings_window/rule_overview/rule_overview_window.h"
#include "settings_window/shared/frame_metrics_win.h"
#include "support/format.h"
#include "support/worker.h"

// After <windows.h>, which it needs.
#include <commctrl.h>

namespace tonvari::settings_window {
namespace {

using platform::win32::GdiObject;
using platform::win32::createUIFont;
using platform::win32::lastSystemError;
using platform::win32::ScopedBrush;
using platform::win32::ScopedFont;
using platform::win32::ScopedPen;
using platform::win32::SelectedObject;
using platform::win32::toWide;

constexpr wchar_t kClassName[] = L"TonvariWindowV2";
constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL;

COLORREF rgb(Colour c) { return RGB(c.r, c.g, c.b); }

HBRUSH solidBrush(Colour c) { return ::CreateSolidBrush(rgb(c)); }
HPEN solidPen(Colour c, int width) { return ::CreatePen(PS_SOLID, width, rgb(c)); }

// ---- DPI ------------------------------------------------------------------------------------------

// The thread's DPI awareness: per-monitor v2 where the system has it, v1
// where v2 is refused (Windows 10 before 1703, Wine 8). The process scale is
// the system DPI / 96. Destruction restores the previous context.
class SettingsDpiContext {
 public:
  SettingsDpiContext() {
    const platform::win32::DpiFunctions& f = platform::win32::dpiFunctions();
    if (f.SetThreadDpiAwarenessContext) {
      previous_ = f.SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
      if (previous_ == nullptr) previous_ = f.SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
    }
    if (f.GetDpiForSystem) dpi_ = f.GetDpiForSystem();
  }
  ~SettingsDpiContext() {
    if (previous_ != nullptr) platform::win32::dpiFunctions().SetThreadDpiAwarenessContext(previous_);
  }
  SettingsDpiContext(const SettingsDpiContext&) = delete;
  SettingsDpiContext& operator=(const SettingsDpiContext&) = delete;

  double scale() const { return scaleForSystemDpi(dpi_); }

 private:
  DPI_AWARENESS_CONTEXT previous_ = nullptr;
  UINT dpi_ = 96;
};

// Sets up the thread's DPI awareness; the restore step runs when the result
// goes out of scope.
SettingsDpiContext beginSettingsDPI() { return SettingsDpiContext(); }

// ---- shared GDI resources -------------------------------------------------------------------------

// The fonts, brushes and pens of the window, made before the window exists
// and deleted when the role ends. The two surface fonts follow the scale;
// the previous pair is kept until the next change, so that no child holds a
// deleted font in between.
struct UIResources {
  ScopedFont base{createUIFont(-13, 400)};
  ScopedFont title{createUIFont(-18, 600)};
  ScopedFont section{createUIFont(-14, 600)};
  ScopedBrush page{solidBrush(colour::kPage)};
  ScopedBrush card{solidBrush(colour::kCard)};
  ScopedPen cardBorder{solidPen(colour::kCardBorder, 1)};
  ScopedFont controlFont, buttonFont, oldControlFont, oldButtonFont;
  // Rises with every new pair of control fonts.
  uint32_t fontGeneration = 0;

  void scaleFonts(double scale) {
    oldControlFont = std::move(controlFont);
    oldButtonFont = std::move(buttonFont);
    controlFont.reset(createUIFont(controlFontHeight(scale), 400));
    buttonFont.reset(createUIFont(buttonFontHeight(scale), 600));
    ++fontGeneration;
  }
  HFONT paintFont(PaintFont f) const {
    switch (f) {
      case PaintFont::title: return title.get();
      case PaintFont::section: return section.get();
      case PaintFont::base: break;
    }
    return base.get();
  }
  HFONT childFont() const {
    if (controlFont) return controlFont.get();
    if (base) return base.get();
    return static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
  }
  HBRUSH brushFor(Colour c) const { return c == colour::kCard ? card.get() : page.get(); }
};

// ---- the volume trackbars ---------------------------------------------------------------------------------

constexpr UINT_PTR kVolumeTrackSubclass = 1;

bool isVolumeTrack(int id) { return id >= ids::kVolumeTrackBase && id < ids::kVolumeTrackBase + 6; }

void volumeRound(HDC dc, const RoundShape& s) {
  ScopedPen pen(solidPen(s.border, 1));
  ScopedBrush brush(solidBrush(s.fill));
  SelectedObject selectedPen(dc, pen.get());
  SelectedObject selectedBrush(dc, brush.get());
  ::RoundRect(dc, s.left, s.top, s.right, s.bottom, s.corner, s.corner);
}

void paintVolumeTrack(HWND track, HDC dc) {
  RECT client{};
  if (dc == nullptr || !::GetClientRect(track, &client)) return;
  RECT thumb{};
  ::SendMessageW(track, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
  {
    ScopedBrush white(solidBrush(colour::kWhite));
    if (white) ::FillRect(dc, &client, white.get());
  }
  const bool enabled = ::IsWindowEnabled(track) != FALSE;
  for (const RoundShape& s :
       volumeTrackShapes(client.right - client.left, client.bottom - client.top, thumb.left, thumb.right, enabled)) {
    volumeRound(dc, s);
  }
  if (::GetFocus() == track) ::DrawFocusRect(dc, &client);
}

LRESULT CALLBACK volumeTrackProc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      HDC dc = ::BeginPaint(hwnd, &ps);
      paintVolumeTrack(hwnd, dc);
      ::EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_PRINT:
    case WM_PRINTCLIENT: paintVolumeTrack(hwnd, reinterpret_cast<HDC>(wp)); return 0;
    case WM_NCDESTROY: ::RemoveWindowSubclass(hwnd, volumeTrackProc, kVolumeTrackSubclass); break;
    default: break;
  }
  return ::DefSubclassProc(hwnd, message, wp, lp);
}

// The width of a combo's dropped list that shows its longest row whole: the
// row measured in the combo's font, with the list's edges, item margins and
// a scroll bar; at least the combo's own width, at most its monitor's work
// area.
int droppedListWidth(HWND combo) {
  RECT box{};
  if (!::GetWindowRect(combo, &box)) return 0;
  const int own = static_cast<int>(box.right - box.left);
  int longest = 0;
  const LRESULT count = ::SendMessageW(combo, CB_GETCOUNT, 0, 0);
  HDC dc = ::GetDC(combo);
  if (dc != nullptr && count > 0) {
    SelectedObject font(dc, reinterpret_cast<HFONT>(::SendMessageW(combo, WM_GETFONT, 0, 0)));
    std::wstring row;
    for (LRESULT i = 0; i < count; ++i) {
      const LRESULT length = ::SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
      if (length <= 0) continue;
      row.assign(static_cast<size_t>(length) + 1, L'\0');
      const LRESULT got = ::SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i),
                                         reinterpret_cast<LPARAM>(row.data()));
      if (got <= 0) continue;
      SIZE extent{};
      if (::GetTextExtentPoint32W(dc, row.c_str(), static_cast<int>(got), &extent)) {
        longest = std::max(longest, static_cast<int>(extent.cx));
      }
    }
  }
  if (dc != nullptr) ::ReleaseDC(combo, dc);
  const int metrics = 2 * ::GetSystemMetrics(SM_CXEDGE) + ::GetSystemMetrics(SM_CXVSCROLL);
  int width = std::max(own, longest + metrics + 8);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  HMONITOR monitor = ::MonitorFromWindow(combo, MONITOR_DEFAULTTONEAREST);
  if (monitor != nullptr && ::GetMonitorInfoW(monitor, &info)) {
    width = std::min(width, std::max(own, static_cast<int>(info.rcWork.right - info.rcWork.left)));
  }
  return width;
}

// ---- the view -----------------------------------------------------------------------------------------

class Win32SettingsView final : public SettingsView {
 public:
  Win32SettingsView(UIResources& ui, HINSTANCE instance) : ui_(ui), instance_(instance) {}

  HWND window = nullptr;
  HICON icon = nullptr;
  core::GuiInstanceLock* instanceLock = nullptr;  // the role's, closed when the window goes
  WorkerGroup workers;                            // waited for at the role's way out

  void forgetWindow() {
    window = nullptr;
    controls_.clear();
    frozen_ = 0;
    frozenWindow_ = false;
    fittedFont_.clear();
  }
  HWND control(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second.handle;
  }

  bool createControl(const ControlEntry& entry) override {
    if (window == nullptr) return false;
    const std::wstring cls = toWide(windowClassName(entry.cls));
    const std::wstring caption = toWide(entry.caption);
    // Made hidden: the page switch at the end of creation shows the children
    // of its page, and every other child would only be hidden again.
    HWND h = ::CreateWindowExW(0, cls.c_str(), caption.c_str(), entry.style | WS_CHILD, entry.box.x, entry.box.y,
                               entry.box.w, entry.box.h, window,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(entry.id)), instance_, nullptr);
    if (h == nullptr) return false;
    if (isVolumeTrack(entry.id)) {
      // Painted by the program: a trackbar it cannot subclass is not made.
      if (!::SetWindowSubclass(h, volumeTrackProc, kVolumeTrackSubclass, 0)) {
        core::appendDiagnosticLog("settings.volume_track subclass_failed id=%d", entry.id);
        ::DestroyWindow(h);
        return false;
      }
    }
    Child& child = controls_[entry.id];
    child.handle = h;
    child.fontGeneration = ui_.fontGeneration;
    child.rect = PixelRect{entry.box.x, entry.box.y, entry.box.w, entry.box.h};
    child.textNotifies = entry.cls == ControlClass::edit && (entry.style & ES_MULTILINE) == 0;
    // A window not yet shown has nothing to redraw.
    send(h, WM_SETFONT, reinterpret_cast<WPARAM>(ui_.childFont()), windowShown() ? TRUE : FALSE);
    if (entry.id == ids::kStatusLog) send(h, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(6, 6));
    return true;
  }
  bool exists(int id) const override { return control(id) != nullptr; }

  // A text the control already shows is not written again (a write repaints
  // the control), except into a single-line edit, whose every write raises
  // EN_CHANGE as the controller may expect.
  void setText(int id, const std::string& text) override {
    auto it = controls_.find(id);
    if (it == controls_.end()) return;
    const std::wstring wide = toWide(text);
    if (!it->second.textNotifies && wideText(it->second.handle) == wide) return;
    ::SetWindowTextW(it->second.handle, wide.c_str());
  }
  // The buffer is as long as the text: a long target list comes back whole.
  std::string text(int id) const override { return platform::win32::fromWide(wideText(control(id))); }
  void setChecked(int id, bool on) override { send(id, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0); }
  bool checked(int id) const override { return send(id, BM_GETCHECK, 0, 0) == BST_CHECKED; }
  void comboReset(int id) override { send(id, CB_RESETCONTENT, 0, 0); }
  void comboAdd(int id, const std::string& text) override {
    const std::wstring w = toWide(text);
    send(id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(w.c_str()));
  }
  void comboSelect(int id, int row) override { send(id, CB_SETCURSEL, static_cast<WPARAM>(row), 0); }
  int comboSelection(int id) const override {
    if (!exists(id)) return -1;
    const LRESULT r = send(id, CB_GETCURSEL, 0, 0);
    return r == CB_ERR ? -1 : static_cast<int>(r);
  }
  int comboCount(int id) const override {
    const LRESULT r = send(id, CB_GETCOUNT, 0, 0);
    return r == CB_ERR ? 0 : static_cast<int>(r);
  }
  void comboFitList(int id) override {
    HWND h = control(id);
    if (h == nullptr) return;
    send(h, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(droppedListWidth(h)), 0);
    fittedFont_[id] = reinterpret_cast<HFONT>(send(h, WM_GETFONT, 0, 0));
  }
  void setTrackRange(int id, int32_t min, int32_t max) override { send(id, TBM_SETRANGE, TRUE, MAKELONG(min, max)); }
  void setTrackPos(int id, int32_t pos) override { send(id, TBM_SETPOS, TRUE, pos); }
  int32_t trackPos(int id) const override { return static_cast<int32_t>(send(id, TBM_GETPOS, 0, 0)); }
  void setCueBanner(int id, const std::string& text) override {
    const std::wstring w = toWide(text);
    send(id, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(w.c_str()));
  }
  void setTextLimit(int id, int32_t characters) override { send(id, EM_SETLIMITTEXT, characters, 0); }
  void setMarquee(int id, bool running) override { send(id, PBM_SETMARQUEE, running ? 1 : 0, running ? 35 : 0); }

  void setEnabled(int id, bool on) override {
    if (HWND h = control(id); h != nullptr) ::EnableWindow(h, on ? TRUE : FALSE);
  }
  bool enabled(int id) const override {
    HWND h = control(id);
    return h != nullptr && ::IsWindowEnabled(h) != FALSE;
  }
  // Only a change of state reaches the system.
  void setVisible(int id, bool on) override {
    if (HWND h = control(id); h != nullptr && visible(id) != on) {
      ::ShowWindow(h, on ? SW_SHOW : SW_HIDE);
    }
  }
  bool visible(int id) const override {
    HWND h = control(id);
    return h != nullptr && (::GetWindowLongPtrW(h, GWL_STYLE) & WS_VISIBLE) != 0;
  }

  // A child that has the surface's font and stands at the rectangle is left
  // alone. A new font can change a combo box's own height, so a child that
  // gets one is placed again with it.
  void placeControl(int id, const PixelRect& r) override {
    auto it = controls_.find(id);
    if (it == controls_.end()) return;
    Child& c = it->second;
    const bool newFont = c.fontGeneration != ui_.fontGeneration;
    if (newFont) {
      send(c.handle, WM_SETFONT, reinterpret_cast<WPARAM>(ui_.childFont()), TRUE);
      c.fontGeneration = ui_.fontGeneration;
    }
    if (newFont || !(c.rect == r)) {
      ::SetWindowPos(c.handle, nullptr, r.x, r.y, r.w, r.h, SWP_NOZORDER | SWP_NOACTIVATE);
      c.rect = r;
    }
    // A fitted list is measured again in a new font (another DPI).
    if (auto f = fittedFont_.find(id); f != fittedFont_.end() && f->second != ui_.childFont()) comboFitList(id);
  }
  // The new fonts reach the children as they are placed; a hidden child is
  // given its font at once, so that none keeps the pair deleted at the next
  // change.
  void setSurfaceScale(double scale) override {
    ui_.scaleFonts(scale);
    for (auto& [id, c] : controls_) {
      if (visible(id)) continue;
      send(c.handle, WM_SETFONT, reinterpret_cast<WPARAM>(ui_.childFont()), FALSE);
      c.fontGeneration = ui_.fontGeneration;
      c.rect = PixelRect{-1, -1, -1, -1};  // placed again with it
    }
  }
  // While a shown window changes many children, nothing of it is repainted;
  // at the end the window and every child are repainted once. A window not
  // yet shown has nothing to repaint (WM_SETREDRAW TRUE would also mark it
  // visible before ShowWindow).
  void beginChildBatch() override {
    if (frozen_++ > 0 || window == nullptr) return;
    frozenWindow_ = windowShown();
    if (frozenWindow_) send(window, WM_SETREDRAW, FALSE, 0);
  }
  void endChildBatch() override {
    if (frozen_ == 0 || --frozen_ > 0) return;
    if (!frozenWindow_ || window == nullptr) return;
    frozenWindow_ = false;
    send(window, WM_SETREDRAW, TRUE, 0);
    ::RedrawWindow(window, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
  }
  PixelRect clientRect() const override {
    RECT r{};
    if (window == nullptr || !::GetClientRect(window, &r)) return {};
    return PixelRect{r.left, r.top, r.right - r.left, r.bottom - r.top};
  }
  void setScrollBar(ScrollBar bar, int32_t max, uint32_t page, int32_t pos) override {
    if (window == nullptr) return;
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    si.nMax = max;
    si.nPage = page;
    si.nPos = pos;
    ::SetScrollInfo(window, bar == ScrollBar::horizontal ? SB_HORZ : SB_VERT, &si, TRUE);
  }
  void moveWindow(const PixelRect& r) override {
    if (window != nullptr) {
      ::SetWindowPos(window, nullptr, r.x, r.y, r.w, r.h, SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  void invalidate() override {
    if (window != nullptr) ::InvalidateRect(window, nullptr, TRUE);
  }
  void showLastLine(int id) override {
    HWND h = control(id);
    if (h == nullptr) return;
    const LRESULT lines = send(h, EM_GETLINECOUNT, 0, 0);
    if (lines > 0) send(h, EM_LINESCROLL, 0, lines);
  }
  void invalidateControl(int id) override {
    if (HWND h = control(id); h != nullptr) ::InvalidateRect(h, nullptr, TRUE);
  }

  bool askYesNo(const std::string& question) override {
    return ::MessageBoxW(window, toWide(question).c_str(), L"Tonvari", MB_YESNO | MB_ICONQUESTION) == IDYES;
  }
  void messageBox(const std::string& text, bool error) override {
    platform::messageBox(reinterpret_cast<platform::WindowHandle>(window), text, "Tonvari", error);
  }
  void postToSelf(uint32_t message) override {
    if (window != nullptr) ::PostMessageW(window, message, 0, 0);
  }
  std::function<void(uint32_t)> workerPoster() override {
    const platform::WindowHandle target = reinterpret_cast<platform::WindowHandle>(window);
    return [target](uint32_t message) { (void)platform::postMessage(target, message, 0, 0); };
  }
  CheckedPoster checkedWorkerPoster() override {
    const platform::WindowHandle target = reinterpret_cast<platform::WindowHandle>(window);
    const HWND hwnd = window;
    return CheckedPoster{[target](uint32_t message) { return platform::postMessage(target, message, 0, 0); },
                         [hwnd] { return hwnd != nullptr && ::IsWindow(hwnd) != FALSE; }};
  }
  Error startWorker(std::function<void()> job) override { return workers.start(std::move(job)); }
  void setTimer(uintptr_t id, uint32_t millis) override {
    if (window != nullptr) ::SetTimer(window, id, millis, nullptr);
  }
  void killTimer(uintptr_t id) override {
    if (window != nullptr) ::KillTimer(window, id);
  }
  void destroyWindow() override {
    if (window != nullptr) ::DestroyWindow(window);
  }
  void releaseInstance() override {
    if (instanceLock != nullptr) instanceLock->close();
  }
  void quit() override { ::PostQuitMessage(0); }
  Time now() override { return platform::now(); }

 private:
  LRESULT send(HWND h, UINT m, WPARAM w, LPARAM l) const { return h != nullptr ? ::SendMessageW(h, m, w, l) : 0; }
  LRESULT send(int id, UINT m, WPARAM w, LPARAM l) const { return send(control(id), m, w, l); }

  bool windowShown() const { return window != nullptr && ::IsWindowVisible(window) != FALSE; }
  std::wstring wideText(HWND h) const {
    if (h == nullptr) return {};
    const int length = ::GetWindowTextLengthW(h);
    if (length <= 0) return {};
    std::wstring buffer(static_cast<size_t>(length) + 1, L'\0');
    const int got = ::GetWindowTextW(h, buffer.data(), length + 1);
    buffer.resize(static_cast<size_t>(got > 0 ? got : 0));
    return buffer;
  }

  // What the view last did to a child.
  struct Child {
    HWND handle = nullptr;
    uint32_t fontGeneration = 0;  // of the control font it was given
    PixelRect rect;               // where it was put
    bool textNotifies = false;    // a single-line edit: a write raises EN_CHANGE
  };

  UIResources& ui_;
  HINSTANCE instance_;
  std::map<int, Child> controls_;
  int frozen_ = 0;
  bool frozenWindow_ = false;
  std::map<int, HFONT> fittedFont_;  // the font each fitted combo list was measured in
};

// ---- painting -------------------------------------------------------------------------------------------

void drawText(HDC dc, const UIResources& ui, const PaintOp& op) {
  SelectedObject font(dc, ui.paintFont(op.font));
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, rgb(op.colour));
  RECT r{op.left, op.top, op.right, op.bottom};
  std::wstring text = toWide(op.text);
  ::DrawTextW(dc, text.data(), static_cast<int>(text.size()), &r, op.format | DT_NOPREFIX);
}

void drawPicture(HDC dc, const PaintOp& op) {
  if (!op.picture || op.picture->bgra.empty()) return;
  const SettingsRaster& p = *op.picture;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = p.width;
  info.bmiHeader.biHeight = -p.height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  ::SetStretchBltMode(dc, HALFTONE);
  ::StretchDIBits(dc, op.left, op.top, op.right - op.left, op.bottom - op.top, 0, 0, p.width, p.height, p.bgra.data(),
                  &info, DIB_RGB_COLORS, SRCCOPY);
}

void executePlan(HDC dc, const std::vector<PaintOp>& plan, const SettingsSurface& surface, const UIResources& ui,
                 HICON icon) {
  int saved = 0;
  bool transformed = false;
  for (const PaintOp& op : plan) {
    if (op.kind == PaintOp::Kind::fillClient) {
      RECT r{op.left, op.top, op.right, op.bottom};
      ::FillRect(dc, &r, ui.page.get());
      continue;
    }
    if (!transformed) {
      transformed = true;
      saved = ::SaveDC(dc);
      ::SetGraphicsMode(dc, GM_ADVANCED);
      XFORM x{};
      x.eM11 = x.eM22 = static_cast<FLOAT>(surface.scale);
      x.eDx = static_cast<FLOAT>(-surface.x);
      x.eDy = static_cast<FLOAT>(-surface.y);
      ::SetWorldTransform(dc, &x);
    }
    switch (op.kind) {
      case PaintOp::Kind::fill: {
        ScopedBrush brush(solidBrush(op.colour));
        RECT r{op.left, op.top, op.right, op.bottom};
        if (brush) ::FillRect(dc, &r, brush.get());
        break;
      }
      case PaintOp::Kind::card: {
        SelectedObject pen(dc, ui.cardBorder.get());
        SelectedObject brush(dc, ui.card.get());
        ::RoundRect(dc, op.left, op.top, op.right, op.bottom, 16, 16);
        break;
      }
      case PaintOp::Kind::text: drawText(dc, ui, op); break;
      case PaintOp::Kind::icon:
        if (icon != nullptr) {
          ::DrawIconEx(dc, op.left, op.top, icon, op.right - op.left, op.bottom - op.top, 0, nullptr, DI_NORMAL);
        }
        break;
      case PaintOp::Kind::picture: drawPicture(dc, op); break;
      case PaintOp::Kind::fillClient: break;
    }
  }
  if (transformed) ::RestoreDC(dc, saved);
}

void drawOwnerButton(const DRAWITEMSTRUCT& item, const ButtonLook& look, const UIResources& ui) {
  HDC dc = item.hDC;
  const RECT r = item.rcItem;
  {
    ScopedPen pen(solidPen(look.pen, 1));
    ScopedBrush brush(solidBrush(look.brush));
    SelectedObject selectedPen(dc, pen.get());
    SelectedObject selectedBrush(dc, brush.get());
    ::RoundRect(dc, r.left, r.top, r.right, r.bottom, 12, 12);
  }
  {
    const int length = ::GetWindowTextLengthW(item.hwndItem);
    std::wstring text(static_cast<size_t>(std::max(length, 0)) + 1, L'\0');
    const int got = ::GetWindowTextW(item.hwndItem, text.data(), length + 1);
    text.resize(static_cast<size_t>(std::max(got, 0)));
    SelectedObject font(dc, ui.buttonFont ? ui.buttonFont.get() : ui.section.get());
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, rgb(look.text));
    RECT t = r;
    ::DrawTextW(dc, text.data(), static_cast<int>(text.size()), &t,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
  if (look.accentBar) {
    ScopedBrush cyan(solidBrush(colour::kCyan));
    RECT bar{r.left, r.bottom - 2, r.right, r.bottom};
    if (cyan) ::FillRect(dc, &bar, cyan.get());
  }
  if (look.focusRect) {
    RECT f{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3};
    ::DrawFocusRect(dc, &f);
  }
}

int controlId(HWND child) { return child != nullptr ? ::GetDlgCtrlID(child) : 0; }

// ---- the window ---------------------------------------------------------------------------------------------

// Each message a controller call.
class SettingsWindow final : public platform::win32::BaseWindow<SettingsWindow> {
 public:
  SettingsWindow(Win32SettingsView& view, SettingsController& controller, SettingsState& state, UIResources& ui)
      : view_(view), controller_(controller), state_(state), ui_(ui) {}
  ~SettingsWindow() { destroy(); }

  HWND create(const std::wstring& title, const Size& size, HINSTANCE instance) {
    return BaseWindow::create(0, kClassName, title.c_str(), kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT, size.width,
                              size.height, nullptr, instance);
  }
  // Why WM_CREATE refused the window, if it did.
  const Error& createError() const { return createError_; }

  void onAttached() { view_.window = window(); }
  void onDetached(HWND was) {
    view_.forgetWindow();
    state_.surface.registered = false;
    if (core::mainWindow.load() == reinterpret_cast<platform::WindowHandle>(was)) core::mainWindow.store(0);
  }

  LRESULT onMessage(UINT message, WPARAM wp, LPARAM lp) {
    SettingsController& c = controller_;
    switch (message) {
      case WM_CREATE:
        core::mainWindow.store(reinterpret_cast<platform::WindowHandle>(window()));
        createError_ = c.onCreate();
        return createError_ ? -1 : 0;
      case WM_DESTROY: c.onDestroy(); return 0;
      case WM_PAINT: {
        PAINTSTRUCT ps{};
        HDC dc = ::BeginPaint(window(), &ps);
        if (dc != nullptr) paintClient(dc);
        ::EndPaint(window(), &ps);
        return 0;
      }
      case WM_PRINTCLIENT: paintClient(reinterpret_cast<HDC>(wp)); return 0;
      case WM_ERASEBKGND: return 1;
      case WM_CLOSE: c.onClose(); return 0;
      case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
        if (item == nullptr || item->CtlType != ODT_BUTTON) break;
        drawOwnerButton(*item,
                        c.buttonLook(static_cast<int>(item->CtlID), (item->itemState & ODS_SELECTED) != 0,
                                     (item->itemState & ODS_DISABLED) != 0, (item->itemState & ODS_FOCUS) != 0),
                        ui_);
        return TRUE;
      }
      case WM_COMMAND: c.onCommand(static_cast<int>(LOWORD(wp)), static_cast<int>(HIWORD(wp))); return 0;
      case WM_CTLCOLOREDIT:
      case WM_CTLCOLORSTATIC:
      case WM_CTLCOLORBTN: return controlColour(reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp));
      case WM_SIZE: c.onSize(); return 0;
      case WM_HSCROLL:
      case WM_VSCROLL: {
        if (lp != 0) {  // a trackbar: never the window's scrolling
          c.onControlScroll(controlId(reinterpret_cast<HWND>(lp)), static_cast<int>(LOWORD(wp)));
          return 0;
        }
        SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = SIF_ALL;
        const int bar = message == WM_HSCROLL ? SB_HORZ : SB_VERT;
        ::GetScrollInfo(window(), bar, &si);
        c.onScroll(message == WM_HSCROLL ? ScrollBar::horizontal : ScrollBar::vertical, static_cast<int>(LOWORD(wp)),
                   si.nTrackPos);
        return 0;
      }
      case WM_MOUSEWHEEL: c.onWheel(static_cast<int16_t>(HIWORD(wp))); return 0;
      case WM_DPICHANGED: {
        const auto* r = reinterpret_cast<const RECT*>(lp);
        PixelRect suggested;
        if (r != nullptr) suggested = PixelRect{r->left, r->top, r->right - r->left, r->bottom - r->top};
        c.onDpiChanged(LOWORD(wp), suggested);
        return 0;
      }
      case WM_TIMER: c.onTimer(static_cast<uintptr_t>(wp)); return 0;
      default:
        if (message >= WM_APP && c.onMessage(message, static_cast<uint64_t>(wp))) return 0;
        break;
    }
    return defaultProc(message, wp, lp);
  }

 private:
  void paintClient(HDC dc) { executePlan(dc, controller_.paintPlan(), state_.surface, ui_, view_.icon); }

  LRESULT controlColour(HDC dc, HWND child) {
    const ControlColours c = controller_.colours(controlId(child));
    ::SetTextColor(dc, rgb(c.text));
    if (c.opaque) {
      ::SetBkMode(dc, OPAQUE);
      ::SetBkColor(dc, rgb(c.background));
    } else {
      ::SetBkMode(dc, TRANSPARENT);
    }
    return reinterpret_cast<LRESULT>(ui_.brushFor(c.brush));
  }

  Win32SettingsView& view_;
  SettingsController& controller_;
  SettingsState& state_;
  UIResources& ui_;
  Error createError_;
};

Error registerSettingsClass(platform::win32::WindowClass& windowClass, HINSTANCE instance, HICON icon,
                            HBRUSH background) {
  WNDCLASSEXW wc{};
  wc.lpfnWndProc = SettingsWindow::windowProc;
  wc.hInstance = instance;
  wc.hIcon = icon;
  wc.hIconSm = icon;
  wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = background;
  wc.lpszClassName = kClassName;
  return windowClass.registerClass(wc);
}

Error initCommonControls() {
  INITCOMMONCONTROLSEX icc{};
  icc.dwSize = sizeof icc;
  icc.dwICC = ICC_PROGRESS_CLASS | ICC_BAR_CLASSES;
  if (!::InitCommonControlsEx(&icc)) return lastSystemError();
  return Error();
}

// Tab, Shift+Tab and Enter among the window's own controls, before the
// dialog manager sees them: the controller's reading order, which also
// leaves the multi-line status log (the dialog manager hands it every key),
// and Enter on a focused push button presses it. True when the key was used.
bool handleDialogKey(const SettingsController& c, const Win32SettingsView& view, HWND window, const MSG& msg) {
  if (msg.message != WM_KEYDOWN || (msg.wParam != VK_TAB && msg.wParam != VK_RETURN)) return false;
  if (msg.hwnd != window && !::IsChild(window, msg.hwnd)) return false;
  if (::GetKeyState(VK_CONTROL) < 0 || ::GetKeyState(VK_MENU) < 0) return false;
  // The window's child that holds the focus (or holds the control that does).
  HWND focus = ::GetFocus();
  while (focus != nullptr && focus != window && ::GetParent(focus) != window) focus = ::GetParent(focus);
  const int id = focus != nullptr && focus != window ? controlId(focus) : 0;
  if (msg.wParam == VK_RETURN) {
    if (!c.pressesOnEnter(id)) return false;
    ::SendMessageW(focus, BM_CLICK, 0, 0);
    return true;
  }
  const int next = c.nextFocus(id, ::GetKeyState(VK_SHIFT) < 0);
  HWND target = next != 0 ? view.control(next) : nullptr;
  if (target == nullptr) return false;
  ::SetFocus(target);
  // As the dialog manager does, a single-line edit reached by Tab has its text selected.
  const ControlEntry* entry = findControl(next);
  if (entry != nullptr && entry->cls == ControlClass::edit && (entry->style & style::kMultiLine) == 0) {
    ::SendMessageW(target, EM_SETSEL, 0, -1);
  }
  return true;
}

}  // namespace

Error runSettingsWindow(const SettingsRole& role) {
  Result<core::InstanceAcquire> acquired = core::acquireGUIInstance(core::kSettingsLockName,
                                                                    core::kSettingsWindowClass);
  if (!acquired.ok()) return acquired.error();
  if (!acquired->acquired) return Error();
  // Released last (declared first): the lock outlives everything below.
  core::GuiInstanceLock lock = std::move(acquired->lock);

  SettingsDpiContext dpi = beginSettingsDPI();
  if (Error e = initCommonControls()) return errorf("공용 컨트롤 초기화 실패: %v", e);

  HINSTANCE instance = GetModuleHandleW(nullptr);
  UIResources ui;
  HICON icon = static_cast<HICON>(
      ::LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
  platform::win32::WindowClass windowClass;
  if (Error e = registerSettingsClass(windowClass, instance, icon, ui.page.get())) {
    return errorf("창 클래스 등록 실패: %v", e);
  }

  UnavailableStoreActions noStore;
  UnavailablePreviewChannel noPreview;
  SettingsState state;
  state.config = role.config;
  state.surface.scale = dpi.scale();
  Win32SettingsView view(ui, instance);
  view.icon = icon;
  view.instanceLock = &lock;
  SettingsController controller(state, view, role.store ? *role.store : noStore,
                                role.preview ? *role.preview : noPreview, role.services);
  for (SettingsPageBehaviour* b : role.behaviours) controller.addBehaviour(b);

  const Size size = settingsWindowSize(
      kLogicalWidth, kLogicalHeight, state.surface.scale, frameMetricsFor(kWindowStyle, state.surface.scale),
      platform::primaryWorkArea().ok() ? *platform::primaryWorkArea() : platform::ScreenRect{0, 0, 1920, 1080});
  SettingsWindow window(view, controller, state, ui);
  HWND hwnd = window.create(toWide(settingsWindowTitle()), size, instance);
  if (hwnd == nullptr) {
    // The device search begun at creation ends at its post; the lock is
    // not held for it.
    lock.close();
    (void)view.workers.wait(kWorkerExitWaitMillis);
    if (window.createError()) return errorf("창 생성 실패: %v", window.createError());
    return errorf("창 생성 실패: %v", lastSystemError());
  }

  ::ShowWindow(hwnd, SW_SHOW);
  platform::win32::WindowRegistration audioDiagnostics(
      diagnostics::registerAudioDiagnostics(reinterpret_cast<platform::WindowHandle>(hwnd)));
  ::UpdateWindow(hwnd);

  MSG msg{};
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // Both null once their windows are gone.
    HWND own = window.window();
    if (own != nullptr && handleDialogKey(controller, view, own, msg)) continue;
    HWND overview = reinterpret_cast<HWND>(ruleOverviewWindow());
    if (overview != nullptr && ::IsDialogMessageW(overview, &msg)) continue;
    if (own != nullptr && ::IsDialogMessageW(own, &msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }

  // The way out, in reverse: the lock goes (already when the window was
  // destroyed), notifications stop, the workers end (bounded), then the
  // window (if still there), the class, the resources and the DPI context go.
  lock.close();
  audioDiagnostics.stop();
  // A store save changes this PC's files only under the store lock, which the
  // engine session's end took when the window was destroyed: a worker the
  // wait gives up on is still waiting on the engine or posting, and owns what
  // it touches.
  if (!view.workers.wait(kWorkerExitWaitMillis)) {
    core::appendDiagnosticLog("settings.exit workers_still_running count=%d", view.workers.running());
  }
  return Error();
}

}  // namespace tonvari::settings_window
