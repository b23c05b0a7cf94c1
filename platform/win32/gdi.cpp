/*
 * Makes the 32-bit bitmaps and the text font that the window hosts draw with. A failure yields
 * empty or null results instead of an error.
 */
#include "platform/win32/gdi.h"

namespace tonvari::platform::win32 {

DibSection createTopDownDib(HDC dc, int width, int height) {
  DibSection out;
  // Also keeps the sign of biHeight right: a negative height would be negated into a bottom-up
  // bitmap.
  if (width <= 0 || height <= 0) return out;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  // Four bytes a pixel leave rows unpadded: 100 × 50 gives 20000.
  info.bmiHeader.biSizeImage = static_cast<DWORD>(4) * static_cast<DWORD>(width) * static_cast<DWORD>(height);
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  out.bitmap.reset(bitmap);
  // The bits belong to the bitmap and go with it.
  out.bits = bitmap != nullptr ? bits : nullptr;
  return out;
}

HFONT createUIFont(int32_t height, int32_t weight) {
  return ::CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Segoe UI");
}

}  // namespace tonvari::platform::win32
