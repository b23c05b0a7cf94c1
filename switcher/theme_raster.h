#pragma once
// A decoded theme picture: 32-bit BGRA pixels with the header the DIB
// functions take. Decoding is theme_decode.h, scaling theme_resample.h, the
// pictures a window shows theme_surfaces.h.

#include <cstdint>
#include <vector>

namespace tonvari::switcher {

// The layout of Windows' BITMAPINFOHEADER and BITMAPINFO, so that a raster's
// header can be handed to the DIB functions as it is.
struct BitmapInfoHeader {
  uint32_t Size = 40;
  int32_t Width = 0;
  int32_t Height = 0;  // negative: top-down
  uint16_t Planes = 1;
  uint16_t BitCount = 32;
  uint32_t Compression = 0;
  uint32_t SizeImage = 0;
  int32_t XPelsPerMeter = 0;
  int32_t YPelsPerMeter = 0;
  uint32_t ClrUsed = 0;
  uint32_t ClrImportant = 0;
};
struct RgbQuad {
  uint8_t Blue = 0, Green = 0, Red = 0, Reserved = 0;
};
struct BitmapInfo {
  BitmapInfoHeader Header;
  RgbQuad Colors[1];
};
static_assert(sizeof(BitmapInfoHeader) == 40);
static_assert(sizeof(BitmapInfo) == 44);

// One decoded picture: rows top to bottom, 4 bytes a pixel (blue, green, red,
// alpha), stride exactly 4 × Width. Stored rasters hold straight alpha.
struct ThemeRaster {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint8_t> Pixels;
  BitmapInfo Info;
};
// A raster of the given size with its header filled in; pixels all zero.
ThemeRaster makeThemeRaster(int32_t width, int32_t height);
// A raster of the given size over pixels already made (4 × width × height
// bytes), with its header filled in.
ThemeRaster themeRasterOf(int32_t width, int32_t height, std::vector<uint8_t> pixels);

}  // namespace tonvari::switcher
