// The overlay's ink layer with GDI: a zeroed top-down 32-bit DIB section in a
// memory device context receives white text and lines on black.

#include "switcher/overlay_ink_win.h"

#include <cmath>
#include <cstring>

#include "platform/win32/win32.h"
#include "platform/win32/win32_support.h"

namespace tonvari::switcher {
namespace {

using platform::win32::lastSystemError;
using platform::win32::toWide;

// Owners for the GDI objects of one drawing, released in reverse order.
struct MemoryDc {
  HDC dc = nullptr;
  ~MemoryDc() {
    if (dc != nullptr) DeleteDC(dc);
  }
};
struct GdiObject {
  HGDIOBJ object = nullptr;
  ~GdiObject() {
    if (object != nullptr) DeleteObject(object);
  }
};
struct Selection {
  HDC dc;
  HGDIOBJ previous;
  Selection(HDC d, HGDIOBJ o) : dc(d), previous(SelectObject(d, o)) {}
  ~Selection() {
    if (previous != nullptr && previous != HGDI_ERROR) SelectObject(dc, previous);
  }
};

// The overlay font: height -max(⌊size × s⌋, minimum × multiplier), given here
// already worked out as fontHeight.
HFONT sculptedFont(int32_t height, int32_t weight) {
  return CreateFontW(-height, 0, 0, 0, weight, FALSE, FALSE, FALSE, 1 /* DEFAULT_CHARSET */,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, 4 /* ANTIALIASED_QUALITY */, DEFAULT_PITCH,
                     L"Malgun Gothic");
}

class GdiInk : public SculptedInkLayer {
 public:
  Result<std::vector<uint8_t>> drawInk(const SculptedInkRequest& q) override {
    if (q.width <= 0 || q.height <= 0) return std::vector<uint8_t>();
    MemoryDc mem;
    mem.dc = CreateCompatibleDC(nullptr);
    if (mem.dc == nullptr) return lastSystemError();

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = q.width;
    info.bmiHeader.biHeight = -q.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    GdiObject dib;
    dib.object = CreateDIBSection(mem.dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dib.object == nullptr || bits == nullptr) return lastSystemError();
    const size_t bytes = static_cast<size_t>(q.width) * static_cast<size_t>(q.height) * 4;
    std::memset(bits, 0, bytes);
    Selection bitmap(mem.dc, dib.object);

    // the status line
    SetBkMode(mem.dc, TRANSPARENT);
    SetTextColor(mem.dc, RGB(255, 255, 255));
    {
      GdiObject font;
      font.object = sculptedFont(q.fontHeight, q.fontWeight);
      if (font.object != nullptr) {
        Selection selectedFont(mem.dc, font.object);
        std::wstring text = toWide(q.statusText);
        RECT r{q.statusRect.left, q.statusRect.top, q.statusRect.right, q.statusRect.bottom};
        DrawTextW(mem.dc, text.c_str(), static_cast<int>(text.size()), &r,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);  // 0x8025
      }
    }

    // the lock glyph
    {
      GdiObject pen;
      pen.object = CreatePen(PS_SOLID, q.penWidth, RGB(255, 255, 255));
      if (pen.object == nullptr) return lastSystemError();
      Selection selectedPen(mem.dc, pen.object);
      Selection selectedBrush(mem.dc, GetStockObject(HOLLOW_BRUSH));
      RoundRect(mem.dc, q.lockBody.left, q.lockBody.top, q.lockBody.right, q.lockBody.bottom, q.bodyCorner,
                q.bodyCorner);
      if (!q.shackle.empty()) {
        MoveToEx(mem.dc, q.shackle[0].x, q.shackle[0].y, nullptr);
        for (size_t i = 1; i < q.shackle.size(); ++i) LineTo(mem.dc, q.shackle[i].x, q.shackle[i].y);
      }
      MoveToEx(mem.dc, q.keyholeFrom.x, q.keyholeFrom.y, nullptr);
      LineTo(mem.dc, q.keyholeTo.x, q.keyholeTo.y);
    }
    GdiFlush();

    const uint8_t* p = static_cast<const uint8_t*>(bits);
    return std::vector<uint8_t>(p, p + bytes);
  }
};

}  // namespace

std::shared_ptr<SculptedInkLayer> gdiSculptedInkLayer() {
  static std::shared_ptr<SculptedInkLayer> layer = std::make_shared<GdiInk>();
  return layer;
}

}  // namespace tonvari::switcher
