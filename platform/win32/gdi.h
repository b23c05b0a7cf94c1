#pragma once
// Owners of GDI objects for the window hosts: device contexts, bitmaps,
// fonts, brushes and pens, and a selection into a DC that puts the previous
// object back. Each owner is moved, never copied, and releases its object the
// way it was obtained.

#include <cstdint>
#include <utility>

#include "platform/win32/win32.h"

namespace tonvari::platform::win32 {

// GetDC / ReleaseDC.
class WindowDC {
 public:
  WindowDC() = default;
  explicit WindowDC(HWND window) : window_(window), dc_(::GetDC(window)) {}
  WindowDC(WindowDC&& o) noexcept : window_(std::exchange(o.window_, nullptr)), dc_(std::exchange(o.dc_, nullptr)) {}
  WindowDC& operator=(WindowDC&& o) noexcept {
    if (this != &o) {
      reset();
      window_ = std::exchange(o.window_, nullptr);
      dc_ = std::exchange(o.dc_, nullptr);
    }
    return *this;
  }
  WindowDC(const WindowDC&) = delete;
  WindowDC& operator=(const WindowDC&) = delete;
  ~WindowDC() { reset(); }

  HDC get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }
  void reset() {
    if (dc_ != nullptr) ::ReleaseDC(window_, dc_);
    dc_ = nullptr;
    window_ = nullptr;
  }

 private:
  HWND window_ = nullptr;
  HDC dc_ = nullptr;
};

// CreateCompatibleDC / DeleteDC.
class MemoryDC {
 public:
  MemoryDC() = default;
  explicit MemoryDC(HDC compatibleWith) : dc_(::CreateCompatibleDC(compatibleWith)) {}
  MemoryDC(MemoryDC&& o) noexcept : dc_(std::exchange(o.dc_, nullptr)) {}
  MemoryDC& operator=(MemoryDC&& o) noexcept {
    if (this != &o) {
      reset();
      dc_ = std::exchange(o.dc_, nullptr);
    }
    return *this;
  }
  MemoryDC(const MemoryDC&) = delete;
  MemoryDC& operator=(const MemoryDC&) = delete;
  ~MemoryDC() { reset(); }

  HDC get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }
  void reset() {
    if (dc_ != nullptr) ::DeleteDC(dc_);
    dc_ = nullptr;
  }

 private:
  HDC dc_ = nullptr;
};

// A GDI object released with DeleteObject: HBITMAP, HFONT, HBRUSH, HPEN.
template <class H>
class GdiObject {
 public:
  GdiObject() = default;
  explicit GdiObject(H h) : h_(h) {}  // adopts `h`
  GdiObject(GdiObject&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
  GdiObject& operator=(GdiObject&& o) noexcept {
    if (this != &o) {
      reset();
      h_ = std::exchange(o.h_, nullptr);
    }
    return *this;
  }
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;
  ~GdiObject() { reset(); }

  H get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  H release() { return std::exchange(h_, nullptr); }
  void reset(H h = nullptr) {
    if (h_ != nullptr) ::DeleteObject(h_);
    h_ = h;
  }

 private:
  H h_ = nullptr;
};

using ScopedBitmap = GdiObject<HBITMAP>;
using ScopedFont = GdiObject<HFONT>;
using ScopedBrush = GdiObject<HBRUSH>;
using ScopedPen = GdiObject<HPEN>;

// SelectObject(dc, object) now, and the previous object back on
// destruction. Declare it after the owner of the object, so that the object
// is deselected before it is deleted.
class SelectedObject {
 public:
  SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), old_(dc != nullptr ? ::SelectObject(dc, object) : nullptr) {}
  SelectedObject(SelectedObject&& o) noexcept
      : dc_(std::exchange(o.dc_, nullptr)), old_(std::exchange(o.old_, nullptr)) {}
  SelectedObject& operator=(SelectedObject&&) = delete;
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;
  ~SelectedObject() {
    if (dc_ != nullptr && old_ != nullptr && old_ != HGDI_ERROR) ::SelectObject(dc_, old_);
  }

  // Whether the selection took place.
  explicit operator bool() const { return old_ != nullptr && old_ != HGDI_ERROR; }

 private:
  HDC dc_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

// A top-down 32-bit DIB section of w × h pixels, as UpdateLayeredWindow and
// the overlay's ink want it (40-byte header, one plane, BI_RGB, SizeImage
// 4 × w × h, colour table DIB_RGB_COLORS): the bitmap and its bits, both
// empty when it cannot be made.
struct DibSection {
  ScopedBitmap bitmap;
  void* bits = nullptr;
};
DibSection createTopDownDib(HDC dc, int width, int height);

// The settings windows' text font: Segoe UI of `height` (negative: character
// height) and `weight`, ClearType; null when GDI refuses.
HFONT createUIFont(int32_t height, int32_t weight);

}  // namespace tonvari::platform::win32
