/*
 * Scales BGRA theme pictures by area averaging: each target pixel is the mean of the source
 * rectangle it covers, taken over premultiplied colour so that transparent pixels do not tint the
 * result. Column and row weights are worked out as spans, and lookup tables replace the divisions
 * by 255 and by alpha. resampleTheme gives premultiplied pixels, which the memo keeps for repeated
 * requests; the resize functions turn them back to straight alpha. A base joined from two pictures
 * can be made in pieces: each side by its columns, then the columns across the join from a strip
 * of both.
 */
#include "switcher/theme_resample.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "support/parallel.h"

namespace tonvari::switcher {
namespace {

// Rounds half away from zero and clamps to 0..255. For the values that can
// occur (not negative) the fraction is split off by truncation, which is
// exact, instead of calling the library's round.
constexpr uint8_t toByte(double v) {
  // The negated test also catches NaN, which must not reach the integer cast below.
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  // 127.5 splits into 127 and 0.5 and gives 128; 50.2 gives 50.
  const auto whole = static_cast<uint32_t>(v);
  return static_cast<uint8_t>(whole + (v - whole >= 0.5 ? 1 : 0));
}

// (c · a) / 255 for every alpha (rows of 256) and colour byte: the same
// double the straightforward formula computes, looked up instead of divided.
// The three colours of one pixel share its alpha and so one row.
const std::array<double, 256 * 256>& premultiplyTable() {
  // A function-local static is filled once, on the first call, even if several threads arrive
  // together.
  static const std::array<double, 256 * 256> table = [] {
    std::array<double, 256 * 256> t{};
    for (int a = 0; a < 256; ++a) {
      for (int c = 0; c < 256; ++c) t[a * 256 + c] = static_cast<double>(c) * a / 255;
    }
    return t;
  }();
  return table;
}

// Each target column's (or row's) source span: its first source index and
// its weights, which lie in one array for all of them.
struct Spans {
  // For 3 source columns onto 2 targets the step is 1.5, which gives first = {0, 1}, begin = {0,
  // 2, 4} and weights = {1, 0.5, 0.5, 1}.
  std::vector<int32_t> first;
  std::vector<uint32_t> begin;  // into weights; one more entry than targets
  std::vector<double> weights;
  int32_t count(size_t j) const { return static_cast<int32_t>(begin[j + 1] - begin[j]); }
};
// Target j covers the source interval [j · step, (j + 1) · step), and each source index it touches
// is weighted by the length of the overlap. The step must be source / target as a double, computed
// as the reference does, or the two resamplers could differ in a byte.
Spans spans(int32_t target, int32_t source, double step) {
  Spans out;
  out.first.resize(static_cast<size_t>(target));
  out.begin.reserve(static_cast<size_t>(target) + 1);
  // An interval of length step touches at most ⌊step⌋ + 2 source pixels: one of length 1.5 can
  // touch three.
  out.weights.reserve(static_cast<size_t>(target) * (static_cast<size_t>(step) + 2));
  for (int32_t j = 0; j < target; ++j) {
    const double lo = j * step;
    const double hi = (j + 1) * step;
    out.begin.push_back(static_cast<uint32_t>(out.weights.size()));
    const auto first = static_cast<int32_t>(std::floor(lo));
    out.first[static_cast<size_t>(j)] = first;
    const double last = std::ceil(hi);
    // Rounding can push hi a little past the source's end, and its ceiling then one index too far;
    // the second condition keeps the index inside the picture.
    for (int32_t v = first; v < last && v < source; ++v) {
      out.weights.push_back(std::min(hi, static_cast<double>(v + 1)) - std::max(lo, static_cast<double>(v)));
    }
  }
  // The closing entry lets count() work for the last target as for the others.
  out.begin.push_back(static_cast<uint32_t>(out.weights.size()));
  return out;
}

bool sameSize(const ThemeRaster& r, int32_t w, int32_t h) { return r.Width == w && r.Height == h; }

// toByte((c · a) / 255) for every colour and alpha byte.
// Made by the compiler, as the table of doubles is: a program's first face
// should not wait for 65,536 roundings.
const std::array<uint8_t, 256 * 256>& premultipliedByteTable() {
  // The row is the alpha and the column the colour: colour 200 at alpha 128 is 100.39 and is
  // stored as 100.
  static constexpr std::array<uint8_t, 256 * 256> table = [] {
    std::array<uint8_t, 256 * 256> t{};
    for (int a = 0; a < 256; ++a) {
      for (int c = 0; c < 256; ++c) t[static_cast<size_t>(a * 256 + c)] = toByte(static_cast<double>(c) * a / 255);
    }
    return t;
  }();
  return table;
}

// A picture as the resampler reads it: `width` × `height` pixels, of which
// the columns from x0 on lie in rows of `stride` bytes from `pixels`. A
// strip of a picture is read as the whole picture, as long as only its
// columns are asked for.
struct SourceView {
  const uint8_t* pixels = nullptr;
  size_t stride = 0;
  // These are the size of the whole picture even when only a strip is held, because the scaling
  // step is derived from them.
  int32_t width = 0, height = 0;
  int32_t x0 = 0;
};
SourceView viewOf(const ThemeRaster& r) {
  return SourceView{r.Pixels.data(), static_cast<size_t>(r.Width) * 4, r.Width, r.Height, 0};
}

// The general case of resampleTheme for the target columns [j0, j1) of the
// rows [i0, i1), into `out` (width × height pixels).
void resampleColumns(const SourceView& src, int32_t width, int32_t height, int32_t j0, int32_t j1, const Spans& cols,
                     std::vector<uint8_t>& out, int32_t i0 = 0, int32_t i1 = -1) {
  // A negative end row stands for all rows down to the bottom.
  if (i1 < 0) i1 = height;
  const double sx = static_cast<double>(src.width) / width;
  const double sy = static_cast<double>(src.height) / height;
  const double area = sx * sy;
  // Spans are made for the full height even when only some rows are wanted, so a row gets the same
  // weights whichever band it falls in.
  const Spans rows = spans(height, src.height, sy);
  const std::array<double, 256 * 256>& pm = premultiplyTable();
  const size_t stride = src.stride;
  for (int32_t i = i0; i < i1; ++i) {
    const size_t ri = static_cast<size_t>(i);
    const double* wys = &rows.weights[rows.begin[ri]];
    const int32_t nu = rows.count(ri);
    const uint8_t* top = src.pixels + static_cast<size_t>(rows.first[ri]) * stride;
    uint8_t* o = out.data() + (ri * static_cast<size_t>(width) + static_cast<size_t>(j0)) * 4;
    for (int32_t j = j0; j < j1; ++j) {
      const size_t cj = static_cast<size_t>(j);
      const double* wxs = &cols.weights[cols.begin[cj]];
      const int32_t nv = cols.count(cj);
      // Span indices count from the whole picture's left edge, so x0 is taken off to find the
      // column in a strip. The strip must therefore reach from the first to the last source column
      // that the targets ask for.
      const uint8_t* left = top + static_cast<size_t>(cols.first[cj] - src.x0) * 4;
      double b = 0, g = 0, r = 0, a = 0;
      for (int32_t du = 0; du < nu; ++du) {
        const double wy = wys[du];
        const uint8_t* p = left + static_cast<size_t>(du) * stride;
        for (int32_t dv = 0; dv < nv; ++dv, p += 4) {
          const unsigned alpha = p[3];
          if (alpha == 0) continue;  // adds exactly zero to every accumulator
          // The product of the weights, the table value and the order of summing match the
          // reference step for step; regrouping them could change the last bit of a double and so
          // a rounded byte.
          const double w = wy * wxs[dv];
          const double* row = &pm[alpha * 256u];
          b += row[p[0]] * w;
          g += row[p[1]] * w;
          r += row[p[2]] * w;
          a += alpha * w;
        }
      }
      // The weights of one target pixel add up to the area, so this division makes the sum a mean.
      // Blue values 255, 0, 0, 0 shrunk from 2 × 2 to one pixel give 255 / 4 = 63.75, stored as
      // 64.
      o[0] = toByte(b / area);
      o[1] = toByte(g / area);
      o[2] = toByte(r / area);
      o[3] = toByte(a / area);
      o += 4;
    }
  }
}

bool usable(const ThemeRaster& src, int32_t width, int32_t height) {
  return width > 0 && height > 0 && src.Width > 0 && src.Height > 0 &&
         src.Pixels.size() >= static_cast<size_t>(src.Width) * static_cast<size_t>(src.Height) * 4;
}

// Negative sizes count as zero and give an empty buffer; otherwise the pixels start as transparent
// black, which callers rely on when they skip pixels.
std::vector<uint8_t> pixelsOf(int32_t width, int32_t height) {
  return std::vector<uint8_t>(static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0)) * 4);
}

// min(255, ⌊(c · 255 + ⌊a / 2⌋) / a⌋) for every alpha a (rows) and colour c.
const std::array<uint8_t, 256 * 256>& unpremultiplyTable() {
  static const std::array<uint8_t, 256 * 256> table = [] {
    std::array<uint8_t, 256 * 256> t{};
    // Row 0 is left at zero, which avoids dividing by zero and turns fully transparent pixels
    // black.
    for (unsigned a = 1; a < 256; ++a) {
      // Adding half the alpha rounds the quotient: 100 at alpha 128 gives (25500 + 64) / 128 =
      // 199. A colour larger than its alpha would exceed 255 and is capped: 200 at alpha 100 gives
      // 510, stored as 255.
      for (unsigned c = 0; c < 256; ++c) t[a * 256 + c] = static_cast<uint8_t>(std::min(255u, (c * 255 + a / 2) / a));
    }
    return t;
  }();
  return table;
}

// Finds the target columns whose spans hold source columns on both sides of the join. With 3
// columns onto 2 and the join at 1, target 0 reads source 0 and 1 and is mixed, while target 1
// starts at the join, so the range is [0, 1).
ColumnRange mixedColumnsOf(const Spans& cols, int32_t width, int32_t join) {
  int32_t firstMixed = width, endMixed = width;
  for (int32_t j = 0; j < width; ++j) {
    const int32_t first = cols.first[static_cast<size_t>(j)];
    const int32_t last = first + cols.count(static_cast<size_t>(j));
    // This test comes before the one that ends the loop, so a join lying exactly between two
    // targets gives an empty range at that column: 4 onto 2 with the join at 2 gives {1, 1}.
    if (last > join && firstMixed == width) firstMixed = j;
    if (first >= join) {
      endMixed = j;
      break;
    }
  }
  // If the join lies at or beyond the source's right edge, both ends stay at width and the range
  // is empty.
  return {firstMixed, std::max(endMixed, firstMixed)};
}

// resizeIntegratedRaster's pixels for the target columns [j0, j1) of the
// rows [i0, i1) of the picture seen through `src`, written into `out`, a
// raster of the target size.
void resizeRectFrom(const SourceView& src, ThemeRaster& out, const Spans& cols, int32_t j0, int32_t j1, int32_t i0,
                    int32_t i1) {
  // Works in two passes over the same rectangle: the first writes premultiplied pixels, the second
  // divides the alpha out in place. Pixels outside the rectangle are left alone, so separate
  // rectangles of one raster can be filled independently.
  const int32_t width = out.Width, height = out.Height;
  if (j0 >= j1 || i0 >= i1 || width <= 0 || height <= 0 || src.width <= 0 || src.height <= 0) return;
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  if (src.width == width && src.height == height) {
    const std::array<uint8_t, 256 * 256>& pb = premultipliedByteTable();
    for (int32_t y = i0; y < i1; ++y) {
      const uint8_t* in = src.pixels + static_cast<size_t>(y) * src.stride + static_cast<size_t>(j0 - src.x0) * 4;
      uint8_t* o = out.Pixels.data() + static_cast<size_t>(y) * rowBytes + static_cast<size_t>(j0) * 4;
      for (int32_t x = j0; x < j1; ++x, in += 4, o += 4) {
        const unsigned alpha = in[3];
        // The target may already hold other pixels, so the zeros have to be written here;
        // resampleTheme can skip them because its buffer starts out zeroed.
        if (alpha == 0) {
          o[0] = o[1] = o[2] = o[3] = 0;
          continue;
        }
        const uint8_t* row = &pb[alpha * 256u];
        o[0] = row[in[0]];
        o[1] = row[in[1]];
        o[2] = row[in[2]];
        o[3] = static_cast<uint8_t>(alpha);
      }
    }
  } else {
    resampleColumns(src, width, height, j0, j1, cols, out.Pixels, i0, i1);
  }
  const std::array<uint8_t, 256 * 256>& table = unpremultiplyTable();
  for (int32_t y = i0; y < i1; ++y) {
    uint8_t* p = out.Pixels.data() + static_cast<size_t>(y) * rowBytes + static_cast<size_t>(j0) * 4;
    for (int32_t x = j0; x < j1; ++x, p += 4) {
      // Alpha itself is already final and only selects the row.
      const uint8_t* row = &table[p[3] * 256u];
      p[0] = row[p[0]];
      p[1] = row[p[1]];
      p[2] = row[p[2]];
    }
  }
}

}  // namespace

// The result is premultiplied. A source that is empty or holds too few pixels gives an all-zero
// buffer of the target size.
std::vector<uint8_t> resampleTheme(const ThemeRaster& src, int32_t width, int32_t height) {
  std::vector<uint8_t> out = pixelsOf(width, height);
  if (!usable(src, width, height)) return out;
  if (src.Width == width && src.Height == height) {
    // One source pixel a target pixel, each with weight 1: the average is
    // the premultiplied pixel itself.
    const std::array<uint8_t, 256 * 256>& pb = premultipliedByteTable();
    for (size_t i = 0; i < out.size(); i += 4) {
      const unsigned alpha = src.Pixels[i + 3];
      if (alpha == 0) continue;
      const uint8_t* row = &pb[alpha * 256u];
      out[i] = row[src.Pixels[i]];
      out[i + 1] = row[src.Pixels[i + 1]];
      out[i + 2] = row[src.Pixels[i + 2]];
      out[i + 3] = static_cast<uint8_t>(alpha);
    }
    return out;
  }
  const Spans cols = spans(width, src.Width, static_cast<double>(src.Width) / width);
  resampleColumns(viewOf(src), width, height, 0, width, cols, out);
  return out;
}

// The plain formula without tables or prepared spans, against which the tests compare
// resampleTheme byte for byte. A change to the arithmetic of one has to be made in the other.
std::vector<uint8_t> resampleThemeReference(const ThemeRaster& src, int32_t width, int32_t height) {
  std::vector<uint8_t> out(static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0)) * 4);
  if (width <= 0 || height <= 0 || src.Width <= 0 || src.Height <= 0) return out;
  const double sx = static_cast<double>(src.Width) / width;
  const double sy = static_cast<double>(src.Height) / height;
  for (int32_t i = 0; i < height; ++i) {
    for (int32_t j = 0; j < width; ++j) {
      double acc[4] = {0, 0, 0, 0};
      for (int32_t u = static_cast<int32_t>(std::floor(i * sy)); u < std::ceil((i + 1) * sy) && u < src.Height; ++u) {
        const double wy = std::min((i + 1) * sy, static_cast<double>(u + 1)) - std::max(i * sy, static_cast<double>(u));
        for (int32_t v = static_cast<int32_t>(std::floor(j * sx)); v < std::ceil((j + 1) * sx) && v < src.Width; ++v) {
          const double wx = std::min((j + 1) * sx, static_cast<double>(v + 1)) -
                            std::max(j * sx, static_cast<double>(v));
          const double w = wy * wx;
          const uint8_t* p =
              &src.Pixels[(static_cast<size_t>(u) * static_cast<size_t>(src.Width) + static_cast<size_t>(v)) * 4];
          const double a = p[3];
          for (int c = 0; c < 3; ++c) acc[c] += static_cast<double>(p[c]) * a / 255 * w;
          acc[3] += a * w;
        }
      }
      uint8_t* o = &out[(static_cast<size_t>(i) * static_cast<size_t>(width) + static_cast<size_t>(j)) * 4];
      for (int c = 0; c < 4; ++c) o[c] = toByte(acc[c] / (sx * sy));
    }
  }
  return out;
}

// Works in place on whole pixels; up to three bytes left over at the end are not touched.
void unpremultiplyPixels(std::vector<uint8_t>& px) {
  const std::array<uint8_t, 256 * 256>& table = unpremultiplyTable();
  for (size_t i = 0; i + 3 < px.size(); i += 4) {
    const uint8_t* row = &table[px[i + 3] * 256u];  // the row of alpha 0 is all zero
    px[i] = row[px[i]];
    px[i + 1] = row[px[i + 1]];
    px[i + 2] = row[px[i + 2]];
  }
}

// Source is the picture's width and join a source column, while the range returned counts target
// columns. The width is a divisor and must be positive.
ColumnRange mixedColumns(int32_t source, int32_t width, int32_t join) {
  return mixedColumnsOf(spans(width, source, static_cast<double>(source) / width), width, join);
}

void copyColumns(const ThemeRaster& source, ThemeRaster& target, int32_t from, int32_t to) {
  // Columns are copied without scaling, so the call does nothing unless both rasters have the same
  // size.
  if (from >= to || !sameSize(source, target.Width, target.Height)) return;
  const size_t rowBytes = static_cast<size_t>(target.Width) * 4;
  for (int32_t y = 0; y < target.Height; ++y) {
    const size_t at = static_cast<size_t>(y) * rowBytes + static_cast<size_t>(from) * 4;
    std::copy_n(source.Pixels.begin() + static_cast<ptrdiff_t>(at), static_cast<size_t>(to - from) * 4,
                target.Pixels.begin() + static_cast<ptrdiff_t>(at));
  }
}

// Fills only the given rectangle of a raster already allocated at the target size, with both
// ranges excluding their end.
void resizeRectInto(const ThemeRaster& src, ThemeRaster& out, ColumnRange columns, int32_t firstRow, int32_t endRow) {
  if (src.Width <= 0) return;
  const Spans cols = spans(out.Width, src.Width, static_cast<double>(src.Width) / out.Width);
  resizeRectFrom(viewOf(src), out, cols, columns.first, columns.end, firstRow, endRow);
}

void resizeColumnsInto(const ThemeRaster& src, ThemeRaster& out, int32_t j0, int32_t j1, size_t bands) {
  if (j0 >= j1 || !usable(src, out.Width, out.Height)) return;
  const Spans cols = spans(out.Width, src.Width, static_cast<double>(src.Width) / out.Width);
  const int32_t h = out.Height;
  // The check above guarantees at least one row, so the bounds are in order, and no band is left
  // without rows.
  bands = std::clamp<size_t>(bands, 1, static_cast<size_t>(h));
  parallelFor(bands, ParallelOptions{}, [&](size_t b) {
    // Each band ends where the next begins, so no row is missed or written twice: 207 rows in 4
    // bands split at 51, 103 and 155. The 64-bit product keeps the multiplication from
    // overflowing.
    const auto i0 = static_cast<int32_t>(static_cast<int64_t>(h) * static_cast<int64_t>(b) /
                                         static_cast<int64_t>(bands));
    const auto i1 = static_cast<int32_t>(static_cast<int64_t>(h) * static_cast<int64_t>(b + 1) /
                                         static_cast<int64_t>(bands));
    resizeRectFrom(viewOf(src), out, cols, j0, j1, i0, i1);
  });
}

// A mixed column must be averaged from source pixels of both pictures, which two finished, rounded
// columns can no longer provide. So the needed source columns are composed into a strip, and only
// that strip is scaled.
void fillJoinColumns(const ThemeRaster& headset, const ThemeRaster& speaker, int32_t join, ColumnRange mixed,
                     ThemeRaster& out) {
  // An empty range may start at width itself, which would index past the spans below.
  if (mixed.first >= mixed.end || !usable(headset, out.Width, out.Height) ||
      !sameSize(speaker, headset.Width, headset.Height)) {
    return;
  }
  const Spans cols = spans(out.Width, headset.Width, static_cast<double>(headset.Width) / out.Width);
  // Spans start further right as the target column grows, so the first mixed column has the
  // leftmost source column.
  const int32_t s0 = cols.first[static_cast<size_t>(mixed.first)];
  int32_t s1 = s0;
  for (int32_t j = mixed.first; j < mixed.end; ++j) {
    s1 = std::max(s1, cols.first[static_cast<size_t>(j)] + cols.count(static_cast<size_t>(j)));
  }
  s1 = std::min(s1, headset.Width);
  const auto n = static_cast<size_t>(s1 - s0);
  std::vector<uint8_t> strip(n * static_cast<size_t>(headset.Height) * 4);
  const size_t stride = static_cast<size_t>(headset.Width) * 4;
  for (int32_t y = 0; y < headset.Height; ++y) {
    for (int32_t x = s0; x < s1; ++x) {
      // The join column itself belongs to the speaker picture.
      const ThemeRaster& from = x < join ? headset : speaker;
      const size_t at = static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4;
      std::copy_n(
          from.Pixels.begin() + static_cast<ptrdiff_t>(at), 4,
          strip.begin() + static_cast<ptrdiff_t>((static_cast<size_t>(y) * n + static_cast<size_t>(x - s0)) * 4));
    }
  }
  // The view keeps the full picture's width and gives s0 as its first column, so the weights are
  // those of scaling the whole composed picture.
  const SourceView view{strip.data(), n * 4, headset.Width, headset.Height, s0};
  resizeRectFrom(view, out, cols, mixed.first, mixed.end, 0, out.Height);
}

// Straight alpha goes in and comes out, but the way through premultiplied bytes loses precision:
// colour 200 at alpha 128 becomes 100 and returns as 199.
ThemeRaster resizeIntegratedRaster(const ThemeRaster& raster, int32_t width, int32_t height) {
  ThemeRaster out = makeThemeRaster(width, height);
  out.Pixels = resampleTheme(raster, width, height);
  unpremultiplyPixels(out.Pixels);
  return out;
}

// Compares the raster by identity, so an equal copy in another object is computed again. The
// returned reference points into the memo, and its contents change with the next request for
// another raster or size, or with clear().
const std::vector<uint8_t>& smoothThemePixels(ThemeMemo& memo, const std::shared_ptr<const ThemeRaster>& raster,
                                              int32_t width, int32_t height) {
  // The memo holds the raster, so that its identity cannot be reused.
  if (memo.raster && memo.raster == raster && memo.width == width && memo.height == height) return memo.pixels;
  // A null raster never counts as a hit and leaves the pixels empty.
  memo.pixels = raster ? resampleTheme(*raster, width, height) : std::vector<uint8_t>();
  memo.raster = raster;
  memo.width = width;
  memo.height = height;
  ++memo.computations;
  return memo.pixels;
}

// Dropping the raster makes the next request compute afresh; the count of computations runs on.
void ThemeMemo::clear() {
  raster.reset();
  pixels.clear();
  pixels.shrink_to_fit();
  width = height = 0;
}

}  // namespace tonvari::switcher
