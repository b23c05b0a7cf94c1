#pragma once
// The pictures a switcher window shows: the theme table's selection, the one
// current surface set of a theme and layout at a window size with its reuse
// rule, made whole or first for one face and completed later, and the alpha
// test that decides which window pixels are solid.
// The calls run on the switcher's window thread, which owns the sets. Making
// a set's rasters shares the decoding and scaling out to a few helper threads
// (support/parallel.h) that have finished when the call returns; nothing
// else ever sees a set.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "support/error.h"
#include "switcher/theme_raster.h"

namespace tonvari::switcher {

// What a surface set still makes its missing rasters from (theme_surfaces.cpp).
struct ThemeSurfaceRest;

// The pictures of one theme and layout at one window size. A set may be made
// in two steps (loadFirstThemeSurfaces, then completeThemeSurfaceSet): until
// it is complete some rasters are missing and `Rest` holds what they are made
// from. Completing fills them in, so the set keeps its identity (and the
// resample memo, which holds a raster, stays valid); the pictures themselves
// never change once made. Its owner (the switcher state) holds it as a
// changeable set and alone completes it.
struct ThemeSurfaceSet {
  std::string Theme;  // the theme name, with "/earset3" in the earset layout
  std::shared_ptr<const ThemeRaster> Base, Speaker, Headset;
  std::shared_ptr<const ThemeRaster> Earset;  // earset layout only
  // Bytes of pixels held: the rasters and, until complete, what Rest keeps.
  int64_t Bytes = 0;
  std::shared_ptr<ThemeSurfaceRest> Rest;
  bool complete() const { return Rest == nullptr; }
};

// The theme table's name for a configured name ("glass-dock" when unknown).
std::string_view themeNameFor(std::string_view configured);

// The raster that a set shows for a current mode: "speaker" and "usb" the
// speaker raster, "headset" the headset raster, "earset" the earset raster
// when the set has one, anything else the base raster.
std::shared_ptr<const ThemeRaster> rasterForMode(const ThemeSurfaceSet& set, std::string_view mode);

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

// Whether `set` is the surface set of a theme and layout at the window size:
// its key matches and, for the integrated family, its rasters have the
// window's size (the plain family's stay at file size and fit every size).
bool themeSurfaceSetFits(const ThemeSurfaceSet* set, std::string_view theme, bool earset, int32_t width,
                         int32_t height);

// Loads the surface set of a theme (the earset layout when `earset`) at the
// window size: `current` itself when it already is that set at that size
// (completed when it was not), else a new complete set, or the error of the
// picture that failed (also logged).
Result<std::shared_ptr<ThemeSurfaceSet>> loadThemeSurfaceSet(const std::shared_ptr<ThemeSurfaceSet>& current,
                                                             std::string_view theme, bool earset, int32_t width,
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
Result<std::shared_ptr<ThemeSurfaceSet>> loadFirstThemeSurfaces(const std::shared_ptr<ThemeSurfaceSet>& current,
                                                                std::string_view theme, bool earset, int32_t width,
                                                                int32_t height, std::string_view mode,
                                                                const std::function<void()>& alongside = {});
// Makes the missing rasters of a set in place; nothing when it is complete.
// A picture that fails is logged and returned as the error; its raster then
// is the base raster, so that the set is complete all the same.
Error completeThemeSurfaceSet(ThemeSurfaceSet& set);

// Whether the window pixel at client coordinates (x, y) is solid (alpha above
// 23) for a mode and window size.
bool themeSurfaceOpaqueAtFor(const ThemeSurfaceSet* set, std::string_view mode, int32_t windowWidth,
                             int32_t windowHeight, int32_t x, int32_t y);

}  // namespace tonvari::switcher
