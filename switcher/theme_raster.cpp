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

// The general case of resampleTheme for the target columns [j0, j1) of every
// row, into `out` (width × height pixels).
void resampleColumns(const ThemeRaster& src, int32_t width, int32_t height, int32_t j0, int32_t j1, const Spans& cols,
                     std::vector<uint8_t>& out) {
  const double sx = static_cast<double>(src.Width) / width;
  const double sy = static_cast<double>(src.Height) / height;
  const double area = sx * sy;
  const Spans rows = spans(height, src.Height, sy);
  const std::array<double, 256 * 256>& pm = premultiplyTable();
  const size_t stride = static_cast<size_t>(src.Width) * 4;
  for (int32_t i = 0; i < height; ++i) {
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
  endMixed = std::max(endMixed, firstMixed);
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
  if (firstMixed < endMixed) {
    std::vector<uint8_t> mixed = pixelsOf(width, height);
    if (base.Width == width && base.Height == height) {
      mixed = resampleTheme(base, width, height);
    } else {
      resampleColumns(base, width, height, firstMixed, endMixed, cols, mixed);
    }
    unpremultiplyPixels(mixed);
    for (int32_t y = 0; y < height; ++y) {
      const size_t row = static_cast<size_t>(y) * rowBytes;
      std::copy(mixed.begin() + static_cast<ptrdiff_t>(row + static_cast<size_t>(firstMixed) * 4),
                mixed.begin() + static_cast<ptrdiff_t>(row + static_cast<size_t>(endMixed) * 4),
                out.Pixels.begin() + static_cast<ptrdiff_t>(row + static_cast<size_t>(firstMixed) * 4));
    }
  }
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

Result<std::shared_ptr<const ThemeSurfaceSet>> loadThemeSurfaceSet(
    const std::shared_ptr<const ThemeSurfaceSet>& current, std::string_view theme, bool earset, int32_t width,
    int32_t height) {
  const std::string key = std::string(theme) + (earset ? std::string(kEarsetSuffix) : std::string());
  const bool integrated = isIntegratedTheme(theme);
  if (current && current->Theme == key) {
    if (!integrated) return current;
    if (current->Base && sameSize(*current->Base, width, height)) return current;
  }

  const Time start = platform::now();

  auto set = std::make_shared<ThemeSurfaceSet>();
  set->Theme = key;
  const std::string folder(kThemeFolder);
  const std::string prefix = earset ? folder + "earset3-" + std::string(theme) + "-"
                                    : folder + std::string(theme) + "-";
  struct Slot {
    std::string_view state;
    std::shared_ptr<const ThemeRaster> ThemeSurfaceSet::*field;
    std::optional<Result<ThemeRaster>> result;
  };
  std::vector<Slot> slots = {{"base", &ThemeSurfaceSet::Base, {}},
                             {"speaker", &ThemeSurfaceSet::Speaker, {}},
                             {"headset", &ThemeSurfaceSet::Headset, {}}};
  if (earset) slots.push_back({"earset", &ThemeSurfaceSet::Earset, {}});

  auto failed = [&](std::string_view state, const Error& e) {
    core::appendDiagnosticLog("theme.surface load_failed theme=%s state=%s error=%q", theme, state, e.text());
    return e;
  };
  auto store = [&](std::shared_ptr<const ThemeRaster> ThemeSurfaceSet::*field, ThemeRaster&& r) {
    set->Bytes += static_cast<int64_t>(r.Pixels.size());
    (*set).*field = std::make_shared<const ThemeRaster>(std::move(r));
  };

  if (integrated && !earset) {
    // The base face is made of the speaker and headset pictures, so each file
    // is decoded once: the two pictures are decoded and scaled side by side,
    // then the base is joined from them, and of its scaled columns only those
    // across the join are averaged again.
    struct Picture {
      std::optional<Result<ThemeRaster>> decoded, scaled;
    };
    std::array<Picture, 2> pictures;  // headset, speaker
    parallelFor(2, ParallelOptions{}, [&](size_t i) {
      Picture& p = pictures[i];
      p.decoded.emplace(decodeEmbedded(integratedPath(theme, i == 0 ? "headset" : "speaker")));
      if (p.decoded->ok()) p.scaled.emplace(resizeIntegratedRaster(**p.decoded, width, height));
    });
    Result<ThemeRaster>& headset = *pictures[0].decoded;
    Result<ThemeRaster>& speaker = *pictures[1].decoded;
    if (!headset.ok()) return failed("base", headset.error());
    if (!speaker.ok()) return failed("base", speaker.error());
    Result<ThemeRaster> base = composeSculptedBase(theme, *headset, *speaker);
    if (!base.ok()) return failed("base", base.error());
    store(&ThemeSurfaceSet::Base, resizeSculptedBase(*base, sculptedJoinColumn(theme, base->Width),
                                                     **pictures[0].scaled, **pictures[1].scaled, width, height));
    store(&ThemeSurfaceSet::Speaker, std::move(**pictures[1].scaled));
    store(&ThemeSurfaceSet::Headset, std::move(**pictures[0].scaled));
  } else {
    struct Slot {
      std::string_view state;
      std::shared_ptr<const ThemeRaster> ThemeSurfaceSet::*field;
      std::optional<Result<ThemeRaster>> result;
    };
    std::vector<Slot> slots = {{"base", &ThemeSurfaceSet::Base, {}},
                               {"speaker", &ThemeSurfaceSet::Speaker, {}},
                               {"headset", &ThemeSurfaceSet::Headset, {}}};
    if (earset) slots.push_back({"earset", &ThemeSurfaceSet::Earset, {}});
    // Decoding and scaling one picture touches nothing shared, so the
    // pictures of a set are worked on side by side; the results are taken in
    // state order.
    parallelFor(slots.size(), ParallelOptions{}, [&](size_t i) {
      Slot& s = slots[i];
      Result<ThemeRaster> decoded = decodeThemeRaster(prefix + std::string(s.state) + ".png");
      if (decoded.ok() && earset) decoded = resizeIntegratedRaster(*decoded, 620, 207);
      s.result.emplace(std::move(decoded));
    });
    for (Slot& s : slots) {
      Result<ThemeRaster>& decoded = *s.result;
      if (!decoded.ok()) return failed(s.state, decoded.error());
      store(s.field, std::move(*decoded));
    }
  }
  core::appendDiagnosticLog("theme.surface loaded theme=%s decoded_bytes=%d elapsed_ms=%d", theme, set->Bytes,
                            millisBetween(start, platform::now()));
  return std::shared_ptr<const ThemeSurfaceSet>(std::move(set));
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
