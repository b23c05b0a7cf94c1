// The window base under Wine: which messages reach the window's object, when
// it is attached and detached, and what the owners of the window and the
// class give back.

#include "platform/win32/window_base.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace tonvari::platform::win32 {
namespace {

constexpr wchar_t kProbeClass[] = L"TonvariWindowBaseProbe";

class Probe final : public BaseWindow<Probe> {
 public:
  explicit Probe(std::vector<UINT>& seen, bool refuseCreate = false) : seen_(seen), refuseCreate_(refuseCreate) {}
  ~Probe() { destroy(); }

  HWND open() {
    return create(0, kProbeClass, L"probe", WS_OVERLAPPED, 0, 0, 60, 40, nullptr, GetModuleHandleW(nullptr));
  }

  void onAttached() { attachedTo = window(); }
  void onDetached(HWND was) {
    detachedFrom = was;
    windowAtDetach = window();
    userDataAtDetach = GetWindowLongPtrW(was, GWLP_USERDATA);
  }
  LRESULT onMessage(UINT message, WPARAM wp, LPARAM lp) {
    seen_.push_back(message);
    if (message == WM_CREATE) return refuseCreate_ ? -1 : 0;
    return defaultProc(message, wp, lp);
  }

  HWND attachedTo = nullptr;
  HWND detachedFrom = nullptr;
  HWND windowAtDetach = reinterpret_cast<HWND>(1);
  LONG_PTR userDataAtDetach = -1;

 private:
  std::vector<UINT>& seen_;
  bool refuseCreate_;
};

Error registerProbe(WindowClass& windowClass) {
  WNDCLASSEXW wc{};
  wc.lpfnWndProc = Probe::windowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kProbeClass;
  return windowClass.registerClass(wc);
}

bool saw(const std::vector<UINT>& seen, UINT message) {
  return std::find(seen.begin(), seen.end(), message) != seen.end();
}

TEST(Win32WindowBase, ObjectReachedFromCreateToDestroy) {
  WindowClass windowClass;
  ASSERT_FALSE(registerProbe(windowClass));
  std::vector<UINT> seen;
  Probe probe(seen);
  HWND h = probe.open();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(probe.attachedTo, h);
  EXPECT_EQ(probe.window(), h);
  EXPECT_EQ(GetWindowLongPtrW(h, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&probe));
  EXPECT_TRUE(saw(seen, WM_CREATE));
  EXPECT_FALSE(saw(seen, WM_NCCREATE));  // the base's own

  ASSERT_TRUE(DestroyWindow(h));
  EXPECT_TRUE(saw(seen, WM_DESTROY));
  EXPECT_FALSE(saw(seen, WM_NCDESTROY));
  // Detached last: the user data already cleared, the handle forgotten.
  EXPECT_EQ(probe.detachedFrom, h);
  EXPECT_EQ(probe.windowAtDetach, nullptr);
  EXPECT_EQ(probe.userDataAtDetach, 0);
  EXPECT_EQ(probe.window(), nullptr);
}

TEST(Win32WindowBase, RefusedCreationAndDestroyOnTheWayOut) {
  WindowClass windowClass;
  ASSERT_FALSE(registerProbe(windowClass));
  {
    // WM_CREATE refuses: no window, and the object is detached again.
    std::vector<UINT> seen;
    Probe refused(seen, true);
    EXPECT_EQ(refused.open(), nullptr);
    EXPECT_NE(refused.attachedTo, nullptr);
    EXPECT_EQ(refused.detachedFrom, refused.attachedTo);
    EXPECT_EQ(refused.window(), nullptr);
  }
  // A window still there when its object ends is destroyed while its
  // messages still reach the whole object.
  std::vector<UINT> seen;
  HWND h = nullptr;
  {
    Probe probe(seen);
    h = probe.open();
    ASSERT_NE(h, nullptr);
  }
  EXPECT_FALSE(IsWindow(h));
  EXPECT_TRUE(saw(seen, WM_DESTROY));
}

TEST(Win32WindowBase, ClassAndRegistrationOwners) {
  {
    WindowClass first;
    ASSERT_FALSE(registerProbe(first));
    EXPECT_TRUE(first.registered());
    WindowClass second;
    EXPECT_TRUE(registerProbe(second));  // the class exists already
    EXPECT_FALSE(second.registered());
  }
  // Unregistered when its owner ended: it can be registered again.
  WindowClass again;
  EXPECT_FALSE(registerProbe(again));

  int stops = 0;
  {
    WindowRegistration registration([&] { ++stops; });
    registration.stop();
    registration.stop();
  }
  EXPECT_EQ(stops, 1);
  {
    WindowRegistration registration([&] { ++stops; });
  }
  EXPECT_EQ(stops, 2);
}

}  // namespace
}  // namespace tonvari::platform::win32
