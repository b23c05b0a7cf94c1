#include "switcher/theme_raster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <functional>
#include <optional>
#include <thread>

#include <stb/stb_image.h>

#include "core/diagnostic_log.h"
#include "config/config.h"
#include "platform/system.h"
#include "support/parallel.h"
#include "support/time.h"
#include "switcher/embedded_assets.h"
#include "switcher/geometry.h"

namespace tonvari::switcher {
namespace {

constexpr std::string_view kThemeFolder = "assets/themes/";
constexpr std::string_view kEarsetSuffix = "/earset3";

// Rounds half away from zero and clamps to 0..255. For the values that can
// occur (not negative) the fraction is split off by truncation, which is
// exact, instead of calling the library's round.
uint8_t toByte(double v) {
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  const auto whole = static_cast<uint32_t>(v);
  return static_cast<uint8_t>(whole + (v - whole >= 0.5 ? 1 : 0));
}

// (c · a) / 255 for every alpha (rows of 256) and colour byte: the same
// double the straightforward formula computes, looked up instead of divided.
// The three colours of one pixel share its alpha and so one row.
const std::array<double, 256 * 256>& premultiplyTable() {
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
  std::vector<int32_t> first;
  std::vector<uint32_t> begin;  // into weights; one more entry than targets
  std::vector<double> weights;
  int32_t count(size_t j) const { return static_cast<int32_t>(begin[j + 1] - begin[j]); }
};
Spans spans(int32_t target, int32_t source, double step) {
  Spans out;
  out.first.resize(static_cast<size_t>(target));
  out.begin.reserve(static_cast<size_t>(target) + 1);
  out.weights.reserve(static_cast<size_t>(target) * (static_cast<size_t>(step) + 2));
  for (int32_t j = 0; j < target; ++j) {
    const double lo = j * step;
    const double hi = (j + 1) * step;
    out.begin.push_back(static_cast<uint32_t>(out.weights.size()));
    const auto first = static_cast<int32_t>(std::floor(lo));
    out.first[static_cast<size_t>(j)] = first;
    const double last = std::ceil(hi);
    for (int32_t v = first; v < last && v < source; ++v) {
      out.weights.push_back(std::min(hi, static_cast<double>(v + 1)) - std::max(lo, static_cast<double>(v)));
    }
  }
  out.begin.push_back(static_cast<uint32_t>(out.weights.size()));
  return out;
}

bool sameSize(const ThemeRaster& r, int32_t w, int32_t h) { return r.Width == w && r.Height == h; }

}  // namespace

ThemeRaster makeThemeRaster(int32_t width, int32_t height) {
  ThemeRaster r;
  r.Width = width;
  r.Height = height;
  r.Pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
  r.Info.Header.Width = width;
  r.Info.Header.Height = -height;
  r.Info.Header.SizeImage = static_cast<uint32_t>(4) * static_cast<uint32_t>(width) * static_cast<uint32_t>(height);
  return r;
}

std::string_view themeNameFor(std::string_view configured) {
  for (const ConfigOption& o : themeOptions) {
    if (o.key == configured) return o.key;
  }
  return themeOptions[0].key;
}

std::shared_ptr<const ThemeRaster> rasterForMode(const ThemeSurfaceSet& set, std::string_view mode) {
  if (mode == "speaker" || mode == "usb") return set.Speaker;
  if (mode == "headset") return set.Headset;
  if (mode == "earset" && set.Earset) return set.Earset;
  return set.Base;
}

// ---- decoding ------------------------------------------------------------------

Result<ThemeRaster> decodePngRaster(std::string_view bytes) {
  int w = 0, h = 0, channels = 0;
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) return Error("png decode: file too large");
  stbi_uc* rgba = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size()),
                                        &w, &h, &channels, 4);
  if (rgba == nullptr) {
    const char* why = stbi_failure_reason();
    return Error(std::string("png decode: ") + (why != nullptr ? why : "unknown error"));
  }
  ThemeRaster r = makeThemeRaster(w, h);
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  uint8_t* out = r.Pixels.data();
  for (size_t i = 0; i < n; ++i) {
    out[4 * i + 0] = rgba[4 * i + 2];
    out[4 * i + 1] = rgba[4 * i + 1];
    out[4 * i + 2] = rgba[4 * i + 0];
    out[4 * i + 3] = rgba[4 * i + 3];
  }
  stbi_image_free(rgba);
  return r;
}

Result<ThemeRaster> decodeThemeRaster(std::string_view path) {
  if (path.starts_with(kThemeFolder) && path.ends_with(".png")) {
    std::string_view stem = path.substr(kThemeFolder.size(), path.size() - kThemeFolder.size() - 4);
    for (std::string_view state : {"base", "speaker", "headset"}) {
      if (stem.size() <= state.size() + 1 || !stem.ends_with(state)) continue;
      std::string_view theme = stem.substr(0, stem.size() - state.size() - 1);
      if (stem[theme.size()] == '-' && isIntegratedTheme(theme)) return composeSculptedTheme(theme, state);
    }
  }
  Result<std::string_view> bytes = embeddedAsset(path);
  if (!bytes.ok()) return bytes.error();
  return decodePngRaster(*bytes);
}

int32_t sculptedJoinColumn(std::string_view theme, int32_t width) {
  // The pictures are drawn in design units; a picture of another width is
  // taken as the same face scaled.
  const double k = static_cast<double>(width) / 620;
  const auto column = [k](int32_t design) { return static_cast<int32_t>(design * k); };
  const int32_t speakerRight = column(sculptedBounds(theme, kSpeakerControl).right);
  const int32_t headsetLeft = column(sculptedBounds(theme, kHeadsetControl).left);
  const int32_t half = width / 2;
  if (half >= speakerRight && half <= headsetLeft) return half;
  return std::clamp(headsetLeft, 0, width);
}

Result<ThemeRaster> composeSculptedBase(std::string_view theme, const ThemeRaster& headset,
                                        const ThemeRaster& speaker) {
  if (!sameSize(speaker, headset.Width, headset.Height)) {
    return Error("integrated pictures of " + std::string(theme) + " differ in size");
  }
  ThemeRaster out = headset;
  const size_t stride = static_cast<size_t>(out.Width) * 4;
  const size_t from = static_cast<size_t>(sculptedJoinColumn(theme, out.Width)) * 4;
  for (int32_t y = 0; y < out.Height; ++y) {
    const size_t row = static_cast<size_t>(y) * stride;
    std::copy(speaker.Pixels.begin() + static_cast<ptrdiff_t>(row + from),
              speaker.Pixels.begin() + static_cast<ptrdiff_t>(row + stride),
              out.Pixels.begin() + static_cast<ptrdiff_t>(row + from));
  }
  return out;
}

namespace {

Result<ThemeRaster> decodeEmbedded(const std::string& path) {
  Result<std::string_view> bytes = embeddedAsset(path);
  if (!bytes.ok()) return bytes.error();
  return decodePngRaster(*bytes);
}

std::string integratedPath(std::string_view theme, std::string_view state) {
  return std::string(kThemeFolder) + "integrated-" + std::string(theme) + "-" + std::string(state) + ".png";
}

}  // namespace

Result<ThemeRaster> composeSculptedTheme(std::string_view theme, std::string_view state) {
  if (state != "base") return decodeEmbedded(integratedPath(theme, state));
  Result<ThemeRaster> headset = decodeEmbedded(integratedPath(theme, "headset"));
  if (!headset.ok()) return headset.error();
  Result<ThemeRaster> speaker = decodeEmbedded(integratedPath(theme, "speaker"));
  if (!speaker.ok()) return speaker.error();
  return composeSculptedBase(theme, *headset, *speaker);
}

// ---- resampling ----------------------------------------------------------------

// toByte((c · a) / 255) for every colour and alpha byte.
const std::array<uint8_t, 256 * 256>& premultipliedByteTable() {
  static const std::array<uint8_t, 256 * 256> table = [] {
    std::array<uint8_t, 256 * 256> t{};
    const std::array<double, 256 * 256>& pm = premultiplyTable();
    for (size_t i = 0; i < t.size(); ++i) t[i] = toByte(pm[i]);
    return t;
  }();
  return table;
}

namespace {

// The general case of resampleTheme for the target columns [j0, j1) of the
// rows [i0, i1), into `out` (width × height pixels).
void resampleColumns(const ThemeRaster& src, int32_t width, int32_t height, int32_t j0, int32_t j1, const Spans& cols,
                     std::vector<uint8_t>& out, int32_t i0 = 0, int32_t i1 = -1) {
  if (i1 < 0) i1 = height;
  const double sx = static_cast<double>(src.Width) / width;
  const double sy = static_cast<double>(src.Height) / height;
  const double area = sx * sy;
  const Spans rows = spans(height, src.Height, sy);
  const std::array<double, 256 * 256>& pm = premultiplyTable();
  const size_t stride = static_cast<size_t>(src.Width) * 4;
  for (int32_t i = i0; i < i1; ++i) {
    const size_t ri = static_cast<size_t>(i);
    const double* wys = &rows.weights[rows.begin[ri]];
    const int32_t nu = rows.count(ri);
    const uint8_t* top = src.Pixels.data() + static_cast<size_t>(rows.first[ri]) * stride;
    uint8_t* o = out.data() + (ri * static_cast<size_t>(width) + static_cast<size_t>(j0)) * 4;
    for (int32_t j = j0; j < j1; ++j) {
      const size_t cj = static_cast<size_t>(j);
      const double* wxs = &cols.weights[cols.begin[cj]];
      const int32_t nv = cols.count(cj);
      const uint8_t* left = top + static_cast<size_t>(cols.first[cj]) * 4;
      double b = 0, g = 0, r = 0, a = 0;
      for (int32_t du = 0; du < nu; ++du) {
        const double wy = wys[du];
        const uint8_t* p = left + static_cast<size_t>(du) * stride;
        for (int32_t dv = 0; dv < nv; ++dv, p += 4) {
          const unsigned alpha = p[3];
          if (alpha == 0) continue;  // adds exactly zero to every accumulator
          const double w = wy * wxs[dv];
          const double* row = &pm[alpha * 256u];
          b += row[p[0]] * w;
          g += row[p[1]] * w;
          r += row[p[2]] * w;
          a += alpha * w;
        }
      }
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

std::vector<uint8_t> pixelsOf(int32_t width, int32_t height) {
  return std::vector<uint8_t>(static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0)) * 4);
}

// min(255, ⌊(c · 255 + ⌊a / 2⌋) / a⌋) for every alpha a (rows) and colour c.
const std::array<uint8_t, 256 * 256>& unpremultiplyTable() {
  static const std::array<uint8_t, 256 * 256> table = [] {
    std::array<uint8_t, 256 * 256> t{};
    for (unsigned a = 1; a < 256; ++a) {
      for (unsigned c = 0; c < 256; ++c) t[a * 256 + c] = static_cast<uint8_t>(std::min(255u, (c * 255 + a / 2) / a));
    }
    return t;
  }();
  return table;
}

}  // namespace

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
  resampleColumns(src, width, height, 0, width, cols, out);
  return out;
}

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

void unpremultiplyPixels(std::vector<uint8_t>& px) {
  const std::array<uint8_t, 256 * 256>& table = unpremultiplyTable();
  for (size_t i = 0; i + 3 < px.size(); i += 4) {
    const uint8_t* row = &table[px[i + 3] * 256u];  // the row of alpha 0 is all zero
    px[i] = row[px[i]];
    px[i + 1] = row[px[i + 1]];
    px[i + 2] = row[px[i + 2]];
  }
}

namespace {

// The target columns [first, end) of a resize of a `source`-wide picture to
// `width` whose source spans reach across column `join`: the columns before
// them take only source columns left of the join, those after only columns
// right of it.
struct ColumnRange {
  int32_t first = 0, end = 0;
};
ColumnRange mixedColumns(const Spans& cols, int32_t width, int32_t join) {
  int32_t firstMixed = width, endMixed = width;
  for (int32_t j = 0; j < width; ++j) {
    const int32_t first = cols.first[static_cast<size_t>(j)];
    const int32_t last = first + cols.count(static_cast<size_t>(j));
    if (last > join && firstMixed == width) firstMixed = j;
    if (first >= join) {
      endMixed = j;
      break;
    }
  }
  return {firstMixed, std::max(endMixed, firstMixed)};
}
ColumnRange mixedColumns(int32_t source, int32_t width, int32_t join) {
  return mixedColumns(spans(width, source, static_cast<double>(source) / width), width, join);
}

// resizeIntegratedRaster's pixels for the target columns [j0, j1) of the
// rows [i0, i1), written into `out`, a raster of the target size.
void resizeRectInto(const ThemeRaster& src, ThemeRaster& out, const Spans& cols, int32_t j0, int32_t j1, int32_t i0,
                    int32_t i1) {
  const int32_t width = out.Width, height = out.Height;
  if (j0 >= j1 || i0 >= i1 || !usable(src, width, height)) return;
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  if (sameSize(src, width, height)) {
    const std::array<uint8_t, 256 * 256>& pb = premultipliedByteTable();
    for (int32_t y = i0; y < i1; ++y) {
      for (int32_t x = j0; x < j1; ++x) {
        const size_t i = static_cast<size_t>(y) * rowBytes + static_cast<size_t>(x) * 4;
        const unsigned alpha = src.Pixels[i + 3];
        uint8_t* o = &out.Pixels[i];
        if (alpha == 0) {
          o[0] = o[1] = o[2] = o[3] = 0;
          continue;
        }
        const uint8_t* row = &pb[alpha * 256u];
        o[0] = row[src.Pixels[i]];
        o[1] = row[src.Pixels[i + 1]];
        o[2] = row[src.Pixels[i + 2]];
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
      const uint8_t* row = &table[p[3] * 256u];
      p[0] = row[p[0]];
      p[1] = row[p[1]];
      p[2] = row[p[2]];
    }
  }
}

// The same for the columns [j0, j1) of every row, the rows shared out in
// `bands` bands worked on side by side.
void resizeColumnsInto(const ThemeRaster& src, ThemeRaster& out, int32_t j0, int32_t j1, size_t bands) {
  if (j0 >= j1 || !usable(src, out.Width, out.Height)) return;
  const Spans cols = spans(out.Width, src.Width, static_cast<double>(src.Width) / out.Width);
  const int32_t h = out.Height;
  bands = std::clamp<size_t>(bands, 1, static_cast<size_t>(h));
  parallelFor(bands, ParallelOptions{}, [&](size_t b) {
    const auto i0 = static_cast<int32_t>(static_cast<int64_t>(h) * static_cast<int64_t>(b) /
                                         static_cast<int64_t>(bands));
    const auto i1 = static_cast<int32_t>(static_cast<int64_t>(h) * static_cast<int64_t>(b + 1) /
                                         static_cast<int64_t>(bands));
    resizeRectInto(src, out, cols, j0, j1, i0, i1);
  });
}

}  // namespace

ThemeRaster resizeSculptedBase(const ThemeRaster& base, int32_t join, const ThemeRaster& headsetScaled,
                               const ThemeRaster& speakerScaled, int32_t width, int32_t height) {
  if (!usable(base, width, height) || !sameSize(headsetScaled, width, height) ||
      !sameSize(speakerScaled, width, height)) {
    return resizeIntegratedRaster(base, width, height);
  }
  ThemeRaster out = makeThemeRaster(width, height);
  const Spans cols = spans(width, base.Width, static_cast<double>(base.Width) / width);
  // A target column whose source columns all lie left of the join is the
  // scaled headset picture's, one whose source columns all lie right of it
  // the scaled speaker picture's; only the columns across the join are
  // averaged from the base itself.
  const auto [firstMixed, endMixed] = mixedColumns(cols, width, join);
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  for (int32_t y = 0; y < height; ++y) {
    const size_t row = static_cast<size_t>(y) * rowBytes;
    const auto left = static_cast<ptrdiff_t>(row + static_cast<size_t>(firstMixed) * 4);
    const auto right = static_cast<ptrdiff_t>(row + static_cast<size_t>(endMixed) * 4);
    std::copy(headsetScaled.Pixels.begin() + static_cast<ptrdiff_t>(row), headsetScaled.Pixels.begin() + left,
              out.Pixels.begin() + static_cast<ptrdiff_t>(row));
    std::copy(speakerScaled.Pixels.begin() + right,
              speakerScaled.Pixels.begin() + static_cast<ptrdiff_t>(row + rowBytes), out.Pixels.begin() + right);
  }
  resizeRectInto(base, out, cols, firstMixed, endMixed, 0, height);
  return out;
}

ThemeRaster resizeIntegratedRaster(const ThemeRaster& raster, int32_t width, int32_t height) {
  ThemeRaster out = makeThemeRaster(width, height);
  out.Pixels = resampleTheme(raster, width, height);
  unpremultiplyPixels(out.Pixels);
  return out;
}

const std::vector<uint8_t>& smoothThemePixels(ThemeMemo& memo, const std::shared_ptr<const ThemeRaster>& raster,
                                              int32_t width, int32_t height) {
  // The memo holds the raster, so that its identity cannot be reused.
  if (memo.raster && memo.raster == raster && memo.width == width && memo.height == height) return memo.pixels;
  memo.pixels = raster ? resampleTheme(*raster, width, height) : std::vector<uint8_t>();
  memo.raster = raster;
  memo.width = width;
  memo.height = height;
  ++memo.computations;
  return memo.pixels;
}

void ThemeMemo::clear() {
  raster.reset();
  pixels.clear();
  pixels.shrink_to_fit();
  width = height = 0;
}

// ---- loading -------------------------------------------------------------------

// What a set that is not complete yet makes its missing rasters from.
struct ThemeSurfaceRest {
  std::string theme;  // without the layout's suffix
  bool earset = false;
  int32_t width = 0, height = 0;
  // The integrated family outside the earset layout: the headset and speaker
  // pictures (decoded, or not yet when Width is 0) and their scaled forms
  // with the columns [from, to) made so far.
  struct Picture {
    ThemeRaster decoded, scaled;
    int32_t from = 0, to = 0;
  };
  std::array<Picture, 2> pictures;  // headset, speaker
  int64_t bytes() const {
    int64_t n = 0;
    for (const Picture& p : pictures) n += static_cast<int64_t>(p.decoded.Pixels.size() + p.scaled.Pixels.size());
    return n;
  }
};

namespace {

constexpr std::array<std::string_view, 4> kStates = {"base", "speaker", "headset", "earset"};

// The raster of a state in a set; the rasters are filled in where the set
// is (they are mutable members).
std::shared_ptr<const ThemeRaster>& slot(const ThemeSurfaceSet& set, std::string_view state) {
  if (state == "speaker") return set.Speaker;
  if (state == "headset") return set.Headset;
  if (state == "earset") return set.Earset;
  return set.Base;
}

// The state whose raster rasterForMode gives for a mode.
std::string_view stateForMode(std::string_view mode, bool earset) {
  if (mode == "speaker" || mode == "usb") return "speaker";
  if (mode == "headset") return "headset";
  if (mode == "earset" && earset) return "earset";
  return "base";
}

// Row bands a picture's scaling is shared out in: as many as the first face
// can use, on machines with the cores for them.
constexpr size_t kScaleBands = 2;

Error loadFailed(std::string_view theme, std::string_view state, const Error& e) {
  core::appendDiagnosticLog("theme.surface load_failed theme=%s state=%s error=%q", theme, state, e.text());
  return e;
}

void recount(const ThemeSurfaceSet& set) {
  int64_t n = 0;
  std::vector<const ThemeRaster*> seen;
  for (std::string_view state : kStates) {
    const ThemeRaster* r = slot(set, state).get();
    if (r == nullptr || std::find(seen.begin(), seen.end(), r) != seen.end()) continue;
    seen.push_back(r);
    n += static_cast<int64_t>(r->Pixels.size());
  }
  if (set.Rest) n += set.Rest->bytes();
  set.Bytes = n;
}

std::string planePath(const ThemeSurfaceRest& rest, std::string_view state) {
  return std::string(kThemeFolder) + (rest.earset ? "earset3-" : "") + rest.theme + "-" + std::string(state) + ".png";
}

// One picture of the plain family at file size, or of the earset layout at
// 620 × 207.
Result<ThemeRaster> planeRaster(const ThemeSurfaceRest& rest, std::string_view state) {
  Result<ThemeRaster> decoded = decodeThemeRaster(planePath(rest, state));
  if (!decoded.ok() || !rest.earset) return decoded;
  ThemeRaster out = makeThemeRaster(620, 207);
  resizeColumnsInto(*decoded, out, 0, out.Width, kScaleBands);
  return out;
}

// The integrated family's picture i (0 headset, 1 speaker) decoded, and its
// scaled columns made from `from` to `to` in addition to those it has.
Error growPicture(ThemeSurfaceRest& rest, size_t i, int32_t from, int32_t to) {
  ThemeSurfaceRest::Picture& p = rest.pictures[i];
  if (p.decoded.Width == 0) {
    Result<ThemeRaster> decoded = decodeEmbedded(integratedPath(rest.theme, i == 0 ? "headset" : "speaker"));
    if (!decoded.ok()) return decoded.error();
    p.decoded = std::move(*decoded);
  }
  if (p.scaled.Width == 0) p.scaled = makeThemeRaster(rest.width, rest.height);
  if (p.from == p.to) {
    resizeColumnsInto(p.decoded, p.scaled, from, to, kScaleBands);
    p.from = from;
    p.to = to;
    return Error();
  }
  // What is missing of [from, to) lies before and after the columns made.
  resizeColumnsInto(p.decoded, p.scaled, from, std::min(to, p.from), kScaleBands);
  resizeColumnsInto(p.decoded, p.scaled, std::max(from, p.to), to, kScaleBands);
  p.from = std::min(from, p.from);
  p.to = std::max(to, p.to);
  return Error();
}

// The integrated base raster from pictures that are decoded and scaled at
// least on the sides that the base shows.
Result<ThemeRaster> integratedBase(const ThemeSurfaceRest& rest) {
  const ThemeRaster& headset = rest.pictures[0].decoded;
  const ThemeRaster& speaker = rest.pictures[1].decoded;
  Result<ThemeRaster> base = composeSculptedBase(rest.theme, headset, speaker);
  if (!base.ok()) return base;
  return resizeSculptedBase(*base, sculptedJoinColumn(rest.theme, base->Width), rest.pictures[0].scaled,
                            rest.pictures[1].scaled, rest.width, rest.height);
}

// Makes the rasters of the states in `wanted` (all missing ones when empty).
Error makeRasters(const ThemeSurfaceSet& set, std::string_view wanted) {
  ThemeSurfaceRest& rest = *set.Rest;
  auto want = [&](std::string_view state) { return wanted.empty() || wanted == state; };
  if (isIntegratedTheme(rest.theme) && !rest.earset) {
    const int32_t w = rest.width;
    const bool base = !set.Base && want("base");
    const bool speaker = !set.Speaker && want("speaker");
    const bool headset = !set.Headset && want("headset");
    // Each picture is decoded once and scaled over the columns asked for:
    // the whole width for its own face, only the side the base shows of it
    // for the base alone.
    std::array<std::optional<Error>, 2> errors;
    std::array<bool, 2> whole = {headset, speaker};
    std::array<bool, 2> needed = {headset || base, speaker || base};
    parallelFor(2, ParallelOptions{}, [&](size_t i) {
      if (!needed[i]) return;
      if (whole[i]) {
        errors[i] = growPicture(rest, i, 0, w);
        return;
      }
      // The sides need the decoded width, known once the picture is decoded.
      if (Error e = growPicture(rest, i, 0, 0)) {
        errors[i] = e;
        return;
      }
      const ColumnRange sides = mixedColumns(rest.pictures[i].decoded.Width, w,
                                             sculptedJoinColumn(rest.theme, rest.pictures[i].decoded.Width));
      errors[i] = i == 0 ? growPicture(rest, i, 0, sides.first) : growPicture(rest, i, sides.end, w);
    });
    for (size_t i = 0; i < 2; ++i) {
      if (errors[i] && *errors[i])
        return loadFailed(rest.theme, base ? "base" : i == 0 ? "headset" : "speaker", *errors[i]);
    }
    if (base) {
      Result<ThemeRaster> b = integratedBase(rest);
      if (!b.ok()) return loadFailed(rest.theme, "base", b.error());
      set.Base = std::make_shared<const ThemeRaster>(std::move(*b));
    }
    if (headset) set.Headset = std::make_shared<const ThemeRaster>(rest.pictures[0].scaled);
    if (speaker) set.Speaker = std::make_shared<const ThemeRaster>(rest.pictures[1].scaled);
    return Error();
  }
  std::vector<std::string_view> todo;
  for (std::string_view state : kStates) {
    if (state == "earset" && !rest.earset) continue;
    if (!slot(set, state) && want(state)) todo.push_back(state);
  }
  // Decoding and scaling one picture touches nothing shared, so the
  // pictures are worked on side by side; the results are taken in state
  // order.
  std::vector<std::optional<Result<ThemeRaster>>> results(todo.size());
  parallelFor(todo.size(), ParallelOptions{}, [&](size_t i) { results[i].emplace(planeRaster(rest, todo[i])); });
  for (size_t i = 0; i < todo.size(); ++i) {
    Result<ThemeRaster>& r = *results[i];
    if (!r.ok()) return loadFailed(rest.theme, todo[i], r.error());
    slot(set, todo[i]) = std::make_shared<const ThemeRaster>(std::move(*r));
  }
  return Error();
}

bool allMade(const ThemeSurfaceSet& set) {
  return set.Base && set.Speaker && set.Headset && (set.Earset || !set.Rest->earset);
}

Error completeSet(const ThemeSurfaceSet& set) {
  if (set.complete()) return Error();
  Error e = makeRasters(set, "");
  if (e) {
    // What cannot be made shows the base face (or, without one, the first
    // picture there is), so that every mode has a raster.
    std::shared_ptr<const ThemeRaster> stand = set.Base;
    for (std::string_view state : kStates) {
      if (!stand) stand = slot(set, state);
    }
    for (std::string_view state : kStates) {
      if (state == "earset" && !set.Rest->earset) continue;
      if (!slot(set, state)) slot(set, state) = stand;
    }
  }
  set.Rest.reset();
  recount(set);
  return e;
}

// The new set of a theme and layout with the raster of `state` made (all of
// them when `state` is empty).
Result<std::shared_ptr<const ThemeSurfaceSet>> newSet(std::string_view theme, bool earset, int32_t width,
                                                      int32_t height, std::string_view state) {
  auto set = std::make_shared<ThemeSurfaceSet>();
  set->Theme = std::string(theme) + (earset ? std::string(kEarsetSuffix) : std::string());
  set->Rest = std::make_shared<ThemeSurfaceRest>();
  set->Rest->theme = std::string(theme);
  set->Rest->earset = earset;
  set->Rest->width = width;
  set->Rest->height = height;
  if (Error e = makeRasters(*set, state)) return e;
  if (state.empty() || allMade(*set)) {
    set->Rest.reset();
  }
  recount(*set);
  return std::shared_ptr<const ThemeSurfaceSet>(std::move(set));
}

}  // namespace

bool themeSurfaceSetFits(const ThemeSurfaceSet* set, std::string_view theme, bool earset, int32_t width,
                         int32_t height) {
  if (set == nullptr || !set->Theme.starts_with(theme)) return false;
  const std::string_view rest = std::string_view(set->Theme).substr(theme.size());
  if (rest != (earset ? kEarsetSuffix : std::string_view())) return false;
  if (!isIntegratedTheme(theme)) return true;
  if (set->Rest) return set->Rest->width == width && set->Rest->height == height;
  return set->Base && sameSize(*set->Base, width, height);
}

Result<std::shared_ptr<const ThemeSurfaceSet>> loadThemeSurfaceSet(
    const std::shared_ptr<const ThemeSurfaceSet>& current, std::string_view theme, bool earset, int32_t width,
    int32_t height) {
  if (themeSurfaceSetFits(current.get(), theme, earset, width, height)) {
    (void)completeThemeSurfaceSet(*current);
    return current;
  }
  const Time start = platform::now();
  Result<std::shared_ptr<const ThemeSurfaceSet>> set = newSet(theme, earset, width, height, "");
  if (!set.ok()) return set;
  core::appendDiagnosticLog("theme.surface loaded theme=%s decoded_bytes=%d elapsed_ms=%d", theme, (*set)->Bytes,
                            millisBetween(start, platform::now()));
  return set;
}

Result<std::shared_ptr<const ThemeSurfaceSet>> loadFirstThemeSurfaces(
    const std::shared_ptr<const ThemeSurfaceSet>& current, std::string_view theme, bool earset, int32_t width,
    int32_t height, std::string_view mode) {
  if (themeSurfaceSetFits(current.get(), theme, earset, width, height)) return current;
  const Time start = platform::now();
  Result<std::shared_ptr<const ThemeSurfaceSet>> set = newSet(theme, earset, width, height, stateForMode(mode, earset));
  if (!set.ok()) return set;
  core::appendDiagnosticLog("theme.surface loaded theme=%s decoded_bytes=%d elapsed_ms=%d", theme, (*set)->Bytes,
                            millisBetween(start, platform::now()));
  return set;
}

Error completeThemeSurfaceSet(const ThemeSurfaceSet& set) {
  if (set.complete()) return Error();
  const Time start = platform::now();
  const std::string theme = set.Rest->theme;
  Error e = completeSet(set);
  core::appendDiagnosticLog("theme.surface completed theme=%s decoded_bytes=%d elapsed_ms=%d", theme, set.Bytes,
                            millisBetween(start, platform::now()));
  return e;
}

// ---- opacity -------------------------------------------------------------------

std::optional<uint8_t> themeSurfaceAlphaAt(const ThemeSurfaceSet* set, std::string_view mode, int32_t w, int32_t h,
                                           int32_t x, int32_t y) {
  if (set == nullptr || w < 1 || h < 1) return std::nullopt;
  if (x < 0 || y < 0 || x >= w || y >= h) return std::nullopt;
  std::shared_ptr<const ThemeRaster> r = rasterForMode(*set, mode);
  if (!r || r->Width < 1 || r->Height < 1) return std::nullopt;
  const int64_t col = int64_t{x} * r->Width / w;
  const int64_t row = int64_t{y} * r->Height / h;
  return r->Pixels[static_cast<size_t>((row * r->Width + col) * 4 + 3)];
}

bool themeSurfaceOpaqueAtFor(const ThemeSurfaceSet* set, std::string_view mode, int32_t w, int32_t h, int32_t x,
                             int32_t y) {
  std::optional<uint8_t> a = themeSurfaceAlphaAt(set, mode, w, h, x, y);
  return a && *a > 23;
}

}  // namespace tonvari::switcher
