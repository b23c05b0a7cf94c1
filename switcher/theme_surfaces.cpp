#include "switcher/theme_surfaces.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "config/config.h"
#include "core/diagnostic_log.h"
#include "platform/system.h"
#include "support/parallel.h"
#include "support/time.h"
#include "switcher/embedded_assets.h"
#include "switcher/geometry.h"
#include "switcher/theme_decode.h"
#include "switcher/theme_resample.h"

namespace tonvari::switcher {
namespace {

constexpr std::string_view kEarsetSuffix = "/earset3";

bool sameSize(const ThemeRaster& r, int32_t w, int32_t h) { return r.Width == w && r.Height == h; }

}  // namespace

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

// The raster of a state in a set.
std::shared_ptr<const ThemeRaster>& slot(ThemeSurfaceSet& set, std::string_view state) {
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

void recount(ThemeSurfaceSet& set) {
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
  Result<ThemeRaster> decoded = decodeEmbeddedPicture(
      integratedPicturePath(rest.theme, i == 0 ? "headset" : "speaker"));
  if (!decoded.ok()) return decoded.error();
  p.decoded = std::move(*decoded);
  return Error();
}

// What the integrated pictures are scaled into this time: for each picture
// (headset, speaker) whether it is decoded, the raster its columns go to and
// which columns; the size both must have when they make the base.
struct IntegratedWork {
  std::array<bool, 2> needed{};
  std::array<ThemeRaster*, 2> targets{};
  std::array<std::vector<ColumnRange>, 2> ranges;
  std::optional<std::pair<int32_t, int32_t>> baseSize;
};

// Decodes the needed pictures and scales their columns into their targets;
// the error of each picture that failed.
std::array<Error, 2> scaleIntegratedPictures(ThemeSurfaceRest& rest, const IntegratedWork& work,
                                             const std::function<void()>& alongside) {
  // The work: each picture decoded, then its columns in bands of rows, taken
  // in that order by whichever thread is free (parallelFor), this thread
  // included, so that helpers that start late (an idle processor can take
  // milliseconds to wake) leave this thread working rather than waiting. A
  // band waits for its picture; `alongside` runs on this thread before it
  // would wait, or as soon as it has no item left to take.
  struct Item {
    size_t picture = 0;
    bool decode = false;
    ColumnRange columns;
    int32_t firstRow = 0, endRow = 0;
  };
  std::vector<Item> items;
  for (size_t i = 0; i < 2; ++i) {
    if (work.needed[i]) items.push_back(Item{i, true, {}, 0, 0});
  }
  const int32_t h = rest.height;
  for (size_t band = 0; band < kScaleBands; ++band) {
    const auto r0 = static_cast<int32_t>(static_cast<int64_t>(h) * static_cast<int64_t>(band) / kScaleBands);
    const auto r1 = static_cast<int32_t>(static_cast<int64_t>(h) * static_cast<int64_t>(band + 1) / kScaleBands);
    if (r0 >= r1) continue;
    for (size_t i = 0; i < 2; ++i) {
      for (const ColumnRange& c : work.ranges[i]) items.push_back(Item{i, false, c, r0, r1});
    }
  }
  std::array<Error, 2> errors;
  std::mutex mu;
  std::condition_variable decodedCv;
  std::array<int, 2> decoded = {0, 0};  // 0 not yet, 1 decoded, -1 failed
  bool alongsideRan = false;            // touched by this thread only
  auto runAlongside = [&] {
    if (alongside && !alongsideRan) {
      alongsideRan = true;
      alongside();
    }
  };
  const std::thread::id caller = std::this_thread::get_id();
  auto take = [&](size_t k) {
    const Item& item = items[k];
    ThemeSurfaceRest::Picture& p = rest.pictures[item.picture];
    if (item.decode) {
      Error e = decodePicture(rest, item.picture);
      if (!e && work.baseSize && !sameSize(p.decoded, work.baseSize->first, work.baseSize->second)) {
        e = Error("integrated pictures of " + rest.theme + " differ in size");
      }
      {
        std::lock_guard<std::mutex> lock(mu);
        decoded[item.picture] = e ? -1 : 1;
        if (e) errors[item.picture] = e;
      }
      decodedCv.notify_all();
      return;
    }
    {
      std::unique_lock<std::mutex> lock(mu);
      if (decoded[item.picture] == 0 && alongside && std::this_thread::get_id() == caller && !alongsideRan) {
        lock.unlock();
        runAlongside();
        lock.lock();
      }
      decodedCv.wait(lock, [&] { return decoded[item.picture] != 0; });
      if (decoded[item.picture] < 0) return;
    }
    resizeRectInto(p.decoded, *work.targets[item.picture], item.columns, item.firstRow, item.endRow);
  };
  parallelFor(items.size(), ParallelOptions{0, 1, kScaleHelpers + 1}, take, runAlongside);
  return errors;
}

// makeRasters for the integrated family outside the earset layout: the
// headset and speaker faces are their pictures scaled, the base face the
// headset picture's columns left of the join and the speaker picture's from
// it on, with the few columns across the join averaged from both.
Error makeIntegratedRasters(ThemeSurfaceSet& set, bool wantBase, bool wantSpeaker, bool wantHeadset,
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

  IntegratedWork work{needed, targets, ranges, std::nullopt};
  if (base) work.baseSize = pictureSize;
  const std::array<Error, 2> errors = scaleIntegratedPictures(rest, work, alongside);
  for (size_t i = 0; i < 2; ++i) {
    ThemeSurfaceRest::Picture& p = rest.pictures[i];
    if (!needed[i] || errors[i]) continue;
    if (whole[i]) {
      p.from = 0;
      p.to = w;
    } else if (intoBase[i]) {
      p.inBaseFrom = sideOf(i).first;
      p.inBaseTo = sideOf(i).end;
    }
  }
  for (size_t i = 0; i < 2; ++i) {
    if (errors[i]) return loadFailed(rest.theme, base ? "base" : i == 0 ? "headset" : "speaker", errors[i]);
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
Error makeRasters(ThemeSurfaceSet& set, std::string_view wanted, const std::function<void()>& alongside = {}) {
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

Error completeSet(ThemeSurfaceSet& set) {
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
Result<std::shared_ptr<ThemeSurfaceSet>> newSet(std::string_view theme, bool earset, int32_t width, int32_t height,
                                                std::string_view state, const std::function<void()>& alongside = {}) {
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
  return set;
}

}  // namespace

Result<ThemeRaster> scaleEarsetPicture(std::string_view theme, std::string_view state) {
  return scaledFromLargePicture(std::string(kThemeFolder) + "earset3-" + std::string(theme) + "-" + std::string(state) +
                                ".png");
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

Result<std::shared_ptr<ThemeSurfaceSet>> loadThemeSurfaceSet(const std::shared_ptr<ThemeSurfaceSet>& current,
                                                             std::string_view theme, bool earset, int32_t width,
                                                             int32_t height) {
  if (themeSurfaceSetFits(current.get(), theme, earset, width, height)) {
    (void)completeThemeSurfaceSet(*current);
    return current;
  }
  const Time start = platform::now();
  Result<std::shared_ptr<ThemeSurfaceSet>> set = newSet(theme, earset, width, height, "");
  platform::returnFreedMemory();
  if (!set.ok()) return set;
  core::appendDiagnosticLog("theme.surface loaded theme=%s decoded_bytes=%d elapsed_ms=%d", theme, (*set)->Bytes,
                            millisBetween(start, platform::now()));
  return set;
}

Result<std::shared_ptr<ThemeSurfaceSet>> loadFirstThemeSurfaces(const std::shared_ptr<ThemeSurfaceSet>& current,
                                                                std::string_view theme, bool earset, int32_t width,
                                                                int32_t height, std::string_view mode,
                                                                const std::function<void()>& alongside) {
  if (themeSurfaceSetFits(current.get(), theme, earset, width, height)) {
    if (alongside) alongside();
    return current;
  }
  const Time start = platform::now();
  Result<std::shared_ptr<ThemeSurfaceSet>> set = newSet(theme, earset, width, height, stateForMode(mode, earset),
                                                        alongside);
  if (!set.ok()) return set;
  core::appendDiagnosticLog("theme.surface loaded theme=%s decoded_bytes=%d elapsed_ms=%d", theme, (*set)->Bytes,
                            millisBetween(start, platform::now()));
  return set;
}

Error completeThemeSurfaceSet(ThemeSurfaceSet& set) {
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
