#pragma once
// The user32 and gdi32 functions of the window hosts, each bound by name at
// first use (the executable imports neither DLL), and owners of the GDI
// objects they hand out. A function that cannot be bound is null: its caller
// treats the call as failed.

#include <utility>

#include "platform/win32/win32.h"
#include "platform/win32/win32_support.h"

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
#undef TONVARI_GDI32
};

// Bound once, at the first call, thread-safely.
const User32& user32();
const Gdi32& gdi32();

// GetDC / ReleaseDC; GetDC(nullptr) is the screen's.
class WindowDC {
 public:
  explicit WindowDC(HWND window) : window_(window) {
    if (user32().GetDC) dc_ = user32().GetDC(window);
  }
  WindowDC(const WindowDC&) = delete;
  WindowDC& operator=(const WindowDC&) = delete;
  ~WindowDC() {
    if (dc_ != nullptr && user32().ReleaseDC) user32().ReleaseDC(window_, dc_);
  }
  HDC get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }

 private:
  HWND window_ = nullptr;
  HDC dc_ = nullptr;
};

// CreateCompatibleDC / DeleteDC.
class MemoryDC {
 public:
  explicit MemoryDC(HDC compatibleWith) {
    if (gdi32().CreateCompatibleDC) dc_ = gdi32().CreateCompatibleDC(compatibleWith);
  }
  MemoryDC(const MemoryDC&) = delete;
  MemoryDC& operator=(const MemoryDC&) = delete;
  ~MemoryDC() {
    if (dc_ != nullptr && gdi32().DeleteDC) gdi32().DeleteDC(dc_);
  }
  HDC get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }

 private:
  HDC dc_ = nullptr;
};

// A GDI object released with DeleteObject (bitmap, font, pen, brush).
class GdiObject {
 public:
  GdiObject() = default;
  explicit GdiObject(HGDIOBJ object) : object_(object) {}  // adopts it
  GdiObject(GdiObject&& o) noexcept : object_(std::exchange(o.object_, nullptr)) {}
  GdiObject& operator=(GdiObject&& o) noexcept {
    if (this != &o) {
      reset();
      object_ = std::exchange(o.object_, nullptr);
    }
    return *this;
  }
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;
  ~GdiObject() { reset(); }
  HGDIOBJ get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  void reset() {
    if (object_ != nullptr && gdi32().DeleteObject) gdi32().DeleteObject(object_);
    object_ = nullptr;
  }

 private:
  HGDIOBJ object_ = nullptr;
};

// An object selected into a DC; the previous one is selected back.
class Selection {
 public:
  Selection(HDC dc, HGDIOBJ object) : dc_(dc) {
    if (dc != nullptr && object != nullptr && gdi32().SelectObject) previous_ = gdi32().SelectObject(dc, object);
  }
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;
  ~Selection() {
    if (previous_ != nullptr && previous_ != HGDI_ERROR) gdi32().SelectObject(dc_, previous_);
  }
  // Whether the object is selected.
  explicit operator bool() const { return previous_ != nullptr && previous_ != HGDI_ERROR; }

 private:
  HDC dc_ = nullptr;
  HGDIOBJ previous_ = nullptr;
};

// A top-down 32-bit DIB section of w × h pixels (BITMAPINFO as UpdateLayeredWindow
// and the ink layer want it: 40-byte header, one plane, BI_RGB, SizeImage 4 × w × h).
struct DibSection {
  GdiObject bitmap;
  void* bits = nullptr;
};
DibSection createTopDownDib(HDC dc, int width, int height);

}  // namespace tonvari::platform::win32
