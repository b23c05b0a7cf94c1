// wtarget CLASS LOG X Y [LX LY]: a window for wdrive to drive in the tests of
// the driver. A 320x240 white top-level window of CLASS at X,Y with an edit
// (id 100), a button (101), a check box (103), a drop-down list (102), a
// trackbar 0..100 (104) and a disabled button (105), Tab moving the focus; with
// LX LY also a 200x120 layered, topmost window of class CLASS + "Layer" at
// LX,LY: a 30-pixel opaque blue strip on top (a caption: dragging it moves the
// window), below it a left half of alpha 0 and a right half of red at alpha
// 128. What the windows receive is appended to LOG as UTF-8 lines:
//   click X Y          a press in the main window's client area
//   layer-click X Y    a press in the layered window's client area
//   button | check N | edit TEXT | combo INDEX TEXT | track POS | wheel DELTA
//   box ANSWER         the answer of the message box command 200 opens
//   moved L T          the layered window's move loop ended at L,T
//   closed             the main window was destroyed (the program then ends)
// Sent WM_USER+1 returns wParam + lParam; posted WM_APP+1 keeps the thread
// busy for wParam milliseconds.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::wstring logPath;
HWND mainWindow = nullptr;
HWND combo = nullptr;

constexpr int kEdit = 100, kButton = 101, kCombo = 102, kCheck = 103, kTrack = 104, kLocked = 105;
constexpr int kBoxCommand = 200;
constexpr int kLayerW = 200, kLayerH = 120, kStrip = 30;

void log(const std::wstring& text) {
  std::wstring lineText = text + L"\n";
  int n = WideCharToMultiByte(CP_UTF8, 0, lineText.data(), static_cast<int>(lineText.size()), nullptr, 0, nullptr,
                              nullptr);
  std::string bytes(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, lineText.data(), static_cast<int>(lineText.size()), bytes.data(), n, nullptr,
                      nullptr);
  HANDLE f = CreateFileW(logPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  DWORD wrote = 0;
  WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr);
  CloseHandle(f);
}

std::wstring textOf(HWND h) {
  std::wstring t(static_cast<size_t>(GetWindowTextLengthW(h)) + 1, L'\0');
  t.resize(static_cast<size_t>(GetWindowTextW(h, t.data(), static_cast<int>(t.size()))));
  return t;
}

std::wstring xy(LPARAM l) {
  return std::to_wstring(static_cast<short>(LOWORD(l))) + L" " + std::to_wstring(static_cast<short>(HIWORD(l)));
}

LRESULT CALLBACK mainProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case WM_LBUTTONDOWN: log(L"click " + xy(l)); return 0;
    case WM_COMMAND: {
      int id = LOWORD(w), code = HIWORD(w);
      if (id == kButton && code == BN_CLICKED) log(L"button");
      if (id == kCheck && code == BN_CLICKED)
        log(L"check " + std::to_wstring(SendMessageW(reinterpret_cast<HWND>(l), BM_GETCHECK, 0, 0)));
      if (id == kEdit && code == EN_CHANGE) log(L"edit " + textOf(reinterpret_cast<HWND>(l)));
      if (id == kCombo && code == CBN_SELCHANGE) {
        LRESULT i = SendMessageW(combo, CB_GETCURSEL, 0, 0);
        wchar_t item[128] = L"";
        if (i != CB_ERR) SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
        log(L"combo " + std::to_wstring(i) + L" " + item);
      }
      if (id == kBoxCommand) {
        int answer = MessageBoxW(h, L"설정을 저장할까요?", L"시험 창", MB_YESNO | MB_ICONQUESTION);
        log(L"box " + std::to_wstring(answer));
      }
      return 0;
    }
    case WM_HSCROLL:
      if (LOWORD(w) == TB_ENDTRACK && l)
        log(L"track " + std::to_wstring(SendMessageW(reinterpret_cast<HWND>(l), TBM_GETPOS, 0, 0)));
      return 0;
    case WM_MOUSEWHEEL: log(L"wheel " + std::to_wstring(GET_WHEEL_DELTA_WPARAM(w))); return 0;
    case WM_USER + 1: return static_cast<LRESULT>(w + static_cast<WPARAM>(l));
    case WM_APP + 1: Sleep(static_cast<DWORD>(w)); return 0;
    case WM_DESTROY:
      log(L"closed");
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(h, msg, w, l);
}

LRESULT CALLBACK layerProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case WM_NCHITTEST: {
      POINT p{static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))};
      ScreenToClient(h, &p);
      return p.y < kStrip ? HTCAPTION : HTCLIENT;
    }
    case WM_LBUTTONDOWN: log(L"layer-click " + xy(l)); return 0;
    case WM_EXITSIZEMOVE: {
      RECT r{};
      GetWindowRect(h, &r);
      log(L"moved " + std::to_wstring(r.left) + L" " + std::to_wstring(r.top));
      return 0;
    }
  }
  return DefWindowProcW(h, msg, w, l);
}

// The layered window's picture, premultiplied BGRA, top row first.
bool paintLayer(HWND h, POINT at) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = kLayerW;
  bi.bmiHeader.biHeight = -kLayerH;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!dib) {
    ReleaseDC(nullptr, screen);
    return false;
  }
  auto* px = static_cast<uint32_t*>(bits);
  for (int y = 0; y < kLayerH; ++y)
    for (int x = 0; x < kLayerW; ++x) {
      uint32_t v;
      if (y < kStrip) v = 0xFF0000FFu;  // opaque blue
      else if (x < kLayerW / 2) v = 0;  // fully transparent
      else v = 0x80800000u;             // red at alpha 128, premultiplied
      px[y * kLayerW + x] = v;
    }
  HDC mem = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(mem, dib);
  SIZE size{kLayerW, kLayerH};
  POINT src{0, 0};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  BOOL ok = UpdateLayeredWindow(h, screen, &at, &size, mem, &src, 0, &blend, ULW_ALPHA);
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(dib);
  ReleaseDC(nullptr, screen);
  return ok != FALSE;
}

int fail(const wchar_t* what) {
  std::wstring t = std::wstring(L"wtarget: ") + what + L", error " + std::to_wstring(GetLastError()) + L"\n";
  DWORD wrote = 0;
  std::string bytes(t.begin(), t.end());
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr);
  return 1;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || (argc != 5 && argc != 7)) return fail(L"usage: wtarget CLASS LOG X Y [LX LY]");
  std::wstring cls = argv[1];
  logPath = argv[2];
  int x = _wtoi(argv[3]), y = _wtoi(argv[4]);
  bool layered = argc == 7;
  POINT layerAt{layered ? _wtoi(argv[5]) : 0, layered ? _wtoi(argv[6]) : 0};
  std::wstring layerClass = cls + L"Layer";
  HINSTANCE inst = GetModuleHandleW(nullptr);

  WNDCLASSW wc{};
  wc.lpfnWndProc = mainProc;
  wc.hInstance = inst;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = cls.c_str();
  if (!RegisterClassW(&wc)) return fail(L"RegisterClassW");
  mainWindow = CreateWindowExW(0, cls.c_str(), L"시험 창", WS_POPUP | WS_CLIPCHILDREN, x, y, 320, 240, nullptr, nullptr,
                               inst, nullptr);
  if (!mainWindow) return fail(L"CreateWindowExW");
  auto child = [&](const wchar_t* kind, const wchar_t* text, DWORD style, int cx, int cy, int w, int h, int id) {
    return CreateWindowExW(0, kind, text, WS_CHILD | WS_VISIBLE | style, cx, cy, w, h, mainWindow,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), inst, nullptr);
  };
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES};
  InitCommonControlsEx(&icc);
  child(L"Edit", L"", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 10, 10, 200, 24, kEdit);
  child(L"Button", L"기록", WS_TABSTOP | BS_PUSHBUTTON, 10, 40, 100, 26, kButton);
  child(L"Button", L"음소거", WS_TABSTOP | BS_AUTOCHECKBOX, 120, 40, 100, 26, kCheck);
  combo = child(L"ComboBox", L"", WS_TABSTOP | CBS_DROPDOWNLIST | CBS_HASSTRINGS | WS_VSCROLL, 10, 72, 200, 200,
                kCombo);
  HWND track = child(TRACKBAR_CLASSW, L"", WS_TABSTOP, 10, 110, 200, 30, kTrack);
  SendMessageW(track, TBM_SETRANGE, TRUE, MAKELPARAM(0, 100));
  child(L"Button", L"잠김", WS_DISABLED | BS_PUSHBUTTON, 220, 72, 90, 26, kLocked);
  for (const wchar_t* item : {L"스피커", L"헤드셋", L"USB 스피커"})
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  ShowWindow(mainWindow, SW_SHOW);
  UpdateWindow(mainWindow);

  if (layered) {
    WNDCLASSW lc{};
    lc.lpfnWndProc = layerProc;
    lc.hInstance = inst;
    lc.hCursor = wc.hCursor;
    lc.lpszClassName = layerClass.c_str();
    if (!RegisterClassW(&lc)) return fail(L"RegisterClassW (layer)");
    HWND layer = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOPMOST | WS_EX_TOOLWINDOW, layerClass.c_str(), L"", WS_POPUP,
                                 layerAt.x, layerAt.y, kLayerW, kLayerH, mainWindow, nullptr, inst, nullptr);
    if (!layer) return fail(L"CreateWindowExW (layer)");
    if (!paintLayer(layer, layerAt)) return fail(L"UpdateLayeredWindow");
    ShowWindow(layer, SW_SHOWNOACTIVATE);
  }

  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    if (IsDialogMessageW(mainWindow, &m)) continue;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  LocalFree(argv);
  return 0;
}
