/*
 * Turns the 96-DPI logical layout into pixels and keeps scrolling within the content. Sizes, child
 * boxes and font heights go through one rounding function, so they agree at any scale. The
 * functions that compute a new offset do not limit it; clampScroll does, and writes the result
 * back into the surface that childPixels reads.
 */
#include "settings_window/frame/settings_surface.h"

#include <algorithm>
#include <cmath>

namespace tonvari::settings_window {

int32_t roundScaled(double v) { return static_cast<int32_t>(std::trunc(v + 0.5)); }

double scaleForSystemDpi(uint32_t dpi) { return dpi > 95 ? static_cast<double>(dpi) / 96.0 : 1.0; }

double scaleForDpiChange(uint32_t dpi) { return dpi == 0 ? 1.0 : static_cast<double>(dpi) / 96.0; }

PixelRect childPixels(const SettingsSurface& s, const Box& b) {
  // The offset is subtracted after rounding, so scrolling moves every child by the same whole
  // number of pixels.
  return PixelRect{roundScaled(b.x * s.scale) - s.x, roundScaled(b.y * s.scale) - s.y, roundScaled(b.w * s.scale),
                   roundScaled(b.h * s.scale)};
}

Size settingsWindowSize(int32_t logicalWidth, int32_t logicalHeight, double scale, const FrameMetrics& frame,
                        const platform::ScreenRect& workArea) {
  Size out;
  out.width = roundScaled(logicalWidth * scale) + frame.frameWidth + frame.vScrollWidth;
  out.height = roundScaled(logicalHeight * scale) + frame.frameHeight + frame.hScrollHeight;
  const int32_t workWidth = workArea.right - workArea.left;
  const int32_t workHeight = workArea.bottom - workArea.top;
  // A work area of 16 pixels or less sets no cap, which would otherwise give a zero or negative
  // size.
  if (workWidth > 16) out.width = std::min(out.width, workWidth - 16);
  if (workHeight > 16) out.height = std::min(out.height, workHeight - 16);
  return out;
}

namespace {
ScrollBarState clampBar(int32_t& offset, int32_t content, int32_t clientExtent) {
  const int32_t page = std::max(clientExtent, 0);
  const int32_t maxOffset = std::max(content - page, 0);
  // Pulls the offset back when the client grows: content 660 in a client of 400 allows at most
  // 260, in one of 700 only 0.
  offset = std::clamp(offset, 0, maxOffset);
  return ScrollBarState{content - 1, static_cast<uint32_t>(page), offset};
}
}  // namespace

ScrollState clampScroll(SettingsSurface& s, const PixelRect& client) {
  ScrollState out;
  out.horizontal = clampBar(s.x, roundScaled(s.width * s.scale), client.w);
  out.vertical = clampBar(s.y, roundScaled(s.height * s.scale), client.h);
  return out;
}

int32_t scrollLine(double scale) { return static_cast<int32_t>(std::trunc(24.0 * scale)); }

int32_t scrolledOffset(int32_t offset, int code, double scale, uint32_t page, int32_t trackPos, int32_t maxPos) {
  const int32_t line = scrollLine(scale);
  switch (code) {
    case kLineUp: return offset - line;
    case kLineDown: return offset + line;
    case kPageUp: return offset - static_cast<int32_t>(page);
    case kPageDown: return offset + static_cast<int32_t>(page);
    case kThumbPosition:
    case kThumbTrack: return trackPos;
    case kTop: return 0;
    case kBottom: return maxPos;
    default: return offset;
  }
}

int32_t wheelOffset(int32_t offset, int32_t delta, double scale) {
  const int32_t notches = delta / 120;  // truncating: less than a notch scrolls nothing
  // At scale 1.5 a line is 36 pixels, so a delta of -240 is -2 notches and adds 216 to the offset.
  return offset - scrollLine(scale) * notches * 3;
}

int32_t controlFontHeight(double scale) { return -roundScaled(13.0 * scale); }
int32_t buttonFontHeight(double scale) { return -roundScaled(14.0 * scale); }

std::optional<FitRect> fitThumbnail(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t pw, int32_t ph) {
  const int64_t W = static_cast<int64_t>(right) - left, H = static_cast<int64_t>(bottom) - top;
  if (W <= 0 || H <= 0 || pw <= 0 || ph <= 0) return std::nullopt;
  // Tries the full width first, then the full height if that is too tall: a 100×100 picture in
  // 200×100 gives h = 200, so it becomes 100×100, set 50 in from the left.
  int64_t w = W, h = ph * W / pw;
  if (H < h) {
    w = H * pw / ph;
    h = H;
  }
  // Integer division can shrink a very flat or narrow picture to nothing: 1000×1 at width 100
  // gives h = 0.
  if (w <= 0 || h <= 0) return std::nullopt;
  return FitRect{static_cast<int32_t>(left + (W - w) / 2), static_cast<int32_t>(top + (H - h) / 2),
                 static_cast<int32_t>(w), static_cast<int32_t>(h)};
}

}  // namespace tonvari::settings_window
