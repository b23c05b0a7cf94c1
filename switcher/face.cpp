#include "switcher/face.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "switcher/theme_decode.h"

namespace tonvari::switcher {
namespace {

// The dark fill under the overlay's regions (blue, green, red).
constexpr uint8_t kFill[3] = {0x16, 0x17, 0x18};

size_t offsetOf(int32_t w, int32_t x, int32_t y) {
  return (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4;
}

// The dark fill's coverage of pixel (x, y) in 0..255: a rectangle whose
// corners are rounded with `radius` (a stadium when the radius is half its
// height), edges antialiased from the distance of the pixel's centre to the
// corner's circle. Pixels away from the corners are covered whole.
uint8_t roundedCoverage(Rect r, double radius, int32_t x, int32_t y) {
  if (radius <= 0) return 255;
  const double px = x + 0.5, py = y + 0.5;
  const double left = r.x + radius, right = r.x + r.width - radius;
  const double top = r.y + radius, bottom = r.y + r.height - radius;
  const double dx = px < left ? left - px : px > right ? px - right : 0;
  const double dy = py < top ? top - py : py > bottom ? py - bottom : 0;
  if (dx == 0 || dy == 0) return 255;
  const double c = radius - std::sqrt(dx * dx + dy * dy) + 0.5;
  if (c >= 1) return 255;
  if (c <= 0) return 0;
  return static_cast<uint8_t>(c * 255 + 0.5);
}

// Sets every pixel of `r` inside the window to the dark fill and composes the
// overlay's pixel over it (none: the fill alone); alpha becomes 255. With a
// radius the fill's corners are rounded: outside them the face shows the
// picture's background instead, taken from the pixel mirrored across the
// nearer side edge of `r` (the frame right beside the button), so that
// neither a square corner of the fill nor the picture's own button shows
// there; the overlay is composed over that as well.
void fillAndCompose(std::vector<uint8_t>& px, int32_t w, int32_t h, Rect r, const std::vector<uint8_t>* overlay,
                    double radius = 0) {
  if (px.size() < offsetOf(w, 0, h)) return;
  const bool withOverlay = overlay != nullptr && overlay->size() >= offsetOf(w, 0, h);
  for (int32_t y = std::max(r.y, 0); y < std::min(r.y + r.height, h); ++y) {
    for (int32_t x = std::max(r.x, 0); x < std::min(r.x + r.width, w); ++x) {
      const size_t i = offsetOf(w, x, y);
      unsigned under[4] = {kFill[0], kFill[1], kFill[2], 255};
      if (const unsigned cov = roundedCoverage(r, radius, x, y); cov < 255) {
        const bool leftHalf = 2 * (x - r.x) < r.width;
        const int32_t mx = std::clamp(leftHalf ? 2 * r.x - 1 - x : 2 * (r.x + r.width) - 1 - x, 0, w - 1);
        const uint8_t* bg = &px[offsetOf(w, mx, y)];
        for (size_t c = 0; c < 4; ++c) under[c] = (under[c] * cov + bg[c] * (255 - cov) + 127) / 255;
      }
      const unsigned a = withOverlay ? (*overlay)[i + 3] : 0;
      for (size_t c = 0; c < 3; ++c) {
        const unsigned o = withOverlay ? (*overlay)[i + c] : 0;
        px[i + c] = static_cast<uint8_t>(under[c] * (255 - a) / 255 + o);
      }
      px[i + 3] = static_cast<uint8_t>(under[3] * (255 - a) / 255 + a);
    }
  }
}

// The window pixels that a design-unit area of the picture touches once
// scaled: from the floor of its left and top edges to the ceiling of its right
// and bottom edges, at the ratios the picture is actually scaled by (window
// size over picture size, which differ a little from the nominal scale). A
// control's rectangle scales its width and height down on their own, so at
// sizes other than "large" the picture's button reaches a pixel or two past
// the rectangle; what covers a button of the picture covers this.
Rect coverOf(Edges design, const FaceLayout& layout) {
  const Size win = switcherDimensionsFor(layout);
  const double sx = win.width / 620.0, sy = win.height / 207.0;
  // A product that lands a hair above a whole number is that number.
  auto up = [](int32_t v, double k) { return static_cast<int32_t>(std::ceil(v * k - 1e-9)); };
  auto down = [](int32_t v, double k) { return static_cast<int32_t>(std::floor(v * k + 1e-9)); };
  const int32_t x = down(design.left, sx), y = down(design.top, sy);
  return Rect{x, y, up(design.right, sx) - x, up(design.bottom, sy) - y};
}

// The lock fill's corner radius: the plate's own (7 design units) and the
// plate's inset from the control's edge (1 unit), so that the fill's corners
// run round the plate's.
double lockFillRadius(double scale) { return 8 * scale; }

}  // namespace

Rect sculptedCoverFor(const FaceLayout& layout, int id) {
  const Rect control = switcherControlBoundsFor(layout, id);
  const Rect cover = coverOf(sculptedBounds(layout.theme, id), layout);
  if (cover.width <= 0 || cover.height <= 0) return control;
  return cover;
}

Rect statusBandCoverFor(const FaceLayout& layout) { return coverOf(statusBand(layout.theme, 1.0), layout); }

bool statusBandShown(const FaceState& st) {
  if (st.busy || st.mode.empty() || st.mode == "base" || st.mode == "usb") return true;
  for (std::string_view word : {"실패", "필요", "다르거나", "미확인", "중단"}) {
    if (st.status.find(word) != std::string::npos) return true;
  }
  return false;
}

namespace {

SculptedOverlayKey overlayKey(int32_t w, int32_t h, const FaceLayout& layout, const FaceState& state) {
  return SculptedOverlayKey{layout.theme, state.mode,   state.status,         w,         h,
                            layout.scale, state.locked, layout.closeDisabled, state.busy};
}

}  // namespace

void prepareSculptedOverlay(const FaceLayout& layout, const FaceState& state, SculptedOverlayCache& cache,
                            SculptedInkLayer* ink) {
  if (!isIntegratedTheme(layout.theme) || layout.earset) return;
  const Size size = switcherDimensionsFor(layout);
  if (size.width <= 0 || size.height <= 0) return;
  (void)sculptedOverlay(cache, overlayKey(size.width, size.height, layout, state), ink);
}

void paintSculptedOverlay(std::vector<uint8_t>& pixels, int32_t w, int32_t h, const FaceLayout& layout,
                          const FaceState& state, SculptedOverlayCache& cache, SculptedInkLayer* ink) {
  const std::vector<uint8_t>& overlay = sculptedOverlay(cache, overlayKey(w, h, layout, state), ink);
  fillAndCompose(pixels, w, h, sculptedCoverFor(layout, kLockControl), &overlay, lockFillRadius(layout.scale));
  if (layout.closeDisabled) fillAndCompose(pixels, w, h, sculptedCoverFor(layout, kCloseControl), nullptr);
  if (statusBandShown(state)) {
    const Rect band = statusBandCoverFor(layout);
    fillAndCompose(pixels, w, h, band, &overlay, band.height / 2.0);
  }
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

Result<ThemeRaster> themeThumbnailRaster(std::string_view path, SculptedInkLayer* ink) {
  Result<ThemeRaster> picture = decodeThemeRaster(path);
  if (!picture.ok()) return picture;
  constexpr std::string_view kFolder = "assets/themes/", kBase = "-base.png";
  if (!path.starts_with(kFolder) || !path.ends_with(kBase)) return picture;
  const std::string theme(path.substr(kFolder.size(), path.size() - kFolder.size() - kBase.size()));
  if (!isIntegratedTheme(theme)) return picture;
  // The face at scale 1 is the picture's size: the band is drawn on it as
  // on the switcher's face as it starts (no mode known, "READY").
  const FaceLayout layout{theme, 1.0, false, false};
  const Size size = switcherDimensionsFor(layout);
  if (size.width != picture->Width || size.height != picture->Height) return picture;
  ThemeSurfaceSet set;
  set.Theme = theme;
  set.Base = std::make_shared<const ThemeRaster>(std::move(*picture));
  ThemeMemo memo;
  SculptedOverlayCache overlay;
  const Face face = composeSwitcherFace(set, layout, FaceState{"", "READY", false, false},
                                        FaceCaches{memo, overlay, ink});
  if (face.width != size.width || face.height != size.height) return Error("thumbnail face of " + theme + " is empty");
  // Back to straight alpha.
  ThemeRaster out = makeThemeRaster(face.width, face.height);
  for (size_t i = 0; i + 3 < face.pixels.size(); i += 4) {
    const unsigned a = face.pixels[i + 3];
    for (size_t c = 0; c < 3; ++c) {
      out.Pixels[i + c] = a == 0 ? 0 : static_cast<uint8_t>(std::min(255u, (face.pixels[i + c] * 255u + a / 2) / a));
    }
    out.Pixels[i + 3] = static_cast<uint8_t>(a);
  }
  return out;
}

}  // namespace tonvari::switcher
