#pragma once
// The arithmetic of the settings window's DPI-scaled surface: the layout is
// in logical units of 96 DPI; these functions turn it into pixels, size the
// window to the work area, derive the scroll bars, the scroll steps, the
// font heights and the fit of the theme thumbnail. No system calls: the view
// hands in the metrics it measured.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/system.h"
#include "settings_window/frame/control_ids.h"
#include "settings_window/frame/settings_state.h"
#include "settings_window/frame/settings_view.h"

namespace tonvari::settings_window {

// The logical size of the settings window's content.
inline constexpr int32_t kLogicalWidth = 940;
inline constexpr int32_t kLogicalHeight = 660;

// R(v): v + 0.5 truncated toward zero, the rounding of every scaled number.
int32_t roundScaled(double v);

// The scale of a DPI: DPI / 96 in floating point; 1.0 for an unknown DPI
// (96 or less counts as 96 only at start: a DPI change to a lower DPI is
// taken as it is).
double scaleForSystemDpi(uint32_t dpi);
double scaleForDpiChange(uint32_t dpi);

// A child's rectangle in client pixels: the box scaled, minus the scroll
// offsets.
PixelRect childPixels(const SettingsSurface& surface, const Box& box);

// What the view measured for a window style at a scale: the frame that
// AdjustWindowRectEx adds around a client area, and the scroll-bar
// thicknesses at that DPI.
struct FrameMetrics {
  int32_t frameWidth = 0;   // outer width minus client width
  int32_t frameHeight = 0;  // outer height minus client height
  int32_t vScrollWidth = 0;
  int32_t hScrollHeight = 0;
};
struct Size {
  int32_t width = 0, height = 0;
  bool operator==(const Size&) const = default;
};
// The outer window size for a logical content size: the scaled client plus
// the frame and both scroll bars, capped at the work area minus 16 in each
// direction.
Size settingsWindowSize(int32_t logicalWidth, int32_t logicalHeight, double scale, const FrameMetrics& frame,
                        const platform::ScreenRect& workArea);

// One scroll bar as SetScrollInfo gets it.
struct ScrollBarState {
  int32_t max = 0;  // content - 1
  uint32_t page = 0;
  int32_t pos = 0;
  bool operator==(const ScrollBarState&) const = default;
};
struct ScrollState {
  ScrollBarState horizontal, vertical;
};
// Clamps the surface's offsets to the content that the client cannot show
// and gives both bars.
ScrollState clampScroll(SettingsSurface& surface, const PixelRect& client);

// One line of scrolling: truncate(24 × scale) pixels.
int32_t scrollLine(double scale);
// The scroll codes of WM_HSCROLL and WM_VSCROLL (the low word).
enum ScrollCode : int {
  kLineUp = 0,
  kLineDown = 1,
  kPageUp = 2,
  kPageDown = 3,
  kThumbPosition = 4,
  kThumbTrack = 5,
  kTop = 6,
  kBottom = 7,
  kEndScroll = 8,
};
// The new offset of a bar for a scroll code; `trackPos` is the bar's track
// position, `maxPos` its largest position (content - page).
int32_t scrolledOffset(int32_t offset, int code, double scale, uint32_t page, int32_t trackPos, int32_t maxPos);
// The new offset for a wheel turn of `delta` (the signed high word): whole
// notches of 120 only, three lines each, turning away from the user scrolls
// up.
int32_t wheelOffset(int32_t offset, int32_t delta, double scale);

// Font heights (negative: character height) of the surface's two fonts.
int32_t controlFontHeight(double scale);  // -R(13 × scale)
int32_t buttonFontHeight(double scale);   // -R(14 × scale)

// The theme thumbnail's place inside a rectangle: the picture's aspect kept,
// centred; none for an empty rectangle or a picture without pixels.
struct FitRect {
  int32_t x = 0, y = 0, w = 0, h = 0;
  bool operator==(const FitRect&) const = default;
};
std::optional<FitRect> fitThumbnail(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t pictureWidth,
                                    int32_t pictureHeight);

}  // namespace tonvari::settings_window
