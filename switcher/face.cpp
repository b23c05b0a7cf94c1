#include "switcher/face.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace tonvari::switcher {
namespace {

// The dark fill under the overlay's regions (blue, green, red).
constexpr uint8_t kFill[3] = {0x16, 0x17, 0x18};

size_t offsetOf(int32_t w, int32_t x, int32_t y) {
  return (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4;
}

// Sets every pixel of `r` inside the window to the dark fill and composes the
// overlay's pixel over it (none: the fill alone); alpha becomes 255.
void fillAndCompose(std::vector<uint8_t>& px, int32_t w, int32_t h, Rect r, const std::vector<uint8_t>* overlay) {
  if (px.size() < offsetOf(w, 0, h)) return;
  const bool withOverlay = overlay != nullptr && overlay->size() >= offsetOf(w, 0, h);
  for (int32_t y = std::max(r.y, 0); y < std::min(r.y + r.height, h); ++y) {
    for (int32_t x = std::max(r.x, 0); x < std::min(r.x + r.width, w); ++x) {
      const size_t i = offsetOf(w, x, y);
      const unsigned a = withOverlay ? (*overlay)[i + 3] : 0;
      for (size_t c = 0; c < 3; ++c) {
        const unsigned o = withOverlay ? (*overlay)[i + c] : 0;
        px[i + c] = static_cast<uint8_t>(kFill[c] * (255 - a) / 255 + o);
      }
      px[i + 3] = 255;
    }
  }
}

// The window pixels that a design-unit area of the picture touches once
// scaled: from the floor of its left and top edges to the ceiling of its right
// and bottom edges. A control's rectangle scales its width and height down on
// their own, so at sizes other than "large" the picture's button reaches a
// pixel or two past the rectangle's right and bottom; what covers a button of
// the picture covers this.
Rect coverOf(Edges design, double scale) {
  // A product that lands a hair above a whole number is that number.
  auto up = [scale](int32_t v) { return static_cast<int32_t>(std::ceil(v * scale - 1e-9)); };
  auto down = [scale](int32_t v) { return static_cast<int32_t>(std::floor(v * scale + 1e-9)); };
  const int32_t x = down(design.left), y = down(design.top);
  return Rect{x, y, up(design.right) - x, up(design.bottom) - y};
}

}  // namespace

Rect sculptedCoverFor(const FaceLayout& layout, int id) {
  const Rect control = switcherControlBoundsFor(layout, id);
  const Rect cover = coverOf(sculptedBounds(layout.theme, id), layout.scale);
  if (cover.width <= 0 || cover.height <= 0) return control;
  return cover;
}

Rect statusBandCoverFor(const FaceLayout& layout) { return coverOf(statusBand(layout.theme, 1.0), layout.scale); }

bool statusBandShown(const FaceState& st) {
  if (st.busy || st.mode.empty() || st.mode == "base" || st.mode == "usb") return true;
  for (std::string_view word : {"실패", "필요", "다르거나", "미확인", "중단"}) {
    if (st.status.find(word) != std::string::npos) return true;
  }
  return false;
}

void paintSculptedOverlay(std::vector<uint8_t>& pixels, int32_t w, int32_t h, const FaceLayout& layout,
                          const FaceState& state, SculptedOverlayCache& cache, SculptedInkLayer* ink) {
  const SculptedOverlayKey key{layout.theme, state.mode,   state.status,         w,         h,
                               layout.scale, state.locked, layout.closeDisabled, state.busy};
  const std::vector<uint8_t>& overlay = sculptedOverlay(cache, key, ink);
  fillAndCompose(pixels, w, h, sculptedCoverFor(layout, kLockControl), &overlay);
  if (layout.closeDisabled) fillAndCompose(pixels, w, h, sculptedCoverFor(layout, kCloseControl), nullptr);
  if (statusBandShown(state)) fillAndCompose(pixels, w, h, statusBandCoverFor(layout), &overlay);
}

void hideRasterCloseButton(std::vector<uint8_t>& pixels, int32_t w, int32_t h, const FaceLayout& layout) {
  const Rect r = switcherControlBoundsFor(layout, kCloseControl);
  if (r.x < 0 || r.y < 0 || r.x + r.width > w || r.y + r.height > h) return;
  if (w < 0 || h < 0 || pixels.size() < offsetOf(w, 0, h)) return;
  for (int32_t y = r.y; y < r.y + r.height; ++y) {
    for (int32_t x = r.x; x < r.x + r.width; ++x) {
      uint8_t* p = &pixels[offsetOf(w, x, y)];
      for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(p[c] * 58 / 100);
    }
  }
}

Face composeSwitcherFace(const ThemeSurfaceSet& surfaces, const FaceLayout& layout, const FaceState& state,
                         FaceCaches caches) {
  Face face;
  const std::shared_ptr<const ThemeRaster> raster = rasterForMode(surfaces, state.mode);
  const Size size = switcherDimensionsFor(layout);
  if (!raster || size.width <= 0 || size.height <= 0) return face;
  face.width = size.width;
  face.height = size.height;
  face.pixels.assign(offsetOf(size.width, 0, size.height), 0);
  const std::vector<uint8_t>& smooth = smoothThemePixels(caches.memo, raster, size.width, size.height);
  std::copy_n(smooth.begin(), std::min(smooth.size(), face.pixels.size()), face.pixels.begin());
  if (isIntegratedTheme(layout.theme) && !layout.earset) {
    paintSculptedOverlay(face.pixels, size.width, size.height, layout, state, caches.overlay, caches.ink);
  } else if (layout.closeDisabled) {
    hideRasterCloseButton(face.pixels, size.width, size.height, layout);
  }
  return face;
}

}  // namespace tonvari::switcher
