#pragma once
// The sculpted overlay of the integrated themes: a dark lock-button plate with
// the lock glyph and a pill-shaped status plate with the status text, drawn at
// three times the window size and averaged down, cached under a key of
// everything it depends on. The text and glyph ("ink") come from an ink layer
// behind an interface: GDI in the Windows build, a synthetic image in tests.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.h"

namespace tonvari::switcher {

struct SculptedOverlayKey {
  std::string theme;
  std::string mode;
  std::string status;
  int32_t w = 0, h = 0;
  double scale = 0;
  bool locked = false;
  bool closeDisabled = false;
  bool busy = false;
  bool operator==(const SculptedOverlayKey&) const = default;
};

// The line the status plate shows for a status label text, a current mode and
// the busy flag.
std::string sculptedStatusLine(std::string_view status, std::string_view mode, bool busy);

struct InkRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const InkRect&) const = default;
};
struct InkPoint {
  int32_t x = 0, y = 0;
  bool operator==(const InkPoint&) const = default;
};

// What the ink layer draws, white on black, into a zeroed top-down 32-bit
// image of width × height pixels.
struct SculptedInkRequest {
  int32_t width = 0, height = 0;
  // The status line, drawn centred on one line in statusRect with an ellipsis
  // when too long, in "Malgun Gothic" of fontHeight pixels (the font's height
  // is -fontHeight) and fontWeight.
  std::string statusText;
  InkRect statusRect;
  int32_t fontHeight = 0;
  int32_t fontWeight = 400;
  // The lock glyph, with a pen of penWidth and a hollow brush: the body as a
  // rounded rectangle with a corner ellipse of bodyCorner × bodyCorner, the
  // shackle as the segments through its points, and the keyhole segment.
  int32_t penWidth = 1;
  InkRect lockBody;
  int32_t bodyCorner = 0;
  std::vector<InkPoint> shackle;
  InkPoint keyholeFrom, keyholeTo;
  bool operator==(const SculptedInkRequest&) const = default;
};

class SculptedInkLayer {
 public:
  virtual ~SculptedInkLayer() = default;
  // The ink image: width × height pixels, 4 bytes each (blue, green, red, x).
  virtual Result<std::vector<uint8_t>> drawInk(const SculptedInkRequest& request) = 0;
};

// The request for a buffer of W × H pixels drawn at scale s with the font
// minimum multiplied by fontMultiplier.
SculptedInkRequest sculptedInkRequest(const SculptedOverlayKey& key, int32_t W, int32_t H, double s,
                                      int32_t fontMultiplier);

// Height of the overlay font: max(⌊size × s⌋, minimum × multiplier).
int32_t sculptedFontHeight(int32_t size, int32_t minimum, double s, int32_t multiplier);

// The plates, written into a premultiplied BGRA buffer of W × H with alpha 255.
void paintSculptedButtonPlates(std::vector<uint8_t>& buffer, int32_t W, int32_t H, const SculptedOverlayKey& key,
                               double s);
void paintSculptedStatusPlate(std::vector<uint8_t>& buffer, int32_t W, int32_t H, std::string_view theme, double s);
// Lays the ink over the buffer as grey 235 weighted by coverage.
void mergeSculptedInk(std::vector<uint8_t>& buffer, const std::vector<uint8_t>& ink);
// Plates, then ink; an ink failure leaves the plates alone and is returned.
Error paintSculptedOverlayRaw(std::vector<uint8_t>& buffer, int32_t W, int32_t H, const SculptedOverlayKey& key,
                              double s, int32_t fontMultiplier, SculptedInkLayer* ink);
// Averages 3 × 3 blocks: ⌊(sum + 4) / 9⌋ per channel; the source is 3w × 3h.
std::vector<uint8_t> reduceSculptedOverlay(const std::vector<uint8_t>& big, int32_t w, int32_t h);
// Premultiplied source-over of `overlay` onto `target` (same size).
void composeSculptedOverlay(std::vector<uint8_t>& target, const std::vector<uint8_t>& overlay);

// The one cached overlay and the key it was drawn for. Owned by the switcher
// state; emptied whenever a new surface set is loaded.
struct SculptedOverlayCache {
  SculptedOverlayKey key;
  std::vector<uint8_t> overlay;
  bool valid = false;
  int64_t draws = 0;  // how often it had to draw
  int64_t bytes() const { return static_cast<int64_t>(overlay.capacity()); }
  void clear();
};
// The cache's overlay for the key, drawn with `ink` (none: plates only) when
// the cache holds another key.
const std::vector<uint8_t>& sculptedOverlay(SculptedOverlayCache& cache, const SculptedOverlayKey& key,
                                            SculptedInkLayer* ink);
// Makes sure the cache holds the key's overlay and composes it onto the
// target of w × h pixels (the key's size).
void paintLegacySculptedOverlay(SculptedOverlayCache& cache, const SculptedOverlayKey& key, SculptedInkLayer* ink,
                                std::vector<uint8_t>& target);

}  // namespace tonvari::switcher
