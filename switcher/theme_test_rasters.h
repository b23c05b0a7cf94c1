#pragma once
// Small rasters written out pixel by pixel, for the theme tests.

#include <array>
#include <cstdint>
#include <vector>

#include "switcher/theme_raster.h"

namespace tonvari::switcher::testing {

using Px = std::array<uint8_t, 4>;  // blue, green, red, alpha

inline ThemeRaster rasterOf(int32_t w, int32_t h, const std::vector<Px>& px) {
  ThemeRaster r = makeThemeRaster(w, h);
  for (size_t i = 0; i < px.size(); ++i) std::copy(px[i].begin(), px[i].end(), r.Pixels.begin() + 4 * i);
  return r;
}
inline std::vector<Px> pixelsOf(const std::vector<uint8_t>& bytes) {
  std::vector<Px> out(bytes.size() / 4);
  for (size_t i = 0; i < out.size(); ++i) std::copy_n(bytes.begin() + 4 * i, 4, out[i].begin());
  return out;
}

}  // namespace tonvari::switcher::testing
