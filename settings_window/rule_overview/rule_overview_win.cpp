// The rule overview on Windows: the class, the window procedure, which hands
// every message to the RuleOverviewController, and the view, which carries
// out the controller's effects on the list box, the details edit and the
// owner-drawn buttons with user32 and gdi32 and paints the
// overview's plan through the surface's world transform.

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/win32.h"
#include "core/window_messages.h"
#include "platform/ui.h"
#include "platform/win32/dpi.h"
#include "platform/win32/gdi.h"
#include "platform/win32/win32_support.h"
#include "platform/win32/window_base.h"
#include "settings_window/frame/paint_plan.h"
#include "settings_window/frame/settings_surface.h"
#include "settings_window/rule_overview/rule_overview_window.h"
#include "settings_window/shared/frame_metrics_win.h"
#include "support/format.h"
#include "support/worker.h"

namespace tonvari::settings_window {
namespace {

using platform::win32::createUIFont;
using platform::win32::lastSystemError;
using platform::win32::ScopedBrush;
using platform::win32::ScopedFont;
using platform::win32::ScopedPen;
using platform::win32::SelectedObject;
using platform::win32::toWide;

constexpr wchar_t kClassName[] = L"TonvariRuleOverviewV1";
// With scroll bars: at a high DPI the scaled overview can be larger than the
// work area its window is capped at.
constexpr DWORD kStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VSCROLL | WS_HSCROLL;

COLORREF rgb(Colour c) { return RGB(c.r, c.g, c.b); }
COLORREF rgb(uint32_t v) { return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF); }

HBRUSH solidBrush(COLORREF c) { return ::CreateSolidBrush(c); }
HPEN solidPen(COLORREF c) { return ::CreatePen(PS_SOLID, 1, c); }

LRESULT send(HWND h, UINT message, WPARAM wp, LPARAM lp) {
  return h != nullptr ? ::SendMessageW(h, message, wp, lp) : 0;
}

// The light page colour under the statics and the details, and their text.
constexpr uint32_t kBackground = 0xF4F7FB;
constexpr uint32_t kBodyText = 0x17253C;

// The one overview of the process: its window, view and controller live
// from WM_NCCREATE to WM_NCDESTROY.
class Overview;
Overview* current = nullptr;

class Win32OverviewView final : public RuleOverviewView {
 public:
  HWND window = nullptr;
  std::map<int, HWND> controls;

  HWND control(int id) const {
    auto it = controls.find(id);
    return it == controls.end() ? nullptr : it->second;
  }
  // Set by the overview: the surface and the list's font, for the tab stops.
  const SettingsSurface* surface = nullptr;
  HFONT listFont = nullptr;
  WorkerGroup workers;

  void listReset() override {
    HWND list = control(overview_ids::kList);
    send(list, LB_RESETCONTENT, 0, 0);
    int stops[4];
    for (int i = 0; i < 4; ++i) stops[i] = kOverviewTabStops[i];
    measuredTabStops(list, stops);
    send(list, LB_SETTABSTOPS, 4, reinterpret_cast<LPARAM>(stops));
  }
  // The columns start under their heads: each head's left edge, relative to
  // the list's text, in the quarter-character units of the list's font (its
  // average character width as the list box measures it). Unmeasurable
  // fonts keep the fixed stops.
  void measuredTabStops(HWND list, int (&stops)[4]) const {
    if (list == nullptr || surface == nullptr || listFont == nullptr) {
      return;
    }
    HDC dc = ::GetDC(list);
    if (dc == nullptr) return;
    SIZE extent{};
    BOOL measured = FALSE;
    {
      SelectedObject font(dc, listFont);
      static constexpr wchar_t kAlphabet[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
      measured = ::GetTextExtentPoint32W(dc, kAlphabet, 52, &extent);
    }
    ::ReleaseDC(list, dc);
    const int average = (extent.cx / 26 + 1) / 2;
    if (!measured || average <= 0) return;
    int32_t listX = 0, heads[5] = {};
    for (const OverviewControl& c : ruleOverviewControls()) {
      if (c.id == overview_ids::kList) listX = c.x;
      if (c.id >= overview_ids::kHeadFirst && c.id < overview_ids::kHeadFirst + 5)
        heads[c.id - overview_ids::kHeadFirst] = c.x;
    }
    // The list's text starts a border and a margin (4 logical units) inside it.
    for (int i = 0; i < 4; ++i) {
      const int32_t pixels = roundScaled((heads[i + 1] - listX - 4) * surface->scale);
      if (pixels > 0) stops[i] = pixels * 4 / average;
    }
  }
  void listAdd(const std::string& text) override {
    const std::wstring w = toWide(text);
    send(control(overview_ids::kList), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(w.c_str()));
  }
  // The whole list with one repaint: drawing off while it fills, and its
  // storage asked for once rather than grown line by line.
  void listFill(const std::vector<std::string>& lines) override {
    HWND list = control(overview_ids::kList);
    if (list == nullptr) return;
    std::vector<std::wstring> wide;
    wide.reserve(lines.size());
    size_t bytes = 0;
    for (const std::string& line : lines) {
      wide.push_back(toWide(line));
      bytes += (wide.back().size() + 1) * sizeof(wchar_t);
    }
    send(list, WM_SETREDRAW, FALSE, 0);
    listReset();
    send(list, LB_INITSTORAGE, static_cast<WPARAM>(wide.size()), static_cast<LPARAM>(bytes));
    for (const std::wstring& w : wide) send(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(w.c_str()));
    send(list, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(list, nullptr, TRUE);
  }
  void listSelect(int row) override { send(control(overview_ids::kList), LB_SETCURSEL, static_cast<WPARAM>(row), 0); }
  int listSelection() const override {
    HWND list = control(overview_ids::kList);
    if (list == nullptr) return -1;
    const LRESULT r = send(list, LB_GETCURSEL, 0, 0);
    return r == LB_ERR ? -1 : static_cast<int>(r);
  }
  void setText(int id, const std::string& text) override {
    if (HWND h = control(id); h != nullptr) {
      ::SetWindowTextW(h, toWide(text).c_str());
      ::InvalidateRect(h, nullptr, TRUE);
    }
  }
  void setEnabled(int id, bool enabled) override {
    if (HWND h = control(id); h != nullptr) ::EnableWindow(h, enabled ? TRUE : FALSE);
  }
  bool ask(const std::string& caption, const std::string& text) override {
    return ::MessageBoxW(window, toWide(text).c_str(), toWide(caption).c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES;
  }
  void errorBox(const std::string& text) override {
    platform::messageBox(reinterpret_cast<platform::WindowHandle>(window), text, "Tonvari", true);
  }
  // A deletion still running when the overview goes owns what it touches
  // and is let go; the settings window's end waits for the store lock it
  // holds while it changes files (the engine session's end).
  Error startWorker(std::function<void()> job) override { return workers.start(std::move(job)); }
  // A message to a window that is gone fails quietly.
  std::function<void(uint32_t)> poster() override {
    const platform::WindowHandle target = reinterpret_cast<platform::WindowHandle>(window);
    return [target](uint32_t message) { (void)platform::postMessage(target, message, 0, 0); };
  }
  void destroyWindow() override {
    if (window != nullptr) ::DestroyWindow(window);
  }
};

class Overview final : public platform::win32::BaseWindow<Overview> {
 public:
  Overview(std::shared_ptr<RuleStore> store, RuleOverviewLinks links, double scale)
      : controller(view, std::move(store), std::move(links)) {
    surface.scale = scale;
    surface.width = kOverviewWidth;
    surface.height = kOverviewHeight;
    view.surface = &surface;
  }
  ~Overview() { destroy(); }

  HWND create(const std::wstring& title, const Size& size, HWND owner, HINSTANCE instance) {
    return BaseWindow::create(0, kClassName, title.c_str(), kStyle, CW_USEDEFAULT, CW_USEDEFAULT, size.width,
                              size.height, owner, instance);
  }
  void onAttached() { view.window = window(); }
  // The last use of the object: a window that owns it deletes it here.
  void onDetached(HWND) {
    view.window = nullptr;
    if (current == this) current = nullptr;
    // A creation that failed leaves the object to openRuleOverviewWindow.
    if (owned) delete this;
  }
  LRESULT onMessage(UINT message, WPARAM wp, LPARAM lp);

  Win32OverviewView view;
  RuleOverviewController controller;
  SettingsSurface surface;
  ScopedFont base{createUIFont(-13, 400)};
  ScopedFont title{createUIFont(-18, 600)};
  ScopedFont controlFont{createUIFont(controlFontHeight(1.0), 400)};
  ScopedFont buttonFont{createUIFont(buttonFontHeight(1.0), 600)};
  ScopedBrush background{solidBrush(rgb(kBackground))};
  ScopedBrush card{solidBrush(rgb(colour::kCard))};
  Error createError;
  bool owned = false;  // by the window, from a successful WM_CREATE
  bool scrolling = false, scrollAgain = false;

  void scaleFonts() {
    controlFont.reset(createUIFont(controlFontHeight(surface.scale), 400));
    buttonFont.reset(createUIFont(buttonFontHeight(surface.scale), 600));
    view.listFont = controlFont.get();
  }
};

DWORD controlStyle(OverviewControlKind kind) {
  switch (kind) {
    case OverviewControlKind::staticText:
    case OverviewControlKind::columnHead: return SS_LEFT | SS_NOPREFIX;
    // Drawn by the overview, column by column (the lines stay the list's own
    // strings): a long target list is cut at its column with "…" instead of
    // pushing the later columns past their heads.
    case OverviewControlKind::listBox:
      return LBS_NOTIFY | LBS_USETABSTOPS | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | WS_VSCROLL | WS_BORDER | WS_TABSTOP;
    case OverviewControlKind::detailsEdit: return ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY | WS_VSCROLL | WS_BORDER;
    case OverviewControlKind::ownerButton: return BS_OWNERDRAW | WS_TABSTOP;
  }
  return 0;
}
const wchar_t* controlClass(OverviewControlKind kind) {
  switch (kind) {
    case OverviewControlKind::listBox: return L"LISTBOX";
    case OverviewControlKind::detailsEdit: return L"EDIT";
    case OverviewControlKind::ownerButton: return L"BUTTON";
    default: return L"STATIC";
  }
}

Error createControls(Overview& o, HWND hwnd) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  for (const OverviewControl& c : ruleOverviewControls()) {
    const PixelRect r = childPixels(o.surface, Box{c.x, c.y, c.w, c.h});
    const std::wstring caption = toWide(c.caption);
    HWND h = ::CreateWindowExW(0, controlClass(c.kind), caption.c_str(), controlStyle(c.kind) | WS_CHILD | WS_VISIBLE,
                               r.x, r.y, r.w, r.h, hwnd, reinterpret_cast<HMENU>(static_cast<intptr_t>(c.id)), instance,
                               nullptr);
    if (h == nullptr) return lastSystemError();
    o.view.controls[c.id] = h;
    HFONT font = c.kind == OverviewControlKind::columnHead ? o.buttonFont.get() : o.controlFont.get();
    send(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  }
  send(o.view.control(overview_ids::kDetails), EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(6, 6));
  return Error();
}

// The scroll bars for the client area, the offsets kept inside the content,
// and every child placed for them. Showing or hiding a bar resizes the client
// (a nested WM_SIZE only asks for another round); the rounds repeat until
// the client stays the same.
void refreshScroll(Overview& o, HWND hwnd) {
  if (o.scrolling) {
    o.scrollAgain = true;
    return;
  }
  o.scrolling = true;
  auto clientOf = [&] {
    RECT r{};
    ::GetClientRect(hwnd, &r);
    return PixelRect{r.left, r.top, r.right - r.left, r.bottom - r.top};
  };
  for (int round = 0; round < 4; ++round) {
    o.scrollAgain = false;
    const PixelRect client = clientOf();
    const ScrollState bars = clampScroll(o.surface, client);
    for (const auto& [bar, state] : {std::pair{SB_HORZ, bars.horizontal}, std::pair{SB_VERT, bars.vertical}}) {
      SCROLLINFO si{};
      si.cbSize = sizeof si;
      si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
      si.nMax = state.max;
      si.nPage = state.page;
      si.nPos = state.pos;
      ::SetScrollInfo(hwnd, bar, &si, TRUE);
    }
    if (!o.scrollAgain && clientOf() == client) break;
  }
  o.scrolling = false;
  for (const OverviewControl& c : ruleOverviewControls()) {
    HWND h = o.view.control(c.id);
    if (h == nullptr) continue;
    const PixelRect r = childPixels(o.surface, Box{c.x, c.y, c.w, c.h});
    ::SetWindowPos(h, nullptr, r.x, r.y, r.w, r.h, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ::InvalidateRect(hwnd, nullptr, TRUE);
}

void scrollBy(Overview& o, HWND hwnd, int bar, int code) {
  RECT r{};
  if (!::GetClientRect(hwnd, &r)) return;
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  ::GetScrollInfo(hwnd, bar, &si);
  const bool horizontal = bar == SB_HORZ;
  const int32_t content = roundScaled((horizontal ? o.surface.width : o.surface.height) * o.surface.scale);
  const int32_t page = std::max<int32_t>(horizontal ? r.right - r.left : r.bottom - r.top, 0);
  int32_t& offset = horizontal ? o.surface.x : o.surface.y;
  offset = scrolledOffset(offset, code, o.surface.scale, static_cast<uint32_t>(page), si.nTrackPos,
                          std::max(content - page, 0));
  refreshScroll(o, hwnd);
}

void paintClient(Overview& o, HWND hwnd, HDC dc) {
  if (dc == nullptr) return;
  const int saved = ::SaveDC(dc);
  bool transformed = false;
  for (const OverviewPaintOp& op : ruleOverviewPaintPlan()) {
    if (op.kind == OverviewPaintOp::fillClient) {
      RECT client{};
      if (::GetClientRect(hwnd, &client)) ::FillRect(dc, &client, o.background.get());
      continue;
    }
    if (!transformed) {
      transformed = true;
      ::SetGraphicsMode(dc, GM_ADVANCED);
      XFORM x{};
      x.eM11 = x.eM22 = static_cast<FLOAT>(o.surface.scale);
      x.eDx = static_cast<FLOAT>(-o.surface.x);
      x.eDy = static_cast<FLOAT>(-o.surface.y);
      ::SetWorldTransform(dc, &x);
    }
    RECT r{op.left, op.top, op.right, op.bottom};
    if (op.kind == OverviewPaintOp::fillRect) {
      ScopedBrush brush(solidBrush(rgb(op.rgb)));
      if (brush) ::FillRect(dc, &r, brush.get());
    } else {
      SelectedObject font(dc, op.font == OverviewPaintOp::titleFont ? o.title.get() : o.base.get());
      ::SetBkMode(dc, TRANSPARENT);
      ::SetTextColor(dc, rgb(op.rgb));
      std::wstring text = toWide(op.text);
      ::DrawTextW(dc, text.data(), static_cast<int>(text.size()), &r, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
    }
  }
  ::RestoreDC(dc, saved);
}

// One row of the list: its tab-separated fields, each in the column under
// its head, cut with "…" where it would run into the next column.
void drawListRow(Overview& o, const DRAWITEMSTRUCT& item) {
  HDC dc = item.hDC;
  const RECT r = item.rcItem;
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  {
    ScopedBrush fill(solidBrush(selected ? RGB(37, 99, 235) : RGB(255, 255, 255)));
    if (fill) ::FillRect(dc, &r, fill.get());
  }
  if (item.itemID != static_cast<UINT>(-1)) {
    const LRESULT length = send(item.hwndItem, LB_GETTEXTLEN, item.itemID, 0);
    std::wstring text(static_cast<size_t>(length > 0 ? length : 0) + 1, L'\0');
    const LRESULT got = send(item.hwndItem, LB_GETTEXT, item.itemID, reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(got > 0 ? got : 0));
    int32_t listX = 0, heads[5] = {};
    for (const OverviewControl& c : ruleOverviewControls()) {
      if (c.id == overview_ids::kList) listX = c.x;
      if (c.id >= overview_ids::kHeadFirst && c.id < overview_ids::kHeadFirst + 5)
        heads[c.id - overview_ids::kHeadFirst] = c.x;
    }
    SelectedObject font(dc, o.controlFont.get());
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, selected ? RGB(255, 255, 255) : rgb(kBodyText));
    // Each column starts under its head (the list's border is a pixel) and
    // ends a little before the next one.
    const int32_t gap = roundScaled(6 * o.surface.scale);
    size_t start = 0;
    for (int column = 0; column < 5 && start <= text.size(); ++column) {
      size_t end = column < 4 ? text.find(L'\t', start) : std::wstring::npos;
      if (end == std::wstring::npos) end = text.size();
      RECT cell = r;
      cell.left = r.left + roundScaled((heads[column] - listX) * o.surface.scale) - 1;
      if (column < 4) cell.right = r.left + roundScaled((heads[column + 1] - listX) * o.surface.scale) - 1 - gap;
      if (cell.right > cell.left) {
        ::DrawTextW(dc, text.data() + start, static_cast<int>(end - start), &cell,
                    DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
      }
      start = end + 1;
    }
  }
  if ((item.itemState & ODS_FOCUS) != 0) ::DrawFocusRect(dc, &r);
}

void drawButton(Overview& o, const DRAWITEMSTRUCT& item) {
  const ButtonLook look = ownerButtonLook(static_cast<int>(item.CtlID), -1, (item.itemState & ODS_SELECTED) != 0,
                                          (item.itemState & ODS_DISABLED) != 0, (item.itemState & ODS_FOCUS) != 0);
  HDC dc = item.hDC;
  const RECT r = item.rcItem;
  {
    // The corners outside the round rectangle show the page.
    ::FillRect(dc, &r, o.background.get());
    ScopedPen pen(solidPen(rgb(look.pen)));
    ScopedBrush brush(solidBrush(rgb(look.brush)));
    SelectedObject selectedPen(dc, pen.get());
    SelectedObject selectedBrush(dc, brush.get());
    ::RoundRect(dc, r.left, r.top, r.right, r.bottom, 12, 12);
  }
  {
    const int length = ::GetWindowTextLengthW(item.hwndItem);
    std::wstring text(static_cast<size_t>(length > 0 ? length : 0) + 1, L'\0');
    const int got = ::GetWindowTextW(item.hwndItem, text.data(), length + 1);
    text.resize(static_cast<size_t>(got > 0 ? got : 0));
    SelectedObject font(dc, o.buttonFont.get());
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, rgb(look.text));
    RECT t = r;
    ::DrawTextW(dc, text.data(), static_cast<int>(text.size()), &t,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
  if (look.focusRect) {
    RECT f{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3};
    ::DrawFocusRect(dc, &f);
  }
}

LRESULT handleMessage(Overview& o, HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  RuleOverviewController& c = o.controller;
  switch (message) {
    case WM_CREATE:
      o.createError = createControls(o, hwnd);
      if (o.createError) return -1;
      o.owned = true;
      c.onCreate();
      refreshScroll(o, hwnd);
      return 0;
    case WM_SIZE: refreshScroll(o, hwnd); return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
      if (lp != 0) break;  // a control's own bar
      scrollBy(o, hwnd, message == WM_HSCROLL ? SB_HORZ : SB_VERT, static_cast<int>(LOWORD(wp)));
      return 0;
    case WM_MOUSEWHEEL:
      o.surface.y = wheelOffset(o.surface.y, static_cast<int16_t>(HIWORD(wp)), o.surface.scale);
      refreshScroll(o, hwnd);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      HDC dc = ::BeginPaint(hwnd, &ps);
      paintClient(o, hwnd, dc);
      ::EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_PRINTCLIENT: paintClient(o, hwnd, reinterpret_cast<HDC>(wp)); return 0;
    case WM_ERASEBKGND: return 1;
    // A deletion that runs keeps the window: its result has to reach the editor.
    case WM_CLOSE:
      if (!c.busy()) c.onClose();
      return 0;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
      if (item == nullptr) break;
      if (item->CtlType == ODT_LISTBOX) {
        drawListRow(o, *item);
        return TRUE;
      }
      if (item->CtlType != ODT_BUTTON) break;
      drawButton(o, *item);
      return TRUE;
    }
    case WM_MEASUREITEM: {
      // The list's rows: the height of a line of its font with some air.
      auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
      if (item == nullptr || item->CtlType != ODT_LISTBOX) break;
      item->itemHeight = static_cast<UINT>(roundScaled(20 * o.surface.scale));
      return TRUE;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wp);
      ::SetTextColor(dc, rgb(kBodyText));
      ::SetBkMode(dc, OPAQUE);
      ::SetBkColor(dc, rgb(kBackground));
      return reinterpret_cast<LRESULT>(o.background.get());
    }
    case WM_COMMAND: {
      const int id = LOWORD(wp), code = HIWORD(wp);
      if (id == overview_ids::kList && code == LBN_SELCHANGE) c.onSelectionChanged();
      if (code != BN_CLICKED || lp == 0) return 0;
      if (id == overview_ids::kLoad) c.onLoad();
      if (id == overview_ids::kDelete) c.onDelete();
      if (id == overview_ids::kClose && !c.busy()) c.onClose();
      return 0;
    }
    default:
      if (message == kMessageRuleDeleted) {
        c.onDeleteResult();
        return 0;
      }
      break;
  }
  return ::DefWindowProcW(hwnd, message, wp, lp);
}

LRESULT Overview::onMessage(UINT message, WPARAM wp, LPARAM lp) {
  return handleMessage(*this, window(), message, wp, lp);
}

Error registerClass(HINSTANCE instance) {
  // Registered once, for the process.
  static platform::win32::WindowClass windowClass;
  if (windowClass.registered()) return Error();
  // The background brush lives as long as the class: the process.
  static HBRUSH background = solidBrush(rgb(kBackground));
  WNDCLASSEXW wc{};
  wc.lpfnWndProc = Overview::windowProc;
  wc.hInstance = instance;
  wc.hIcon = static_cast<HICON>(
      ::LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
  wc.hIconSm = wc.hIcon;
  wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = background;
  wc.lpszClassName = kClassName;
  return windowClass.registerClass(wc);
}

double systemScale() {
  const auto& forSystem = platform::win32::dpiFunctions().GetDpiForSystem;
  return forSystem ? scaleForSystemDpi(forSystem()) : 1.0;
}

}  // namespace

Error openRuleOverviewWindow(platform::WindowHandle owner, std::shared_ptr<RuleStore> store, RuleOverviewLinks links) {
  if (current != nullptr && current->view.window != nullptr) {
    ::ShowWindow(current->view.window, SW_RESTORE);
    ::SetForegroundWindow(current->view.window);
    return Error();
  }
  HINSTANCE instance = GetModuleHandleW(nullptr);
  if (Error e = registerClass(instance)) return errorf("전체 설정 창 클래스 등록 실패: %v", e);

  auto overview = std::make_unique<Overview>(std::move(store), std::move(links), systemScale());
  overview->scaleFonts();
  // Room for both bars, so that the whole overview shows without them where
  // the work area allows.
  const FrameMetrics frame = frameMetricsFor(kStyle, overview->surface.scale);
  Result<platform::ScreenRect> work = platform::primaryWorkArea();
  const Size size = settingsWindowSize(kOverviewWidth, kOverviewHeight, overview->surface.scale, frame,
                                       work.ok() ? *work : platform::ScreenRect{0, 0, 1920, 1080});
  const std::wstring title = toWide(kOverviewTitle);
  Overview* o = overview.get();
  current = o;
  HWND hwnd = o->create(title, size, reinterpret_cast<HWND>(owner), instance);
  if (hwnd == nullptr) {
    current = nullptr;
    if (o->createError) return errorf("전체 설정 창 생성 실패: %v", o->createError);
    return errorf("전체 설정 창 생성 실패: %v", lastSystemError());
  }
  (void)overview.release();  // the window owns it now
  ::ShowWindow(hwnd, SW_SHOW);
  ::UpdateWindow(hwnd);
  return Error();
}

bool ruleOverviewOpen() { return current != nullptr && current->view.window != nullptr; }

platform::WindowHandle ruleOverviewWindow() {
  return ruleOverviewOpen() ? reinterpret_cast<platform::WindowHandle>(current->view.window) : 0;
}

void refreshOpenRuleOverview() {
  if (ruleOverviewOpen()) current->controller.refresh();
}

}  // namespace tonvari::settings_window
