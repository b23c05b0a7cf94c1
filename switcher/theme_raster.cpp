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

uint8_t toByte(double v) {
  double r = std::round(v);  // halves away from zero
  if (r < 0) return 0;
  if (r > 255) return 255;
  return static_cast<uint8_t>(r);
}

// (c · a) / 255 for every colour and alpha byte: the same double the
// straightforward formula computes, looked up instead of divided.
const std::array<double, 256 * 256>& premultiplyTable() {
  static const std::array<double, 256 * 256> table = [] {
    std::array<double, 256 * 256> t{};
    for (int c = 0; c < 256; ++c) {
      for (int a = 0; a < 256; ++a) t[c * 256 + a] = static_cast<double>(c) * a / 255;
    }
    return t;
  }();
  return table;
}

// One target column's (or row's) source span and weights.
struct Span {
  int32_t first = 0;
  std::vector<double> weights;
};
std::vector<Span> spans(int32_t target, int32_t source, double step) {
  std::vector<Span> out(static_cast<size_t>(target));
  for (int32_t j = 0; j < target; ++j) {
    const double lo = j * step;
    const double hi = (j + 1) * step;
    Span& s = out[static_cast<size_t>(j)];
    s.first = static_cast<int32_t>(std::floor(lo));
    const double last = std::ceil(hi);
    for (int32_t v = s.first; v < last && v < source; ++v) {
      s.weights.push_back(std::min(hi, static_cast<double>(v + 1)) - std::max(lo, static_cast<double>(v)));
    }
  }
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

Result<ThemeRaster> composeSculptedTheme(std::string_view theme, std::string_view state) {
  const std::string prefix = std::string(kThemeFolder) + "integrated-" + std::string(theme) + "-";
  auto decodeFile = [](const std::string& path) -> Result<ThemeRaster> {
    Result<std::string_view> bytes = embeddedAsset(path);
    if (!bytes.ok()) return bytes.error();
    return decodePngRaster(*bytes);
  };
  if (state != "base") return decodeFile(prefix + std::string(state) + ".png");
  Result<ThemeRaster> headset = decodeFile(prefix + "headset.png");
  if (!headset.ok()) return headset.error();
  Result<ThemeRaster> speaker = decodeFile(prefix + "speaker.png");
  if (!speaker.ok()) return speaker.error();
  ThemeRaster& out = *headset;
  if (!sameSize(*speaker, out.Width, out.Height)) {
    return Error("integrated pictures of " + std::string(theme) + " differ in size");
  }
  const size_t stride = static_cast<size_t>(out.Width) * 4;
  const size_t from = static_cast<size_t>(sculptedJoinColumn(theme, out.Width)) * 4;
  for (int32_t y = 0; y < out.Height; ++y) {
    const size_t row = static_cast<size_t>(y) * stride;
    std::copy(speaker->Pixels.begin() + static_cast<ptrdiff_t>(row + from),
              speaker->Pixels.begin() + static_cast<ptrdiff_t>(row + stride),
              out.Pixels.begin() + static_cast<ptrdiff_t>(row + from));
  }
  return std::move(out);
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

std::vector<uint8_t> resampleTheme(const ThemeRaster& src, int32_t width, int32_t height) {
  std::vector<uint8_t> out(static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0)) * 4);
  if (width <= 0 || height <= 0 || src.Width <= 0 || src.Height <= 0) return out;
  if (src.Width == width && src.Height == height && src.Pixels.size() >= out.size()) {
    // One source pixel a target pixel, each with weight 1: the average is
    // the premultiplied pixel itself.
    const std::array<uint8_t, 256 * 256>& pb = premultipliedByteTable();
    for (size_t i = 0; i < out.size(); i += 4) {
      const unsigned alpha = src.Pixels[i + 3];
      if (alpha == 0) continue;
      out[i] = pb[src.Pixels[i] * 256u + alpha];
      out[i + 1] = pb[src.Pixels[i + 1] * 256u + alpha];
      out[i + 2] = pb[src.Pixels[i + 2] * 256u + alpha];
      out[i + 3] = static_cast<uint8_t>(alpha);
    }
    return out;
  }
  const double sx = static_cast<double>(src.Width) / width;
  const double sy = static_cast<double>(src.Height) / height;
  const double area = sx * sy;
  const std::vector<Span> cols = spans(width, src.Width, sx);
  const std::vector<Span> rows = spans(height, src.Height, sy);
  const std::array<double, 256 * 256>& pm = premultiplyTable();
  const size_t stride = static_cast<size_t>(src.Width) * 4;
  uint8_t* o = out.data();
  for (int32_t i = 0; i < height; ++i) {
    const Span& rs = rows[static_cast<size_t>(i)];
    for (int32_t j = 0; j < width; ++j) {
      const Span& cs = cols[static_cast<size_t>(j)];
      double b = 0, g = 0, r = 0, a = 0;
      for (size_t du = 0; du < rs.weights.size(); ++du) {
        const double wy = rs.weights[du];
        const uint8_t* p = src.Pixels.data() + (static_cast<size_t>(rs.first) + du) * stride +
                           static_cast<size_t>(cs.first) * 4;
        for (size_t dv = 0; dv < cs.weights.size(); ++dv, p += 4) {
          const double w = wy * cs.weights[dv];
          const unsigned alpha = p[3];
          if (alpha == 0) continue;  // adds exactly zero to every accumulator
          b += pm[p[0] * 256u + alpha] * w;
          g += pm[p[1] * 256u + alpha] * w;
          r += pm[p[2] * 256u + alpha] * w;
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
  for (size_t i = 0; i + 3 < px.size(); i += 4) {
    const unsigned a = px[i + 3];
    if (a == 0) {
      px[i] = px[i + 1] = px[i + 2] = 0;
      continue;
    }
    for (size_t c = 0; c < 3; ++c) px[i + c] = static_cast<uint8_t>(std::min(255u, (px[i + c] * 255u + a / 2) / a));
  }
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

  // Decoding and scaling one picture touches nothing shared, so the pictures
  // of a set are worked on side by side; the results are taken in state order.
  auto work = [&](Slot& s) {
    Result<ThemeRaster> decoded = decodeThemeRaster(prefix + std::string(s.state) + ".png");
    if (decoded.ok()) {
      if (earset) {
        decoded = resizeIntegratedRaster(*decoded, 620, 207);
      } else if (integrated) {
        decoded = resizeIntegratedRaster(*decoded, width, height);
      }
    }
    s.result.emplace(std::move(decoded));
  };
  parallelFor(slots.size(), ParallelOptions{}, [&](size_t i) { work(slots[i]); });
  for (Slot& s : slots) {
    Result<ThemeRaster>& decoded = *s.result;
    if (!decoded.ok()) {
      core::appendDiagnosticLog("theme.surface load_failed theme=%s state=%s error=%q", theme, s.state,
                                decoded.error().text());
      return decoded.error();
    }
    set->Bytes += static_cast<int64_t>(decoded->Pixels.size());
    (*set).*(s.field) = std::make_shared<const ThemeRaster>(std::move(*decoded));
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
