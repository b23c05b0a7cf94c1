#include "switcher/theme_raster.h"

#include <algorithm>
#include <vector>
#include <mutex>
#include <condition_variable>
#include <atomic>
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
#include "switcher/png_direct.h"

namespace tonvari::switcher {
namespace {

constexpr std::string_view kThemeFolder = "assets/themes/";
constexpr std::string_view kEarsetSuffix = "/earset3";

// Rounds half away from zero and clamps to 0..255. For the values that can
// occur (not negative) the fraction is split off by truncation, which is
// exact, instead of calling the library's round.
constexpr uint8_t toByte(double v) {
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

namespace {

void setRasterHeader(ThemeRaster& r) {
  r.Info.Header.Width = r.Width;
  r.Info.Header.Height = -r.Height;
  r.Info.Header.SizeImage = static_cast<uint32_t>(4) * static_cast<uint32_t>(r.Width) * static_cast<uint32_t>(r.Height);
}

}  // namespace

ThemeRaster makeThemeRaster(int32_t width, int32_t height) {
  ThemeRaster r;
  r.Width = width;
  r.Height = height;
  r.Pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
  setRasterHeader(r);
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
  if (std::optional<BgraPicture> direct = decodeRgbaPngDirect(bytes)) {
    ThemeRaster r;
    r.Width = direct->width;
    r.Height = direct->height;
    r.Pixels = std::move(direct->pixels);
    setRasterHeader(r);
    return r;
  }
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
// Made by the compiler, as the table of doubles is: a program's first face
// should not wait for 65,536 roundings.
const std::array<uint8_t, 256 * 256>& premultipliedByteTable() {
  static constexpr std::array<uint8_t, 256 * 256> table = [] {
    std::array<uint8_t, 256 * 256> t{};
    for (int a = 0; a < 256; ++a) {
      for (int c = 0; c < 256; ++c) t[static_cast<size_t>(a * 256 + c)] = toByte(static_cast<double>(c) * a / 255);
    }
    return t;
  }();
  return table;
}

namespace {

// A picture as the resampler reads it: `width` × `height` pixels, of which
// the columns from x0 on lie in rows of `stride` bytes from `pixels`. A
// strip of a picture is read as the whole picture, as long as only its
// columns are asked for.
struct SourceView {
  const uint8_t* pixels = nullptr;
  size_t stride = 0;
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
  if (i1 < 0) i1 = height;
  const double sx = static_cast<double>(src.width) / width;
  const double sy = static_cast<double>(src.height) / height;
  const double area = sx * sy;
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
      const uint8_t* left = top + static_cast<size_t>(cols.first[cj] - src.x0) * 4;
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
  resampleColumns(viewOf(src), width, height, 0, width, cols, out);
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
// The columns [from, to) of every row of `from` into `to`, a raster of the
// same size.
void copyColumns(const ThemeRaster& source, ThemeRaster& target, int32_t from, int32_t to) {
  if (from >= to || !sameSize(source, target.Width, target.Height)) return;
  const size_t rowBytes = static_cast<size_t>(target.Width) * 4;
  for (int32_t y = 0; y < target.Height; ++y) {
    const size_t at = static_cast<size_t>(y) * rowBytes + static_cast<size_t>(from) * 4;
    std::copy_n(source.Pixels.begin() + static_cast<ptrdiff_t>(at), static_cast<size_t>(to - from) * 4,
                target.Pixels.begin() + static_cast<ptrdiff_t>(at));
  }
}

ColumnRange mixedColumns(int32_t source, int32_t width, int32_t join) {
  return mixedColumns(spans(width, source, static_cast<double>(source) / width), width, join);
}

// resizeIntegratedRaster's pixels for the target columns [j0, j1) of the
// rows [i0, i1), written into `out`, a raster of the target size.
void resizeRectInto(const SourceView& src, ThemeRaster& out, const Spans& cols, int32_t j0, int32_t j1, int32_t i0,
                    int32_t i1) {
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
    resizeRectInto(viewOf(src), out, cols, j0, j1, i0, i1);
  });
}

// The columns [mixed.first, mixed.end) of a scaled integrated base face,
// whose source spans reach across the join: averaged, into `out`, from a
// strip of the base holding just the source columns they read, left of the
// join the headset picture's and from it on the speaker picture's. The two
// pictures are of one size.
void fillJoinColumns(const ThemeRaster& headset, const ThemeRaster& speaker, int32_t join, ColumnRange mixed,
                     ThemeRaster& out) {
  if (mixed.first >= mixed.end || !usable(headset, out.Width, out.Height) || !sameSize(speaker, headset.Width, headset.Height)) {
    return;
  }
  const Spans cols = spans(out.Width, headset.Width, static_cast<double>(headset.Width) / out.Width);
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
      const ThemeRaster& from = x < join ? headset : speaker;
      const size_t at = static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4;
      std::copy_n(from.Pixels.begin() + static_cast<ptrdiff_t>(at), 4,
                  strip.begin() + static_cast<ptrdiff_t>((static_cast<size_t>(y) * n + static_cast<size_t>(x - s0)) * 4));
    }
  }
  const SourceView view{strip.data(), n * 4, headset.Width, headset.Height, s0};
  resizeRectInto(view, out, cols, mixed.first, mixed.end, 0, out.Height);
}

}  // namespace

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
  // The base face, made first on its own, holds the columns [inBaseFrom,
  // inBaseTo) of a picture's scaled form in place of its own raster.
  struct Picture {
    ThemeRaster decoded, scaled;
    int32_t from = 0, to = 0;
    int32_t inBaseFrom = 0, inBaseTo = 0;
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
// The threads besides the caller that make an integrated theme's rasters.
constexpr size_t kScaleHelpers = 3;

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

// The earset layout's large picture scaled to 620 × 207.
Result<ThemeRaster> scaledFromLargePicture(const std::string& path) {
  Result<ThemeRaster> decoded = decodeThemeRaster(path);
  if (!decoded.ok()) return decoded;
  ThemeRaster out = makeThemeRaster(620, 207);
  resizeColumnsInto(*decoded, out, 0, out.Width, kScaleBands);
  return out;
}

// One picture of the plain family at file size, or of the earset layout at
// 620 × 207: its embedded scaled copy, or the large picture scaled here when
// there is no such copy of the right size.
Result<ThemeRaster> planeRaster(const ThemeSurfaceRest& rest, std::string_view state) {
  if (!rest.earset) return decodeThemeRaster(planePath(rest, state));
  if (embeddedAsset(earsetScaledPath(rest.theme, state)).ok()) {
    Result<ThemeRaster> scaled = decodeThemeRaster(earsetScaledPath(rest.theme, state));
    if (scaled.ok() && sameSize(*scaled, 620, 207)) return scaled;
  }
  return scaledFromLargePicture(planePath(rest, state));
}

// The integrated family's picture i (0 headset, 1 speaker) decoded, once.
Error decodePicture(ThemeSurfaceRest& rest, size_t i) {
  ThemeSurfaceRest::Picture& p = rest.pictures[i];
  if (p.decoded.Width != 0) return Error();
  Result<ThemeRaster> decoded = decodeEmbedded(integratedPath(rest.theme, i == 0 ? "headset" : "speaker"));
  if (!decoded.ok()) return decoded.error();
  p.decoded = std::move(*decoded);
  return Error();
}

// The size both integrated pictures of a theme are, from their files'
// headers, before either is decoded.
Result<std::pair<int32_t, int32_t>> integratedPictureSize(std::string_view theme) {
  std::optional<std::pair<int32_t, int32_t>> sizes[2];
  for (size_t i = 0; i < 2; ++i) {
    Result<std::string_view> bytes = embeddedAsset(integratedPath(theme, i == 0 ? "headset" : "speaker"));
    if (!bytes.ok()) return bytes.error();
    sizes[i] = pngDimensions(*bytes);
    if (!sizes[i]) return decodePngRaster(*bytes).error();  // says why, as decoding would
  }
  if (*sizes[0] != *sizes[1]) return Error("integrated pictures of " + std::string(theme) + " differ in size");
  return *sizes[0];
}

// makeRasters for the integrated family outside the earset layout: the
// headset and speaker faces are their pictures scaled, the base face the
// headset picture's columns left of the join and the speaker picture's from
// it on, with the few columns across the join averaged from both.
Error makeIntegratedRasters(const ThemeSurfaceSet& set, bool wantBase, bool wantSpeaker, bool wantHeadset,
                            const std::function<void()>& alongside) {
  ThemeSurfaceRest& rest = *set.Rest;
  const int32_t w = rest.width;
  const bool base = !set.Base && wantBase;
  const std::array<bool, 2> whole = {!set.Headset && wantHeadset, !set.Speaker && wantSpeaker};
  const std::array<bool, 2> needed = {whole[0] || base, whole[1] || base};

  // The base's columns: [0, sides.first) the headset picture's, [sides.end,
  // w) the speaker picture's, those between across the join.
  std::pair<int32_t, int32_t> pictureSize;
  ColumnRange sides;
  int32_t join = 0;
  ThemeRaster baseOut;
  if (base) {
    Result<std::pair<int32_t, int32_t>> size = integratedPictureSize(rest.theme);
    if (!size.ok()) return loadFailed(rest.theme, "base", size.error());
    pictureSize = *size;
    join = sculptedJoinColumn(rest.theme, pictureSize.first);
    sides = mixedColumns(pictureSize.first, w, join);
    baseOut = makeThemeRaster(w, rest.height);
  }
  auto sideOf = [&](size_t i) { return i == 0 ? ColumnRange{0, sides.first} : ColumnRange{sides.end, w}; };

  // What each picture is scaled into and over which columns. A face of its
  // own gets the picture scaled over the whole width (less the columns it
  // has, or that the base made before holds); the base alone gets its side
  // scaled straight into the base, and the picture's face, when it is made
  // later, takes those columns from there.
  std::array<ThemeRaster*, 2> targets{};
  std::array<std::vector<ColumnRange>, 2> ranges;
  std::array<bool, 2> intoBase{};
  for (size_t i = 0; i < 2; ++i) {
    if (!needed[i]) continue;
    ThemeSurfaceRest::Picture& p = rest.pictures[i];
    if (whole[i]) {
      if (p.inBaseFrom < p.inBaseTo && p.from == p.to && set.Base) {
        p.scaled = makeThemeRaster(w, rest.height);
        copyColumns(*set.Base, p.scaled, p.inBaseFrom, p.inBaseTo);
        p.from = p.inBaseFrom;
        p.to = p.inBaseTo;
      }
      p.inBaseFrom = p.inBaseTo = 0;
      if (p.scaled.Width == 0) p.scaled = makeThemeRaster(w, rest.height);
      targets[i] = &p.scaled;
      if (p.from == p.to) {
        ranges[i].push_back({0, w});
      } else {
        if (p.from > 0) ranges[i].push_back({0, p.from});
        if (p.to < w) ranges[i].push_back({p.to, w});
      }
      continue;
    }
    const ColumnRange side = sideOf(i);
    if (p.from <= side.first && side.end <= p.to && p.from < p.to) continue;  // taken from its face below
    targets[i] = &baseOut;
    intoBase[i] = true;
    if (side.first < side.end) ranges[i].push_back(side);
  }

  // The work: each picture decoded, then its columns in bands of rows.
  // Whoever is free takes the next item, this thread included, so that
  // helpers that start late (an idle processor can take milliseconds to
  // wake) leave this thread working rather than waiting. A band waits for
  // its picture; `alongside` runs here before this thread would wait, or at
  // the end.
  struct Item {
    size_t picture = 0;
    bool decode = false;
    ColumnRange columns;
    int32_t firstRow = 0, endRow = 0;
  };
  std::vector<Item> items;
  for (size_t i = 0; i < 2; ++i) {
    if (needed[i]) items.push_back(Item{i, true, {}, 0, 0});
  }
  const int32_t h = rest.height;
  for (size_t band = 0; band < kScaleBands; ++band) {
    const auto r0 = static_cast<int32_t>(static_cast<int64_t>(h) * static_cast<int64_t>(band) / kScaleBands);
    const auto r1 = static_cast<int32_t>(static_cast<int64_t>(h) * static_cast<int64_t>(band + 1) / kScaleBands);
    if (r0 >= r1) continue;
    for (size_t i = 0; i < 2; ++i) {
      for (const ColumnRange& c : ranges[i]) items.push_back(Item{i, false, c, r0, r1});
    }
  }
  std::array<std::optional<Error>, 2> errors;
  std::mutex mu;
  std::condition_variable decodedCv;
  std::array<int, 2> decoded = {0, 0};  // 0 not yet, 1 decoded, -1 failed
  bool alongsideRan = false;
  auto runAlongside = [&] {
    if (alongside && !alongsideRan) {
      alongsideRan = true;
      alongside();
    }
  };
  std::atomic<size_t> next{0};
  auto work = [&](bool caller) {
    for (size_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < items.size();) {
      const Item& item = items[k];
      ThemeSurfaceRest::Picture& p = rest.pictures[item.picture];
      if (item.decode) {
        Error e = decodePicture(rest, item.picture);
        if (!e && base && !sameSize(p.decoded, pictureSize.first, pictureSize.second)) {
          e = Error("integrated pictures of " + rest.theme + " differ in size");
        }
        {
          std::lock_guard<std::mutex> lock(mu);
          decoded[item.picture] = e ? -1 : 1;
          if (e) errors[item.picture] = e;
        }
        decodedCv.notify_all();
        continue;
      }
      {
        std::unique_lock<std::mutex> lock(mu);
        if (decoded[item.picture] == 0 && caller && alongside && !alongsideRan) {
          lock.unlock();
          runAlongside();
          lock.lock();
        }
        decodedCv.wait(lock, [&] { return decoded[item.picture] != 0; });
        if (decoded[item.picture] < 0) continue;
      }
      const Spans cols = spans(w, p.decoded.Width, static_cast<double>(p.decoded.Width) / w);
      resizeRectInto(viewOf(p.decoded), *targets[item.picture], cols, item.columns.first, item.columns.end,
                     item.firstRow, item.endRow);
    }
  };
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t helpersWanted = std::min({cores - 1, kScaleHelpers, items.size() - std::min<size_t>(items.size(), 1)});
  std::vector<std::thread> helpers;
  try {
    for (size_t t = 0; t < helpersWanted; ++t) helpers.emplace_back(work, false);
  } catch (...) {
    // No more threads to be had: the ones started and this one do the rest.
  }
  work(true);
  runAlongside();
  for (std::thread& t : helpers) t.join();
  for (size_t i = 0; i < 2; ++i) {
    ThemeSurfaceRest::Picture& p = rest.pictures[i];
    if (!needed[i] || (errors[i] && *errors[i])) continue;
    if (whole[i]) {
      p.from = 0;
      p.to = w;
    } else if (intoBase[i]) {
      p.inBaseFrom = sideOf(i).first;
      p.inBaseTo = sideOf(i).end;
    }
  }
  for (size_t i = 0; i < 2; ++i) {
    if (errors[i] && *errors[i]) return loadFailed(rest.theme, base ? "base" : i == 0 ? "headset" : "speaker", *errors[i]);
  }
  if (base) {
    for (size_t i = 0; i < 2; ++i) {
      if (intoBase[i]) continue;
      const ColumnRange side = sideOf(i);
      copyColumns(rest.pictures[i].scaled, baseOut, side.first, side.end);
    }
    fillJoinColumns(rest.pictures[0].decoded, rest.pictures[1].decoded, join, sides, baseOut);
    set.Base = std::make_shared<const ThemeRaster>(std::move(baseOut));
  }
  if (whole[0]) set.Headset = std::make_shared<const ThemeRaster>(rest.pictures[0].scaled);
  if (whole[1]) set.Speaker = std::make_shared<const ThemeRaster>(rest.pictures[1].scaled);
  return Error();
}

// Makes the rasters of the states in `wanted` (all missing ones when empty),
// running `alongside` on this thread meanwhile.
Error makeRasters(const ThemeSurfaceSet& set, std::string_view wanted, const std::function<void()>& alongside = {}) {
  ThemeSurfaceRest& rest = *set.Rest;
  auto want = [&](std::string_view state) { return wanted.empty() || wanted == state; };
  if (isIntegratedTheme(rest.theme) && !rest.earset) {
    return makeIntegratedRasters(set, want("base"), want("speaker"), want("headset"), alongside);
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
  // These faces have no overlay that could be drawn meanwhile.
  if (alongside) alongside();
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
                                                      int32_t height, std::string_view state,
                                                      const std::function<void()>& alongside = {}) {
  auto set = std::make_shared<ThemeSurfaceSet>();
  set->Theme = std::string(theme) + (earset ? std::string(kEarsetSuffix) : std::string());
  set->Rest = std::make_shared<ThemeSurfaceRest>();
  set->Rest->theme = std::string(theme);
  set->Rest->earset = earset;
  set->Rest->width = width;
  set->Rest->height = height;
  if (Error e = makeRasters(*set, state, alongside)) return e;
  if (state.empty() || allMade(*set)) {
    set->Rest.reset();
  }
  recount(*set);
  return std::shared_ptr<const ThemeSurfaceSet>(std::move(set));
}

}  // namespace

Result<ThemeRaster> scaleEarsetPicture(std::string_view theme, std::string_view state) {
  return scaledFromLargePicture(std::string(kThemeFolder) + "earset3-" + std::string(theme) + "-" +
                                std::string(state) + ".png");
}

std::string earsetScaledPath(std::string_view theme, std::string_view state) {
  return "assets/earset-scaled/earset3-" + std::string(theme) + "-" + std::string(state) + ".png";
}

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
  platform::returnFreedMemory();
  if (!set.ok()) return set;
  core::appendDiagnosticLog("theme.surface loaded theme=%s decoded_bytes=%d elapsed_ms=%d", theme, (*set)->Bytes,
                            millisBetween(start, platform::now()));
  return set;
}

Result<std::shared_ptr<const ThemeSurfaceSet>> loadFirstThemeSurfaces(
    const std::shared_ptr<const ThemeSurfaceSet>& current, std::string_view theme, bool earset, int32_t width,
    int32_t height, std::string_view mode, const std::function<void()>& alongside) {
  if (themeSurfaceSetFits(current.get(), theme, earset, width, height)) {
    if (alongside) alongside();
    return current;
  }
  const Time start = platform::now();
  Result<std::shared_ptr<const ThemeSurfaceSet>> set =
      newSet(theme, earset, width, height, stateForMode(mode, earset), alongside);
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
  // The decoded pictures are gone; what the helper threads freed goes back.
  platform::returnFreedMemory();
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
