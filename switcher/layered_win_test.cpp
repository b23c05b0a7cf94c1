// The layered presentation on a real (hidden) window.
#include "switcher/layered_win.h"

#include <gtest/gtest.h>

#include "platform/win32/win32.h"
#include "platform/win32/win32_support.h"

namespace tonvari::switcher {
namespace {

// Global because the window procedure has no access to the fixture.
int styleChanges = 0;

// WM_STYLECHANGED names the changed style set in wParam, so changes to the ordinary style are not
// counted.
LRESULT CALLBACK countingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_STYLECHANGED && w == static_cast<WPARAM>(GWL_EXSTYLE)) ++styleChanges;
  return DefWindowProcW(h, m, w, l);
}

// Gives each test a new hidden 10 × 10 popup at (40, 30) that starts out layered.
class LayeredWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = countingProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TonvariLayeredTest";
    // The class stays registered between tests, so a repeat in the same process fails and the
    // existing class serves; the assertion below is on the window instead.
    RegisterClassExW(&wc);
    // Not visible: nothing reaches the screen.
    window = CreateWindowExW(WS_EX_LAYERED, L"TonvariLayeredTest", L"", WS_POPUP, 40, 30, 10, 10, nullptr, nullptr,
                             wc.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    // Reset after creation, so that style messages sent while the window is being made do not
    // count.
    styleChanges = 0;
  }
  void TearDown() override { DestroyWindow(window); }
  platform::WindowHandle handle() const { return reinterpret_cast<platform::WindowHandle>(window); }
  LONG_PTR exStyle() const { return GetWindowLongPtrW(window, GWL_EXSTYLE); }
  RECT rect() const {
    RECT r{};
    GetWindowRect(window, &r);
    return r;
  }
  HWND window = nullptr;
};

TEST_F(LayeredWindow, PresentsAtTheCornerAndTakesTheSize) {
  // 4 × 3 × 2 = 24 bytes; 0x80 in every channel is valid premultiplied colour, as no colour
  // exceeds its alpha.
  const std::vector<uint8_t> face(4 * 3 * 2, 0x80);
  const PresentOutcome out = presentLayeredSwitcher(handle(), face, 3, 2);
  EXPECT_TRUE(out.ok) << out.error;
  const RECT r = rect();
  EXPECT_EQ(r.left, 40);
  EXPECT_EQ(r.top, 30);
  EXPECT_EQ(r.right - r.left, 3);
  EXPECT_EQ(r.bottom - r.top, 2);
  // A short buffer still presents (the rest transparent).
  EXPECT_TRUE(presentLayeredSwitcher(handle(), std::vector<uint8_t>(4), 5, 5).ok);
}

TEST_F(LayeredWindow, FailsWithTheSystemsTextWithoutTheStyle) {
  setSwitcherLayered(handle(), false);
  EXPECT_EQ(exStyle() & WS_EX_LAYERED, 0);
  // The arguments are valid here, so the refusal comes from UpdateLayeredWindow itself; the null
  // handle and zero width below are turned away before any system call.
  const PresentOutcome out = presentLayeredSwitcher(handle(), std::vector<uint8_t>(16, 0xFF), 2, 2);
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.error, platform::win32::systemErrorText(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(presentLayeredSwitcher(0, std::vector<uint8_t>(16), 2, 2).ok);
  EXPECT_FALSE(presentLayeredSwitcher(handle(), {}, 0, 2).ok);
}

TEST_F(LayeredWindow, StyleWrittenOnlyWhenItChanges) {
  setSwitcherLayered(handle(), true);  // already layered
  EXPECT_EQ(styleChanges, 0);
  setSwitcherLayered(handle(), false);
  // The second removal finds the style already gone and must not write it, so the count stays at
  // 1.
  setSwitcherLayered(handle(), false);
  EXPECT_EQ(styleChanges, 1);
  setSwitcherLayered(handle(), true);
  EXPECT_EQ(styleChanges, 2);
  EXPECT_NE(exStyle() & WS_EX_LAYERED, 0);
}

}  // namespace
}  // namespace tonvari::switcher
