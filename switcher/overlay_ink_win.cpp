// The overlay's ink layer with GDI: a zeroed top-down 32-bit DIB section in a
// memory device context receives white text and lines on black.

#include "switcher/overlay_ink_win.h"

#include <cmath>
#include <cstring>

#include "platform/win32/win32.h"
#include "platform/win32/gdi.h"
#include "platform/win32/win32_support.h"

namespace tonvari::switcher {
namespace {

using platform::win32::createTopDownDib;
using platform::win32::DibSection;
using platform::win32::ScopedFont;
using platform::win32::ScopedPen;
using platform::win32::lastSystemError;
using platform::win32::MemoryDC;
using platform::win32::SelectedObject;
using platform::win32::toWide;

// The overlay font: height -max(⌊size × s⌋, minimum × multiplier), given here
// already worked out as fontHeight.
ScopedFont sculptedFont(int32_t height, int32_t weight) {
  // A negative height asks for the character height; a positive one would mean the cell height and
  // give smaller letters. Antialiased quality yields grey edge pixels that can serve as coverage.
  return ScopedFont(::CreateFontW(-height, 0, 0, 0, weight, FALSE, FALSE, FALSE, 1 /* DEFAULT_CHARSET */,
                                  OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, 4 /* ANTIALIASED_QUALITY */, DEFAULT_PITCH,
                                  L"Malgun Gothic"));
}

// Holds no state: each request creates and releases its own GDI objects, so a single shared
// instance is enough.
class GdiInk : public SculptedInkLayer {
 public:
  Result<std::vector<uint8_t>> drawInk(const SculptedInkRequest& q) override {
    // An empty picture counts as success with no bytes, not as an error.
    if (q.width <= 0 || q.height <= 0) return std::vector<uint8_t>();
    MemoryDC mem(nullptr);
    if (!mem) return lastSystemError();
    DibSection dib = createTopDownDib(mem.get(), q.width, q.height);
    if (!dib.bitmap || dib.bits == nullptr) return lastSystemError();
    const size_t bytes = static_cast<size_t>(q.width) * static_cast<size_t>(q.height) * 4;
    std::memset(dib.bits, 0, bytes);
    // Declared after the bitmap so that it is destroyed first: GDI does not delete a bitmap still
    // selected into a device context.
    SelectedObject bitmap(mem.get(), dib.bitmap.get());

    // the status line
    ::SetBkMode(mem.get(), TRANSPARENT);
    ::SetTextColor(mem.get(), RGB(255, 255, 255));
    {
      // A font that cannot be created only costs the text, and the glyph is still drawn; a missing
      // pen below fails the whole request. The inner block ends the selection before the font is
      // deleted.
      ScopedFont font = sculptedFont(q.fontHeight, q.fontWeight);
      if (font) {
        SelectedObject selectedFont(mem.get(), font.get());
        std::wstring text = toWide(q.statusText);
        RECT r{q.statusRect.left, q.statusRect.top, q.statusRect.right, q.statusRect.bottom};
        ::DrawTextW(mem.get(), text.c_str(), static_cast<int>(text.size()), &r,
                    DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);  // 0x8025
      }
    }

    // the lock glyph
    {
      ScopedPen pen(::CreatePen(PS_SOLID, q.penWidth, RGB(255, 255, 255)));
      if (!pen) return lastSystemError();
      SelectedObject selectedPen(mem.get(), pen.get());
      // RoundRect fills with the selected brush, and the default one is white, which would swallow
      // the white keyhole line.
      SelectedObject selectedBrush(mem.get(), ::GetStockObject(HOLLOW_BRUSH));
      ::RoundRect(mem.get(), q.lockBody.left, q.lockBody.top, q.lockBody.right, q.lockBody.bottom, q.bodyCorner,
                  q.bodyCorner);
      if (!q.shackle.empty()) {
        ::MoveToEx(mem.get(), q.shackle[0].x, q.shackle[0].y, nullptr);
        // The path stays open: six points give five segments, and a single point gives none.
        for (size_t i = 1; i < q.shackle.size(); ++i) ::LineTo(mem.get(), q.shackle[i].x, q.shackle[i].y);
      }
      ::MoveToEx(mem.get(), q.keyholeFrom.x, q.keyholeFrom.y, nullptr);
      ::LineTo(mem.get(), q.keyholeTo.x, q.keyholeTo.y);
    }
    ::GdiFlush();

    // GDI may batch its drawing, so the flush has to precede this read. The bytes are copied
    // because the bitmap's memory goes away on return.
    const uint8_t* p = static_cast<const uint8_t*>(dib.bits);
    return std::vector<uint8_t>(p, p + bytes);
  }
};

}  // namespace

std::shared_ptr<SculptedInkLayer> gdiSculptedInkLayer() {
  // Created on the first call and shared by later ones.
  static std::shared_ptr<SculptedInkLayer> layer = std::make_shared<GdiInk>();
  return layer;
}

}  // namespace tonvari::switcher
