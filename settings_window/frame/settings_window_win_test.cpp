// The settings window on Windows, in this process: the fonts of its controls
// across changes of the monitor's DPI. Each change makes fonts of the new
// height; the old ones must be released, or a seat that moves the window
// between monitors runs out of GDI objects.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "platform/win32/win32.h"
#include "settings_window/frame/settings_run.h"

namespace tonvari::settings_window {
namespace {

BOOL CALLBACK collectFont(HWND child, LPARAM out) {
  auto* fonts = reinterpret_cast<std::set<HGDIOBJ>*>(out);
  if (HGDIOBJ f = reinterpret_cast<HGDIOBJ>(SendMessageW(child, WM_GETFONT, 0, 0)); f != nullptr) fonts->insert(f);
  return TRUE;
}

std::set<HGDIOBJ> fontsOf(HWND window) {
  std::set<HGDIOBJ> fonts;
  EnumChildWindows(window, collectFont, reinterpret_cast<LPARAM>(&fonts));
  return fonts;
}

HWND waitForSettingsWindow() {
  for (int i = 0; i < 400; ++i) {
    if (HWND w = FindWindowW(L"TonvariWindowV2", nullptr); w != nullptr && IsWindowVisible(w)) return w;
    Sleep(25);
  }
  return nullptr;
}

TEST(SettingsWindowWin, TenDpiChangesReleaseTheFontsTheyReplace) {
  SettingsRole role;
  std::atomic<bool> ended{false};
  Error result;
  std::thread ui([&] {
    result = runSettingsWindow(role);
    ended = true;
  });
  HWND window = waitForSettingsWindow();
  ASSERT_NE(window, nullptr) << "the settings window did not appear";

  auto changeTo = [&](UINT dpi) {
    RECT r{};
    GetWindowRect(window, &r);
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&r));
  };
  const std::set<HGDIOBJ> initial = fontsOf(window);
  ASSERT_FALSE(initial.empty());
  std::set<HGDIOBJ> seen = initial;
  std::vector<std::set<HGDIOBJ>> rounds;
  for (int i = 0; i < 10; ++i) {
    changeTo(i % 2 == 0 ? 144 : 120);
    rounds.push_back(fontsOf(window));
    seen.insert(rounds.back().begin(), rounds.back().end());
  }
  const std::set<HGDIOBJ>& current = rounds.back();
  const std::set<HGDIOBJ>& previous = rounds[rounds.size() - 2];
  ASSERT_NE(current, initial) << "a DPI change made no new fonts";
  ASSERT_GT(seen.size(), current.size() + previous.size()) << "the changes reused their fonts";
  // Every font the controls used before the last two changes is gone.
  int alive = 0;
  for (HGDIOBJ f : seen) {
    if (current.count(f) != 0 || previous.count(f) != 0) continue;
    if (GetObjectType(f) != 0) ++alive;
  }
  EXPECT_EQ(alive, 0) << "fonts of earlier DPI changes are still alive";
  for (HGDIOBJ f : current) EXPECT_EQ(GetObjectType(f), static_cast<DWORD>(OBJ_FONT));

  // No edits: closing closes at once.
  PostMessageW(window, WM_CLOSE, 0, 0);
  for (int i = 0; i < 400 && !ended; ++i) Sleep(25);
  ASSERT_TRUE(ended) << "the settings window did not close";
  ui.join();
  EXPECT_FALSE(result) << result.text();
}

}  // namespace
}  // namespace tonvari::settings_window
