#pragma once
// Sizes and positions of the floating switcher: the scale of each size name,
// the window size of each theme family and of the earset layout, the control
// rectangles, the status band, hit testing and placement on the work area.
//
// Geometry is given in design units (the pixels of the 620-unit-wide artwork
// at size "large") and multiplied by the switcher scale. A scaled length is
// the truncation toward zero of (design value × scale) in double precision,
// and x, y, width and height of a rectangle are scaled separately.

#include <cstdint>
#include <string>
#include <string_view>

#include "config/config.h"
#include "platform/system.h"

namespace tonvari::switcher {

// Control identifiers, also the commands the switcher window dispatches.
inline constexpr int kSpeakerControl = 401;
inline constexpr int kHeadsetControl = 402;
inline constexpr int kSettingsControl = 404;
inline constexpr int kCloseControl = 405;
inline constexpr int kLockControl = 406;
inline constexpr int kEarsetControl = 407;

struct Rect {
  int32_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};
struct Edges {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const Edges&) const = default;
};
struct Size {
  int32_t width = 0, height = 0;
  bool operator==(const Size&) const = default;
};
struct Point {
  int32_t x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

// The scale of a size name of sizeOptions (exact, case-sensitive); 0.78 for
// anything else, the empty string included.
double scaleForSize(std::string_view sizeName);

bool isIntegratedTheme(std::string_view theme);

// Everything the geometry depends on. `theme` is a name of themeOptions.
struct FaceLayout {
  std::string theme;
  double scale = 0.78;
  bool earset = false;         // ShowEarsetButton
  bool closeDisabled = false;  // DisableSwitcherClose
};

Size switcherDimensionsFor(const FaceLayout& face);
// (0, 0, 0, 0) for an identifier without a rectangle in this layout.
Rect switcherControlBoundsFor(const FaceLayout& face, int id);
// The design-unit edges of the integrated family's table; all zero for other
// themes or identifiers.
Edges sculptedBounds(std::string_view theme, int id);
// The identifier under a window-relative point, or 0. Controls are tried in
// the order 401, 402, 407, 406, 404, 405 with inclusive edges; 407 only in the
// earset layout, 405 not while closing is disabled.
int switcherControlAtFor(const FaceLayout& face, int32_t x, int32_t y);

// The status band of the integrated family (columns [left, right), rows
// [top, bottom)), at the given scale.
Edges statusBand(std::string_view theme, double scale);

// The window's top-left corner for a position name of positionOptions.
Point switcherCoordinates(std::string_view position, const platform::ScreenRect& workArea, Size window, int32_t customX,
                          int32_t customY);

// The default scale (size "normal").
inline constexpr double kDefaultSwitcherScale = 0.78;

// The primary monitor's work area; (0, 0, 1920, 1080) when the system cannot
// tell it.
platform::ScreenRect currentWorkArea();
platform::ScreenRect workAreaOrDefault(const Result<platform::ScreenRect>& asked);

// Where and how the switcher window goes: the SetWindowPos arguments.
struct SwitcherPlacement {
  int32_t x = 0, y = 0, width = 0, height = 0;
  intptr_t insertAfter = 0;  // HWND_TOPMOST (-1) or HWND_NOTOPMOST (-2)
  uint32_t flags = 0;        // SWP_NOACTIVATE (0x0010)
  bool operator==(const SwitcherPlacement&) const = default;
};
SwitcherPlacement switcherPlacementFor(const FaceLayout& face, const Config& config,
                                       const platform::ScreenRect& workArea);

}  // namespace tonvari::switcher
