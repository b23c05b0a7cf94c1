// The GDI ink layer under Wine. "Malgun Gothic" is mapped to NanumGothic in
// the font replacements of the sandbox's registry; Wine reads them when a
// process starts, so the test sets them and draws in a child of itself.

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/win32/win32.h"
#include "platform/win32/win32_support.h"
#include "switcher/geometry.h"
#include "switcher/overlay.h"
#include "switcher/overlay_ink_win.h"

namespace tonvari::switcher {
namespace {

constexpr const wchar_t* kChildVariable = L"TONVARI_INK_CHILD";

// With no buffer the call returns the size needed, terminator included: 2 for the value "1", and 0
// when the variable is unset.
bool inChild() { return GetEnvironmentVariableW(kChildVariable, nullptr, 0) > 0; }

TEST(GdiInk, DrawsInAChildWithTheKoreanFontMapped) {
  // The child's filter already leaves this test out; the check also stops it from starting a
  // process when the variable was set some other way.
  if (inChild()) GTEST_SKIP() << "the child runs the drawing tests";
  const wchar_t* face = L"NanumGothic";
  // The size is in bytes and counts the terminator: 11 letters and the null at 2 bytes each make
  // 24.
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Wine\\Fonts\\Replacements", L"Malgun Gothic", REG_SZ, face,
                            static_cast<DWORD>((wcslen(face) + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  wchar_t exe[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, exe, MAX_PATH), 0u);
  std::wstring cmd = L"\"" + std::wstring(exe) + L"\" --gtest_filter=GdiInkChild.* --gtest_brief=1";
  // The child gets this through the inherited environment, since CreateProcessW is given a null
  // environment block, so it must be set before the start.
  ASSERT_TRUE(SetEnvironmentVariableW(kChildVariable, L"1"));
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  BOOL started = CreateProcessW(exe, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
  // Cleared before the assertion, so that even a failed start leaves the parent's own GdiInkChild
  // tests skipping.
  SetEnvironmentVariableW(kChildVariable, nullptr);
  ASSERT_TRUE(started);
  WaitForSingleObject(pi.hProcess, 120000);
  // Starting at 1 makes a failed query count as a failure. If the wait runs out, the code is
  // STILL_ACTIVE (259), which fails the check too.
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  EXPECT_EQ(code, 0u);
}

// Counts the pixels with any blue, green or red in a rectangle whose right and bottom are
// exclusive. Alpha is ignored, and the caller must keep the rectangle inside the picture, as
// nothing is clipped here.
int64_t inkIn(const std::vector<uint8_t>& ink, int32_t W, int32_t l, int32_t t, int32_t r, int32_t b) {
  int64_t n = 0;
  for (int32_t y = t; y < b; ++y) {
    for (int32_t x = l; x < r; ++x) {
      const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(W) + static_cast<size_t>(x)) * 4;
      // The comparison adds 0 or 1, so the faintest antialiased edge counts as much as full white.
      n += std::max({ink[i], ink[i + 1], ink[i + 2]}) > 0;
    }
  }
  return n;
}

TEST(GdiInkChild, InkLandsInTheStatusBandAndTheLockPlateOnly) {
  if (!inChild()) GTEST_SKIP() << "runs in the child of GdiInk.DrawsInAChildWithTheKoreanFontMapped";
  for (const char* theme : {"glass-dock", "gaming-deck"}) {
    for (double scale : {0.55, 1.0}) {
      SCOPED_TRACE(std::string(theme) + " " + std::to_string(scale));
      const FaceLayout face{theme, scale, false, false};
      const Size win = switcherDimensionsFor(face);
      SculptedOverlayKey key{theme, "headset", "READY", win.width, win.height, scale, true, false, false};
      // Tripling the whole-pixel window size keeps both sides multiples of 3, as averaging 3 × 3
      // blocks down to window size needs; the geometry itself is worked out at scale * 3.
      const int32_t W = win.width * 3, H = win.height * 3;
      Result<std::vector<uint8_t>> ink = gdiSculptedInkLayer()->drawInk(sculptedInkRequest(key, W, H, scale * 3, 3));
      ASSERT_TRUE(ink.ok()) << ink.error().text();
      ASSERT_EQ(ink->size(), static_cast<size_t>(W) * static_cast<size_t>(H) * 4);
      const Edges band = statusBand(theme, scale * 3);
      const Rect lock = switcherControlBoundsFor({theme, scale * 3, false, false}, kLockControl);
      const int64_t inBand = inkIn(*ink, W, band.left, band.top, band.right, band.bottom);
      const int64_t inLock = inkIn(*ink, W, lock.x, lock.y, lock.x + lock.width, lock.y + lock.height);
      const int64_t all = inkIn(*ink, W, 0, 0, W, H);
      EXPECT_GT(inBand, 100);
      EXPECT_GT(inLock, 30);
      // Equality means no ink lies outside the two areas. It also relies on them not overlapping,
      // since a shared pixel would be counted twice.
      EXPECT_EQ(all, inBand + inLock);
      // a locked shackle closes onto the body: its right leg reaches cy
      const SculptedInkRequest q = sculptedInkRequest(key, W, H, scale * 3, 3);
      const InkPoint leg = q.shackle.back();
      // Looks at 3 columns around the leg and the 3 rows above its end; row leg.y is left out, as
      // the range is exclusive and LineTo does not draw its end point.
      EXPECT_GT(inkIn(*ink, W, leg.x - 1, leg.y - 3, leg.x + 2, leg.y), 0);
    }
  }
}

TEST(GdiInkChild, LongStatusStaysOnOneLineInsideTheBand) {
  if (!inChild()) GTEST_SKIP() << "runs in the child";
  const FaceLayout face{"mecha-core", 0.55, false, false};
  const Size win = switcherDimensionsFor(face);
  // Sixty wide letters overflow the status rectangle, so the line has to be cut with an ellipsis.
  SculptedOverlayKey key{"mecha-core", "",   std::string(60, 'W') + " 사용 중 실패", win.width, win.height, 0.55, false,
                         false,        false};
  const int32_t W = win.width * 3, H = win.height * 3;
  const SculptedInkRequest q = sculptedInkRequest(key, W, H, 0.55 * 3, 3);
  Result<std::vector<uint8_t>> ink = gdiSculptedInkLayer()->drawInk(q);
  ASSERT_TRUE(ink.ok());
  const Edges band = statusBand("mecha-core", 0.55 * 3);
  const Rect lock = switcherControlBoundsFor({"mecha-core", 0.55 * 3, false, false}, kLockControl);
  const int64_t all = inkIn(*ink, W, 0, 0, W, H);
  // Stricter than the band check above: the text must stay within statusRect, which is inset from
  // the band. For the glass dock at scale 1 that is columns 198 to 428 inside 190 to 435.
  EXPECT_EQ(all, inkIn(*ink, W, q.statusRect.left, q.statusRect.top, q.statusRect.right, q.statusRect.bottom) +
                     inkIn(*ink, W, lock.x, lock.y, lock.x + lock.width, lock.y + lock.height));
  // Without this an empty picture would pass, as the equality above holds for 0 = 0.
  EXPECT_GT(inkIn(*ink, W, band.left, band.top, band.right, band.bottom), 100);
}

}  // namespace
}  // namespace tonvari::switcher
