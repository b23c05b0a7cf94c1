#include "switcher/face.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "switcher/theme_decode.h"

namespace tonvari::switcher {
namespace {

using Px = std::array<uint8_t, 4>;

// Reads one pixel in the order blue, green, red, alpha. With w = 483 the pixel (2, 1) starts at
// byte (483 + 2) × 4 = 1940. The caller must keep x and y inside the picture, as nothing is
// checked here.
Px at(const std::vector<uint8_t>& px, int32_t w, int32_t x, int32_t y) {
  const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4;
  return Px{px[i], px[i + 1], px[i + 2], px[i + 3]};
}

struct Loaded {
  FaceLayout layout;
  Size size;
  std::shared_ptr<ThemeSurfaceSet> set;
};
Loaded load(std::string theme, double scale, bool earset, bool closeDisabled) {
  Loaded l{FaceLayout{theme, scale, earset, closeDisabled}, {}, nullptr};
  l.size = switcherDimensionsFor(l.layout);
  Result<std::shared_ptr<ThemeSurfaceSet>> r = loadThemeSurfaceSet(nullptr, theme, earset, l.size.width, l.size.height);
  EXPECT_TRUE(r.ok());
  if (r.ok()) l.set = *r;
  return l;
}

// Each call starts from empty caches, so no face depends on one composed earlier. Without an ink
// layer the overlay is plates alone, which lets the tests expect exact fill colours.
Face compose(const Loaded& l, const FaceState& st) {
  ThemeMemo memo;
  SculptedOverlayCache cache;
  return composeSwitcherFace(*l.set, l.layout, st, FaceCaches{memo, cache, nullptr});
}

// Half-open: the right and bottom edges are outside, unlike in switcherControlAtFor, which counts
// them as hits.
bool inRect(const Rect& r, int32_t x, int32_t y) {
  return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

// Whether (x, y) lies in one of the corner squares of side `radius` of `r`.
bool inCorner(const Rect& r, double radius, int32_t x, int32_t y) {
  const bool side = x < r.x + radius || x + 1 > r.x + r.width - radius;
  const bool end = y < r.y + radius || y + 1 > r.y + r.height - radius;
  return inRect(r, x, y) && side && end;
}

// Ink that fills the status line's rectangle, as a line of text would cover part of it.
class BlockInk : public SculptedInkLayer {
 public:
  Result<std::vector<uint8_t>> drawInk(const SculptedInkRequest& q) override {
    std::vector<uint8_t> ink(static_cast<size_t>(q.width) * static_cast<size_t>(q.height) * 4, 0);
    const int32_t mid = (q.statusRect.top + q.statusRect.bottom) / 2;
    for (int32_t y = std::max(mid - 2, 0); y < std::min(mid + 2, q.height); ++y) {
      for (int32_t x = std::max(q.statusRect.left, 0); x < std::min(q.statusRect.right, q.width); ++x) {
        const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(q.width) + static_cast<size_t>(x)) * 4;
        ink[i] = ink[i + 1] = ink[i + 2] = 255;
      }
    }
    return ink;
  }
};

// The settings window's thumbnail of an integrated theme shows the status
// band as the switcher's own first face draws it, not the composed base
// picture's halves of two texts; other pictures are shown as decoded.
TEST(SwitcherFace, ThumbnailCoversTheBandAsTheSwitchersFaceDoes) {
  BlockInk ink;
  for (const char* theme : {"glass-dock", "mecha-core", "gaming-deck", "launcher-gold"}) {
    SCOPED_TRACE(theme);
    const std::string path = std::string("assets/themes/") + theme + "-base.png";
    Result<ThemeRaster> thumb = themeThumbnailRaster(path, &ink);
    Result<ThemeRaster> picture = decodeThemeRaster(path);
    ASSERT_TRUE(thumb.ok() && picture.ok());
    const Loaded l = load(theme, 1.0, false, false);
    ASSERT_EQ(thumb->Width, l.size.width);
    ASSERT_EQ(thumb->Height, l.size.height);
    ThemeMemo memo;
    SculptedOverlayCache cache;
    const Face face = composeSwitcherFace(*l.set, l.layout, FaceState{"", "READY", false, false},
                                          FaceCaches{memo, cache, &ink});
    const Rect band = statusBandCoverFor(l.layout);
    ASSERT_GT(band.width, 0);
    int64_t unlike = 0, baked = 0;
    for (int32_t y = band.y; y < band.y + band.height; ++y) {
      for (int32_t x = band.x; x < band.x + band.width; ++x) {
        const Px f = at(face.pixels, face.width, x, y), t = at(thumb->Pixels, thumb->Width, x, y);
        const Px p = at(picture->Pixels, picture->Width, x, y);
        for (size_t c = 0; c < 3; ++c) {
          const int shown = (t[c] * t[3] + 127) / 255;  // the thumbnail premultiplied, as the face is
          unlike += std::abs(shown - int{f[c]}) > 2;
          baked += std::abs(int{p[c]} - int{f[c]}) > 24;
        }
      }
    }
    EXPECT_EQ(unlike, 0);
    // The picture's own band is another thing altogether (what the thumbnail showed before).
    EXPECT_GT(baked, int64_t{band.width} * band.height / 4);
  }
  for (const char* path : {"assets/themes/premium-light-base.png", "assets/themes/earset3-glass-dock-base.png",
                           "assets/themes/glass-dock-headset.png"}) {
    SCOPED_TRACE(path);
    Result<ThemeRaster> thumb = themeThumbnailRaster(path, &ink);
    Result<ThemeRaster> picture = decodeThemeRaster(path);
    ASSERT_TRUE(thumb.ok() && picture.ok());
    EXPECT_EQ(thumb->Pixels, picture->Pixels);
  }
  EXPECT_FALSE(themeThumbnailRaster("assets/themes/none-base.png", &ink).ok());
}

TEST(SwitcherFace, PlainThemeDarkensOnlyTheCloseButtonWhenClosingIsDisabled) {
  Loaded open = load("premium-light", 0.78, false, false);
  Loaded closed = load("premium-light", 0.78, false, true);
  const FaceState st{"headset", "헤드셋 사용 중", false, false};
  const Face a = compose(open, st);
  const Face b = compose(closed, st);
  ASSERT_EQ(a.width, open.size.width);
  ASSERT_EQ(a.pixels.size(), static_cast<size_t>(a.width) * a.height * 4);

  // closing allowed: the resampled raster as it is
  ThemeMemo memo;
  EXPECT_EQ(a.pixels, smoothThemePixels(memo, rasterForMode(*open.set, "headset"), a.width, a.height));

  const Rect close = switcherControlBoundsFor(closed.layout, kCloseControl);
  ASSERT_GT(close.width, 0);
  int64_t darkened = 0;
  for (int32_t y = 0; y < a.height; ++y) {
    for (int32_t x = 0; x < a.width; ++x) {
      const Px p = at(a.pixels, a.width, x, y), q = at(b.pixels, b.width, x, y);
      if (!inRect(close, x, y)) {
        ASSERT_EQ(p, q) << x << "," << y;
        continue;
      }
      // The division truncates: a channel of 200 becomes 116 and 255 becomes 147. Colours only
      // shrink while alpha stays, so the pixel remains valid as premultiplied.
      for (int c = 0; c < 3; ++c) ASSERT_EQ(q[c], p[c] * 58 / 100) << x << "," << y;
      ASSERT_EQ(q[3], p[3]);
      // A blue value of 0 stays 0 when darkened, so not every pixel has to change. The check below
      // asks for more than half of the area, here 28 × 17 / 2 = 238 pixels.
      darkened += p[0] != q[0];
    }
  }
  EXPECT_GT(darkened, close.width * close.height / 2);

  // the earset layout of an integrated theme darkens instead of composing an overlay
  Loaded ear = load("glass-dock", 0.78, true, true);
  const Face e = compose(ear, st);
  const Rect lock = switcherControlBoundsFor(ear.layout, kLockControl);
  ThemeMemo m2;
  const std::vector<uint8_t>& raw = smoothThemePixels(m2, rasterForMode(*ear.set, "headset"), e.width, e.height);
  // The lock's centre must be the bare raster, which shows that no lock plate was drawn; the close
  // button's centre is checked for the 58 % after it.
  EXPECT_EQ(at(e.pixels, e.width, lock.x + lock.width / 2, lock.y + lock.height / 2),
            at(raw, e.width, lock.x + lock.width / 2, lock.y + lock.height / 2));
  const Rect ec = switcherControlBoundsFor(ear.layout, kCloseControl);
  const Px rc = at(raw, e.width, ec.x + ec.width / 2, ec.y + ec.height / 2);
  const Px fc = at(e.pixels, e.width, ec.x + ec.width / 2, ec.y + ec.height / 2);
  EXPECT_EQ(fc[0], rc[0] * 58 / 100);
}

TEST(SwitcherFace, IntegratedThemeFillsTheCloseAreaAndShowsTheBandByItsRule) {
  Loaded l = load("glass-dock", 0.78, false, true);
  const Rect close = switcherControlBoundsFor(l.layout, kCloseControl);
  const Face f = compose(l, FaceState{"headset", "헤드셋 사용 중", false, false});
  for (int32_t y = close.y; y < close.y + close.height; ++y) {
    for (int32_t x = close.x; x < close.x + close.width; ++x) {
      ASSERT_EQ(at(f.pixels, f.width, x, y), (Px{0x16, 0x17, 0x18, 255})) << x << "," << y;
    }
  }

  // The band's corner is outside the status pill: when the band is shown the
  // fill's rounded end leaves it to the frame beside the band (the picture's
  // pixel mirrored across the band's left edge), and its middle is the
  // plate's; when not shown both are the raster's.
  const Rect band = statusBandCoverFor(l.layout);
  const int32_t bx = band.x, by = band.y, mx = band.x + band.width / 2, my = band.y + band.height / 2;
  ThemeMemo memo;
  struct Case {
    const char* mode;
    const char* status;
    bool busy;
    bool shown;
  };
  const Case cases[] = {
      {"headset", "헤드셋 사용 중", false, false},
      {"speaker", "READY", false, false},
      {"usb", "USB 스피커 사용 중", false, true},
      {"", "READY", false, true},
      {"base", "READY", false, true},
      {"headset", "헤드셋 사용 중", true, true},
      {"headset", "전환 실패", false, true},
      {"speaker", "현재 출력: 장치 설정 확인 필요", false, true},
      {"", "현재 출력이 등록된 모드와 다르거나 중복됩니다", false, true},
      {"headset", "복원 미확인", false, true},
      {"headset", "복원 중단", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " / " + c.status);
    const FaceState st{c.mode, c.status, c.busy, false};
    EXPECT_EQ(statusBandShown(st), c.shown);
    const Face face = compose(l, st);
    const std::vector<uint8_t>& raw = smoothThemePixels(memo, rasterForMode(*l.set, c.mode), face.width, face.height);
    if (c.shown) {
      EXPECT_EQ(at(face.pixels, face.width, bx, by), at(raw, face.width, bx - 1, by));
      EXPECT_NE(at(face.pixels, face.width, mx, my), at(raw, face.width, mx, my));
      EXPECT_EQ(at(face.pixels, face.width, mx, my)[3], 255);
    } else {
      EXPECT_EQ(at(face.pixels, face.width, bx, by), at(raw, face.width, bx, by));
      EXPECT_EQ(at(face.pixels, face.width, mx, my), at(raw, face.width, mx, my));
    }
  }
}

TEST(SwitcherFace, LockPlateAlwaysShowsOnIntegratedFaces) {
  Loaded l = load("mecha-core", 0.55, false, false);
  const Rect lock = switcherControlBoundsFor(l.layout, kLockControl);
  const Face f = compose(l, FaceState{"speaker", "일반 스피커 사용 중", false, true});
  // the lock rectangle is opaque (filled and composed) all over but for its
  // rounded corners, where the picture's frame beside the button shows
  const Rect cover = sculptedCoverFor(l.layout, kLockControl);
  for (int32_t y = lock.y; y < lock.y + lock.height; ++y) {
    for (int32_t x = lock.x; x < lock.x + lock.width; ++x) {
      if (inCorner(cover, 8 * 0.55, x, y)) continue;
      ASSERT_EQ(at(f.pixels, f.width, x, y)[3], 255) << x << "," << y;
    }
  }
  ThemeMemo memo;
  const std::vector<uint8_t>& raw = smoothThemePixels(memo, rasterForMode(*l.set, "speaker"), f.width, f.height);
  EXPECT_EQ(at(f.pixels, f.width, cover.x, cover.y), at(raw, f.width, cover.x - 1, cover.y));
  const int32_t right = cover.x + cover.width - 1, bottom = cover.y + cover.height - 1;
  EXPECT_EQ(at(f.pixels, f.width, right, bottom), at(raw, f.width, right + 1, bottom));
}

TEST(SwitcherFace, NoRasterGivesNoFace) {
  ThemeSurfaceSet empty;
  ThemeMemo memo;
  SculptedOverlayCache cache;
  const Face f = composeSwitcherFace(empty, FaceLayout{"glass-dock", 0.78, false, false}, FaceState{},
                                     FaceCaches{memo, cache, nullptr});
  EXPECT_EQ(f.width, 0);
  EXPECT_TRUE(f.pixels.empty());
}

}  // namespace
}  // namespace tonvari::switcher

namespace tonvari::switcher {
namespace {

// At sizes other than "large" the picture's lock button reaches past the
// lock control's rectangle, whose width and height are scaled down on their
// own. The dark plate must cover all of it: just outside the covered area
// the face shows the frame's background, not a line of the button's rim.
TEST(SwitcherFace, LockPlateLeavesNoRimOfThePicturesButton) {
  for (const char* theme : {"glass-dock", "mecha-core", "gaming-deck", "launcher-gold"}) {
    for (double scale : {0.55, 0.78, 0.9, 1.0}) {
      SCOPED_TRACE(std::string(theme) + " scale " + std::to_string(scale));
      const Loaded l = load(theme, scale, false, false);
      const Face f = compose(l, FaceState{"speaker", "일반 스피커 사용 중", false, false});
      const Rect c = sculptedCoverFor(l.layout, kLockControl);
      const Rect control = switcherControlBoundsFor(l.layout, kLockControl);
      EXPECT_LE(c.x, control.x);
      EXPECT_GE(c.x + c.width, control.x + control.width);
      EXPECT_GE(c.y + c.height, control.y + control.height);
      auto far = [](const Px& a, const Px& b) {
        for (size_t k = 0; k < 3; ++k) {
          if (std::abs(int{a[k]} - int{b[k]}) > 24) return true;
        }
        return false;
      };
      // the row under the plate against the row two further down, the column
      // right of it against the column two further right (unless that is the
      // next button already)
      const Rect settings = sculptedCoverFor(l.layout, kSettingsControl);
      int rim = 0;
      for (int32_t x = c.x; x < c.x + c.width; ++x) {
        const int32_t y = c.y + c.height;
        if (inRect(settings, x, y + 2)) continue;
        rim += far(at(f.pixels, f.width, x, y), at(f.pixels, f.width, x, y + 2));
      }
      for (int32_t y = c.y; y < c.y + c.height; ++y) {
        const int32_t x = c.x + c.width;
        if (!inRect(settings, x + 2, y)) rim += far(at(f.pixels, f.width, x, y), at(f.pixels, f.width, x + 2, y));
        // and the column left of it against the column two further left
        rim += far(at(f.pixels, f.width, c.x - 1, y), at(f.pixels, f.width, c.x - 3, y));
      }
      EXPECT_EQ(rim, 0);
      // and inside it nothing of the picture's button is left: away from the
      // rounded corners no pixel is the picture's, and in the corners what
      // is not the plate is the frame beside the button, mirrored
      ThemeMemo memo;
      const std::vector<uint8_t>& raster = smoothThemePixels(memo, rasterForMode(*l.set, "speaker"), f.width, f.height);
      int shows = 0, rimInCorners = 0;
      for (int32_t y = c.y; y < c.y + c.height; ++y) {
        for (int32_t x = c.x; x < c.x + c.width; ++x) {
          const Px p = at(f.pixels, f.width, x, y);
          if (!inCorner(c, 8 * scale, x, y)) {
            shows += p == at(raster, f.width, x, y);
            continue;
          }
          const int32_t mirror = 2 * (x - c.x) < c.width ? 2 * c.x - 1 - x : 2 * (c.x + c.width) - 1 - x;
          const Px bg = at(raster, f.width, mirror, y);
          // a corner pixel is the frame, the plate (dark, its border grey) or
          // a blend of them; the pictures' rims are bright colours
          const int hi = std::max({int{p[0]}, int{p[1]}, int{p[2]}});
          const int lo = std::min({int{p[0]}, int{p[1]}, int{p[2]}});
          const bool plateLike = hi < 0x60 || hi - lo <= 16;
          rimInCorners += !(plateLike || !far(p, bg));
        }
      }
      EXPECT_EQ(shows, 0);
      EXPECT_EQ(rimInCorners, 0);
      // the four corner pixels themselves are the frame's: no square of fill
      const int32_t right = c.x + c.width - 1, bottom = c.y + c.height - 1;
      EXPECT_EQ(at(f.pixels, f.width, c.x, c.y), at(raster, f.width, c.x - 1, c.y));
      EXPECT_EQ(at(f.pixels, f.width, c.x, bottom), at(raster, f.width, c.x - 1, bottom));
      EXPECT_EQ(at(f.pixels, f.width, right, c.y), at(raster, f.width, right + 1, c.y));
      EXPECT_EQ(at(f.pixels, f.width, right, bottom), at(raster, f.width, right + 1, bottom));
    }
  }
}

}  // namespace
}  // namespace tonvari::switcher
