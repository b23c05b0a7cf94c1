/*
 * Turns a FaceLayout into pixel geometry by table lookup and scaling. Control rectangles have
 * three sources: the earset layout computes its own, integrated themes use a table of edges, and
 * plain themes a table of rectangles. Hit testing asks the same function for those rectangles, so
 * a changed entry or rounding reaches clicks as well, and placement builds on the window size in
 * the same way. Nothing is kept between calls; apart from currentWorkArea, which asks the system,
 * results depend on the arguments alone.
 */
#include "switcher/geometry.h"

#include <algorithm>
#include <array>

namespace tonvari::switcher {
namespace {

// scaleForSize uses the index of the matching size option here, so both lists must keep the same
// order and this one must not be the shorter.
constexpr std::array<double, 4> kScales = {0.55, 0.78, 0.9, 1.0};  // in sizeOptions order
constexpr double kDefaultScale = kDefaultSwitcherScale;

int32_t scaled(double designValue, double scale) { return static_cast<int32_t>(designValue * scale); }

Rect scaledRect(int32_t x, int32_t y, int32_t w, int32_t h, double s) {
  return Rect{scaled(x, s), scaled(y, s), scaled(w, s), scaled(h, s)};
}
// The square buttons: one scaled side for width and height.
Rect scaledSquare(int32_t x, int32_t y, int32_t side, double s) {
  int32_t n = scaled(side, s);
  return Rect{scaled(x, s), scaled(y, s), n, n};
}

// Holds edges, so the third and fourth numbers are right and bottom: {44, 60, 284, 158} is 240 ×
// 98. PlainRow holds width and height in those places.
struct SculptedRow {
  std::string_view theme;
  Edges speaker, headset, lock, settings, close;
};
// The names must match isIntegratedTheme. A theme listed only there gets empty rectangles, and a
// row found only here is not used by switcherControlBoundsFor.
constexpr std::array<SculptedRow, 4> kSculpted = {{
    {"glass-dock", {44, 60, 284, 158}, {340, 60, 575, 158}, {440, 15, 471, 43}, {484, 15, 515, 43}, {528, 15, 560, 43}},
    {"mecha-core", {40, 53, 287, 155}, {337, 53, 579, 155}, {440, 15, 471, 43}, {484, 15, 515, 43}, {528, 15, 560, 43}},
    {"gaming-deck",
     {42, 42, 259, 143},
     {288, 54, 512, 146},
     {544, 41, 579, 75},
     {544, 81, 579, 116},
     {544, 122, 579, 157}},
    {"launcher-gold",
     {44, 60, 284, 158},
     {340, 60, 575, 158},
     {453, 19, 484, 42},
     {492, 19, 524, 42},
     {531, 19, 564, 42}},
}};

struct PlainRow {
  std::string_view theme;
  Rect speaker, headset, lock, settings, close;
};
constexpr std::array<PlainRow, 2> kPlain = {{
    {"premium-light", {28, 32, 263, 86}, {294, 32, 211, 86}, {533, 38, 36, 23}, {533, 69, 36, 23}, {533, 100, 36, 23}},
    {"launcher-indigo", {18, 20, 233, 83}, {259, 20, 220, 83}, {501, 44, 32, 34}, {538, 44, 32, 34}, {575, 44, 32, 34}},
}};

Rect earsetBounds(const FaceLayout& f, int id) {
  const double s = f.scale;
  switch (id) {
    case kSpeakerControl: return scaledRect(28, 69, 175, 92, s);
    case kEarsetControl: return scaledRect(210, 69, 170, 92, s);
    case kHeadsetControl: return scaledRect(386, 69, 175, 92, s);
    default: break;
  }
  // Position of the small button in its group; -1 marks an identifier that has no rectangle here.
  // gaming-deck stacks the group downwards with tops 43, 75 and 107, while other themes set it in
  // a row, for example at 466, 500 and 534.
  int slot = id == kLockControl ? 0 : id == kSettingsControl ? 1 : id == kCloseControl ? 2 : -1;
  if (slot < 0) return Rect{};
  if (f.theme == "gaming-deck") return scaledSquare(562, 43 + 32 * slot, 31, s);
  if (f.theme == "launcher-indigo") return scaledSquare(513 + 29 * slot, 26, 27, s);
  return scaledRect(466 + 34 * slot, 26, slot == 2 ? 32 : 31, 29, s);
}

}  // namespace

double scaleForSize(std::string_view sizeName) {
  for (size_t i = 0; i < sizeOptions.size(); ++i) {
    if (sizeOptions[i].key == sizeName) return kScales[i];
  }
  return kDefaultScale;
}

bool isIntegratedTheme(std::string_view theme) {
  return theme == "glass-dock" || theme == "mecha-core" || theme == "gaming-deck" || theme == "launcher-gold";
}

Size switcherDimensionsFor(const FaceLayout& f) {
  int32_t w = scaled(620, f.scale);
  // Follows the width already truncated and rounds to the nearest pixel. At 0.55 the width is 341
  // and the height (70587 + 310) / 620 = 114, where scaling 207 directly would give 113.
  if (f.earset) return Size{w, static_cast<int32_t>((int64_t{w} * 207 + 310) / 620)};
  if (f.theme == "premium-light") return Size{w, scaled(169, f.scale)};
  if (f.theme == "launcher-indigo") return Size{w, scaled(130, f.scale)};
  // Also the answer for theme names not handled above.
  return Size{w, scaled(207, f.scale)};
}

Edges sculptedBounds(std::string_view theme, int id) {
  for (const SculptedRow& r : kSculpted) {
    if (r.theme != theme) continue;
    switch (id) {
      case kSpeakerControl: return r.speaker;
      case kHeadsetControl: return r.headset;
      case kLockControl: return r.lock;
      case kSettingsControl: return r.settings;
      case kCloseControl: return r.close;
      default: return Edges{};
    }
  }
  return Edges{};
}

Rect switcherControlBoundsFor(const FaceLayout& f, int id) {
  if (f.earset) return earsetBounds(f, id);
  if (id == kEarsetControl) return Rect{};
  const double s = f.scale;
  if (isIntegratedTheme(f.theme)) {
    Edges e = sculptedBounds(f.theme, id);
    // All-zero edges are the mark for "no such control", so no table entry may consist of zeros.
    if (e == Edges{}) return Rect{};
    // The extent is scaled by itself, so the right side can fall short of the scaled edge: 528 to
    // 560 at 0.78 gives 411 + 24 = 435, while 560 × 0.78 truncates to 436.
    return Rect{scaled(e.left, s), scaled(e.top, s), scaled(e.right - e.left, s), scaled(e.bottom - e.top, s)};
  }
  for (const PlainRow& r : kPlain) {
    if (r.theme != f.theme) continue;
    const Rect* d = id == kSpeakerControl    ? &r.speaker
                    : id == kHeadsetControl  ? &r.headset
                    : id == kLockControl     ? &r.lock
                    : id == kSettingsControl ? &r.settings
                    : id == kCloseControl    ? &r.close
                                             : nullptr;
    if (d == nullptr) return Rect{};
    return scaledRect(d->x, d->y, d->width, d->height, s);
  }
  return Rect{};
}

int switcherControlAtFor(const FaceLayout& f, int32_t x, int32_t y) {
  constexpr std::array<int, 6> order = {kSpeakerControl, kHeadsetControl,  kEarsetControl,
                                        kLockControl,    kSettingsControl, kCloseControl};
  for (int id : order) {
    // Needed because the edges are inclusive: the empty rectangle this control has outside the
    // earset layout would otherwise match the point (0, 0).
    if (id == kEarsetControl && !f.earset) continue;
    if (id == kCloseControl && f.closeDisabled) continue;
    Rect r = switcherControlBoundsFor(f, id);
    // A control 24 pixels wide at x 411 answers for columns 411 to 435, one more than its width.
    if (x >= r.x && x <= r.x + r.width && y >= r.y && y <= r.y + r.height) return id;
  }
  return 0;
}

Edges statusBand(std::string_view theme, double scale) {
  int32_t t = theme == "gaming-deck" ? 165 : 174;
  // Here each edge is scaled, not the height, so the band's height depends on where it starts: at
  // 0.78, 174 and 193 become 135 and 150, which is 15 rows, although 19 × 0.78 truncates to 14.
  return Edges{scaled(190, scale), scaled(t, scale), scaled(436, scale), scaled(t + 19, scale)};
}

Point switcherCoordinates(std::string_view position, const platform::ScreenRect& a, Size win, int32_t customX,
                          int32_t customY) {
  constexpr int32_t m = 18;
  const int32_t w = win.width, h = win.height;
  // Offsets start from the work area's own edges, which need not be zero. For an area 1920 wide
  // and a window of 483 this is 1437 / 2 = 718.
  const int32_t centreX = a.left + (a.right - a.left - w) / 2;
  if (position == "top-left") return Point{a.left + m, a.top + m};
  if (position == "top-right") return Point{a.right - w - m, a.top + m};
  if (position == "bottom-left") return Point{a.left + m, a.bottom - h - m};
  if (position == "bottom-right") return Point{a.right - w - m, a.bottom - h - m};
  if (position == "bottom-center") return Point{centreX, a.bottom - h - m};
  if (position == "custom") {
    // The lower limit is applied first, so the upper one wins when the window is larger than the
    // area: 483 pixels in an area from 0 to 400 gives x = -83, with the right edges aligned.
    // Custom positions get no margin.
    return Point{std::min(a.right - w, std::max(a.left, customX)), std::min(a.bottom - h, std::max(a.top, customY))};
  }
  // Top centre, also for names not recognised above.
  return Point{centreX, a.top + m};
}

platform::ScreenRect workAreaOrDefault(const Result<platform::ScreenRect>& asked) {
  if (asked.ok()) return *asked;
  return platform::ScreenRect{0, 0, 1920, 1080};
}

platform::ScreenRect currentWorkArea() { return workAreaOrDefault(platform::primaryWorkArea()); }

// Size comes from the face alone; config supplies only the position and whether the window stays
// on top. The caller must therefore pass a face that already has the wanted theme and scale.
SwitcherPlacement switcherPlacementFor(const FaceLayout& face, const Config& config,
                                       const platform::ScreenRect& workArea) {
  Size size = switcherDimensionsFor(face);
  Point at = switcherCoordinates(config.SwitcherPosition, workArea, size, config.SwitcherX, config.SwitcherY);
  return SwitcherPlacement{at.x,  at.y, size.width, size.height, config.SwitcherAlwaysTop ? intptr_t{-1} : intptr_t{-2},
                           0x0010};
}

}  // namespace tonvari::switcher
