/*
 * Builds rasters whose size fields and bitmap header are filled together from one width and
 * height.
 */
#include "switcher/theme_raster.h"

#include <cstddef>
#include <utility>

namespace tonvari::switcher {

ThemeRaster themeRasterOf(int32_t width, int32_t height, std::vector<uint8_t> pixels) {
  ThemeRaster r;
  r.Width = width;
  r.Height = height;
  r.Pixels = std::move(pixels);
  r.Info.Header.Width = width;
  // In a Windows bitmap header a negative height means the rows run from top to bottom.
  r.Info.Header.Height = -height;
  r.Info.Header.SizeImage = static_cast<uint32_t>(4) * static_cast<uint32_t>(width) * static_cast<uint32_t>(height);
  return r;
}

ThemeRaster makeThemeRaster(int32_t width, int32_t height) {
  return themeRasterOf(width, height,
                       std::vector<uint8_t>(static_cast<size_t>(width) * static_cast<size_t>(height) * 4));
}

}  // namespace tonvari::switcher
