/*
 * Draws dark plates with a status line and a lock glyph, and blends them over a switcher face.
 * paintLegacySculptedOverlay asks sculptedOverlay for the cached picture; on a miss, bands of rows
 * are drawn at three times the size, plates first and ink over them, then averaged down and stored
 * with their key. The plate painters take the first row of a band as an offset, so the same code
 * fills a band or, with offset 0, a whole picture. Pixels are premultiplied BGRA throughout.
 */
#include "switcher/overlay.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "switcher/geometry.h"

namespace tonvari::switcher {
namespace {

int32_t fl(double v) { return static_cast<int32_t>(std::floor(v)); }

// Unscaled top of the status plate, which is 19 high. The plate, the text rectangle and the row
// bands all start from this value and must agree.
int32_t statusTop(std::string_view theme) { return theme == "gaming-deck" ? 165 : 174; }

// Overwrites the pixel without blending or bounds checks, so callers clip x and y first.
void putOpaque(std::vector<uint8_t>& buf, int32_t W, int32_t x, int32_t y, int r, int g, int b) {
  uint8_t* p = &buf[(static_cast<size_t>(y) * static_cast<size_t>(W) + static_cast<size_t>(x)) * 4];
  p[0] = static_cast<uint8_t>(b);
  p[1] = static_cast<uint8_t>(g);
  p[2] = static_cast<uint8_t>(r);
  p[3] = 255;
}

// One rounded, shaded plate within a control rectangle. The buffer holds the
// rows [oy, oy + H) of the picture.
void paintButtonPlate(std::vector<uint8_t>& buf, int32_t W, int32_t H, Rect rect, double s, int32_t oy) {
  // i is the inset from the control's edges, b the corner radius and t the border width, which
  // stays at least 1 when the scale is below 1. At s = 3 they are 3, 21 and 3.
  const int32_t i = fl(s);
  const int32_t n = rect.width - 2 * i;
  const int32_t m = rect.height - 2 * i;
  const int32_t b = fl(7 * s);
  const int32_t t = std::max(i, 1);
  if (n <= 0 || m <= 0) return;
  // How far k lies beyond the straight part of a side, 0 within it. With b = 21 and len = 100, k =
  // 0 gives 21, k = 21 to 78 give 0 and k = 99 gives 21, so both ends curve alike.
  auto offset = [b](int32_t k, int32_t len) -> int64_t {
    if (k < b) return b - k;
    if (k < len - b) return 0;
    return k + b - len + 1;
  };
  const int64_t outer = int64_t{b} * b;
  const int64_t inner = int64_t{b - t} * (b - t);
  for (int32_t j = 0; j < m; ++j) {
    // oy turns a picture row into a buffer row. The shading below depends on j, the row within the
    // plate, so it does not change with the band being drawn.
    const int32_t py = rect.y + i + j - oy;
    if (py < 0 || py >= H) continue;
    const int64_t ey = offset(j, m);
    // Both greys darken downwards: for m = 100 the fill runs from 38 to 20 and the edge from 104
    // to 42.
    const int fillR = 38 - (j * 19) / m;
    const int edgeR = 104 - (j * 63) / m;
    for (int32_t k = 0; k < n; ++k) {
      const int32_t px = rect.x + i + k;
      if (px < 0 || px >= W) continue;
      const int64_t ex = offset(k, n);
      const int64_t d = ex * ex + ey * ey;
      if (d > outer) continue;
      // The first four tests mark the straight sides; d > inner adds the curved part of the
      // border, where a pixel may be more than t from both sides.
      const bool border = k < t || j < t || k >= n - t || j >= m - t || d > inner;
      const int r = border ? edgeR : fillR;
      putOpaque(buf, W, px, py, r, r + 4, r + 7);
    }
  }
}

// The earset flag is fixed to false, so control rectangles come from the layout without the earset
// button.
FaceLayout sculptedFace(const SculptedOverlayKey& key, double s) {
  return FaceLayout{key.theme, s, false, key.closeDisabled};
}

void paintPlates(std::vector<uint8_t>& buffer, int32_t W, int32_t H, const SculptedOverlayKey& key, double s,
                 int32_t oy) {
  const FaceLayout face = sculptedFace(key, s);
  paintButtonPlate(buffer, W, H, switcherControlBoundsFor(face, kLockControl), s, oy);
  paintButtonPlate(buffer, W, H, switcherControlBoundsFor(face, kSettingsControl), s, oy);
  if (!key.closeDisabled) paintButtonPlate(buffer, W, H, switcherControlBoundsFor(face, kCloseControl), s, oy);
}

void paintStatusPlate(std::vector<uint8_t>& buffer, int32_t W, int32_t H, std::string_view theme, double s,
                      int32_t oy) {
  const int32_t T = statusTop(theme);
  const int32_t e = fl(190 * s), last = fl(436 * s);
  const int32_t c = fl(T * s), end = fl((T + 19) * s);
  // Half the height is the radius of the round ends. At s = 3 with top 174 the plate covers rows
  // 522 to 579 and columns 570 to 1308, and r is 57 / 2 = 28.
  const int32_t r = (end - c) / 2;
  const int64_t outer = int64_t{r} * r;
  const int64_t ring = int64_t{r - fl(s)} * (r - fl(s));
  for (int32_t y = std::max(c, oy); y < std::min(end, oy + H); ++y) {
    const int64_t fy = y - c - r;
    for (int32_t x = std::max(e, 0); x < std::min(last, W); ++x) {
      // Distance to the nearest point of the centre line, which runs from e + r to last - r - 1.
      // In the example above, x = 570 is 28 left of 598; on the middle row d = 784 equals outer,
      // so the tip is still drawn.
      const int64_t fx = x - std::min(last - r - 1, std::max(x, e + r));
      const int64_t d = fx * fx + fy * fy;
      if (d > outer) continue;
      if (d > ring) putOpaque(buffer, W, x, y - oy, 53, 55, 56);
      else putOpaque(buffer, W, x, y - oy, 21, 23, 24);
    }
  }
}

// The rows [first, end) of the picture at three times the window size that
// anything of the overlay is drawn in, each band of rows starting and ending
// on a multiple of 3; top to bottom. Bands that overlap or lie only a few
// window pixels apart are joined, so that the ink is drawn a few times at most.
struct RowBand {
  int32_t first = 0, end = 0;
};
std::vector<RowBand> overlayRowBands(const SculptedOverlayKey& key, int32_t H, double s) {
  const FaceLayout face = sculptedFace(key, s);
  std::vector<RowBand> bands;
  // The close button's rows are listed even when its plate is left out; they then just stay
  // transparent unless something else is drawn there.
  for (int id : {kLockControl, kSettingsControl, kCloseControl}) {
    const Rect r = switcherControlBoundsFor(face, id);
    bands.push_back({r.y, r.y + r.height});
  }
  const int32_t T = statusTop(key.theme);
  bands.push_back({fl(T * s), fl((T + 19) * s)});
  for (RowBand& b : bands) {
    // Bands grow outwards so that they reduce to whole window rows: 100 to 155 becomes 99 to 156,
    // window rows 33 up to but excluding 52. H must be a multiple of 3, or clamping to it would
    // break the alignment.
    b.first = std::clamp(b.first / 3 * 3, 0, H);
    b.end = std::clamp((b.end + 2) / 3 * 3, b.first, H);
  }
  // Joining looks at the last joined band alone, so the bands must come in order of their first
  // row.
  std::sort(bands.begin(), bands.end(), [](const RowBand& a, const RowBand& b) { return a.first < b.first; });
  std::vector<RowBand> joined;
  for (const RowBand& b : bands) {
    if (b.first >= b.end) continue;
    constexpr int32_t kJoinGap = 3 * 8;
    if (!joined.empty() && b.first <= joined.back().end + kJoinGap) {
      // The maximum matters when b lies wholly inside the previous band, whose end must not move
      // up.
      joined.back().end = std::max(joined.back().end, b.end);
    } else {
      joined.push_back(b);
    }
  }
  return joined;
}

// Moves the request's vertical positions into a band that starts at row dy. A new field holding a
// y coordinate has to be shifted here too; x stays, as bands span the full width.
void shiftInk(SculptedInkRequest& q, int32_t dy) {
  q.statusRect.top -= dy;
  q.statusRect.bottom -= dy;
  q.lockBody.top -= dy;
  q.lockBody.bottom -= dy;
  for (InkPoint& p : q.shackle) p.y -= dy;
  q.keyholeFrom.y -= dy;
  q.keyholeTo.y -= dy;
}

}  // namespace

// The order of the tests sets the priority: the mode's text replaces an empty or READY status,
// busy replaces any line, and the mismatch message is looked for last, so it no longer matches
// once busy has replaced it.
std::string sculptedStatusLine(std::string_view status, std::string_view mode, bool busy) {
  std::string line(status);
  if (line.empty() || line == "READY") {
    if (mode == "usb") line = "USB 스피커 사용 중";
    else if (mode == "headset") line = "헤드셋 사용 중";
    else if (mode == "speaker") line = "일반 스피커 사용 중";
    else line = "출력 장치 확인 중";
  }
  if (busy) line = "전환 중…";
  if (line.find("등록된 모드와 다르거나 중복") != std::string::npos) line = "현재 출력: 장치 설정 확인 필요";
  return line;
}

int32_t sculptedFontHeight(int32_t size, int32_t minimum, double s, int32_t multiplier) {
  // With size 12 and minimum 10 tripled to 30, s = 3 gives 36, while s = 1.65 gives 19 and the
  // minimum wins.
  return std::max(static_cast<int32_t>(size * s), minimum * multiplier);
}

SculptedInkRequest sculptedInkRequest(const SculptedOverlayKey& key, int32_t W, int32_t H, double s,
                                      int32_t fontMultiplier) {
  SculptedInkRequest q;
  q.width = W;
  q.height = H;
  const int32_t T = statusTop(key.theme);
  q.statusText = sculptedStatusLine(key.status, key.mode, key.busy);
  // The text keeps a scaled margin of 8 at both ends: at s = 3 the plate's 570 to 1308 leaves 594
  // to 1284.
  q.statusRect = InkRect{fl(8 * s) + fl(190 * s), fl(T * s), fl(436 * s) - fl(8 * s), fl((T + 19) * s)};
  q.fontHeight = sculptedFontHeight(12, 10, s, fontMultiplier);
  q.fontWeight = 400;
  q.penWidth = std::max(1, static_cast<int32_t>(std::round(1.65 * s)));

  const Rect lock = switcherControlBoundsFor(sculptedFace(key, s), kLockControl);
  const int32_t cx = lock.x + lock.width / 2;
  const int32_t cy = lock.y + lock.height / 2;
  // Each multiple is floored by itself, which keeps the glyph's proportions: at s = 1.65, s7 is
  // 11, where seven times the floored scale would be 7.
  const int32_t s2 = fl(2 * s), s3 = fl(3 * s), s4 = fl(4 * s), s5 = fl(5 * s), s6 = fl(6 * s), s7 = fl(7 * s),
                s8 = fl(8 * s), s9 = fl(9 * s);
  q.lockBody = InkRect{cx - s7, cy, cx + s7, cy + s9};
  q.bodyCorner = s4;
  // An open lock has its shackle moved right by s4, so the left leg stands on the body's centre;
  // the right leg gets its last point down to the body only when locked.
  const int32_t d = key.locked ? cx : cx + s4;
  q.shackle = {{d - s4, cy}, {d - s4, cy - s5}, {d - s2, cy - s8}, {d + s2, cy - s8}, {d + s4, cy - s5}};
  if (key.locked) q.shackle.push_back({d + s4, cy});
  q.keyholeFrom = InkPoint{cx, cy + s3};
  q.keyholeTo = InkPoint{cx, cy + s6};
  return q;
}

void paintSculptedButtonPlates(std::vector<uint8_t>& buffer, int32_t W, int32_t H, const SculptedOverlayKey& key,
                               double s) {
  paintPlates(buffer, W, H, key, s, 0);
}

void paintSculptedStatusPlate(std::vector<uint8_t>& buffer, int32_t W, int32_t H, std::string_view theme, double s) {
  paintStatusPlate(buffer, W, H, theme, s, 0);
}

void mergeSculptedInk(std::vector<uint8_t>& buffer, const std::vector<uint8_t>& ink) {
  const size_t n = std::min(buffer.size(), ink.size());
  for (size_t i = 0; i + 3 < n; i += 4) {
    // The ink is white on black, so the brightest channel serves as coverage. At h = 128 a plate
    // value of 21 becomes (128 × 235 + 21 × 127) / 255 = 128, and an alpha of 255 stays 255.
    const unsigned h = std::max({ink[i], ink[i + 1], ink[i + 2]});
    if (h == 0) continue;
    for (size_t c = 0; c < 3; ++c) buffer[i + c] = static_cast<uint8_t>((h * 235 + buffer[i + c] * (255 - h)) / 255);
    buffer[i + 3] = static_cast<uint8_t>(buffer[i + 3] * (255 - h) / 255 + h);
  }
}

Error paintSculptedOverlayRaw(std::vector<uint8_t>& buffer, int32_t W, int32_t H, const SculptedOverlayKey& key,
                              double s, int32_t fontMultiplier, SculptedInkLayer* ink) {
  paintSculptedStatusPlate(buffer, W, H, key.theme, s);
  paintSculptedButtonPlates(buffer, W, H, key, s);
  if (ink == nullptr) return Error();
  // Ink has to follow the plates, which overwrite whatever is in the buffer.
  Result<std::vector<uint8_t>> layer = ink->drawInk(sculptedInkRequest(key, W, H, s, fontMultiplier));
  if (!layer.ok()) return layer.error();
  mergeSculptedInk(buffer, *layer);
  return Error();
}

std::vector<uint8_t> reduceSculptedOverlay(const std::vector<uint8_t>& big, int32_t w, int32_t h) {
  std::vector<uint8_t> out(static_cast<size_t>(std::max(w, 0)) * static_cast<size_t>(std::max(h, 0)) * 4);
  // Nine source pixels are needed for each output pixel; a smaller source yields a transparent
  // picture of the right size.
  if (w <= 0 || h <= 0 || big.size() < out.size() * 9) return out;
  const size_t W = static_cast<size_t>(w) * 3;
  // Most of the overlay is transparent, and a block of zeros averages to
  // zero: only the columns between the first and the last pixel with
  // something in it of each band of three rows are averaged.
  auto pixelAt = [](const uint8_t* p, size_t x) {
    uint32_t v;
    std::memcpy(&v, p + x * 4, 4);
    return v;
  };
  auto rowSpan = [&](size_t row, size_t& first, size_t& last) {
    const uint8_t* p = &big[row * W * 4];
    size_t a = 0, b = W;
    // two pixels at a time over the empty run at the start
    while (a + 2 <= b) {
      // A nonzero pair may still begin with an empty pixel, so the single-pixel loop below finds
      // the exact start.
      uint64_t v;
      std::memcpy(&v, p + a * 4, 8);
      if (v != 0) break;
      a += 2;
    }
    while (a < b && pixelAt(p, a) == 0) ++a;
    while (b > a && pixelAt(p, b - 1) == 0) --b;
    if (a < b) {
      first = std::min(first, a);
      last = std::max(last, b);
    }
  };
  std::vector<uint16_t> column;
  for (int32_t i = 0; i < h; ++i) {
    // These starting values mean nothing found; rowSpan leaves them alone for an empty row, and
    // the output row then stays zero.
    size_t first = W, last = 0;
    for (int32_t dy = 0; dy < 3; ++dy) rowSpan(static_cast<size_t>(i) * 3 + static_cast<size_t>(dy), first, last);
    if (first >= last) continue;
    // The span grows to whole blocks: first = 10 and last = 20 give j0 = 3 and j1 = 7, source
    // columns 9 to 20.
    const size_t j0 = first / 3, j1 = (last + 2) / 3;
    // The three rows summed per byte, then three columns per output pixel.
    const size_t b0 = j0 * 12, b1 = j1 * 12;
    const uint8_t* r0 = &big[static_cast<size_t>(i) * 3 * W * 4];
    const uint8_t* r1 = r0 + W * 4;
    const uint8_t* r2 = r1 + W * 4;
    column.resize(b1 - b0);
    // Three bytes add up to at most 765, which fits in 16 bits.
    for (size_t b = b0; b < b1; ++b) column[b - b0] = static_cast<uint16_t>(r0[b] + r1[b] + r2[b]);
    uint8_t* o = &out[(static_cast<size_t>(i) * static_cast<size_t>(w) + j0) * 4];
    for (size_t k = 0; k < b1 - b0; k += 12, o += 4) {
      for (size_t c = 0; c < 4; ++c) {
        // Adding 4 rounds to the nearest value: a sum of 4 gives 0, 5 gives 1, and nine times 255
        // gives 255 again.
        o[c] = static_cast<uint8_t>((column[k + c] + column[k + 4 + c] + column[k + 8 + c] + 4u) / 9u);
      }
    }
  }
  return out;
}

void composeSculptedOverlay(std::vector<uint8_t>& target, const std::vector<uint8_t>& overlay) {
  const size_t n = std::min(target.size(), overlay.size());
  for (size_t i = 0; i + 3 < n; i += 4) {
    // Overlay colours are premultiplied, so they are added unweighted and only the target is
    // scaled: with a = 85, a target of 90 keeps 60.
    const unsigned a = overlay[i + 3];
    for (size_t c = 0; c < 3; ++c)
      target[i + c] = static_cast<uint8_t>(target[i + c] * (255 - a) / 255 + overlay[i + c]);
    target[i + 3] = static_cast<uint8_t>(target[i + 3] * (255 - a) / 255 + a);
  }
}

const std::vector<uint8_t>& sculptedOverlay(SculptedOverlayCache& cache, const SculptedOverlayKey& key,
                                            SculptedInkLayer* ink) {
  // The returned reference is to the cache's own buffer, whose contents the next miss or clear()
  // replaces.
  if (cache.valid && cache.key == key) return cache.overlay;
  const int32_t w = std::max(key.w, 0), h = std::max(key.h, 0);
  // Everything is drawn at three times the window size: the scale tripled and
  // the font minimum with it. Only the bands of rows that hold a plate (the
  // small buttons, the status band) are drawn and averaged: the rest of the
  // overlay is transparent, and a block of zeros averages to zero.
  const int32_t W = w * 3, H = h * 3;
  const double s = key.scale * 3;
  std::vector<uint8_t> out(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
  Error inkError;
  std::vector<uint8_t> big;
  for (const RowBand& band : overlayRowBands(key, H, s)) {
    const int32_t rows = band.end - band.first;
    big.assign(static_cast<size_t>(W) * static_cast<size_t>(rows) * 4, 0);
    paintStatusPlate(big, W, rows, key.theme, s, band.first);
    paintPlates(big, W, rows, key, s, band.first);
    if (ink != nullptr) {
      // The request is laid out for the whole picture, then cut to the band by its height and
      // shifted positions.
      SculptedInkRequest q = sculptedInkRequest(key, W, H, s, 3);
      q.height = rows;
      shiftInk(q, band.first);
      Result<std::vector<uint8_t>> layer = ink->drawInk(q);
      if (layer.ok()) {
        mergeSculptedInk(big, *layer);
      } else if (inkError.ok()) {
        // One failed band is enough to leave the cache invalid; the other bands keep their ink.
        inkError = layer.error();
      }
    }
    const std::vector<uint8_t> reduced = reduceSculptedOverlay(big, w, rows / 3);
    // Joined bands do not overlap, so each copy fills rows of its own.
    std::copy(reduced.begin(), reduced.end(),
              out.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(band.first / 3) * static_cast<size_t>(w) * 4));
  }
  cache.overlay = std::move(out);
  cache.key = key;
  // An overlay whose ink failed is shown but drawn again next time.
  cache.valid = inkError.ok();
  ++cache.draws;
  return cache.overlay;
}

void paintLegacySculptedOverlay(SculptedOverlayCache& cache, const SculptedOverlayKey& key, SculptedInkLayer* ink,
                                std::vector<uint8_t>& target) {
  composeSculptedOverlay(target, sculptedOverlay(cache, key, ink));
}

// Clearing valid is what forces a redraw, so the old key can stay. The shrink asks for the memory
// back, since bytes() reports capacity.
void SculptedOverlayCache::clear() {
  valid = false;
  overlay.clear();
  overlay.shrink_to_fit();
}

}  // namespace tonvari::switcher
