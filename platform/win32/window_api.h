#pragma once
// The user32 and gdi32 functions of the window hosts, each bound by name at
// first use (the executable imports neither DLL; gdi.h has the owners of the
// objects they hand out). A function that cannot be bound is null: its
// caller treats the call as failed.

#include "platform/win32/win32.h"
#include "platform/win32/win32_support.h"

// After <windows.h>, which it needs.
#include <commctrl.h>

namespace tonvari::platform::win32 {

struct User32 {
#define TONVARI_USER32(name) SystemFunction<decltype(&::name)> name{L"user32.dll", #name};
  TONVARI_USER32(RegisterClassExW)
  TONVARI_USER32(UnregisterClassW)
  TONVARI_USER32(CreateWindowExW)
  TONVARI_USER32(DestroyWindow)
  TONVARI_USER32(IsWindow)
  TONVARI_USER32(DefWindowProcW)
  TONVARI_USER32(GetMessageW)
  TONVARI_USER32(TranslateMessage)
  TONVARI_USER32(DispatchMessageW)
  TONVARI_USER32(PostQuitMessage)
  TONVARI_USER32(PostMessageW)
  TONVARI_USER32(SendMessageW)
  TONVARI_USER32(ShowWindow)
  TONVARI_USER32(SetForegroundWindow)
  TONVARI_USER32(UpdateWindow)
  TONVARI_USER32(SetWindowPos)
  TONVARI_USER32(GetWindowRect)
  TONVARI_USER32(GetWindowLongPtrW)
  TONVARI_USER32(SetWindowLongPtrW)
  TONVARI_USER32(SetWindowRgn)
  TONVARI_USER32(BeginPaint)
  TONVARI_USER32(EndPaint)
  TONVARI_USER32(SetTimer)
  TONVARI_USER32(KillTimer)
  TONVARI_USER32(EnableWindow)
  TONVARI_USER32(SetWindowTextW)
  TONVARI_USER32(GetDC)
  TONVARI_USER32(ReleaseDC)
  TONVARI_USER32(UpdateLayeredWindow)
  TONVARI_USER32(LoadImageW)
  TONVARI_USER32(LoadCursorW)
  TONVARI_USER32(GetSystemMetrics)
  TONVARI_USER32(DrawTextW)
  // The settings window.
  TONVARI_USER32(GetClientRect)
  TONVARI_USER32(InvalidateRect)
  TONVARI_USER32(SetScrollInfo)
  TONVARI_USER32(GetScrollInfo)
  TONVARI_USER32(IsDialogMessageW)
  TONVARI_USER32(MessageBoxW)
  TONVARI_USER32(GetWindowTextLengthW)
  TONVARI_USER32(GetWindowTextW)
  TONVARI_USER32(GetDlgCtrlID)
  TONVARI_USER32(FillRect)
  TONVARI_USER32(DrawIconEx)
  TONVARI_USER32(DrawFocusRect)
  TONVARI_USER32(AdjustWindowRectEx)
  TONVARI_USER32(GetSystemMetricsForDpi)
  TONVARI_USER32(SetThreadDpiAwarenessContext)
  TONVARI_USER32(GetDpiForSystem)
  TONVARI_USER32(IsWindowEnabled)
  TONVARI_USER32(FindWindowW)
  TONVARI_USER32(GetFocus)
  TONVARI_USER32(SetFocus)
  TONVARI_USER32(GetKeyState)
  TONVARI_USER32(IsChild)
  TONVARI_USER32(GetParent)
  TONVARI_USER32(IsWindowVisible)
  TONVARI_USER32(RedrawWindow)
  TONVARI_USER32(BeginDeferWindowPos)
  TONVARI_USER32(DeferWindowPos)
  TONVARI_USER32(EndDeferWindowPos)
  TONVARI_USER32(MonitorFromWindow)
  TONVARI_USER32(GetMonitorInfoW)
#undef TONVARI_USER32
};

struct Gdi32 {
#define TONVARI_GDI32(name) SystemFunction<decltype(&::name)> name{L"gdi32.dll", #name};
  TONVARI_GDI32(CreateCompatibleDC)
  TONVARI_GDI32(DeleteDC)
  TONVARI_GDI32(CreateDIBSection)
  TONVARI_GDI32(SelectObject)
  TONVARI_GDI32(DeleteObject)
  TONVARI_GDI32(GetStockObject)
  TONVARI_GDI32(CreateFontW)
  TONVARI_GDI32(CreatePen)
  TONVARI_GDI32(SetBkMode)
  TONVARI_GDI32(SetTextColor)
  TONVARI_GDI32(RoundRect)
  TONVARI_GDI32(MoveToEx)
  TONVARI_GDI32(LineTo)
  TONVARI_GDI32(GdiFlush)
  // The settings window.
  TONVARI_GDI32(SaveDC)
  TONVARI_GDI32(RestoreDC)
  TONVARI_GDI32(SetGraphicsMode)
  TONVARI_GDI32(SetWorldTransform)
  TONVARI_GDI32(StretchDIBits)
  TONVARI_GDI32(SetStretchBltMode)
  TONVARI_GDI32(CreateSolidBrush)
  TONVARI_GDI32(SetBkColor)
  TONVARI_GDI32(GetTextExtentPoint32W)
#undef TONVARI_GDI32
};

// The subclassing of comctl32 (exported by name from version 6, which the
// manifest asks for).
struct Comctl32 {
#define TONVARI_COMCTL32(name) SystemFunction<decltype(&::name)> name{L"comctl32.dll", #name};
  TONVARI_COMCTL32(SetWindowSubclass)
  TONVARI_COMCTL32(RemoveWindowSubclass)
  TONVARI_COMCTL32(DefSubclassProc)
#undef TONVARI_COMCTL32
};

// Bound once, at the first call, thread-safely.
const User32& user32();
const Gdi32& gdi32();
const Comctl32& comctl32();

}  // namespace tonvari::platform::win32
