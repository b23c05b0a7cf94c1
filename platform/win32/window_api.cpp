/*
 * Holds the single table of bound functions for each DLL and, through the gdi32 one, creates
 * 32-bit bitmaps.
 */
#include "platform/win32/window_api.h"

#include "platform/win32/gdi.h"

namespace tonvari::platform::win32 {

const User32& user32() {
  static const User32 bound;
  return bound;
}

const Gdi32& gdi32() {
  static const Gdi32 bound;
  return bound;
}

const Comctl32& comctl32() {
  static const Comctl32 bound;
  return bound;
}

DibSection createTopDownDib(HDC dc, int width, int height) {
  DibSection out;
  // A size of zero or less, or an unbound function, gives an empty DibSection.
  if (width <= 0 || height <= 0 || !gdi32().CreateDIBSection) return out;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  // Four bytes a pixel, so rows need no padding: 3 by 2 gives 24.
  info.bmiHeader.biSizeImage = static_cast<DWORD>(4) * static_cast<DWORD>(width) * static_cast<DWORD>(height);
  void* bits = nullptr;
  HBITMAP bitmap = gdi32().CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  out.bitmap.reset(bitmap);
  // Points into the bitmap's memory, so it ends with the owner above.
  out.bits = bitmap != nullptr ? bits : nullptr;
  return out;
}

}  // namespace tonvari::platform::win32
