#pragma once
// The switcher's face: the premultiplied BGRA picture of the window size that
// the window hands to the system, composed from the theme's surface set and
// the state the face shows. Portable and pure apart from its caches.

#include <cstdint>
#include <string>
#include <vector>

#include "switcher/geometry.h"
#include "switcher/overlay.h"
#include "switcher/theme_raster.h"
#include "switcher/theme_resample.h"
#include "switcher/theme_surfaces.h"

namespace tonvari::switcher {

// What of the switcher's state the face shows.
struct FaceState {
  std::string mode;    // current mode
  std::string status;  // the status label's text
  bool busy = false;
  bool locked = false;  // SwitcherPositionLocked
};

// The caches a composition may use and refill.
struct FaceCaches {
  ThemeMemo& memo;
  SculptedOverlayCache& overlay;
  SculptedInkLayer* ink = nullptr;  // none: the overlay has plates only
};

struct Face {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;  // premultiplied BGRA, top-down, 4 × width × height bytes
};

// The window pixels that the integrated family's picture of a control (lock,
// close) touches at the layout's size: the control's design edges scaled,
// left and top rounded down, right and bottom rounded up. The state marks
// cover this area, so that no rim of the picture's button shows beside them.
Rect sculptedCoverFor(const FaceLayout& layout, int id);
// The same for the status band.
Rect statusBandCoverFor(const FaceLayout& layout);

// Whether the status band of the integrated family is drawn over the raster:
// while busy, for the modes "", "base" and "usb", and for status texts with
// "실패", "필요", "다르거나", "미확인" or "중단".
bool statusBandShown(const FaceState& state);

// The face: the raster for the mode resampled to the window size of `layout`,
// then, for the integrated family outside the earset layout, the lock plate,
// the dark close area when closing is disabled and the status band as
// statusBandShown says; for every other case the close button at 58 % when
// closing is disabled. An empty face (width 0) when the set has no raster.
Face composeSwitcherFace(const ThemeSurfaceSet& surfaces, const FaceLayout& layout, const FaceState& state,
                         FaceCaches caches);

// Draws into the cache the overlay that composeSwitcherFace will use for this
// layout and state (the integrated family outside the earset layout), so that
// it can be drawn before the pictures are there.
void prepareSculptedOverlay(const FaceLayout& layout, const FaceState& state, SculptedOverlayCache& cache,
                            SculptedInkLayer* ink);

// The state marks alone, on a premultiplied face of w × h pixels.
void paintSculptedOverlay(std::vector<uint8_t>& pixels, int32_t w, int32_t h, const FaceLayout& layout,
                          const FaceState& state, SculptedOverlayCache& cache, SculptedInkLayer* ink);
void hideRasterCloseButton(std::vector<uint8_t>& pixels, int32_t w, int32_t h, const FaceLayout& layout);

// The settings window's theme thumbnail for a picture path: the embedded
// picture (decodeThemeRaster), and for the base picture of the integrated
// family ("assets/themes/<theme>-base.png") the switcher's own first face at
// the picture's size instead, whose status band covers the halves of two
// texts that the composed base picture holds. Straight alpha, as decoded.
Result<ThemeRaster> themeThumbnailRaster(std::string_view path, SculptedInkLayer* ink);

}  // namespace tonvari::switcher
