#pragma once
// Theme pictures: the theme table's selection, decoding the embedded PNG files
// into 32-bit BGRA rasters, composing the integrated family's base face, the
// area-averaging resampler, the one current surface set with its reuse rule,
// and the alpha test that decides which window pixels are solid.
// Everything here runs on the switcher's window thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.h"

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

// What a surface set still makes its missing rasters from (theme_raster.cpp).
struct ThemeSurfaceRest;

// The pictures of one theme and layout at one window size. A set may be made
// in two steps (loadFirstThemeSurfaces, then completeThemeSurfaceSet): until
// it is complete some rasters are missing and `Rest` holds what they are made
// from. Completing fills them in place, so the set keeps its identity (and
// the resample memo, which holds a raster, stays valid); the pictures
// themselves never change once made. Only the window thread completes a set.
struct ThemeSurfaceSet {
  std::string Theme;  // the theme name, with "/earset3" in the earset layout
  mutable std::shared_ptr<const ThemeRaster> Base, Speaker, Headset;
  mutable std::shared_ptr<const ThemeRaster> Earset;  // earset layout only
  // Bytes of pixels held: the rasters and, until complete, what Rest keeps.
  mutable int64_t Bytes = 0;
  mutable std::shared_ptr<ThemeSurfaceRest> Rest;
  bool complete() const { return Rest == nullptr; }
};

// The theme table's name for a configured name ("glass-dock" when unknown).
std::string_view themeNameFor(std::string_view configured);

// The raster that a set shows for a current mode: "speaker" and "usb" the
// speaker raster, "headset" the headset raster, "earset" the earset raster
// when the set has one, anything else the base raster.
std::shared_ptr<const ThemeRaster> rasterForMode(const ThemeSurfaceSet& set, std::string_view mode);

// Decodes a PNG file in memory to a straight-alpha raster.
Result<ThemeRaster> decodePngRaster(std::string_view bytes);
// An embedded picture by path; the integrated family's
// "assets/themes/<theme>-<base|speaker|headset>.png" is composed instead.
Result<ThemeRaster> decodeThemeRaster(std::string_view path);
// The integrated family's face of a state: the speaker and headset files as
// they are; the base is the headset picture with the speaker picture's
// columns from the join column on.
Result<ThemeRaster> composeSculptedTheme(std::string_view theme, std::string_view state);
// The base face joined from the decoded headset and speaker pictures (which
// must have the same size).
Result<ThemeRaster> composeSculptedBase(std::string_view theme, const ThemeRaster& headset, const ThemeRaster& speaker);
// The column where the base face changes from the headset picture (speaker
// button unlit) to the speaker picture (headset button unlit), for a picture
// `width` pixels wide: ⌊width / 2⌋ when that lies between the speaker button's
// right edge and the headset button's left edge, else the headset button's
// left edge, so that neither lit button shows on the base.
int32_t sculptedJoinColumn(std::string_view theme, int32_t width);

// Area-averaging resample to width × height with alpha weighting. The result
// is premultiplied BGRA.
std::vector<uint8_t> resampleTheme(const ThemeRaster& raster, int32_t width, int32_t height);
// The same without any precomputation: the plain transcription of the
// algorithm, kept for the benchmark and as the tests' reference.
std::vector<uint8_t> resampleThemeReference(const ThemeRaster& raster, int32_t width, int32_t height);
// Undoes premultiplication in place: colour c at alpha a becomes
// min(255, ⌊(c · 255 + ⌊a / 2⌋) / a⌋); alpha 0 keeps colour 0.
void unpremultiplyPixels(std::vector<uint8_t>& pixels);
// A new straight-alpha raster of the given size.
ThemeRaster resizeIntegratedRaster(const ThemeRaster& raster, int32_t width, int32_t height);

// The earset layout's picture of a state ("base", "speaker", "headset",
// "earset") as its faces are made from it: the picture of about 2170 × 725
// decoded and scaled to 620 × 207. Decoding the large file is most of a first
// face's time, so the program embeds each result as well
// (earsetScaledPath, made by tools/gen/earset_scaled from this function and
// checked against it by the tests) and decodes that instead.
Result<ThemeRaster> scaleEarsetPicture(std::string_view theme, std::string_view state);
// "assets/earset-scaled/earset3-<theme>-<state>.png".
std::string earsetScaledPath(std::string_view theme, std::string_view state);

// The alpha of the raster pixel under window pixel (x, y), or none outside the
// window or without a raster.
std::optional<uint8_t> themeSurfaceAlphaAt(const ThemeSurfaceSet* set, std::string_view mode, int32_t windowWidth,
                                           int32_t windowHeight, int32_t x, int32_t y);

// The last resample, kept so that presenting the same raster at the same size
// again costs no resampling. Owned by the switcher state.
struct ThemeMemo {
  std::shared_ptr<const ThemeRaster> raster;
  int32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;
  int64_t computations = 0;  // how often it had to resample
  // Bytes held by the memo's pixels.
  int64_t bytes() const { return static_cast<int64_t>(pixels.capacity()); }
  void clear();
};
// resampleTheme through the memo. The array belongs to the memo: callers copy
// from it, never write.
const std::vector<uint8_t>& smoothThemePixels(ThemeMemo& memo, const std::shared_ptr<const ThemeRaster>& raster,
                                              int32_t width, int32_t height);

// Whether `set` is the surface set of a theme and layout at the window size:
// its key matches and, for the integrated family, its rasters have the
// window's size (the plain family's stay at file size and fit every size).
bool themeSurfaceSetFits(const ThemeSurfaceSet* set, std::string_view theme, bool earset, int32_t width,
                         int32_t height);

// Loads the surface set of a theme (the earset layout when `earset`) at the
// window size: `current` itself when it already is that set at that size
// (completed when it was not), else a new complete set, or the error of the
// picture that failed (also logged).
Result<std::shared_ptr<const ThemeSurfaceSet>> loadThemeSurfaceSet(
    const std::shared_ptr<const ThemeSurfaceSet>& current, std::string_view theme, bool earset, int32_t width,
    int32_t height);
// The same, but a new set is made only as far as the face of `mode` needs
// (rasterForMode(set, mode) is there; for the integrated family's base that
// is the half of each picture that the base shows): the first face is ready
// as soon as possible, and completeThemeSurfaceSet makes the rest. The
// rasters are the very pixels a complete load makes. `alongside`, when
// given, runs once on the calling thread: for the integrated family outside
// the earset layout while the pictures are made, as soon as this thread has
// no more of that work to take or would wait for it, else after them; also
// when the set is there already or cannot be made.
Result<std::shared_ptr<const ThemeSurfaceSet>> loadFirstThemeSurfaces(
    const std::shared_ptr<const ThemeSurfaceSet>& current, std::string_view theme, bool earset, int32_t width,
    int32_t height, std::string_view mode, const std::function<void()>& alongside = {});
// Makes the missing rasters of a set in place; nothing when it is complete.
// A picture that fails is logged and returned as the error; its raster then
// is the base raster, so that the set is complete all the same.
Error completeThemeSurfaceSet(const ThemeSurfaceSet& set);

// Whether the window pixel at client coordinates (x, y) is solid (alpha above
// 23) for a mode and window size.
bool themeSurfaceOpaqueAtFor(const ThemeSurfaceSet* set, std::string_view mode, int32_t windowWidth,
                             int32_t windowHeight, int32_t x, int32_t y);

}  // namespace tonvari::switcher
