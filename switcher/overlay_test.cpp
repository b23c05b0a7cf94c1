#include "switcher/overlay.h"

#include <gtest/gtest.h>

#include "switcher/geometry.h"
#include "switcher/theme_raster.h"

namespace tonvari::switcher {
namespace {

using Px = std::array<uint8_t, 4>;  // blue, green, red, alpha

Px at(const std::vector<uint8_t>& buf, int32_t W, int32_t x, int32_t y) {
  const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(W) + static_cast<size_t>(x)) * 4;
  return {buf[i], buf[i + 1], buf[i + 2], buf[i + 3]};
}

SculptedOverlayKey keyFor(const std::string& theme, double scale, const std::string& status = "READY",
                          const std::string& mode = "speaker") {
  Size win = switcherDimensionsFor({theme, scale, false, false});
  return SculptedOverlayKey{theme, mode, status, win.width, win.height, scale, false, false, false};
}

// Synthetic ink: a bar through the middle of the status rectangle (as a
// line of text would be) and the lock glyph's points, each 255 white.
class BarInk : public SculptedInkLayer {
 public:
  Result<std::vector<uint8_t>> drawInk(const SculptedInkRequest& q) override {
    requests.push_back(q);
    std::vector<uint8_t> ink(static_cast<size_t>(q.width) * static_cast<size_t>(q.height) * 4, 0);
    auto dot = [&](int32_t x, int32_t y) {
      if (x < 0 || y < 0 || x >= q.width || y >= q.height) return;
      const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(q.width) + static_cast<size_t>(x)) * 4;
      ink[i] = ink[i + 1] = ink[i + 2] = 255;
    };
    const int32_t mid = (q.statusRect.top + q.statusRect.bottom) / 2;
    for (int32_t y = mid - q.fontHeight / 4; y <= mid + q.fontHeight / 4; ++y) {
      for (int32_t x = q.statusRect.left + q.fontHeight; x < q.statusRect.right - q.fontHeight; ++x) dot(x, y);
    }
    for (const InkPoint& p : q.shackle) dot(p.x, p.y);
    dot(q.keyholeFrom.x, q.keyholeFrom.y);
    dot(q.keyholeTo.x, q.keyholeTo.y);
    if (fail) return Error("no ink today");
    return ink;
  }
  std::vector<SculptedInkRequest> requests;
  bool fail = false;
};

TEST(SculptedOverlay, StatusLineChoice) {
  struct Case {
    const char* status;
    const char* mode;
    bool busy;
    const char* want;
  };
  const Case cases[] = {
      {"READY", "usb", false, "USB 스피커 사용 중"},
      {"", "headset", false, "헤드셋 사용 중"},
      {"READY", "speaker", false, "일반 스피커 사용 중"},
      {"READY", "", false, "출력 장치 확인 중"},
      {"", "earset", false, "출력 장치 확인 중"},
      {"ready", "usb", false, "ready"},
      {"전환 실패", "speaker", false, "전환 실패"},
      {"전환 실패", "speaker", true, "전환 중…"},
      {"READY", "usb", true, "전환 중…"},
      {"현재 출력이 등록된 모드와 다르거나 중복입니다", "speaker", false, "현재 출력: 장치 설정 확인 필요"},
  };
  for (const Case& c : cases) EXPECT_EQ(sculptedStatusLine(c.status, c.mode, c.busy), c.want) << c.status;
}

TEST(SculptedOverlay, FontAndGlyphGeometry) {
  // the status font at window size: max(⌊12 × scale⌋, 10), drawn at 3×
  EXPECT_EQ(sculptedFontHeight(12, 10, 0.55 * 3, 3), 30);
  EXPECT_EQ(sculptedFontHeight(12, 10, 0.55, 1), 10);
  EXPECT_EQ(sculptedFontHeight(12, 10, 1.0 * 3, 3), 36);

  SculptedOverlayKey key = keyFor("glass-dock", 1.0);
  key.locked = true;
  SculptedInkRequest q = sculptedInkRequest(key, 620, 207, 1.0, 1);
  EXPECT_EQ(q.statusRect, (InkRect{198, 174, 428, 193}));
  EXPECT_EQ(q.fontHeight, 12);
  EXPECT_EQ(q.penWidth, 2);
  // lock (440, 15, 31, 28): centre (455, 29)
  EXPECT_EQ(q.lockBody, (InkRect{448, 29, 462, 38}));
  EXPECT_EQ(q.bodyCorner, 4);
  EXPECT_EQ(q.shackle, (std::vector<InkPoint>{{451, 29}, {451, 24}, {453, 21}, {457, 21}, {459, 24}, {459, 29}}));
  EXPECT_EQ(q.keyholeFrom, (InkPoint{455, 32}));
  EXPECT_EQ(q.keyholeTo, (InkPoint{455, 35}));
  // unlocked: shifted ⌊4s⌋ right and open (no segment back down to the body)
  key.locked = false;
  q = sculptedInkRequest(key, 620, 207, 1.0, 1);
  EXPECT_EQ(q.shackle, (std::vector<InkPoint>{{455, 29}, {455, 24}, {457, 21}, {461, 21}, {463, 24}}));
  // the gaming deck's band is higher; pens round halves away from zero
  q = sculptedInkRequest(keyFor("gaming-deck", 1.0), 1860, 621, 3.0, 3);
  EXPECT_EQ(q.statusRect, (InkRect{24 + 570, 495, 1308 - 24, 552}));
  EXPECT_EQ(q.penWidth, 5);
  EXPECT_EQ(sculptedInkRequest(keyFor("gaming-deck", 0.55), 1023, 339, 1.65, 3).penWidth, 3);
}

TEST(SculptedOverlay, PlatesAtDesignSize) {
  const int32_t W = 620, H = 207;
  std::vector<uint8_t> buf(static_cast<size_t>(W) * H * 4, 0);
  SculptedOverlayKey key = keyFor("glass-dock", 1.0);
  paintSculptedStatusPlate(buf, W, H, key.theme, 1.0);
  // the stadium: columns 190..435, rows 174..192, radius 9, a ring 1 pixel wide
  EXPECT_EQ(at(buf, W, 190, 174)[3], 0);                   // outside the rounded end
  EXPECT_EQ(at(buf, W, 199, 183), (Px{24, 23, 21, 255}));  // fill
  EXPECT_EQ(at(buf, W, 300, 174), (Px{56, 55, 53, 255}));  // top border
  EXPECT_EQ(at(buf, W, 435, 183), (Px{56, 55, 53, 255}));  // right end
  EXPECT_EQ(at(buf, W, 436, 183)[3], 0);                   // the end column is exclusive
  EXPECT_EQ(at(buf, W, 300, 193)[3], 0);

  paintSculptedButtonPlates(buf, W, H, key, 1.0);
  // lock (440, 15, 31, 28), inset 1: inner 29 × 26, corner radius 7, border 1
  EXPECT_EQ(at(buf, W, 440, 15)[3], 0);
  EXPECT_EQ(at(buf, W, 441, 16)[3], 0);                      // rounded corner
  EXPECT_EQ(at(buf, W, 448, 16), (Px{111, 108, 104, 255}));  // top border row 0: 104
  EXPECT_EQ(at(buf, W, 451, 29), (Px{36, 33, 29, 255}));     // fill row 13: 38 - ⌊13 × 19 / 26⌋
  EXPECT_EQ(at(buf, W, 451, 41), (Px{51, 48, 44, 255}));     // bottom border row 25: 104 - 60
  EXPECT_EQ(at(buf, W, 499, 29)[3], 255);                    // settings plate
  EXPECT_EQ(at(buf, W, 544, 29)[3], 255);                    // close plate
  std::vector<uint8_t> closed(buf.size(), 0);
  key.closeDisabled = true;
  paintSculptedButtonPlates(closed, W, H, key, 1.0);
  EXPECT_EQ(at(closed, W, 544, 29)[3], 0);
}

TEST(SculptedOverlay, MergeReduceAndCompose) {
  std::vector<uint8_t> buf = {24, 23, 21, 255, 24, 23, 21, 255, 0, 0, 0, 0, 9, 9, 9, 9};
  const std::vector<uint8_t> ink = {255, 255, 255, 0, 128, 0, 0, 0, 0, 100, 30, 0, 0, 0, 0, 77};
  mergeSculptedInk(buf, ink);
  EXPECT_EQ(buf, (std::vector<uint8_t>{235, 235, 235, 255, 129, 129, 128, 255, 92, 92, 92, 100, 9, 9, 9, 9}));

  // 3 × 3 blocks: ⌊(sum + 4) / 9⌋
  std::vector<uint8_t> big(6 * 3 * 4, 0);
  for (int i = 0; i < 9; ++i) big[((i / 3) * 6 + i % 3) * 4] = static_cast<uint8_t>(i);  // block 0 blue: 0..8
  for (int y = 0; y < 3; ++y) {
    for (int x = 3; x < 6; ++x) big[(y * 6 + x) * 4 + 3] = 255;
  }
  big[(0 * 6 + 3) * 4 + 1] = 5;
  big[(0 * 6 + 4) * 4 + 2] = 4;
  EXPECT_EQ(reduceSculptedOverlay(big, 2, 1), (std::vector<uint8_t>{4, 0, 0, 0, 0, 1, 0, 255}));

  std::vector<uint8_t> target = {100, 100, 100, 255, 100, 100, 100, 255, 0, 0, 0, 0};
  composeSculptedOverlay(target, {50, 60, 70, 128, 0, 0, 0, 0, 50, 60, 70, 128});
  EXPECT_EQ(target, (std::vector<uint8_t>{99, 109, 119, 255, 100, 100, 100, 255, 50, 60, 70, 128}));
}

TEST(SculptedOverlay, ReductionSkipsOnlyEmptyBlocks) {
  // Sparse content at the edges and in the middle, as the plates leave it.
  const int32_t w = 17, h = 5;
  std::vector<uint8_t> big(static_cast<size_t>(w) * 3 * h * 3 * 4, 0);
  auto put = [&](int32_t x, int32_t y, uint8_t v) {
    for (int c = 0; c < 4; ++c) big[(static_cast<size_t>(y) * w * 3 + static_cast<size_t>(x)) * 4 + c] = v;
  };
  put(0, 0, 200);
  put(w * 3 - 1, 2, 90);
  put(20, 7, 255);
  put(25, 8, 3);
  put(5, 14, 40);
  put(w * 3 - 1, h * 3 - 1, 17);
  std::vector<uint8_t> want(static_cast<size_t>(w) * h * 4, 0);
  for (int32_t i = 0; i < h; ++i) {
    for (int32_t j = 0; j < w; ++j) {
      for (int c = 0; c < 4; ++c) {
        unsigned sum = 0;
        for (int dy = 0; dy < 3; ++dy) {
          for (int dx = 0; dx < 3; ++dx) sum += big[((static_cast<size_t>(i) * 3 + dy) * w * 3 + j * 3 + dx) * 4 + c];
        }
        want[(static_cast<size_t>(i) * w + j) * 4 + c] = static_cast<uint8_t>((sum + 4) / 9);
      }
    }
  }
  EXPECT_EQ(reduceSculptedOverlay(big, w, h), want);
}

TEST(SculptedOverlay, InkLandsOnlyOnThePlatesAndTheCacheFollowsTheKey) {
  auto ink = std::make_shared<BarInk>();
  SculptedOverlayCache cache;
  auto sculptedOverlay = [&](const SculptedOverlayKey& k) { return switcher::sculptedOverlay(cache, k, ink.get()); };
  auto sculptedOverlayDraws = [&] { return cache.draws; };
  SculptedOverlayKey key = keyFor("gaming-deck", 0.55, "READY", "usb");
  const int64_t draws = sculptedOverlayDraws();
  const std::vector<uint8_t> overlay = sculptedOverlay(key);
  // one request for each band of rows with plates (here the buttons and the
  // status band lie close enough to be one), never the whole picture
  ASSERT_EQ(ink->requests.size(), 1u);
  EXPECT_EQ(ink->requests[0].width, key.w * 3);
  EXPECT_LT(ink->requests[0].height, key.h * 3);
  EXPECT_EQ(ink->requests[0].fontHeight, 30);  // 10 pixels at window size
  EXPECT_EQ(ink->requests[0].statusText, "USB 스피커 사용 중");

  // Outside the plates the overlay is transparent; inside, the ink brightens
  // the plate above its own fill colour.
  const Edges band = statusBand(key.theme, key.scale);
  const FaceLayout face{key.theme, key.scale, false, false};
  // The plates are drawn at 3× geometry, which may reach one window pixel
  // past the window-size rectangle.
  auto inside = [&](int32_t x, int32_t y, Rect r) {
    return x >= r.x - 1 && x <= r.x + r.width && y >= r.y - 1 && y <= r.y + r.height;
  };
  int64_t brightInBand = 0;
  for (int32_t y = 0; y < key.h; ++y) {
    for (int32_t x = 0; x < key.w; ++x) {
      const Px p = at(overlay, key.w, x, y);
      const bool inBand = x >= band.left - 1 && x <= band.right && y >= band.top - 1 && y <= band.bottom;
      const bool inPlate = inBand || inside(x, y, switcherControlBoundsFor(face, kLockControl)) ||
                           inside(x, y, switcherControlBoundsFor(face, kSettingsControl)) ||
                           inside(x, y, switcherControlBoundsFor(face, kCloseControl));
      if (!inPlate) {
        ASSERT_EQ(p, (Px{0, 0, 0, 0})) << x << "," << y;
      }
      if (inBand && p[2] > 120) ++brightInBand;
    }
  }
  EXPECT_GT(brightInBand, 20);

  // the same key uses the cache; any field change draws again
  EXPECT_EQ(sculptedOverlay(key), overlay);
  EXPECT_EQ(sculptedOverlayDraws(), draws + 1);
  key.locked = true;
  const std::vector<uint8_t> locked = sculptedOverlay(key);
  EXPECT_EQ(sculptedOverlayDraws(), draws + 2);
  EXPECT_NE(locked, overlay);
  key.busy = true;
  sculptedOverlay(key);
  EXPECT_EQ(ink->requests.back().statusText, "전환 중…");
  EXPECT_EQ(sculptedOverlayDraws(), draws + 3);

  // an emptied cache draws again
  cache.clear();
  sculptedOverlay(key);
  EXPECT_EQ(sculptedOverlayDraws(), draws + 4);

  // composing onto a transparent target gives the overlay itself
  std::vector<uint8_t> target(overlay.size(), 0);
  key.busy = key.locked = false;
  paintLegacySculptedOverlay(cache, key, ink.get(), target);
  EXPECT_EQ(target, overlay);

  // an overlay whose ink failed has its plates and is drawn again next time
  ink->fail = true;
  key.status = "실패";
  const std::vector<uint8_t> inkless = sculptedOverlay(key);
  EXPECT_EQ(at(inkless, key.w, (band.left + band.right) / 2, (band.top + band.bottom) / 2)[3], 255);
  const int64_t afterFail = sculptedOverlayDraws();
  sculptedOverlay(key);
  EXPECT_EQ(sculptedOverlayDraws(), afterFail + 1);
}

// The overlay is drawn only in the bands of rows that hold plates; the result
// is the same as drawing the whole picture at three times the size and
// averaging it down.
TEST(SculptedOverlay, BandsOfRowsGiveTheWholeDrawing) {
  for (const char* theme : {"glass-dock", "mecha-core", "gaming-deck", "launcher-gold"}) {
    for (double scale : {0.55, 0.78, 0.9, 1.0}) {
      for (bool closeDisabled : {false, true}) {
        SCOPED_TRACE(std::string(theme) + " " + std::to_string(scale) + (closeDisabled ? " close off" : ""));
        SculptedOverlayKey key = keyFor(theme, scale, "전환 실패", "usb");
        key.closeDisabled = closeDisabled;
        key.locked = scale < 0.8;
        BarInk whole, banded;
        std::vector<uint8_t> big(static_cast<size_t>(key.w) * 3 * static_cast<size_t>(key.h) * 3 * 4, 0);
        ASSERT_TRUE(paintSculptedOverlayRaw(big, key.w * 3, key.h * 3, key, scale * 3, 3, &whole).ok());
        SculptedOverlayCache cache;
        EXPECT_TRUE(sculptedOverlay(cache, key, &banded) == reduceSculptedOverlay(big, key.w, key.h));
      }
    }
  }
}

}  // namespace
}  // namespace tonvari::switcher
