#pragma once
// The area-averaging resampler of the theme pictures (alpha-weighted, into
// premultiplied BGRA), its straight-alpha form, the pieces an integrated
// face's scaling is made of, and the memo of the last resample. Nothing here
// keeps state of its own but the memo, which its owner holds: pieces of one
// picture may be scaled side by side on helper threads.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "switcher/theme_raster.h"

namespace tonvari::switcher {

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

// ---- pieces of a straight-alpha resize ------------------------------------------
// Each writes only the pixels it names into `out`, a raster of the target
// size, with the very values resizeIntegratedRaster gives them.

// Target columns [first, end).
struct ColumnRange {
  int32_t first = 0, end = 0;
};
// The target columns of a resize of a `source`-wide picture to `width` whose
// source spans reach across column `join`: the columns before them take only
// source columns left of the join, those after only columns right of it.
ColumnRange mixedColumns(int32_t source, int32_t width, int32_t join);
// The columns [from, to) of every row of `source` into `target`, a raster of
// the same size; nothing when the sizes differ.
void copyColumns(const ThemeRaster& source, ThemeRaster& target, int32_t from, int32_t to);
// The target columns `columns` of the rows [firstRow, endRow) of `src`
// resized to `out`'s size.
void resizeRectInto(const ThemeRaster& src, ThemeRaster& out, ColumnRange columns, int32_t firstRow, int32_t endRow);
// The columns [j0, j1) of every row, the rows shared out in `bands` bands
// worked on side by side.
void resizeColumnsInto(const ThemeRaster& src, ThemeRaster& out, int32_t j0, int32_t j1, size_t bands);
// The columns `mixed` of a scaled integrated base face, whose source spans
// reach across the join: averaged, into `out`, from a strip of the base
// holding just the source columns they read, left of the join the headset
// picture's and from it on the speaker picture's. The two pictures are of one
// size.
void fillJoinColumns(const ThemeRaster& headset, const ThemeRaster& speaker, int32_t join, ColumnRange mixed,
                     ThemeRaster& out);

// ---- the memo --------------------------------------------------------------------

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

}  // namespace tonvari::switcher
